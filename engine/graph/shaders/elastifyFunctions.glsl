// A displacement field of vectorsSize cells kept in a Wv × 2Hv buffer: pixel row
// 2j holds the x components of grid row j, row 2j + 1 the y components. Each
// component in [-2, 2) is a base-255 fraction of (v + 2) / 4 over the four channels.

highp float elastifyDecode(highp vec4 c) {
    highp vec4 b = floor(c * 255.0 + 0.5);
    highp float n = (b.r + b.g / 255.0 + b.b / 65025.0 + b.a / 16581375.0) / 255.0;
    return n * 4.0 - 2.0;
}

highp vec4 elastifyEncode(highp float v) {
    highp float n = clamp((v + 2.0) / 4.0, 0.0, 0.99999994);
    highp vec4 e = fract(n * vec4(1.0, 255.0, 65025.0, 16581375.0));
    e.xyz -= e.yzw / 255.0;
    return e;
}

// The component (0 x, 1 y) of cell (i, j), read at its texel centre.
highp float elastifyCellComponent(sampler2D field, highp vec2 size, highp vec2 cell, highp float component) {
    highp vec2 t = vec2((cell.x + 0.5) / size.x, (2.0 * cell.y + component + 0.5) / (2.0 * size.y));
    return elastifyDecode(texture2D(field, t));
}

highp vec2 elastifyCellVector(sampler2D field, highp vec2 size, highp vec2 cell) {
    return vec2(elastifyCellComponent(field, size, cell, 0.0), elastifyCellComponent(field, size, cell, 1.0));
}

// The field at a normalised position, interpolated bilinearly between the four
// nearest cell centres (first along x, then along y).
highp vec2 elastifyVectorAt(sampler2D field, highp vec2 size, highp vec2 p) {
    highp vec2 l = clamp(p * size - 0.5, vec2(0.0), size - 1.0);
    highp vec2 l0 = floor(l);
    highp vec2 l1 = l0 + 1.0;
    highp vec2 f = l - l0;
    highp vec2 v00 = elastifyCellVector(field, size, l0);
    highp vec2 v10 = elastifyCellVector(field, size, vec2(l1.x, l0.y));
    highp vec2 v01 = elastifyCellVector(field, size, vec2(l0.x, l1.y));
    highp vec2 v11 = elastifyCellVector(field, size, l1);
    return mix(mix(v00, v10, f.x), mix(v01, v11, f.x), f.y);
}
