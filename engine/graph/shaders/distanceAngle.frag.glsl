_ONE_INPUT_HEADER_
uniform sampler2D inputImageTextureAux;
uniform int textureWidth;
uniform int textureHeight;
uniform highp float radius;
uniform int position;
uniform highp float angle;
uniform highp float offset;
uniform highp float contrast;
uniform int hardEdges;
uniform highp float shadowsOpacity;
uniform highp float highlightsOpacity;
uniform int phase;
uniform highp float blurRadius;
uniform int curveLength;
uniform highp float curveSum;

const highp float PI = 3.14159;

_DISTANCE_FUNCTIONS_

highp vec4 at(highp vec2 delta) { return texture2D(inputImageTexture, textureCoordinate + delta); }

// The distance of phase 2's output, whole pixels and fraction.
highp float distanceAt(highp vec2 delta) {
    highp vec4 p = at(delta);
    return byteOf(p.b) + p.a;
}

highp float wrapped(highp float theta) {
    if (theta > PI) return theta - 2.0 * PI;
    if (theta < -PI) return theta + 2.0 * PI;
    return theta;
}

// A shadow or highlight amount that is a local extreme across the pixel along
// either axis is replaced by the mean of the positive amounts around it.
highp float smoothedFlat(highp float s, highp vec2 sx, highp vec2 sy, int channel) {
    highp float l = channel == 0 ? at(-sx).r : at(-sx).g;
    highp float r = channel == 0 ? at(sx).r : at(sx).g;
    highp float u = channel == 0 ? at(-sy).r : at(-sy).g;
    highp float d = channel == 0 ? at(sy).r : at(sy).g;
    if ((s - l) * (r - s) >= 0.0 && (s - u) * (d - s) >= 0.0) return s;
    highp float sum = 0.0;
    highp float count = 0.0;
    for (int j = -1; j <= 1; j++) {
        for (int i = -1; i <= 1; i++) {
            if (i == 0 && j == 0) continue;
            highp vec4 n = at(float(i) * sx + float(j) * sy);
            highp float v = channel == 0 ? n.r : n.g;
            if (v > 0.0) {
                sum += v;
                count += 1.0;
            }
        }
    }
    return count > 0.0 ? sum / count : s;
}

void main() {
    highp vec2 sx = vec2(1.0 / float(textureWidth), 0.0);
    highp vec2 sy = vec2(0.0, 1.0 / float(textureHeight));
    highp float reach = radius + 1.0;
    highp vec4 p = at(vec2(0.0));

    if (phase == 1) {
        highp float a0 = position == 2 ? 1.0 - p.a : p.a;
        if (a0 > 0.0) {
            gl_FragColor = vec4(0.0, 1.0 - a0, 0.0, 1.0 - a0);
            return;
        }
        gl_FragColor = vec4(nearestAlong(sx, reach, position == 2), nearestAlong(sy, reach, position == 2));
        return;
    }

    if (phase == 2) {
        highp float outside = 0.0;
        highp float D;
        if (p.r > 0.0) {
            D = scan(sx, sy, reach);
        } else {
            D = p.g;
            if (D == 0.0) outside = 1.0;
        }
        highp float whole = floor(D);
        gl_FragColor = vec4(outside, 1.0 - (D - whole), whole / 255.0, D - whole);
        return;
    }

    if (phase == 3) {
        highp float dist = byteOf(p.b) + p.a;
        highp float outside = p.r;
        highp float nw = distanceAt(-sx - sy), n = distanceAt(-sy), ne = distanceAt(sx - sy);
        highp float w = distanceAt(-sx), e = distanceAt(sx);
        highp float sw = distanceAt(-sx + sy), s = distanceAt(sy), se = distanceAt(sx + sy);
        highp float sobelY = -nw - 2.0 * n - ne + sw + 2.0 * s + se;
        highp float sobelX = -sw - 2.0 * w - nw + se + 2.0 * e + ne;
        highp float theta = (sobelX == 0.0 && sobelY == 0.0 ? 0.0 : atan(sobelX, sobelY)) + PI / 2.0;
        if (theta > PI) theta -= 2.0 * PI;
        if (position == 2) {
            theta += PI;
            if (theta > PI) theta -= 2.0 * PI;
        }
        if (abs(sobelX) < 5.0 && abs(sobelY) < 5.0 && p.b > 0.0 && p.b < 1.0) outside += 0.5;
        theta = wrapped(theta + angle);
        highp float v = clamp(reach - dist, 0.0, 1.0);
        highp float o = offset;
        highp float shadow = 0.0;
        highp float highlight = 0.0;
        if ((theta >= o && theta < PI - o) || theta < -PI - o) {
            highp float t = theta < -PI - o ? mix(0.0, PI, (theta - o + 2.0 * PI) / (PI - 2.0 * o))
                                             : mix(0.0, PI, (theta - o) / (PI - 2.0 * o));
            shadow = t < PI / 2.0 ? v * 2.0 * t / PI : v * 2.0 * (PI - t) / PI;
        } else {
            highp float t = theta > PI - o ? mix(-PI, 0.0, (-theta + o + 2.0 * PI) / (PI + 2.0 * o))
                                            : mix(-PI, 0.0, (-theta + o) / (PI + 2.0 * o));
            highlight = t > -PI / 2.0 ? -v * 2.0 * t / PI : v * 2.0 * (PI + t) / PI;
        }
        gl_FragColor = vec4(shadow, highlight, outside, v);
        return;
    }

    if (phase == 4) {
        highp float outside = p.b;
        if (outside == 0.0 || (p.a > 0.0 && p.a < 1.0)) {
            gl_FragColor = p;
        } else if (outside > 0.49 && outside < 0.51) {
            gl_FragColor = vec4(smoothedFlat(p.r, sx, sy, 0), smoothedFlat(p.g, sx, sy, 1), p.b, p.a);
        } else {
            // Extend the band outwards, so the blur has something to spread.
            highp vec4 result = p;
            highp float steps = 2.0 * blurRadius;
            for (int i = 1; i < _MAX_CURVE_LENGTH_; i++) {
                highp float d = float(i);
                if (d > steps) break;
                highp vec4 up = at(-d * sy), down = at(d * sy), left = at(-d * sx), right = at(d * sx);
                if (up.b == 0.0) {
                    result.rg = up.rg;
                    break;
                }
                if (down.b == 0.0) {
                    result.rg = down.rg;
                    break;
                }
                if (left.b == 0.0) {
                    result.rg = left.rg;
                    break;
                }
                if (right.b == 0.0) {
                    result.rg = right.rg;
                    break;
                }
            }
            gl_FragColor = result;
        }
        return;
    }

    bool blurred = blurRadius > 0.1;
    // A blur radius that vanishes at a coarse level leaves the sixth phase nothing
    // to do: phase 5 has shaded already.
    if (phase == 6 && !blurred) {
        gl_FragColor = p;
        return;
    }
    highp float s1 = p.r;
    highp float s2 = p.g;
    highp float v = p.a;
    if (blurred) {
        highp float divider = 2.0 * curveSum + 1.0;
        highp vec2 step = phase == 5 ? sx : sy;
        s1 /= divider;
        s2 /= divider;
        highp float n = float(curveLength);
        for (int i = 1; i < _MAX_CURVE_LENGTH_; i++) {
            if (i >= curveLength) break;
            highp vec4 texel = texture2D(inputImageTextureAux, vec2((float(i) + 0.5) / n, 0.0));
            highp float c = (256.0 * byteOf(texel.r) + byteOf(texel.g)) / 65535.0;
            highp vec4 before = at(-float(i) * step);
            highp vec4 after = at(float(i) * step);
            s1 += c * (before.r + after.r) / divider;
            s2 += c * (before.g + after.g) / divider;
        }
        if (phase == 5) {
            gl_FragColor = vec4(s1, s2, p.b, v);
            return;
        }
    }
    s1 *= 1.0 + contrast;
    s2 *= 1.0 + contrast;
    if (hardEdges == 1) {
        s1 *= v;
        s2 *= v;
    }
    gl_FragColor = vec4(shadowsOpacity * clamp(s1 - s2, 0.0, 1.0), highlightsOpacity * clamp(s2 - s1, 0.0, 1.0), p.b, v);
}
