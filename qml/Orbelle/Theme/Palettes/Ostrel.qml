import QtQml 2.15

// Colours this palette lacks (among them "lightBlue", "amber", "white"
// and "black") resolve through the theme's fallback palette. The accent family
// is spelt "lightblue" here on purpose, so the "lightBlue" role stays Material's.
PaletteBase {
    name: "ostrel"
    description: "Application palette"
    defaultPalette: "Graphite"
    themes: [
        {"name": "Graphite", "primary": "grey", "accent": "blue"},
        {"name": "Charcoal", "primary": "charcoal", "accent": "blue"},
        {"name": "Reef", "primary": "reef", "accent": "blue"},
        {"name": "Bay", "primary": "bay", "accent": "blue"},
        {"name": "Navy", "primary": "navy", "accent": "blue"},
        {"name": "Gloom", "primary": "gloom", "accent": "blue"}
    ]
    colors: ({
            "grey": {"900": "#212121", "800": "#393939", "700": "#424242", "600": "#9E9E9E", "500": "#BDBDBD", "400": "#DDDDDD", "300": "#E0E0E0", "200": "#EEEEEE", "100": "#F5F5F5", "50": "#FAFAFA"},
            "teskblue": {"900": "#004865", "800": "#005C80", "700": "#006D98", "600": "#0082B6", "500": "#008EC6", "400": "#1E9FD2", "300": "#4DB0D9", "200": "#7BC4E2", "100": "#ABDAEE", "50": "#EDFAFF"},
            "tesknavy": {"900": "#193039", "800": "#254855", "700": "#3A7085", "600": "#4A88A1", "500": "#5DA0BA", "400": "#7FB3C7", "300": "#9CC4D3", "200": "#B8D5E0", "100": "#D4E6EC", "50": "#F1F7F9"},
            "charcoal": {"900": "#1b1f22", "800": "#262c31", "700": "#32383f", "600": "#373f47", "500": "#3d454d", "400": "#bcc1c8", "300": "#dde0e4", "200": "#e8ebed", "100": "#f4f5f6", "50": "#fafafa"},
            "navy": {"900": "#193039", "800": "#254855", "700": "#3a7085", "600": "#4a88a1", "500": "#5da0ba", "400": "#c2d1d6", "300": "#cedade", "200": "#dae3e7", "100": "#e7edef", "50": "#f3f6f7"},
            "reef": {"900": "#263238", "800": "#37474f", "700": "#455a64", "600": "#546e7a", "500": "#607d8b", "400": "#b7c5cd", "300": "#dbe2e6", "200": "#e7ecee", "100": "#f3f5f7", "50": "#fafafa"},
            "bay": {"900": "#083a42", "800": "#0b4952", "700": "#0d5863", "600": "#0c6370", "500": "#0f6673", "400": "#b8dae0", "300": "#c6e1e7", "200": "#d4e9ed", "100": "#e2f0f3", "50": "#f1f8f9"},
            "gloom": {"900": "#0f0f1a", "800": "#1e1f34", "700": "#252641", "600": "#34355b", "500": "#434575", "400": "#c7c7d1", "300": "#d2d2da", "200": "#dddde3", "100": "#e9e9ed", "50": "#f4f4f6"},
            "blue": {"A700": "#0082D9", "A400": "#0093DD", "A200": "#00A2E4", "A100": "#53C5F8"},
            "lightblue": {"A700": "#0084D7", "A400": "#009AE2", "A200": "#00B0F2", "A100": "#48C8F8"},
            "green": {"A700": "#00BE56", "A400": "#00B464", "A200": "#13C678", "A100": "#66DCA8"},
            "orange": {"A700": "#FF6D00", "A400": "#FF9100", "A200": "#FEA32F", "A100": "#FFCB70"},
            "red": {"A700": "#F50000", "A400": "#FF1732", "A200": "#FF4646", "A100": "#FF8A80"}
        })
}
