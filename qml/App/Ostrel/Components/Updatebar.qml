import QtQuick 2.15
import Orbelle.Components 1.0 as K
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import zediva 1.0

// Offers a downloaded update until the user installs it or puts it off; put
// off, it stays away for the rest of the run.
K.Infobar {
    id: root

    required property QtObject application
    property bool postponed: false

    show: application.updateStatus === UpdaterClass.UpdateReady && !postponed
    text: dTr("updater", "tr_update_available") + (application.devMode ? " (" + application.updateVersion + ")" : "")
    icon: Component {
        Action.Update {
            sizeDP: 20
            themeColorInfo: Theme.color.white
        }
    }
    onClicked: application.startUpdateProcess()
    onClose: postponed = true
}
