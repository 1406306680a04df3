_ONE_INPUT_HEADER_
_SECOND_INPUT_HEADER_
void main() {
_INPUT_1_READ_
    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(b.rgb, b.a * (1.0 - t.r));
}
