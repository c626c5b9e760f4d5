import QtQuick 2.15
import Orbelle.Components 1.0 as K
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Alert 1.0 as Alert

K.Infobar {
    interactive: false
    color: Theme.color.danger
    text: dTr("errorbar", "tr_error_message")
    icon: Component {
        Alert.Error {
            sizeDP: 20
            themeColorInfo: Theme.color.white
        }
    }
}
