import QtQuick 2.15
import zediva 1.0
import Orbelle.Theme 1.0
import App.Ostrel 1.0 as Ostrel
import App.Ostrel.Components.Video 1.0
import "../qml"

// The room view with the participants the test put into the model, and
// beside it the own tile, mirrored, whose picture comes from the test's
// two-colour pattern source, and under that a tile whose source knows its
// picture's size but has presented nothing yet.
FakeApp {
    id: app

    readonly property color stageColor: Theme.color.bg_stage.hex
    readonly property color tileColor: Theme.color.bg_videoElement.hex
    readonly property color talkColor: Theme.color.info.hex
    readonly property alias content: _content
    readonly property alias videoTile: _video
    readonly property bool ready: _video.videoStreamRendered && _tilesLoaded()
    readonly property bool waitingRendered: _waiting.videoStreamRendered

    function _tilesLoaded() {
        var n = 0;
        var children = _content.grid.children;
        for (var i = 0; i < children.length; ++i) {
            if (children[i].objectName === "tile" && children[i].element)
                ++n;
        }
        return n === userModel.size && n > 0;
    }

    function _tile(name) {
        var children = _content.grid.children;
        for (var i = 0; i < children.length; ++i) {
            var t = children[i];
            if (t.objectName === "tile" && t.element && t.element.user.name === name)
                return t;
        }
        return null;
    }

    // Geometry of the tile of one participant, in window coordinates.
    function tileRect(name) {
        var t = _tile(name);
        if (!t)
            return Qt.rect(0, 0, 0, 0);
        var p = t.mapToItem(null, 0, 0);
        return Qt.rect(p.x, p.y, t.width, t.height);
    }

    function tileRendered(name) {
        var t = _tile(name);
        return t !== null && t.element.videoStreamRendered;
    }

    width: 1100
    height: 600

    Rectangle {
        anchors.fill: parent
        color: app.stageColor
    }
    Ostrel.Content {
        id: _content

        width: 780
        height: parent.height
    }
    QtObject {
        id: _cameraUser

        property string id: "camera"
        property string name: "camera person"
        property string initials: "CP"
        property int state: UserState.Connected
        property bool talking: false
        property bool vip: false
        property QtObject videoDecoder: patternSource
        property QtObject videoMarlixDownstream: null
    }
    VideoElement {
        id: _video

        x: 800
        y: 40
        width: 280
        height: 160
        user: _cameraUser
        flip: true
    }
    QtObject {
        id: _waitingUser

        property string id: "waiting"
        property string name: "Wanda Wait"
        property string initials: "WW"
        property int state: UserState.Connected
        property bool talking: false
        property bool vip: false
        property QtObject videoDecoder: waitingSource
        property QtObject videoMarlixDownstream: null
    }
    Rectangle {
        x: 800
        y: 240
        width: 280
        height: 160
        color: app.tileColor
    }
    VideoElement {
        id: _waiting

        x: 800
        y: 240
        width: 280
        height: 160
        user: _waitingUser
    }
}
