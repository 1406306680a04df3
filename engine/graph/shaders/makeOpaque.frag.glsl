_ONE_INPUT_HEADER_
uniform highp vec3 inputColor;
void main() {
    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = b.a < 1.0 ? vec4(mix(inputColor, b.rgb, b.a), 1.0) : b;
}
