highp float noiseHash(highp float n) { return fract(sin(n) * 43758.5453_SEED_); }
highp float noiseRand(highp vec2 co) {
    return fract(sin(12.9898 * noiseHash(co.x) + 78.233 * noiseHash(co.y)) * 43758.5453);
}
