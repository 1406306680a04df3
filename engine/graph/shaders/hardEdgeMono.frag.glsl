_ONE_INPUT_HEADER_
void main() {
    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = vec4(b.r > 0.5 ? 1.0 : 0.0, b.gba);
}
