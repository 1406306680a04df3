_TWO_INPUT_HEADER_
uniform int unpackInput1;
uniform int unpackInput2;
_HALFPACK_FUNCTIONS_
#define WET_PACKS _WET_PACKS_
// The paint on the brush (input 1) picks up the canvas under the dab (input 2):
// inputAlpha is how much of the canvas comes in (one minus the wetness).
void main() {
    _NOTFETCH_VERSION_highp vec4 b = texture2D(inputImageTexture, textureCoordinate);_NOTFETCH_VERSION_
    _FETCH_VERSION_highp vec4 b = gl_LastFragData[0];_FETCH_VERSION_
    if (unpackInput1 == 1) b = halfUnpack(b);
    highp vec4 s = texture2D(inputImageTexture2, textureCoordinate2);
    if (unpackInput2 == 1) s = halfUnpack(s);
    highp float alpha = inputAlpha;
    highp vec4 result;
    if (b.a == 0.0) {
        result = vec4(s.rgb, s.a * alpha);
    } else if (s.a == 0.0) {
        result = vec4(b.rgb, b.a * (1.0 - alpha));
    } else if (b.a == 1.0 && s.a == 1.0) {
        result = vec4(mix(b.rgb, s.rgb, alpha), 1.0);
    } else {
        highp float A = b.a * (1.0 - alpha) + s.a * alpha;
        result = A > 0.0001 ? vec4(mix(b.rgb * b.a, s.rgb * s.a, alpha) / A, A) : b;
    }
#if WET_PACKS
    gl_FragColor = halfPack(result);
#else
    gl_FragColor = result;
#endif
}
