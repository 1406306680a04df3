_TWO_INPUT_HEADER_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float k = top.a * inputAlpha;
    highp float alpha = k + bottom.a;
    gl_FragColor = vec4(mix(bottom.rgb, top.rgb, alpha > 0.0 ? k / alpha : 0.0), alpha);
}
