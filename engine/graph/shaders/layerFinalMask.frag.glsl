_TWO_INPUT_HEADER_
uniform int adjustment;
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float m = top.a * dot(top.rgb, vec3(0.2125, 0.7154, 0.0721)) * inputAlpha;
    gl_FragColor = vec4(bottom.rgb, adjustment == 1 ? m : bottom.a * m);
}
