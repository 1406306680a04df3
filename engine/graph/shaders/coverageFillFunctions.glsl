// The colour k laid over the straight-colour pixel c with coverage a.
highp vec4 coverageFill(highp vec4 c, highp vec3 k, highp float a) {
    if (a <= 0.0) return c;
    a = min(a, 1.0);
    highp float alpha = mix(c.a, 1.0, a);
    return vec4(((1.0 - a) * c.rgb * c.a + a * k) / alpha, alpha);
}
