_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float size;
uniform highp float checkerboardOpacity;
uniform highp vec3 color;
uniform highp float checkerboardOpacity2;
uniform highp vec3 color2;
uniform int invert;
uniform highp vec2 origin;
_FILTER_LOCATIONS_FUNCTIONS_
_COVERAGE_FILL_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp vec2 v = p - origin;
    highp float d = 2.0 * size;
    highp vec2 m = v - floor(v / d) * d;
    bool first = (m.x < size && m.y < size) || (m.x >= size && m.x < d && m.y >= size && m.y < d);
    if (invert == 1) first = !first;
    highp vec4 c = filTexture2DAtDocumentLocation(inputImageTexture, p);
    gl_FragColor = first ? coverageFill(c, color, checkerboardOpacity) : coverageFill(c, color2, checkerboardOpacity2);
}
