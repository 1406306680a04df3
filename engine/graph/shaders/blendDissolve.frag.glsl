_TWO_INPUT_HEADER_
uniform int lockAlpha;
uniform highp float dissolveSeed;
uniform highp float ditherStrength;
_NOISE_FUNCTIONS_
_DRAW_OVER_FUNCTION_
void main() {_BOTTOM_READ_
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float k = top.a * inputAlpha;
    if (k >= 0.98) {
        k = 1.0;
    } else if (k > 0.0) {
        k = k >= noiseRand(textureCoordinate2 * dissolveSeed) ? 1.0 : 0.0;
    }
    if (ditherStrength > 0.00001 && k > 0.00001) k = k + (noiseRand(textureCoordinate2) - 0.5) / ditherStrength;
    gl_FragColor = drawOver(bottom, top.rgb, k, lockAlpha == 1);
}
