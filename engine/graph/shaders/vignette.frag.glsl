_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float radius;
uniform highp float hardness;
uniform highp float vignetteOpacity;
uniform int proportional;
uniform highp vec3 color;
uniform highp vec2 center;
uniform highp float vignetteWidth;
uniform highp float vignetteHeight;
_FILTER_LOCATIONS_FUNCTIONS_
_COVERAGE_FILL_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp vec2 a = vec2(vignetteWidth, vignetteHeight) * radius / 2.0;
    if (proportional == 0) a = vec2(max(a.x, a.y));
    a = max(a, vec2(0.0001));
    highp float d = length((p - center) / a);
    highp float s;
    if (hardness >= 1.0) s = d > 1.0 ? 1.0 : 0.0;  // a hard edge rather than a division by 0
    else s = d <= hardness ? 0.0 : clamp((d - hardness) / (1.0 - hardness), 0.0, 1.0);
    s = 0.5 + sin(-3.1415926 * 0.5 + s * 3.14159) * 0.5;
    gl_FragColor = coverageFill(filTexture2DAtDocumentLocation(inputImageTexture, p), color, s * vignetteOpacity);
}
