_ONE_INPUT_HEADER_
uniform highp float radius;
uniform highp float smoothness;
uniform int invertOutput;
uniform int phase;
uniform int position;
uniform int textureWidth;
uniform int textureHeight;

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

// The smallest distance through the pixels along an axis within reach, whose
// distances across it are in channels `channel` (0: red and green, 2: blue and alpha).
highp float scan(highp vec2 step, highp float reach, int channel) {
    highp float D = 255.0;
    for (int i = 1; i < 256; i++) {
        highp float d = float(i);
        if (d > reach) break;
        highp vec4 before = texture2D(inputImageTexture, textureCoordinate - d * step);
        highp vec4 after = texture2D(inputImageTexture, textureCoordinate + d * step);
        highp vec2 b = channel == 0 ? before.rg : before.ba;
        highp vec2 a = channel == 0 ? after.rg : after.ba;
        D = min(D, min(distanceThrough(byteOf(b.x), b.y, d, true), distanceThrough(byteOf(a.x), a.y, d, false)));
    }
    return D;
}

void main() {
    highp vec2 sx = vec2(1.0 / float(textureWidth), 0.0);
    highp vec2 sy = vec2(0.0, 1.0 / float(textureHeight));
    highp float r = position == 3 ? radius * 0.5 : radius;
    highp float reach = r + 1.0;

    if (phase == 1) {
        highp float a = alphaAt(textureCoordinate);
        highp float a0 = position == 2 ? 1.0 - a : a;
        highp vec4 result = vec4(1.0, 0.0, 1.0, 0.0);
        bool vertical = false;
        bool horizontal = false;
        if (position == 3) {
            highp float t = alphaAt(textureCoordinate - sy);
            highp float b = alphaAt(textureCoordinate + sy);
            highp float l = alphaAt(textureCoordinate - sx);
            highp float q = alphaAt(textureCoordinate + sx);
            bool partial = a0 > 0.0 && a0 < 1.0;
            if (partial || (a0 == 0.0 && (b == 1.0 || t == 1.0))) {
                result.r = (254.0 - (3.0 * edgeCode(b) + edgeCode(t))) / 255.0;
                result.g = 1.0 - a0;
                vertical = true;
            }
            if (partial || (a0 == 1.0 && (l == 0.0 || q == 0.0))) {
                result.b = (254.0 - (3.0 * edgeCode(q) + edgeCode(l))) / 255.0;
                result.a = 1.0 - a0;
                horizontal = true;
            }
            if (vertical && horizontal) {
                gl_FragColor = result;
                return;
            }
        } else if (a0 > 0.0) {
            // Inside the measured region: distance 0 plus the uncovered fraction.
            gl_FragColor = vec4(0.0, 1.0 - a0, 0.0, 1.0 - a0);
            return;
        }
        bool flip = position == 2 || (position == 3 && a0 != 0.0);
        if (!vertical) result.rg = nearestAlong(sx, reach, flip);
        if (!horizontal) result.ba = nearestAlong(sy, reach, flip);
        gl_FragColor = result;
        return;
    }

    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float own = byteOf(p.r);
    highp float D = 255.0;
    if ((own >= 246.0 && own <= 254.0) || (position == 3 && byteOf(p.b) >= 246.0 && byteOf(p.b) <= 254.0)) {
        // On the edge of a centred band, on either side of it.
        D = 0.0;
    } else if (own == 0.0 && position != 3) {
        // Inside the measured region.
        D = p.g;
    } else {
        D = min(scan(sy, reach, 0), scan(sx, reach, 2));
    }
    highp float v = 1.0 - D / reach;
    if (v > smoothness) {
        v = 1.0;
    } else {
        v = smoothness > 0.0 ? v / smoothness : 0.0;
    }
    highp float f = reach - D;
    if (f < 0.0) {
        v = 0.0;
    } else if (f < 1.0) {
        v = v * f;
    }
    if (invertOutput == 1) v = 1.0 - v;
    gl_FragColor = vec4(0.0, 0.0, 0.0, v);
}
