highp vec4 drawOver(highp vec4 bottom, highp vec3 colour, highp float k, bool keepAlpha) {
    if (keepAlpha) return vec4(mix(bottom.rgb, colour, k), bottom.a);
    highp float a = mix(bottom.a, 1.0, k);
    return vec4(mix(bottom.rgb, colour, a > 0.0 ? k / a : 0.0), a);
}
