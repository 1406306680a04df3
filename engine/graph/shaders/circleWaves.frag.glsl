_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float angle;
uniform highp float count;
uniform highp float circleWavesWidth;
uniform highp float circleWavesHeight;
_FILTER_LOCATIONS_FUNCTIONS_
_CENTERED_DISTORT_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp vec2 a = distortHalfAxes(circleWavesWidth, circleWavesHeight);
    highp vec2 n = (p - center) / a;
    highp float d = length(n);
    highp vec2 u = p;
    if (d < 1.0) {
        // Count waves across the radius, fading towards the rim.
        highp float b = angle * sin(d * 3.14159 * 2.0 * count) * (1.0 - d) * (1.0 - d);
        highp float c = cos(b);
        highp float s = sin(b);
        u = center + vec2(c * n.x + s * n.y, -s * n.x + c * n.y) * a;
    }
    gl_FragColor = filTexture2DInterpolatedAtDocumentLocation(inputImageTexture, u);
}
