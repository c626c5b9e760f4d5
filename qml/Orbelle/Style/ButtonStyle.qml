import QtQuick 2.15
import QtQuick.Controls.Styles 1.4 as S
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0 as C

S.ButtonStyle {
    id: _style

    property ThemeButtonInfo themeButtonInfo: control.themeButtonInfo || Theme.button.flatDefault
    property bool hovered: control.hovered
    property bool remoteChecked: control.remoteChecked
    property Component iconComponent: control.iconComponent || null
    property real maxWidth: control.maxWidth !== undefined ? control.maxWidth : -1
    property bool working: !!control.working
    readonly property bool checked: (control.checkable && control.checked) || remoteChecked
    readonly property bool _filled: themeButtonInfo.elevation > -1
    readonly property var _units: control.units
    readonly property ThemeColorInfo _bg: themeButtonInfo.backgroundColorInfo

    function _shadeOf(shade) {
        // Literal and role colours without a palette name keep their colour.
        return _bg.name !== "" && _bg.fixed === "" ? Theme.getColor(_bg.name, shade) : _bg.hex;
    }

    padding.left: _units.dp(themeButtonInfo.padding)
    padding.right: _units.dp(themeButtonInfo.padding)
    padding.top: 0
    padding.bottom: 0

    background: Item {
        implicitHeight: _style._units.dp(_style.themeButtonInfo.height)
        implicitWidth: _style._units.dp(_style.themeButtonInfo.minWidth)

        Rectangle {
            anchors.fill: parent
            radius: _style._units.dp(_style.themeButtonInfo.backgroundRadius)
            color: !_style._filled ? _style._bg.hex
                                  : control.pressed || _style.checked ? _style._shadeOf(_style.themeButtonInfo.pressedShade)
                                                                     : _style.hovered ? _style._shadeOf(_style.themeButtonInfo.hoveredShade)
                                                                                     : _style._bg.hex
            opacity: _style._filled ? (control.enabled ? 1 : 0.5) * _style._bg.opacity
                                   : control.pressed || _style.checked ? _style._bg.opacity
                                                                      : _style.hovered || control.activeFocus ? _style._bg.opacity / 2 : 0

            Behavior on opacity {
                enabled: Theme.btnAnimationsEnabled
                B.CNumberAnimation {
                    complex: false
                }
            }
        }
    }

    label: Item {
        implicitWidth: _style.working ? _spinner.width : _content.implicitWidth
        implicitHeight: _style.working ? _spinner.height : _content.implicitHeight
        opacity: control.enabled ? 1 : 0.5

        C.ProgressCircle {
            id: _spinner

            anchors.centerIn: parent
            visible: _style.working
            enabled: _style.working
            size: _style._units.dp(_style.themeButtonInfo.iconSize)
            dashThickness: _style._units.dp(2)
            themeColorInfo: _style.themeButtonInfo.iconColorInfo
        }
        Grid {
            id: _content

            anchors.centerIn: parent
            visible: !_style.working
            columns: _style.themeButtonInfo.verticalText ? 1 : 2
            spacing: _style._units.dp(_style.themeButtonInfo.verticalText ? 4.5 : 10)
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter

            Loader {
                active: !!_style.iconComponent
                visible: active
                sourceComponent: _style.iconComponent
                onLoaded: {
                    item.active = true;
                    item.sizeDP = Qt.binding(function () {
                        return _style.themeButtonInfo.iconSize;
                    });
                    item.themeColorInfo = Qt.binding(function () {
                        return _style.themeButtonInfo.iconColorInfo;
                    });
                }
            }
            B.CText {
                visible: text !== ""
                text: control.text
                themeFontInfo: _style.themeButtonInfo.textFontInfo
                themeColorInfo: _style.themeButtonInfo.textColorInfo
                width: _style.maxWidth !== -1 ? Math.min(implicitWidth, _style.maxWidth - 2 * _style.padding.left)
                                             : implicitWidth
            }
        }
    }
}
