_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float angle;
uniform highp float twirlWidth;
uniform highp float twirlHeight;
_FILTER_LOCATIONS_FUNCTIONS_
_CENTERED_DISTORT_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp vec2 a = distortHalfAxes(twirlWidth, twirlHeight);
    highp vec2 n = (p - center) / a;
    highp float m = 1.0 - length(n);
    highp vec2 u = p;
    if (m >= 0.0) {
        // The full angle at the centre, none on the rim.
        highp float b = angle * m * m;
        highp float c = cos(b);
        highp float s = sin(b);
        u = center + vec2(c * n.x + s * n.y, -s * n.x + c * n.y) * a;
    }
    gl_FragColor = filTexture2DInterpolatedAtDocumentLocation(inputImageTexture, u);
}
