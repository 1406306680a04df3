_TWO_INPUT_HEADER_
uniform int lockAlpha;
uniform highp float ditherStrength;
_SEEDED_NOISE_FUNCTIONS_
_DRAW_OVER_FUNCTION_
_BLENDING_FUNCTIONS_
void main() {_BOTTOM_READ_
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 b = exactLevels(bottom.rgb, bottomIs8Bit);
    highp vec3 t = exactLevels(top.rgb, topIs8Bit);
    highp vec3 B = t;
    _BLENDING_FORMULA_
    // Over transparent bottom pixels the stroke keeps its own colour.
    highp vec3 blended = mix(t, B, bottom.a);
    highp float k = top.a * inputAlpha;
    if (ditherStrength > 0.1 && k > 0.00001) {
        highp float x = k * ditherStrength;
        highp float f = fract(x);
        k = (f > noiseRand(textureCoordinate) ? floor(x) + 1.0 : floor(x)) / ditherStrength;
    }
    gl_FragColor = drawOver(bottom, blended, k, lockAlpha == 1);
}
