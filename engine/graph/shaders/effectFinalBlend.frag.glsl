_TWO_INPUT_HEADER_

void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float alpha = top.a + bottom.a;
    gl_FragColor = alpha > 0.0 ? vec4(mix(bottom.rgb, top.rgb, top.a / alpha), alpha) : vec4(0.0);
}
