uniform int textureWidth;
uniform int textureHeight;
uniform int imageWidth;
uniform int imageHeight;
uniform int tileOriginXDocSpace;
uniform int tileOriginYDocSpace;
uniform int textureWidthDocSpace;
uniform int textureHeightDocSpace;
uniform int inputTileOriginXDocSpace;
uniform int inputTileOriginYDocSpace;
uniform int inputTextureWidthDocSpace;
uniform int inputTextureHeightDocSpace;
uniform int layerWidth;
uniform int layerHeight;
uniform int layerOriginX;
uniform int layerOriginY;
uniform highp float randomSeed;

highp vec2 filTextureSize() { return vec2(float(textureWidth), float(textureHeight)); }
highp vec2 filTileOrigin() { return vec2(float(tileOriginXDocSpace), float(tileOriginYDocSpace)); }
highp vec2 filTileSizeDocSpace() { return vec2(float(textureWidthDocSpace), float(textureHeightDocSpace)); }
highp vec2 filLayerOrigin() { return vec2(float(layerOriginX), float(layerOriginY)); }
highp vec2 filLayerSize() { return vec2(float(layerWidth), float(layerHeight)); }
highp vec2 filInputTileOrigin() { return vec2(float(inputTileOriginXDocSpace), float(inputTileOriginYDocSpace)); }
highp vec2 filInputTileSize() { return vec2(float(inputTextureWidthDocSpace), float(inputTextureHeightDocSpace)); }
highp vec2 filLevelScale() { return filTextureSize() / filTileSizeDocSpace(); }

highp float filLinearInterpolationFloat(highp float p1, highp float p2, highp float p3, highp float p4, highp vec2 d) {
    return (1.0 - d.y) * (p1 + d.x * (p2 - p1)) + d.y * (p3 + d.x * (p4 - p3));
}

highp vec3 filLinearInterpolationVec3(highp vec3 p1, highp vec3 p2, highp vec3 p3, highp vec3 p4, highp vec2 d) {
    return (1.0 - d.y) * (p1 + d.x * (p2 - p1)) + d.y * (p3 + d.x * (p4 - p3));
}

highp vec4 filLinearInterpolationVec4(highp vec4 p1, highp vec4 p2, highp vec4 p3, highp vec4 p4, highp vec2 d) {
    highp float alpha = filLinearInterpolationFloat(p1.a, p2.a, p3.a, p4.a, d);
    if (alpha <= 0.0) return vec4(0.0);
    highp vec3 c = filLinearInterpolationVec3(p1.rgb * p1.a, p2.rgb * p2.a, p3.rgb * p3.a, p4.rgb * p4.a, d);
    return vec4(c / alpha, alpha);
}

highp vec2 filFragCoordToDocumentLocation(highp vec2 f) {
    return filTileOrigin() + f / filTextureSize() * filTileSizeDocSpace();
}

highp vec2 filDocumentLocationToLayerLocationNorm(highp vec2 d) {
    return (d - filLayerOrigin()) / filLayerSize();
}

highp vec2 filFragCoordToLayerLocationNorm(highp vec2 f) {
    return filDocumentLocationToLayerLocationNorm(filFragCoordToDocumentLocation(f));
}

highp vec2 filLayerLocationNormToDocumentLocation(highp vec2 n) {
    return n * filLayerSize() + filLayerOrigin();
}

highp vec2 filDocumentLocationToTextureCoordinate(highp vec2 d) {
    return (d - filInputTileOrigin()) / filInputTileSize();
}

bool filOutside(highp vec2 t) {
    return t.x < 0.0 || t.y < 0.0 || t.x > 1.0 || t.y > 1.0;
}

highp vec4 filTexture2DAtDocumentLocation(sampler2D s, highp vec2 d) {
    highp vec2 t = filDocumentLocationToTextureCoordinate(d);
    if (filOutside(t)) return vec4(0.0);
    return texture2D(s, t);
}

highp vec4 filSampleLayerTexel(sampler2D s, highp vec2 p) {
    highp vec2 t = (p + 0.5) / filLayerSize();
    if (filOutside(t)) return vec4(0.0);
    return texture2D(s, t);
}

highp vec2 filClampTexel(highp vec2 p, int clamped) {
    if (clamped == 1) return clamp(p, vec2(0.0), filLayerSize() - 1.0);
    return p;
}

highp vec4 filTexture2DAtLayerLocationNorm(sampler2D s, highp vec2 n, int clamped) {
    highp vec2 p = filClampTexel(floor(n * filLayerSize()), clamped);
    return filSampleLayerTexel(s, p);
}

highp vec4 filTexture2DInterpolatedAtLayerLocationNorm(sampler2D s, highp vec2 n, int clamped) {
    highp vec2 q = n * filLayerSize() - 0.5;
    highp vec2 b = floor(q);
    highp vec4 p1 = filSampleLayerTexel(s, filClampTexel(b, clamped));
    highp vec4 p2 = filSampleLayerTexel(s, filClampTexel(b + vec2(1.0, 0.0), clamped));
    highp vec4 p3 = filSampleLayerTexel(s, filClampTexel(b + vec2(0.0, 1.0), clamped));
    highp vec4 p4 = filSampleLayerTexel(s, filClampTexel(b + vec2(1.0, 1.0), clamped));
    return filLinearInterpolationVec4(p1, p2, p3, p4, q - b);
}

highp vec4 filTexture2DInterpolatedAtDocumentLocation(sampler2D s, highp vec2 d) {
    highp vec2 q = d - 0.5;
    highp vec2 b = floor(q);
    highp vec4 p1 = filTexture2DAtDocumentLocation(s, b + 0.5);
    highp vec4 p2 = filTexture2DAtDocumentLocation(s, b + vec2(1.5, 0.5));
    highp vec4 p3 = filTexture2DAtDocumentLocation(s, b + vec2(0.5, 1.5));
    highp vec4 p4 = filTexture2DAtDocumentLocation(s, b + vec2(1.5, 1.5));
    return filLinearInterpolationVec4(p1, p2, p3, p4, q - b);
}

highp vec2 filTextureCoordinateToDocumentMipmap(highp vec2 t) {
    return t * filTextureSize() + filTileOrigin() * filLevelScale();
}

highp vec4 filTexture2DAtDocumentMipmap(sampler2D s, highp vec2 m) {
    return texture2D(s, (m - filTileOrigin() * filLevelScale()) / filTextureSize());
}

highp vec4 filTexture2DInterpolatedAtDocumentMipmap(sampler2D s, highp vec2 m) {
    highp vec2 q = m - 0.5;
    highp vec2 b = floor(q);
    highp vec4 p1 = filTexture2DAtDocumentMipmap(s, b + 0.5);
    highp vec4 p2 = filTexture2DAtDocumentMipmap(s, b + vec2(1.5, 0.5));
    highp vec4 p3 = filTexture2DAtDocumentMipmap(s, b + vec2(0.5, 1.5));
    highp vec4 p4 = filTexture2DAtDocumentMipmap(s, b + vec2(1.5, 1.5));
    return filLinearInterpolationVec4(p1, p2, p3, p4, q - b);
}

highp ivec2 filFragCoordToDocumentLocationInt(highp vec2 f) {
    return ivec2(filFragCoordToDocumentLocation(f));
}

highp ivec2 filTextureCoordinateInt(highp vec2 t) {
    return ivec2(t * filTextureSize());
}

highp ivec2 filTextureCoordinateToDocumentMipmapInt(highp vec2 t) {
    return ivec2(filTextureCoordinateToDocumentMipmap(t));
}

highp vec4 filTexture2DAtDocumentLocationInt(sampler2D s, highp ivec2 i) {
    return texture2D(s, filDocumentLocationToTextureCoordinate(vec2(i) + 0.5));
}

highp vec4 filTexture2DAtTextureCoordinateInt(sampler2D s, highp ivec2 i) {
    return texture2D(s, (vec2(i) + 0.5) / filTextureSize());
}

highp vec4 filTexture2DAtDocumentMipmapInt(sampler2D s, highp ivec2 i) {
    return filTexture2DAtDocumentMipmap(s, vec2(i) + 0.5);
}

// The document location of the fragment's pixel centre, exact whatever the
// tile's texture size: the level's scale is a power of two.
highp vec2 filPixelCentreDocumentLocation() {
    highp float scale = 1.0 / floor(1.0 / filLevelScale().x + 0.5);
    return (floor(filFragCoordToDocumentLocation(gl_FragCoord.xy) * scale) + 0.5) / scale;
}

// Hashes the pixel centre's location with the seed, so the same pixel draws
// the same value in every tile, in the preview and in the apply.
highp float filRandomWithFactor(highp float factor) {
    highp vec2 c = filPixelCentreDocumentLocation() * randomSeed * factor;
    highp float h1 = fract(sin(c.x) * 43758.5453);
    highp float h2 = fract(sin(c.y) * 43758.5453);
    return fract(sin(dot(vec2(h1, h2), vec2(12.9898, 78.233))) * 43758.5453);
}

highp float filRandomFloat() { return filRandomWithFactor(1.0); }
highp float filRandomFloat2() { return filRandomWithFactor(2.0); }
highp float filRandomFloat3() { return filRandomWithFactor(3.0); }
