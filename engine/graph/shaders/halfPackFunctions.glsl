// n = 1024 / 30719: each binade from 2^-14 to 2^15 takes n of [0, 1]; the top
// binade [2^15, 65504] takes the remaining 1023 / 30719.
const highp float kivHalfN = 1024.0 / 30719.0;

highp float halfPack(highp float v) {
    highp float p = 2.0 * v - 1.0;
    highp float a = abs(p);
    highp float s = p >= 0.0 ? 1.0 : -1.0;
    highp float mapped;
    highp float halfStep;
    if (a >= 29.0 * kivHalfN) {
        mapped = 32768.0 + (a - 29.0 * kivHalfN) / (1.0 - 29.0 * kivHalfN) * (65504.0 - 32768.0);
        halfStep = 16.0;
    } else {
        highp float i = ceil(a / kivHalfN - 14.0);
        highp float low = exp2(i - 1.0);
        mapped = low + (a - (i + 13.0) * kivHalfN) / kivHalfN * low;
        halfStep = exp2(i - 12.0);
    }
    return s * (mapped + halfStep);
}

highp vec3 halfPack(highp vec3 v) {
    return vec3(halfPack(v.r), halfPack(v.g), halfPack(v.b));
}

highp vec4 halfPack(highp vec4 v) {
    return vec4(halfPack(v.r), halfPack(v.g), halfPack(v.b), halfPack(v.a));
}

highp float halfUnpack(highp float h) {
    highp float a = abs(h);
    highp float s = h >= 0.0 ? 1.0 : -1.0;
    highp float r;
    if (a >= 32768.0) {
        r = 29.0 * kivHalfN + (a - 32768.0) / (65504.0 - 32768.0) * (1.0 - 29.0 * kivHalfN);
    } else {
        highp float i = max(-13.0, ceil(log2(a)));
        highp float low = exp2(i - 1.0);
        r = (i + 13.0) * kivHalfN + (a - low) / low * kivHalfN;
    }
    r = min(r, 1.0);
    return (s * r + 1.0) / 2.0;
}

highp vec3 halfUnpack(highp vec3 h) {
    return vec3(halfUnpack(h.r), halfUnpack(h.g), halfUnpack(h.b));
}

highp vec4 halfUnpack(highp vec4 h) {
    return vec4(halfUnpack(h.r), halfUnpack(h.g), halfUnpack(h.b), halfUnpack(h.a));
}
