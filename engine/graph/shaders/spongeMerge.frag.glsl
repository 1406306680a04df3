_TWO_INPUT_HEADER_
uniform int spongeMode;
uniform highp float ditherStrength;
_SEEDED_NOISE_FUNCTIONS_
_DITHER_COVERAGE_FUNCTION_
_TONE_FUNCTIONS_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 b = bottom.rgb;
    // The strength s of the sponge is fixed at 0.5.
    highp float s = 0.5;
    highp float l = 0.3 * b.r + 0.59 * b.g + 0.11 * b.b;
    highp float top3 = maxOf(b);
    highp float v = top3 > 0.0 ? (top3 - minOf(b)) / top3 : 0.0;
    highp float m = 1.0;
    if (spongeMode == 1) {
        m = 1.0 - s;
    } else if (spongeMode == 2) {
        m = (1.7 - 1.0) * 2.0 * s + 1.0;
    } else if (spongeMode == 3) {
        highp float d = sinusLow(0.75 * v) + 0.5;
        m = max(0.0, v - 0.2 * d * 2.0 * s);
        if (v > 0.0) m = m / v;
    } else if (spongeMode == 4) {
        highp float d = sinusLow(0.75 * v) + 0.5;
        m = v + 0.2 * d;
        if (v > 0.0) m = m / v;
        m = (m - 1.0) * 2.0 * s + 1.0;
    }
    if (spongeMode == 2 || spongeMode == 4) {
        // Saturating stops where the first channel would leave 0 to 1.
        for (int i = 0; i < 3; ++i) {
            highp float c = i == 0 ? b.r : (i == 1 ? b.g : b.b);
            if (c < l) m = min(m, l / (l - c));
            if (c > l) m = min(m, (l - 1.0) / (l - c));
        }
        m = max(1.0, m);
    }
    highp vec3 sponged = l + (b - l) * m;
    highp float k = ditherCoverage(top.a * inputAlpha, ditherStrength * abs(m) * 0.5);
    gl_FragColor = vec4(mix(b, sponged, k), bottom.a);
}
