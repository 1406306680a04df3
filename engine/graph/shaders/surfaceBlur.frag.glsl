_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform int textureWidth;
uniform int textureHeight;
uniform int radius;
uniform int threshold;
uniform int step;

void main() {
    highp vec2 texel = vec2(1.0 / float(textureWidth), 1.0 / float(textureHeight));
    highp vec4 centre = texture2D(inputImageTexture, textureCoordinate);
    highp float t = float(threshold) / 255.0;
    highp vec4 colourSum = vec4(0.0);
    highp float colourWeights = 0.0;
    highp float alphaSum = 0.0;
    highp float alphaWeights = 0.0;
    for (int row = 0; row <= 2 * _MAX_RADIUS_; row++) {
        int j = row * step - radius;
        if (j > radius) break;
        for (int column = 0; column <= 2 * _MAX_RADIUS_; column++) {
            int i = column * step - radius;
            if (i > radius) break;
            highp vec4 p = texture2D(inputImageTexture, textureCoordinate + vec2(float(i), float(j)) * texel);
            highp float colourWeight = max(t - distance(p.rgb, centre.rgb) / sqrt(3.0), 0.0);
            highp float alphaWeight = max(t - abs(p.a - centre.a), 0.0);
            colourSum += vec4(p.rgb * p.a, p.a) * colourWeight;
            colourWeights += colourWeight;
            alphaSum += p.a * alphaWeight;
            alphaWeights += alphaWeight;
        }
    }
    // No sample near enough in colour (or in alpha), the centre not among them: the centre's own.
    highp vec4 average = colourWeights > 0.0 ? colourSum / colourWeights : vec4(centre.rgb * centre.a, centre.a);
    highp vec3 colour = average.a > 0.0 ? average.rgb / average.a : (colourWeights > 0.0 ? vec3(0.0) : centre.rgb);
    highp float alpha = alphaWeights > 0.0 ? alphaSum / alphaWeights : centre.a;
    gl_FragColor = vec4(colour, alpha);
}
