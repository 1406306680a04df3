_TWO_INPUT_HEADER_
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float alpha = mix(bottom.a, top.a, inputAlpha);
    highp vec3 colour = mix(bottom.rgb * bottom.a, top.rgb * top.a, inputAlpha);
    gl_FragColor = vec4(alpha > 0.0 ? colour / alpha : vec3(0.0), alpha);
}
