_TWO_INPUT_HEADER_
// The coverage into a one-component target: the blending of the draw
// accumulates red as r + (1 - r) t.
void main() {
    highp float t = texture2D(inputImageTexture2, textureCoordinate2).r * inputAlpha;
    gl_FragColor = vec4(1.0, 0.0, 0.0, t);
}
