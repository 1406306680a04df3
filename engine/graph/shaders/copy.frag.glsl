_ONE_INPUT_HEADER_
void main() {
    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = b;
}
