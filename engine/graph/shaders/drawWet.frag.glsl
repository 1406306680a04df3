_TWO_INPUT_HEADER_
uniform sampler2D inputImageTextureAux2;
uniform highp float inputAlpha2;
uniform highp vec3 inputColor;
uniform highp float wetAngle;
uniform highp float wetScaleX;
uniform highp float wetScaleY;
uniform int unpackInput1;
uniform int unpackWet;
_PATTERN_FUNCTIONS_
_HALFPACK_FUNCTIONS_
// WET_MONO: the tip is input 2 and the wet content auxiliary 2 (otherwise the
// other way round), and a negative inputAlpha2 smudges. WET_PACKS: the result
// is written half-packed.
#define WET_MONO _WET_MONO_
#define WET_PACKS _WET_PACKS_
// One wet dab: the paint carried on the brush (the wet content, centred on the
// dab) blended into the destination by the tip's coverage, then the paint
// colour deposited by the paint load in inputAlpha2.
void main() {
    _NOTFETCH_VERSION_highp vec4 raw = texture2D(inputImageTexture, textureCoordinate);_NOTFETCH_VERSION_
    _FETCH_VERSION_highp vec4 raw = gl_LastFragData[0];_FETCH_VERSION_
#if WET_MONO
    highp float t = texture2D(inputImageTexture2, textureCoordinate2).r;
#else
    highp float t = texture2D(inputImageTextureAux2, textureCoordinate2).r;
#endif
    t = patternCoverage(t, textureCoordinate) * inputAlpha;
    if (t <= 0.0) {
#if WET_PACKS
        gl_FragColor = unpackInput1 == 1 ? raw : halfPack(raw);
#else
        gl_FragColor = unpackInput1 == 1 ? halfUnpack(raw) : raw;
#endif
        return;
    }
    highp vec4 b = unpackInput1 == 1 ? halfUnpack(raw) : raw;
    // The dab's coordinate scaled about the centre to the wet content, then
    // turned back to the document's orientation.
    highp vec2 p = (textureCoordinate2 - 0.5) * vec2(wetScaleX, wetScaleY);
    highp float ca = cos(wetAngle);
    highp float sa = sin(wetAngle);
    highp vec2 q = vec2(ca * p.x - sa * p.y, sa * p.x + ca * p.y) + 0.5;
#if WET_MONO
    highp vec4 w = texture2D(inputImageTextureAux2, q);
    bool smudge = inputAlpha2 < 0.0;
#else
    highp vec4 w = texture2D(inputImageTexture2, q);
    bool smudge = false;
#endif
    if (unpackWet == 1) w = halfUnpack(w);
    highp float A;
    highp vec3 colour;
    if (b.a == 1.0 && w.a == 1.0) {
        A = 1.0;
        colour = mix(b.rgb, w.rgb, t);
    } else if (smudge) {
        A = b.a * (1.0 - t) + w.a * t;
        colour = w.a <= 0.001 ? b.rgb : mix(b.rgb * b.a, w.rgb * w.a, t) / A;
    } else {
        A = mix(b.a, 1.0, w.a * t);
        colour = A > 0.0 ? mix(b.rgb, w.rgb, w.a * t / A) : w.rgb;
    }
    if (inputAlpha2 > 0.0) {
        highp float deposit = t * inputAlpha2;
        highp float F = mix(A, 1.0, deposit);
        if (F > 0.0001)
            colour = mix(colour, inputColor, deposit / F);
        else
            colour = inputAlpha2 > 0.0001 ? inputColor : w.rgb;
        A = F;
    }
#if WET_PACKS
    gl_FragColor = halfPack(vec4(colour, A));
#else
    gl_FragColor = vec4(colour, A);
#endif
}
