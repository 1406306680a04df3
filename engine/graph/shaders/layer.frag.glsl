_TWO_INPUT_HEADER_
uniform highp vec3 inputColor;
uniform int forceOpaqueTop;
uniform int resultMode;
uniform int merge;
uniform highp float dissolveSeed;
_NOISE_FUNCTIONS_
_BLENDING_FUNCTIONS_
// Removes the seed colour from a pixel, leaving the rest as partial transparency.
highp vec4 colorToAlpha(highp vec4 p, highp vec3 s) {
    highp vec3 d = abs(p.rgb - s);
    highp float q = max(max(d.r, d.g), d.b);
    if (q > 0.0) return vec4((p.rgb - s) / q + s, q * p.a);
    return vec4(p.rgb, 0.0);
}

highp float safeRatio(highp float x, highp float y) { return y > 0.0 ? x / y : 0.0; }

void main() {_BOTTOM_READ_
    if (inputAlpha == 0.0) {
        gl_FragColor = bottom;
        return;
    }
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 b = exactLevels(bottom.rgb, bottomIs8Bit);
    highp vec3 t = exactLevels(top.rgb, topIs8Bit);
    highp vec3 B = t;
    _BLENDING_FORMULA_
    highp vec3 B0 = B;
    highp float m = inputAlpha;
    highp float at = top.a;
    if (dissolveSeed > 0.0) {
        highp float d = at * inputAlpha;
        if (d > 0.0 && d < 1.0) d = d >= noiseRand(textureCoordinate2 * dissolveSeed) ? 1.0 : 0.0;
        at = d;
        m = 1.0;
    }
    if (forceOpaqueTop == 1) at = 1.0;
    B = mix(t, B0, bottom.a);
    if (merge == 0) {
        gl_FragColor = vec4(B, at * m);
    } else if (merge == 1) {
        if (resultMode == 3) {
            gl_FragColor = vec4(B0, at);
        } else {
            highp float k = at * m;
            highp float a = mix(bottom.a, 1.0, k);
            highp float alpha = resultMode == 1 ? bottom.a : (resultMode == 2 ? 1.0 : a);
            gl_FragColor = vec4(mix(b, B, safeRatio(k, a)), alpha);
        }
    } else if (merge == 2) {
        if (at > 0.0) {
            highp float a = mix(m, 1.0, bottom.a);
            gl_FragColor = vec4(mix(B, b, safeRatio(bottom.a, a)), a);
        } else {
            gl_FragColor = bottom;
        }
    } else {
        if (at > 0.0) {
            highp float k = m * at;
            highp float fa = mix(bottom.a, 1.0, k);
            highp vec3 f = mix(b, t, safeRatio(k, fa));
            highp vec4 c = colorToAlpha(bottom, inputColor);
            highp float alpha = mix(fa, 1.0, c.a);
            gl_FragColor = vec4(mix(f, c.rgb, safeRatio(c.a, alpha)), alpha);
        } else {
            gl_FragColor = bottom;
        }
    }
}
