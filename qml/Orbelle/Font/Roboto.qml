pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property FontLoader regular: FontLoader {
        source: "qrc:/Orbelle/Font/Assets/Roboto/Roboto-Regular.ttf"
    }
    readonly property FontLoader italic: FontLoader {
        source: "qrc:/Orbelle/Font/Assets/Roboto/Roboto-Italic.ttf"
    }
    readonly property FontLoader medium: FontLoader {
        source: "qrc:/Orbelle/Font/Assets/Roboto/Roboto-Medium.ttf"
    }
    readonly property FontLoader mediumItalic: FontLoader {
        source: "qrc:/Orbelle/Font/Assets/Roboto/Roboto-MediumItalic.ttf"
    }
    readonly property FontLoader bold: FontLoader {
        source: "qrc:/Orbelle/Font/Assets/Roboto/Roboto-Bold.ttf"
    }
}
