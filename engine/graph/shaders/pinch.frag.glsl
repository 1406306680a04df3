_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float amount;
uniform highp float pinchWidth;
uniform highp float pinchHeight;
_FILTER_LOCATIONS_FUNCTIONS_
_CENTERED_DISTORT_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp vec2 a = distortHalfAxes(pinchWidth, pinchHeight);
    highp vec2 n = (p - center) / a;
    highp float d = length(n);
    highp vec2 u = p;
    if (d < 1.0) {
        highp float e = amount < 0.0 ? 2.0 * amount : amount;
        // The centre itself stays where it is (the factor would be 0 times infinity there).
        highp vec2 moved = d > 0.0 ? n * pow(sin(3.14159 * 0.5 * d), -e) : vec2(0.0);
        u = center + moved * a;
    }
    gl_FragColor = filTexture2DInterpolatedAtDocumentLocation(inputImageTexture, u);
}
