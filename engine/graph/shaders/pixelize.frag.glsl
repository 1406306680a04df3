_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float mipmapSize;
uniform highp float ratio;
uniform int phase;
_FILTER_LOCATIONS_FUNCTIONS_

void main() {
    highp vec2 scale = filLevelScale();
    highp vec2 m = floor(filFragCoordToDocumentLocation(gl_FragCoord.xy) * scale);
    bool alongRows = phase != 2;
    highp float side = alongRows ? (ratio < 0.0 ? mipmapSize * (1.0 + ratio) : mipmapSize)
                                 : (ratio > 0.0 ? mipmapSize * (1.0 - ratio) : mipmapSize);
    highp float n = floor(side);
    if (n < 1.0) {
        gl_FragColor = filTexture2DAtDocumentLocation(inputImageTexture, (m + 0.5) / scale);
        return;
    }
    highp vec2 step = alongRows ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    highp float start = floor((alongRows ? m.x : m.y) / n) * n;
    highp vec2 first = alongRows ? vec2(start, m.y) : vec2(m.x, start);
    highp vec4 sum = vec4(0.0);
    for (int i = 0; i < _MAX_SIZE_; ++i) {
        if (float(i) >= n) break;
        highp vec4 c = filTexture2DAtDocumentLocation(inputImageTexture, (first + step * float(i) + 0.5) / scale);
        sum += vec4(c.rgb * c.a, c.a);
    }
    // A block without alpha stays transparent.
    gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a / n) : vec4(0.0);
}
