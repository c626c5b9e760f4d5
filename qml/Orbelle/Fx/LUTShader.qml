import QtQuick 2.15

// Colour grading through a lookup table of 8 x 8 tiles of 64 x 64 (512 x 512):
// blue picks two neighbouring tiles, red and green the texel inside each, and
// the two are mixed by blue's fraction between them.
ShaderEffect {
    property var src
    property var lut

    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform sampler2D src;
        uniform sampler2D lut;
        uniform lowp float qt_Opacity;
        highp vec2 texel(highp float tile, highp vec2 rg) {
            highp float row = floor(tile / 8.0);
            highp float col = tile - row * 8.0;
            // Half a texel in from each side, so 0 and 1 hit texel centres.
            return vec2(col, row) * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * rg;
        }
        void main() {
            highp vec4 c = texture2D(src, qt_TexCoord0);
            highp vec3 s = c.a > 0.0 ? c.rgb / c.a : c.rgb;
            highp float b = s.b * 63.0;
            lowp vec4 lo = texture2D(lut, texel(floor(b), s.rg));
            lowp vec4 hi = texture2D(lut, texel(ceil(b), s.rg));
            gl_FragColor = vec4(mix(lo.rgb, hi.rgb, fract(b)) * c.a, c.a) * qt_Opacity;
        }"
}
