varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTextureAux2;
uniform highp vec3 inputColor;
uniform int wet;
uniform int applyInputColor;
uniform highp float ditherStrength;
_SEEDED_NOISE_FUNCTIONS_
_PATTERN_FUNCTIONS_
// The stroke's accumulated coverage turned into its final alpha: pattern,
// dither to whole levels at random in proportion to the remainder, wet curve.
void main() {
    highp vec4 stroke = texture2D(inputImageTexture, textureCoordinate);
    highp float c = patternCoverage(stroke.a, textureCoordinate);
    if (ditherStrength > 0.00001 && c > 0.00001) {
        highp float x = c * ditherStrength;
        highp float f = floor(x);
        c = (x - f > noiseRand(textureCoordinate) ? f + 1.0 : f) / ditherStrength;
    }
    highp vec3 colour = applyInputColor > 0 ? inputColor : stroke.rgb;
    gl_FragColor = vec4(colour, wet == 1 ? texture2D(inputImageTextureAux2, vec2(c, 0.0)).r : c);
}
