_ONE_INPUT_HEADER_
_SECOND_INPUT_HEADER_
uniform highp float inputAlpha;
void main() {
    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);
    _MASK_FORMULA_
}
