_TWO_INPUT_HEADER_
uniform highp float maxAlpha;
uniform highp vec3 inputColor;
uniform int applyInputColor;
_PATTERN_FUNCTIONS_
// One dab into one tile: the tip's coverage (red) accumulated into the alpha,
// capped at maxAlpha below 1, and the input colour laid over straight when asked.
void main() {_BOTTOM_READ_
    highp float t = texture2D(inputImageTexture2, textureCoordinate2).r;
    t = patternCoverage(t, textureCoordinate) * inputAlpha;
    highp float A = bottom.a + (1.0 - bottom.a) * t;
    _ACCUMULATION_
    highp float alpha = maxAlpha < 1.0 ? bottom.a + (max(maxAlpha, bottom.a) - bottom.a) * t : min(A, 1.0);
    highp vec3 colour = bottom.rgb;
    if (applyInputColor > 0) colour = alpha > 0.0 ? bottom.rgb + (inputColor - bottom.rgb) * t / A : inputColor;
    gl_FragColor = vec4(colour, alpha);
}
