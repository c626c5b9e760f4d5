pragma Singleton
import QtQuick 2.15

// Every kit window, so the main window can take them all down with it.
Item {
    property string applicationWindowScreenName: ""
    property var registeredWindows: []

    function registerWindow(w) {
        registeredWindows.push(w);
        registeredWindowsChanged();
    }
    function unregisterWindow(w) {
        var i = registeredWindows.indexOf(w);
        if (i < 0) {
            console.warn("Failed to unregister window: [" + w + "]. Reason: not found");
            return;
        }
        // Nulled, not removed: indexes others hold stay valid.
        registeredWindows[i] = null;
        registeredWindowsChanged();
    }
    function closeAllWindows() {
        registeredWindows.forEach(function (w) {
            if (w)
                w.visible = false;
        });
    }
}
