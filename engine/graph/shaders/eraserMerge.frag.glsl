_TWO_INPUT_HEADER_
uniform int lockAlpha;
_DRAW_OVER_FUNCTION_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float k = top.a * inputAlpha;
    if (lockAlpha == 1) {
        gl_FragColor = drawOver(bottom, top.rgb, k, true);
    } else {
        gl_FragColor = vec4(bottom.rgb, bottom.a * (1.0 - k));
    }
}
