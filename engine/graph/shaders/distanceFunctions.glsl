// Shared by the distance programs; the including program declares
// inputImageTexture, textureCoordinate and the uniform position.

// Distances travel as whole pixels i stored as i / 255; 246 … 254 are the edge
// codes of a centred band and 255 means "nothing within reach".
highp float byteOf(highp float v) { return floor(v * 255.0 + 0.5); }

highp float alphaAt(highp vec2 at) { return texture2D(inputImageTexture, at).a; }

// 0 for a transparent neighbour, 1 for a covered one, 2 for one in between.
highp float edgeCode(highp float a) { return a == 0.0 ? 0.0 : (a == 1.0 ? 1.0 : 2.0); }

// The distance through a pixel i steps away whose own distance along the other
// axis is d (or an edge code) with the fraction f; `before` for the pixel up or left.
highp float distanceThrough(highp float d, highp float f, highp float i, bool before) {
    if (position == 3 && d >= 246.0 && d <= 254.0) {
        highp float k = 254.0 - d;
        highp float kind = before ? floor(k / 3.0 + 0.01) : k - 3.0 * floor(k / 3.0 + 0.01);
        if (kind < 0.5) return i + f;
        if (kind < 1.5) return i + 1.0 - f;
        return 255.0;
    }
    return sqrt(d * d + i * i) + f;
}

// The nearest pixel of the measured region along an axis, both ways, within
// reach: (distance / 255, its uncovered fraction), or (1, 0) for none.
highp vec2 nearestAlong(highp vec2 step, highp float reach, bool flip) {
    for (int i = 1; i < 256; i++) {
        highp float d = float(i);
        if (d > reach) break;
        highp float before = alphaAt(textureCoordinate - d * step);
        highp float after = alphaAt(textureCoordinate + d * step);
        if (flip) {
            before = 1.0 - before;
            after = 1.0 - after;
        }
        if (before > 0.0 || after > 0.0) return vec2(d / 255.0, min(1.0 - before, 1.0 - after));
    }
    return vec2(1.0, 0.0);
}

// The smallest distance through the pixels up, down, left and right within
// reach, from their distances across (red and green along rows, blue and alpha
// along columns). A pixel i steps away is at least i away, so the scan stops
// once i reaches the best distance found.
highp float scan(highp vec2 sx, highp vec2 sy, highp float reach) {
    highp float D = 255.0;
    for (int i = 1; i < 256; i++) {
        highp float d = float(i);
        if (d > reach || d >= D) break;
        highp vec4 u = texture2D(inputImageTexture, textureCoordinate - d * sy);
        highp vec4 w = texture2D(inputImageTexture, textureCoordinate + d * sy);
        highp vec4 m = texture2D(inputImageTexture, textureCoordinate - d * sx);
        highp vec4 n = texture2D(inputImageTexture, textureCoordinate + d * sx);
        D = min(D, min(distanceThrough(byteOf(u.r), u.g, d, true), distanceThrough(byteOf(w.r), w.g, d, false)));
        D = min(D, min(distanceThrough(byteOf(m.b), m.a, d, true), distanceThrough(byteOf(n.b), n.a, d, false)));
    }
    return D;
}
