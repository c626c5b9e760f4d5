import QtQuick 2.15
import Orbelle.Base 1.0 as B

QtObject {
    id: root

    // Windows renders Roboto a size smaller at the same pixel size.
    readonly property real _subheadingSize: B.OrbelleGlobals.osWindows ? 14 : 13

    readonly property ThemeFontInfo button: ThemeFontInfo {
        size: 14
        tracking: 0.9
    }
    readonly property ThemeFontInfo button2: ThemeFontInfo {
        size: 10
        tracking: 0.9
    }
    readonly property ThemeFontInfo caption: ThemeFontInfo {
        size: 11
        tracking: 0.9
    }
    readonly property ThemeFontInfo caption2: ThemeFontInfo {
        size: 10
        tracking: 0.7
    }
    readonly property ThemeFontInfo caption3: ThemeFontInfo {
        size: 11
        tracking: 0.7
    }
    readonly property ThemeFontInfo caption4: ThemeFontInfo {
        size: 11
        tracking: 0.9
    }
    readonly property ThemeFontInfo body: ThemeFontInfo {
        size: 13
        tracking: 0.7
    }
    property ThemeFontInfo body2
    readonly property ThemeFontInfo body3: ThemeFontInfo {
        size: 14
        tracking: 0.7
    }
    readonly property ThemeFontInfo subheading: ThemeFontInfo {
        size: root._subheadingSize
        tracking: 0.9
    }
    readonly property ThemeFontInfo subheading2: ThemeFontInfo {
        size: root._subheadingSize
        tracking: 0.1
        bold: true
    }
    readonly property ThemeFontInfo title: ThemeFontInfo {
        size: 20
        tracking: 0.05
    }
    readonly property ThemeFontInfo title2: ThemeFontInfo {
        size: 20
        tracking: 0.05
    }
    readonly property ThemeFontInfo headline: ThemeFontInfo {
        size: 24
        tracking: 0
        renderType: Text.QtRendering
    }
}
