_TWO_INPUT_HEADER_
uniform sampler2D inputImageTextureAux2;
uniform highp vec3 inputColor;
uniform int wet;
uniform int blending;
uniform int applyInputColor;
_PATTERN_FUNCTIONS_
// The main tip's stroke (input 1) combined with the second tip's coverage (red
// of input 2) by the second tip's blending.
void main() {
    highp vec4 stroke = texture2D(inputImageTexture, textureCoordinate);
    highp float c = patternCoverage(stroke.a, textureCoordinate);
    highp float s = texture2D(inputImageTexture2, textureCoordinate2).r;
    highp float a;
    if (blending == 3) a = min(s, c);
    else if (blending == 4) a = s * c;
    else if (blending == 5) a = max(0.0, 1.0 - (1.0 - c) / (6.0 / 255.0 + (1.0 - 6.0 / 255.0) * s));
    else if (blending == 6) a = max(0.0, s + c - 1.0);
    else if (blending == 19) a = clamp((c + 0.7 * (s - 1.0)) / (1.0 - 0.7), 0.0, 1.0);
    else if (blending == 13) a = floor(c + 0.5) < 0.5 ? 2.0 * c * s : 1.0 - 2.0 * (1.0 - c) * (1.0 - s);
    else if (blending == 10) a = min(1.0, c / (1.0 - s * (1.0 - 6.0 / 255.0)));
    else if (blending == 29) a = clamp(max(2.0 * c * (1.0 - s), 2.0 * c - s), 0.0, 1.0);
    else if (blending == 30) a = clamp(3.0 * c - s, 0.0, 1.0);
    else a = c * s;
    highp vec3 colour = applyInputColor > 0 ? inputColor : stroke.rgb;
    gl_FragColor = vec4(colour, wet == 1 ? texture2D(inputImageTextureAux2, vec2(a, 0.0)).r : a);
}
