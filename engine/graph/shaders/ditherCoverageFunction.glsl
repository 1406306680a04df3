highp float ditherCoverage(highp float k, highp float levels) {
    if (levels <= 0.1 || k <= 0.00001) return k;
    highp float x = k * levels;
    return (floor(x) + step(noiseRand(textureCoordinate), fract(x))) / levels;
}
