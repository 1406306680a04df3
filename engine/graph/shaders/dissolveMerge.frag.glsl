_TWO_INPUT_HEADER_
_NOISE_FUNCTIONS_
_DRAW_OVER_FUNCTION_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float k = top.a * inputAlpha;
    if (k > 0.0) k = k >= noiseRand(textureCoordinate) ? 1.0 : 0.0;
    gl_FragColor = drawOver(bottom, top.rgb, k, false);
}
