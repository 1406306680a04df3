_TWO_INPUT_HEADER_
_DRAW_OVER_FUNCTION_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = drawOver(bottom, top.rgb, top.a * inputAlpha, true);
}
