uniform int bottomIs8Bit;
uniform int topIs8Bit;
// This GPU samples 8-bit texels slightly low (up to about 0.13/255 near 1), which
// the formulas dividing by small values magnify many times: colours of 8-bit
// inputs are put back on their exact levels first.
highp vec3 exactLevels(highp vec3 c, int eightBit) { return eightBit == 1 ? floor(c * 255.0 + 0.5) / 255.0 : c; }

highp float blendLum(highp vec3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
highp float blendSat(highp vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }

highp vec3 clipColor(highp vec3 c) {
    highp float l = blendLum(c);
    highp float n = min(min(c.r, c.g), c.b);
    highp float x = max(max(c.r, c.g), c.b);
    if (n < 0.0 && l > n) c = l + (c - l) * l / (l - n);
    if (x > 1.0 && x > l) c = l + (c - l) * (1.0 - l) / (x - l);
    return clamp(c, 0.0, 1.0);
}

highp vec3 setSaturation(highp vec3 base, highp vec3 other) {
    highp float s = blendSat(base);
    if (s <= 0.0) return base;
    highp float p = sqrt(blendLum(base));
    return p + (base - p) * min(blendSat(other) / s, 1.0);
}

highp vec3 setLuminosity(highp vec3 base, highp vec3 other) {
    return clipColor(other + (blendLum(base) - blendLum(other)));
}

highp float colorBurn(highp float b, highp float t) {
    if (b >= 1.0) return 1.0;
    if (t <= 0.0) return 0.0;
    return max(0.0, 1.0 - (1.0 - b) / t);
}

highp float colorDodge(highp float b, highp float t) {
    if (b <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    return min(1.0, b / (1.0 - t));
}

highp float divide(highp float b, highp float t) {
    if (b <= 0.0) return 0.0;
    if (t <= 0.0) return 1.0;
    return min(1.0, b / t);
}

highp float vividLight(highp float b, highp float t) {
    highp float t0 = t <= 0.0 ? 0.1 : t;
    highp float low = t <= 0.0 ? 0.0 : 1.0 - (1.0 - b) / (2.0 * t0);
    highp float t1 = t >= 1.0 ? 0.9 : t;
    highp float high = t >= 1.0 ? 1.0 : b / (1.0 - 2.0 * (t1 - 0.5));
    return clamp(t < 0.5 ? low : high, 0.0, 1.0);
}
