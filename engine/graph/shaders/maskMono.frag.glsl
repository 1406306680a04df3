_ONE_INPUT_HEADER_
_SECOND_INPUT_HEADER_
uniform int unpackInput1;
_HALFPACK_FUNCTIONS_
void main() {
_INPUT_1_READ_
    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);
    if (unpackInput1 == 1) b = halfUnpack(b);
    gl_FragColor = vec4(b.rgb, b.a * t.r);
}
