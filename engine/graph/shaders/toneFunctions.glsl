highp float sinusLow(highp float v) {
    highp float a = 2.0 * 3.14159 * v;
    if (v < 0.25) return sin(a);
    if (v < 0.75) return 0.5 + 0.5 * sin(a);
    return 0.0;
}
highp float sinusMid(highp float v) { return 0.5 + 0.5 * sin(2.0 * 3.14159 * (v - 0.25)); }
highp float sinusHigh(highp float v) { return sinusLow(1.0 - v); }
highp float linearHigh(highp float v) { return v < 0.3 ? 0.0 : (v - 0.3) / 0.7; }
highp float maxOf(highp vec3 c) { return max(max(c.r, c.g), c.b); }
highp float minOf(highp vec3 c) { return min(min(c.r, c.g), c.b); }
