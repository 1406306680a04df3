_TWO_INPUT_HEADER_
uniform highp vec3 inputColor;

void main() {
    gl_FragColor = vec4(inputColor.rgb, texture2D(inputImageTexture, textureCoordinate).a);
}
