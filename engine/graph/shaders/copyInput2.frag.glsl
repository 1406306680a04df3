_ONE_INPUT_HEADER_
_SECOND_INPUT_HEADER_
uniform int lockAlpha;
uniform int unpackInput2;
_HALFPACK_FUNCTIONS_
void main() {
_INPUT_1_READ_
    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);
    if (unpackInput2 == 1) t = halfUnpack(t);
    if (lockAlpha == 1) t.a = b.a;
    gl_FragColor = t;
}
