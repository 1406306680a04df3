_ONE_INPUT_HEADER_
_SECOND_INPUT_HEADER_
void main() {
_INPUT_1_READ_
    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);
    highp float k = 0.7 * (1.0 - t.r);
    highp float alpha = mix(k, 1.0, b.a);
    highp vec3 colour = alpha > 0.0 ? mix(b.rgb, vec3(0.9, 0.1, 0.1), k / alpha) : vec3(0.0);
    gl_FragColor = vec4(colour, alpha);
}
