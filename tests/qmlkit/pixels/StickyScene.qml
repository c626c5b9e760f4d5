import QtQuick 2.15
import Orbelle.Window 1.0 as K

K.StickyWindow {
    visible: true
    // Short, so that waiting for a collapse does not dominate the test.
    collapseDelay: 300
    content: Component {
        Rectangle {
            color: "#2060C0"
        }
    }
}
