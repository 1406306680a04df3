// Sampling for the streak blurs. A level position is a place in the pixel grid
// of the whole document at the level being drawn; a document position is one in
// document pixels. Every sample comes back premultiplied.
highp vec4 blurPremultiplied(highp vec4 p) { return vec4(p.rgb * p.a, p.a); }

// Places are found from the fragment's level position (from the output's tile
// geometry) and its texture coordinate, input texels being the output's size.
highp vec2 blurFragmentLevelPosition() { return filTileOrigin() * filLevelScale() + gl_FragCoord.xy; }
highp vec2 blurFragmentDocumentPosition() { return blurFragmentLevelPosition() / filLevelScale(); }

// The input texel around a level position; beyond the texture its edge texels,
// or nothing when asked for (outside = 1).
highp vec4 blurTexelAtLevelPosition(sampler2D s, highp vec2 m, int outside) {
    highp vec2 t = textureCoordinate + (m - blurFragmentLevelPosition()) / filTextureSize();
    if (outside == 1 && filOutside(t)) return vec4(0.0);
    return blurPremultiplied(texture2D(s, t));
}

highp vec4 blurInterpolated(sampler2D s, highp vec2 m, int outside) {
    highp vec2 q = m - 0.5;
    highp vec2 b = floor(q);
    highp vec2 d = q - b;
    highp vec4 top = mix(blurTexelAtLevelPosition(s, b + 0.5, outside),
                         blurTexelAtLevelPosition(s, b + vec2(1.5, 0.5), outside), d.x);
    highp vec4 bottom = mix(blurTexelAtLevelPosition(s, b + vec2(0.5, 1.5), outside),
                            blurTexelAtLevelPosition(s, b + vec2(1.5, 1.5), outside), d.x);
    return mix(top, bottom, d.y);
}

highp vec4 blurInterpolatedAtLevelPosition(sampler2D s, highp vec2 m) { return blurInterpolated(s, m, 0); }

// Between the texels around a document position; nothing beyond the texture.
highp vec4 blurInterpolatedAtDocumentPosition(sampler2D s, highp vec2 p) {
    return blurInterpolated(s, p * filLevelScale(), 1);
}

highp vec4 blurUnpremultiplied(highp vec4 sum) { return sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0); }

// The pixel itself, then pairs of samples at distances 1, 2, … on both sides
// along the direction while the distance stays below n + 1, the last pair
// weighted by what is left of n, all over 2n + 1.
highp vec4 blurStreak(sampler2D s, highp vec2 m, highp vec2 direction, highp float n) {
    highp vec4 sum = blurPremultiplied(texture2D(s, textureCoordinate));
    for (int k = 1; k <= _MAX_STEPS_; k++) {
        highp float i = float(k);
        if (!(i < n + 1.0)) break;
        highp float weight = i > n ? 1.0 - (i - n) : 1.0;
        sum += weight * (blurInterpolatedAtLevelPosition(s, m + i * direction) +
                         blurInterpolatedAtLevelPosition(s, m - i * direction));
    }
    return blurUnpremultiplied(sum / (2.0 * n + 1.0));
}
