_TWO_INPUT_HEADER_
_DRAW_OVER_FUNCTION_
uniform int resultMode;
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    if (resultMode == 3) {
        gl_FragColor = top;
        return;
    }
    gl_FragColor = drawOver(bottom, top.rgb, top.a * inputAlpha, false);
    if (resultMode == 1) gl_FragColor.a = bottom.a;
    if (resultMode == 2) gl_FragColor.a = 1.0;
}
