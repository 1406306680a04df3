_TWO_INPUT_HEADER_
uniform int adjustMode;
uniform highp float ditherStrength;
_SEEDED_NOISE_FUNCTIONS_
_DITHER_COVERAGE_FUNCTION_
_TONE_FUNCTIONS_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 b = bottom.rgb;
    if (adjustMode < 1 || adjustMode > 8) {
        gl_FragColor = bottom;
        return;
    }
    // The tone weight d of each channel, the strength m and the exponent p.
    highp vec3 d = vec3(1.0);
    highp float m = 0.1;
    highp float p = 1.0;
    if (adjustMode == 1) {
        d = vec3(sinusLow(b.r), sinusLow(b.g), sinusLow(b.b));
        m = 0.10;
    } else if (adjustMode == 2) {
        d = vec3(sinusMid(b.r), sinusMid(b.g), sinusMid(b.b));
        m = 0.16;
        p = 1.5;
    } else if (adjustMode == 3) {
        d = vec3(sinusHigh(b.r), sinusHigh(b.g), sinusHigh(b.b));
        m = 0.20;
    } else if (adjustMode == 5) {
        d = vec3(sinusLow(b.r), sinusLow(b.g), sinusLow(b.b));
        m = -0.07;
    } else if (adjustMode == 6) {
        d = vec3(sinusMid(b.r), sinusMid(b.g), sinusMid(b.b));
        m = -0.1;
        p = 1.5;
    } else if (adjustMode == 7) {
        d = vec3(linearHigh(b.r), linearHigh(b.g), linearHigh(b.b));
        m = -0.15;
    } else if (adjustMode == 8) {
        m = -0.1;
    }
    m = 5.0 * m;
    highp vec3 adjusted = b + pow(max(maxOf(d), 0.0), p) * m;
    // Only the brightness changes: the channels keep their ratios; black stays black.
    highp float brightest = maxOf(b);
    adjusted = brightest > 0.0 ? b * (maxOf(adjusted) / brightest) : b;
    highp float k = ditherCoverage(top.a * inputAlpha, ditherStrength * abs(m) * 0.5);
    gl_FragColor = vec4(mix(b, adjusted, k), bottom.a);
}
