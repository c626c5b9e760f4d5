import QtQml 2.15

// Colours this palette lacks (among them "lightBlue", "amber", "white"
// and "black") resolve through the theme's fallback palette. The accent family
// is spelt "lightblue" here on purpose, so the "lightBlue" role stays Material's.
PaletteBase {
    name: "orbelle"
    description: "Kit palette"
    defaultPalette: "Graphite"
    themes: [
        {"name": "Charcoal", "primary": "charcoal", "accent": "blue"},
        {"name": "Graphite", "primary": "grey", "accent": "blue"},
        {"name": "Reef", "primary": "reef", "accent": "blue"},
        {"name": "Bay", "primary": "bay", "accent": "blue"}
    ]
    colors: ({
            "grey": {"900": "#212121", "800": "#393939", "700": "#424242", "600": "#9E9E9E", "500": "#BDBDBD", "400": "#DDDDDD", "300": "#E0E0E0", "200": "#EEEEEE", "100": "#F5F5F5", "50": "#FAFAFA"},
            "charcoal": {"900": "#1b1f22", "800": "#262c31", "700": "#32383f", "600": "#373f47", "500": "#3d454d", "400": "#bcc1c8", "300": "#dde0e4", "200": "#e8ebed", "100": "#f4f5f6", "50": "#fafafa"},
            "reef": {"900": "#263238", "800": "#37474f", "700": "#455a64", "600": "#546e7a", "500": "#607d8b", "400": "#b7c5cd", "300": "#dbe2e6", "200": "#e7ecee", "100": "#f3f5f7", "50": "#fafafa"},
            "bay": {"900": "#083a42", "800": "#0b4952", "700": "#0d5863", "600": "#0c6370", "500": "#0f6673", "400": "#b8dae0", "300": "#c6e1e7", "200": "#d4e9ed", "100": "#e2f0f3", "50": "#f1f8f9"},
            "blue": {"A700": "#0082D9", "A400": "#0093DD", "A200": "#00A2E4", "A100": "#53C5F8"},
            "lightblue": {"A700": "#0084D7", "A400": "#009AE2", "A200": "#00B0F2", "A100": "#48C8F8"},
            "green": {"A700": "#00BE56", "A400": "#00B464", "A200": "#13C678", "A100": "#66DCA8"},
            "orange": {"A700": "#FF6D00", "A400": "#FF9100", "A200": "#FEA32F", "A100": "#FFCB70"},
            "red": {"A700": "#F50000", "A400": "#FF1732", "A200": "#FF4646", "A100": "#FF8A80"}
        })
}
