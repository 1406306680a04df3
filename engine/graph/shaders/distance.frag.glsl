_ONE_INPUT_HEADER_
uniform highp float radius;
uniform highp float smoothness;
uniform int invertOutput;
uniform int phase;
uniform int position;
uniform int textureWidth;
uniform int textureHeight;

_DISTANCE_FUNCTIONS_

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
        D = scan(sx, sy, reach);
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
