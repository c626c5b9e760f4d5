pragma Singleton
import QtQuick 2.15
import Orbelle.Theme.Palettes 1.0

QtObject {
    id: root

    property bool darkTheme: true
    property PaletteBase palette: Ostrel {}
    property PaletteBase paletteFallback: Material {}
    property string paletteTheme: palette ? palette.defaultPalette : ""
    readonly property var _activeTheme: {
        if (!palette || !palette.themes || palette.themes.length === 0)
            return null;
        for (var i = 0; i < palette.themes.length; ++i) {
            if (palette.themes[i].name === paletteTheme)
                return palette.themes[i];
        }
        return palette.themes[0];
    }
    readonly property string primaryColorName: _activeTheme ? _activeTheme.primary : "black"
    readonly property string accentColorName: _activeTheme ? _activeTheme.accent : "black"
    property int defaultTextRenderType: Text.NativeRendering
    property bool btnAnimationsEnabled: true
    property real btnHeightSlim: 25

    // The role tables are made at run time: their types take the singleton as
    // their default theme, so a static reference from here would be an import
    // cycle. They get this object passed in, as the singleton is still being
    // created while they are.
    readonly property QtObject font: _font
    readonly property QtObject color: _color
    readonly property QtObject button: _button
    property QtObject _font
    property QtObject _color
    property QtObject _button

    Component.onCompleted: {
        _font = Qt.createComponent("ThemeFontDefinition.qml").createObject(root);
        _color = Qt.createComponent("ThemeColorDefinition.qml").createObject(root, {
                "theme": root
            });
        _button = Qt.createComponent("ThemeButtonDefinition.qml").createObject(root, {
                "theme": root
            });
    }

    function _lookup(p, colour, shade) {
        if (!p || !p.colors)
            return undefined;
        var family = p.colors[colour];
        return family ? family[shade] : undefined;
    }

    function getColor(colour, shade) {
        var v = _lookup(palette, colour, shade);
        if (v === undefined)
            v = _lookup(paletteFallback, colour, shade);
        return v === undefined ? "black" : v;
    }
}
