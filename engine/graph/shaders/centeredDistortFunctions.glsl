uniform highp vec2 center;
uniform int proportional;
uniform highp float scale;

// The area's half-axes: a circle of the shorter one unless proportional, and
// never 0, so that nothing divides by 0.
highp vec2 distortHalfAxes(highp float width, highp float height) {
    highp vec2 a = vec2(width, height) * scale * 0.5;
    if (proportional == 0) a = vec2(min(a.x, a.y));
    if (a.x == 0.0) a.x = 0.0001;
    if (a.y == 0.0) a.y = 0.0001;
    return a;
}
