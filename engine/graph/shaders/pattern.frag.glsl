_IOS_VERSION_precision highp float;_IOS_VERSION_
// A pattern tile repeated over document space. The auxiliary texture holds the
// tile with a border of one pixel on every side, premultiplied; one pattern
// pixel covers "scale" document pixels.
uniform highp sampler2D inputImageTextureAux;
uniform highp float scale;
uniform highp float patternWidth;
uniform highp float patternHeight;
uniform highp float tileSize;
uniform highp float tileOriginXDocSpace;
uniform highp float tileOriginYDocSpace;
uniform highp float tileSizeDocSpace;

void main() {
    highp vec2 d = vec2(tileOriginXDocSpace, tileOriginYDocSpace) + gl_FragCoord.xy / tileSize * tileSizeDocSpace;
    if (scale > 1.0) d += (scale - 1.0) / 2.0;
    highp vec2 textureSize = vec2(patternWidth, patternHeight);
    highp vec2 c = mod(d / scale, textureSize - 2.0);
    highp vec4 p = texture2D(inputImageTextureAux, (c + 1.0) / textureSize);
    gl_FragColor = p.a > 0.0 ? vec4(p.rgb / p.a, p.a) : vec4(0.0);
}
