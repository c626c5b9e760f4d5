import QtQuick 2.15
import QtQuick.Window 2.15
import QtMultimedia 5.15
import QtTest 1.15
import zediva 1.0
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import App.Ostrel.Components.Video 1.0
import RoomTest 1.0

// One participant tile and its debug overlay. Real participants where the
// model can give them; where a decoder or a relay stream is needed, an object
// with the same property names stands in, since those need a live relay.
Item {
    id: app

    function dTr(context, id) {
        return qsTranslate(context, id);
    }

    width: 800
    height: 600

    Component {
        id: elementComponent

        VideoElement {
            width: 300
            height: 200
        }
    }
    Component {
        id: fakeUser

        QtObject {
            property string id: "fake"
            property string name: "fake person"
            property string initials: "FP"
            property int state: UserState.Connected
            property bool talking: false
            property bool vip: false
            property bool self: false
            property bool admin: false
            property bool canPromote: false
            property bool fake: false
            property QtObject videoDecoder: null
            property QtObject videoMarlixDownstream: null
        }
    }
    Component {
        id: fakeDecoder

        QtObject {
            property size frameSize: Qt.size(640, 360)
            property int bitrate: 0
            property int codec: VideoCodec.VP8
            property int fps: 0
        }
    }
    Component {
        id: patternSource

        PatternSource {}
    }
    Component {
        id: fakeStream

        QtObject {
            property int status: MarlixStream.Live
            property url streamUrl: "marlix://relay.test/s1"
            property int incomingBitrate: 0
            property int latency: 0
            property real totalBytesRecv: 0
            property string marlixVersion: ""
            property string marlixName: ""
        }
    }
    Component {
        id: devInfoComponent

        VideoDevInfo {
            width: 300
            height: 300
        }
    }

    TestCase {
        name: "VideoElement"
        when: windowShown

        function init() {
            OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
        }
        function cleanup() {
            roomFixture.clear();
            OrbelleGlobals.dpMultiplier = 1.4;
        }

        function element(user, props) {
            var p = props || {};
            p.user = user;
            var e = createTemporaryObject(elementComponent, app, p);
            verify(e);
            return e;
        }

        // A part of the tile once the loader that makes it is ready: the
        // tile's loaders are asynchronous, and an incubating item is in the
        // tree before its bindings are set.
        function loaded(e, name) {
            var found = null;
            tryVerify(function () {
                found = findChild(e, name);
                var p = found ? found.parent : null;
                while (p && !(p.hasOwnProperty("sourceComponent") && p.hasOwnProperty("status")))
                    p = p.parent;
                return p !== null && p.status === Loader.Ready;
            }, 10000, name + " is loaded");
            return found;
        }

        function test_fontSizeByWidth_data() {
            return [{
                    "tag": "80",
                    "width": 80,
                    "size": 0
                }, {
                    "tag": "85",
                    "width": 85,
                    "size": 0
                }, {
                    "tag": "100",
                    "width": 100,
                    "size": 9
                }, {
                    "tag": "130",
                    "width": 130,
                    "size": 12
                }, {
                    "tag": "300",
                    "width": 300,
                    "size": 14
                }, {
                    "tag": "400",
                    "width": 400,
                    "size": 14
                }, {
                    "tag": "500",
                    "width": 500,
                    "size": 15
                }];
        }
        function test_fontSizeByWidth(data) {
            roomFixture.addUser("a", "anna");
            var e = element(userModel.getUserById("a"), {
                                "width": data.width
                            });
            compare(e.defaultFontSize, data.size);
            if (data.size === 0) {
                wait(50);
                compare(findChild(e, "nameLabel"), null, "no name label on a tiny tile");
            } else {
                compare(loaded(e, "nameLabel").font.pixelSize, e.units.sp(data.size));
            }
            // Also on a later change of width, not only at creation.
            e.width = 1000;
            compare(e.defaultFontSize, 15);
        }

        function test_stateDescription_data() {
            return [{
                    "tag": "TimedOut",
                    "state": UserState.TimedOut,
                    "text": "tr_timed_out",
                    "shown": "Lost connection",
                    "icon": "warning"
                }, {
                    "tag": "UserError",
                    "state": UserState.UserError,
                    "text": "tr_timed_out",
                    "shown": "Lost connection",
                    "icon": "warning"
                }, {
                    "tag": "SystemError",
                    "state": UserState.SystemError,
                    "text": "tr_timed_out",
                    "shown": "Lost connection",
                    "icon": "warning"
                }, {
                    "tag": "LeftRoom",
                    "state": UserState.LeftRoom,
                    "text": "tr_left_room",
                    "shown": "Switched the room",
                    "icon": "exit"
                }, {
                    "tag": "Quit",
                    "state": UserState.Quit,
                    "text": "tr_quit",
                    "shown": "Quit ostrel®",
                    "icon": "exit"
                }, {
                    "tag": "Kicked",
                    "state": UserState.Kicked,
                    "text": "tr_quit",
                    "shown": "Quit ostrel®",
                    "icon": "exit"
                }, {
                    "tag": "Unknown",
                    "state": UserState.Unknown,
                    "text": "tr_quit",
                    "shown": "Quit ostrel®",
                    "icon": "exit"
                }, {
                    "tag": "Updating",
                    "state": UserState.Updating,
                    "text": "tr_updating",
                    "shown": "Is updating ostrel®",
                    "icon": "cached"
                }];
        }
        function test_stateDescription(data) {
            roomFixture.addUser("a", "anna");
            var e = element(userModel.getUserById("a"), {
                                "width": 330
                            });
            compare(e.userConnected, true);
            wait(50);
            compare(findChild(e, "stateText"), null, "a connected participant shows no state");

            roomFixture.setState("a", data.state);
            compare(e.userConnected, false);
            var text = loaded(e, "stateText");
            compare(text.text, data.shown);
            compare(e.stateDescription(data.state).text, data.text);
            compare(e.stateDescription(data.state).icon, data.icon);
            // The icon shows only on tiles wider than 320 dp.
            verify(text.anchors.topMargin > 0);
            e.width = 320;
            tryVerify(function () {
                return text.anchors.topMargin < 0;
            });
        }

        function test_nameIsPlainText() {
            roomFixture.addUser("a", "<b>x</b>");
            var e = element(userModel.getUserById("a"));
            var label = loaded(e, "nameLabel");
            compare(label.text, "\u2068<b>x</b>\u2069");
            compare(label.textFormat, Text.PlainText);
        }

        // WCAG's contrast ratio, lighter over darker.
        function contrast(a, b) {
            function lum(c) {
                function lin(v) {
                    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
                }
                return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
            }
            var la = lum(a), lb = lum(b);
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
        }

        // The name over the bare tile (avatar shown) in either theme reads at
        // 4.5:1 or better; white, the label's own colour, stays wherever it
        // reads that well, and always over a picture.
        function test_nameLabelReadsOnTheTile_data() {
            return [{
                    "tag": "dark",
                    "dark": true,
                    "white": true
                }, {
                    "tag": "light",
                    "dark": false,
                    "white": false
                }];
        }
        function test_nameLabelReadsOnTheTile(data) {
            var dark = Theme.darkTheme;
            Theme.darkTheme = data.dark;
            var user = createTemporaryObject(fakeUser, app);
            var e = element(user);
            var label = loaded(e, "nameLabel");
            compare(e.videoStreamRendered, false);
            var tile = Theme.color.bg_videoElement.hex;
            var box = Qt.tint(tile, Qt.rgba(0, 0, 0, 0.25));
            var text = Qt.tint(box, Qt.rgba(label.color.r, label.color.g, label.color.b, label.opacity));
            verify(contrast(text, box) >= 4.5, "contrast " + contrast(text, box));
            compare(Qt.colorEqual(label.color, "white"), data.white);

            user.videoDecoder = createTemporaryObject(patternSource, app);
            tryCompare(e, "videoStreamRendered", true);
            verify(Qt.colorEqual(label.color, "white"), "white over a picture");
            Theme.darkTheme = dark;
        }

        // A hostile name stays inside its label: one line, clipped to the
        // label's box, its direction controls dropped.
        function test_hostileNameStaysInItsLabel_data() {
            return [{
                    "tag": "combining accents",
                    "name": "a" + new Array(3001).join("\u0301"),
                    "line": "a" + new Array(256).join("\u0301")
                }, {
                    "tag": "line breaks",
                    "name": "Eve\nsecond\r\nthird",
                    "line": "Eve second third"
                }, {
                    "tag": "right-to-left override",
                    "name": "Evil\u202Egnp.exe",
                    "line": "Evilgnp.exe"
                }];
        }
        function test_hostileNameStaysInItsLabel(data) {
            roomFixture.addUser("h", data.name);
            var e = element(userModel.getUserById("h"));
            var label = loaded(e, "nameLabel");
            compare(label.text, "\u2068" + data.line + "\u2069");
            compare(label.lineCount, 1);
            verify(label.clip);
            verify(label.width <= e.width);
        }

        function test_talkBorderFollowsTalking() {
            roomFixture.addUser("a", "anna");
            var e = element(userModel.getUserById("a"));
            var border = findChild(e, "talkBorder");
            compare(border.visible, false);
            roomFixture.setTalking("a", true);
            tryCompare(border, "opacity", 1);
            verify(border.visible);
            roomFixture.setTalking("a", false);
            tryCompare(border, "visible", false);
        }

        function test_videoShowsOnlyWithPicture() {
            var user = createTemporaryObject(fakeUser, app);
            var e = element(user);
            compare(e.videoStreamVisible, false);
            compare(findChild(e, "videoView"), null, "no view without a decoder");

            var decoder = createTemporaryObject(fakeDecoder, app, {
                                                    "frameSize": Qt.size(-1, -1)
                                                });
            user.videoDecoder = decoder;
            compare(e.videoStreamVisible, false, "a decoder without a picture yet");
            user.videoDecoder = createTemporaryObject(patternSource, app);
            compare(e.videoStreamVisible, true);
            tryCompare(e, "videoStreamRendered", true);
            verify(findChild(e, "videoView") !== null);

            user.state = UserState.TimedOut;
            compare(e.videoStreamVisible, false);
            compare(e.videoStreamRendered, false);
        }

        // The initials stay until a picture is drawn, and come back when the
        // pictures stop: a decoder that knows its size has not necessarily
        // drawn anything yet. They come back in the same frame, not after a
        // creation that takes seconds on a busy machine. These files run on
        // the software scene graph.
        function test_avatarUntilAPictureIsDrawn() {
            var user = createTemporaryObject(fakeUser, app);
            var source = createTemporaryObject(patternSource, app, {
                                                   "live": false
                                               });
            user.videoDecoder = source;
            var e = element(user);
            verify(e.videoStreamVisible);
            // Past the view's fade-in.
            wait(1000);
            compare(e.videoStreamRendered, false, "nothing drawn yet");
            var avatar = loaded(e, "avatar");
            verify(avatar.visible);

            for (var lapse = 0; lapse < 2; ++lapse) {
                source.present();
                tryCompare(e, "videoStreamRendered", true);
                tryCompare(avatar, "visible", false, 5000, "the picture replaces the initials");

                // A stalled stream: the decoder stops the surfaces and forgets its size.
                source.stop();
                compare(e.videoStreamRendered, false);
                compare(findChild(e, "avatar"), avatar, "the same initials, not made anew");
                verify(avatar.visible, "the initials show at once");
            }
        }

        function test_viewDrawsWithWhatTheRendererCanDraw() {
            var user = createTemporaryObject(fakeUser, app);
            user.videoDecoder = createTemporaryObject(patternSource, app);
            var e = element(user);
            var view = loaded(e, "videoView");
            verify(view.painted, "the software scene graph draws no VideoOutput");
            var picture = loaded(e, "videoPicture");
            compare(picture.source, user.videoDecoder);
            compare(picture.fillMode, VideoOutput.PreserveAspectCrop);
            tryCompare(picture, "hasPicture", true);
            verify(view.drawsPicture);
            // Where OpenGL draws, the VideoOutput.
            view.painted = false;
            var output = loaded(e, "videoOutput");
            compare(output.source, user.videoDecoder);
            compare(output.fillMode, VideoOutput.PreserveAspectCrop);
            tryVerify(function () {
                return findChild(e, "videoPicture") === null;
            }, 5000, "the picture item goes");
        }

        function test_newSourceRefreshesFillMode() {
            var user = createTemporaryObject(fakeUser, app);
            user.videoDecoder = createTemporaryObject(patternSource, app);
            var e = element(user);
            loaded(e, "videoView").painted = false;
            var output = loaded(e, "videoOutput");
            var modes = [];
            output.fillModeChanged.connect(function () {
                modes.push(output.fillMode);
            });
            user.videoDecoder = createTemporaryObject(patternSource, app);
            compare(output.source, user.videoDecoder);
            compare(modes, [VideoOutput.PreserveAspectFit, VideoOutput.PreserveAspectCrop]);
            compare(output.fillMode, VideoOutput.PreserveAspectCrop);
        }

        function test_flipMirrorsAboutTheVerticalAxis() {
            var user = createTemporaryObject(fakeUser, app);
            user.videoDecoder = createTemporaryObject(patternSource, app);
            var e = element(user, {
                                "flip": true
                            });
            var view = loaded(e, "videoView");
            // A point on the left maps to the mirrored point on the right.
            var p = view.mapToItem(e, 10, 50);
            fuzzyCompare(p.x, e.width - 10, 0.5);
            fuzzyCompare(p.y, 50, 0.5);
            e.flip = false;
            p = view.mapToItem(e, 10, 50);
            fuzzyCompare(p.x, 10, 0.5);
        }

        function test_avatarAddress() {
            roomFixture.addUser("id-1", "anna");
            var e = element(userModel.getUserById("id-1"), {
                                "avatarProvider": "http://127.0.0.1:1/avatar/"
                            });
            var avatar = loaded(e, "avatar");
            compare(String(avatar.imageSource), "http://127.0.0.1:1/avatar/" + Qt.md5("id-1"));
            e.avatarProvider = "";
            compare(String(avatar.imageSource), "");
            compare(avatar.initials, "A");
        }

        function test_devInfoLines_data() {
            return [{
                    "tag": "no stream, no decoder",
                    "stream": null,
                    "decoder": null,
                    "expect": ["status: unknown", "codec: --", "frame size: -1 x -1", "latency: unknown",
                        "total recv: unknown", "marlix version: unknown", "marlix name: unknown"]
                }, {
                    "tag": "999 bytes",
                    "stream": {
                        "totalBytesRecv": 999,
                        "status": MarlixStream.Starting
                    },
                    "decoder": {
                        "codec": VideoCodec.Theora
                    },
                    "expect": ["total recv: 999.0 B", "status: Starting", "codec: Theora"]
                }, {
                    "tag": "1,001 bytes",
                    "stream": {
                        "totalBytesRecv": 1001,
                        "status": MarlixStream.Closed
                    },
                    "decoder": {
                        "codec": VideoCodec.VP9
                    },
                    "expect": ["total recv: 1.0 kB", "status: Closed", "codec: VP9"]
                }, {
                    "tag": "1,000,001 bytes",
                    "stream": {
                        "totalBytesRecv": 1000001,
                        "status": MarlixStream.Error,
                        "latency": 42,
                        "marlixVersion": "2.1",
                        "marlixName": "relay-a"
                    },
                    "decoder": {
                        "codec": VideoCodec.VP10,
                        "frameSize": Qt.size(1280, 720)
                    },
                    "expect": ["total recv: 1.0 MB", "status: Error", "codec: VP10", "latency: 42 ms",
                        "marlix version: 2.1", "marlix name: relay-a", "frame size: 1280x720"]
                }, {
                    "tag": "other values",
                    "stream": {
                        "totalBytesRecv": 2500000,
                        "status": 17
                    },
                    "decoder": {
                        "codec": VideoCodec.Unknown
                    },
                    "expect": ["total recv: 2.5 MB", "status: Unknown", "codec: Unknown"]
                }, {
                    "tag": "live",
                    "stream": {
                        "status": MarlixStream.Live,
                        "incomingBitrate": 1200000
                    },
                    "decoder": {
                        "codec": VideoCodec.VP8,
                        "bitrate": 40000
                    },
                    "expect": ["status: Live", "codec: VP8",
                        "frame bitrate: " + Number(5).toLocaleString(Qt.locale(), "f", 1)
                        + " kB/frame (40000 bits/frame)",
                        "bitrate/s: " + Number(150).toLocaleString(Qt.locale(), "f", 1) + " kB/s (1200000 bits/s)"]
                }, {
                    "tag": "disconnected",
                    "stream": {
                        "status": MarlixStream.Disconnected
                    },
                    "decoder": {},
                    "expect": ["status: Disconnected"]
                }];
        }
        function test_devInfoLines(data) {
            var info = createTemporaryObject(devInfoComponent, app, {
                                                 "stream": data.stream ? createTemporaryObject(fakeStream, app,
                                                                                               data.stream) : null,
                                                 "decoder": data.decoder ? createTemporaryObject(fakeDecoder, app,
                                                                                                 data.decoder) : null
                                             });
            for (var i = 0; i < data.expect.length; ++i)
                verify(info.lines.indexOf(data.expect[i]) >= 0, data.expect[i] + " in " + info.lines.join(" | "));
        }

        function test_devInfoUserFlags_data() {
            return [{
                    "tag": "none",
                    "flags": {},
                    "expect": "-----"
                }, {
                    "tag": "admin",
                    "flags": {
                        "admin": true
                    },
                    "expect": "a----"
                }, {
                    "tag": "promote vip",
                    "flags": {
                        "canPromote": true,
                        "vip": true
                    },
                    "expect": "-pv--"
                }, {
                    "tag": "self fake",
                    "flags": {
                        "self": true,
                        "fake": true
                    },
                    "expect": "---sf"
                }];
        }
        function test_devInfoUserFlags(data) {
            roomFixture.addUser("a", "anna", data.flags);
            var info = createTemporaryObject(devInfoComponent, app, {
                                                 "user": userModel.getUserById("a")
                                             });
            verify(info.lines.indexOf("user flags: " + data.expect) >= 0, info.lines.join(" | "));
            verify(info.lines.indexOf("state: 0") >= 0);
        }

        function test_devInfoToggledByDoubleClick() {
            var info = createTemporaryObject(devInfoComponent, app);
            compare(info.show, false);
            mouseDoubleClickSequence(info, 50, 50, Qt.RightButton);
            compare(info.show, true);
            verify(findChild(info, "devInfoLines") !== null);
            mouseDoubleClickSequence(info, 50, 50, Qt.LeftButton);
            compare(info.show, false);
        }
    }
}
