import QtQuick 2.15
import Orbelle.Theme 1.0
import App.Ostrel 1.0 as Ostrel
import "../qml"

// The room view alone, for a shared screen in its media area.
FakeApp {
    id: app

    readonly property color tileColor: Theme.color.bg_videoElement.hex
    readonly property alias content: _content

    // Geometry of the display manager in window coordinates: the whole area
    // where the shared screen is drawn, whether a display is loaded or not.
    function displayRect() {
        var d = _content.displayManager;
        if (!_content.mediaShown || d.width <= 0)
            return Qt.rect(0, 0, 0, 0);
        var p = d.mapToItem(null, 0, 0);
        return Qt.rect(p.x, p.y, d.width, d.height);
    }

    Ostrel.Content {
        id: _content

        anchors.fill: parent
    }
}
