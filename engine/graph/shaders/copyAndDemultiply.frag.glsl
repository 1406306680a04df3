_ONE_INPUT_HEADER_
void main() {
    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = b.a > 0.0 ? vec4(min(b.rgb / b.a, vec3(1.0)), b.a) : vec4(0.0);
}
