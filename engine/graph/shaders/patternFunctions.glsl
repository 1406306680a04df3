uniform sampler2D inputImageTextureAux;
uniform int patternBlending;
uniform int patternWidth;
uniform int patternHeight;
uniform highp float patternScale;
uniform int patternInvert;
uniform highp float patternBrightness;
uniform highp float patternContrastSlant;
uniform highp float patternOpacity;
uniform int tileOriginXDocSpace;
uniform int tileOriginYDocSpace;
uniform int tileSizeDocSpace;

// The pattern value under a fragment of the output tile: the pattern is
// anchored to the document and repeats without its one-pixel border.
highp float patternValue(highp vec2 coordinate) {
    highp vec2 p = coordinate * float(tileSizeDocSpace) + vec2(float(tileOriginXDocSpace), float(tileOriginYDocSpace));
    if (patternScale > 1.0) p += (patternScale - 1.0) / 2.0;
    highp vec2 q = mod(p / patternScale, vec2(float(patternWidth - 2), float(patternHeight - 2)));
    highp float v = texture2D(inputImageTextureAux, (q + 1.0) / vec2(float(patternWidth), float(patternHeight))).r;
    highp float k = patternContrastSlant;
    if (k < 1.0) {
        v = clamp((v - 0.5) * k + 0.5, 0.0, 1.0);
        v = clamp(v + patternBrightness, 0.0, 1.0);
    } else {
        v = clamp(v + patternBrightness, 0.0, 1.0);
        v = clamp((v - 0.5) * k + 0.5, 0.0, 1.0);
    }
    return patternInvert == 1 ? 1.0 - v : v;
}

// The coverage c modulated by the pattern; unchanged without a pattern.
highp float patternCoverage(highp float c, highp vec2 coordinate) {
    if (patternWidth < 1) return c;
    highp float v = patternValue(coordinate);
    highp float o = patternOpacity;
    highp float darkened = 1.0 - (1.0 - v) * o;
    if (patternBlending == 22) return max(0.0, c - v * o);
    if (patternBlending == 3) return min(c, darkened);
    if (patternBlending == 13)
        return floor(c + 0.5) < 0.5 ? 2.0 * c * darkened : 1.0 - 2.0 * (1.0 - c) * (1.0 - darkened);
    if (patternBlending == 5) return max(0.0, 1.0 - (1.0 - c) / (6.0 / 255.0 + (1.0 - 6.0 / 255.0) * darkened));
    if (patternBlending == 10) return min(1.0, c / (1.0 - v * o * (1.0 - 6.0 / 255.0)));
    if (patternBlending == 6) return max(0.0, darkened + c - 1.0);
    if (patternBlending == 19) return clamp((c + 0.7 * (v * o - 1.0)) / (1.0 - 0.7), 0.0, 1.0);
    if (patternBlending == 29) return clamp(max(c * 12.0 * o * (1.0 - v), c * 12.0 * o - v), 0.0, 1.0);
    if (patternBlending == 30) return clamp(c * 12.0 * o - v, 0.0, 1.0);
    return c * darkened;
}
