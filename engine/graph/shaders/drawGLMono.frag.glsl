_TWO_INPUT_HEADER_
uniform highp vec3 inputColor;
// The coverage alone: the blending of the draw accumulates it into the alpha.
void main() {
    highp float t = texture2D(inputImageTexture2, textureCoordinate2).r * inputAlpha;
    gl_FragColor = vec4(1.0, t, t, t);
}
