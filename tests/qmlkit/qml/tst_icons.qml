import QtQuick 2.15
import QtTest 1.2
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Flags 1.0

TestCase {
    id: tc

    name: "Icons"
    visible: true
    width: 200
    height: 200
    when: windowShown

    readonly property var modules: ["Material/Action", "Material/Alert", "Material/Av", "Material/Communication",
        "Material/Content", "Material/Device", "Material/Editor", "Material/File", "Material/Hardware",
        "Material/Image", "Material/Maps", "Material/Navigation", "Material/Notification", "Material/Places",
        "Material/Social", "Material/Toggle", "Orbelle/Action"]

    function readQmldir(path) {
        var xhr = new XMLHttpRequest();
        xhr.open("GET", "qrc:/Orbelle/Icons/" + path + "/qmldir", false);
        xhr.send();
        return xhr.responseText.split("\n").filter(function (l) {
            return l !== "";
        });
    }

    function test_everyGeneratedTypeLoads_data() {
        return modules.map(function (m) {
            return {
                "tag": m,
                "path": m
            };
        });
    }
    function test_everyGeneratedTypeLoads(d) {
        var lines = readQmldir(d.path);
        var module = "Orbelle.Icons." + d.path.replace("/", ".");
        compare(lines[0], "module " + module);
        var types = lines.slice(1).map(function (l) {
            return l.split(" ")[0];
        });
        verify(types.length > 0);
        for (var i = 0; i < types.length; ++i) {
            var icon = Qt.createQmlObject("import " + module + " 1.0 as M; M." + types[i] + " {}", tc);
            verify(icon !== null, types[i]);
            tryCompare(icon.image, "status", Image.Ready, 5000, types[i]);
            compare(String(icon.source), "qrc:/Orbelle/Icons/" + d.path + "/svg/" + types[i] + ".svg");
            icon.destroy();
        }
    }

    function test_familySizes() {
        var total = 0;
        for (var i = 0; i < modules.length; ++i) {
            if (modules[i].indexOf("Material/") === 0)
                total += readQmldir(modules[i]).length - 1;
        }
        compare(total, 960);
        compare(readQmldir("Orbelle/Action").length - 1, 13);
    }

    function test_namesFromThePublishedSet_data() {
        return [{
                "tag": "digits stay",
                "module": "Av",
                "type": "Forward10"
            }, {
                "tag": "digit words",
                "module": "Device",
                "type": "SignalCellular0Bar"
            }, {
                "tag": "battery",
                "module": "Device",
                "type": "Battery20"
            }, {
                "tag": "leading digit gets a legal name",
                "module": "Action",
                "type": "Icon3DRotation"
            }];
    }
    function test_namesFromThePublishedSet(d) {
        var types = readQmldir("Material/" + d.module).map(function (l) {
            return l.split(" ")[0];
        });
        verify(types.indexOf(d.type) > 0, d.type);
    }

    Component {
        id: doneComponent

        Action.Done {}
    }

    function test_tint_data() {
        return [{
                "tag": "default",
                "active": false,
                "highlight": false,
                "role": "inactiveIcon"
            }, {
                "tag": "active",
                "active": true,
                "highlight": false,
                "role": "activeIcon"
            }, {
                "tag": "highlight wins",
                "active": true,
                "highlight": true,
                "role": "primary"
            }];
    }
    function test_tint(d) {
        var icon = createTemporaryObject(doneComponent, tc, {
                "active": d.active,
                "highlight": d.highlight
            });
        compare(icon.themeColorInfo, Theme.color[d.role]);
        compare(icon.color, Theme.color[d.role].hex);
        fuzzyCompare(icon.size, icon.units.dpf(24), 1e-9);
        icon.sizeDP = 18;
        compare(icon.targetWidth, icon.units.dpf(18));
    }

    Component {
        id: flagComponent

        Flag {}
    }

    function test_flagShapes_data() {
        return [{
                "tag": "4:3",
                "code": "gb",
                "square": false,
                "ratio": 4 / 3
            }, {
                "tag": "1:1",
                "code": "de",
                "square": true,
                "ratio": 1
            }, {
                "tag": "region",
                "code": "gb-sct",
                "square": false,
                "ratio": 4 / 3
            }];
    }
    function test_flagShapes(d) {
        var f = createTemporaryObject(flagComponent, tc, {
                "code": d.code,
                "square": d.square
            });
        compare(String(f.source), "qrc:/Orbelle/Icons/Flags/svg/" + (d.square ? "1x1" : "4x3") + "/" + d.code + ".svg");
        tryCompare(f.image, "status", Image.Ready);
        compare(f.themeColorInfo, null);
        verify(!f.colorOverlay.visible);
        verify(f.image.mipmap);
        compare(f.height, f.units.dp(128));
        fuzzyCompare(f.width / f.height, d.ratio, 0.02);
    }
}
