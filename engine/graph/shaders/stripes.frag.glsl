_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float angle;
uniform highp float thickness;
uniform highp float spacing;
uniform highp float stripeOpacity;
uniform highp vec3 color;
uniform highp vec2 origin;
_FILTER_LOCATIONS_FUNCTIONS_
_COVERAGE_FILL_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp vec2 v = p + 0.5 - origin;
    highp float g = angle;
    highp float t = v.y + v.x * tan(angle);
    // Steeper than 45°: measured along x.
    if (abs(angle) > 0.25 * 3.14159265) {
        g = angle > 0.0 ? 0.5 * 3.14159265 - angle : -0.5 * 3.14159265 - angle;
        t = v.x + v.y * tan(g);
    }
    highp float across = thickness / cos(g);
    highp float period = across + spacing / cos(g);
    t -= floor(t / period) * period;
    highp float a = 0.0;
    if (t < 1.0) a = t;
    else if (t <= across) a = 1.0;
    else if (t <= across + 1.0) a = across + 1.0 - t;
    gl_FragColor = coverageFill(filTexture2DAtDocumentLocation(inputImageTexture, p), color, a * stripeOpacity);
}
