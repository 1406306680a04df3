_TWO_INPUT_HEADER_
// A coloured tip laid over the pixel beneath with straight-alpha compositing.
void main() {_BOTTOM_READ_
    highp vec4 tip = texture2D(inputImageTexture2, textureCoordinate2);
    highp float t = tip.a * inputAlpha;
    highp float alpha = bottom.a + (1.0 - bottom.a) * t;
    gl_FragColor = vec4(alpha > 0.0 ? bottom.rgb + (tip.rgb - bottom.rgb) * t / alpha : tip.rgb, alpha);
}
