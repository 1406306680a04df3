_ONE_INPUT_HEADER_
uniform highp float inputAlpha;
uniform int unpackInput1;
_HALFPACK_FUNCTIONS_
void main() {
    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);
    if (unpackInput1 == 1) b = halfUnpack(b);
    gl_FragColor = vec4(b.rgb, b.a * inputAlpha);
}
