_IOS_VERSION_precision highp float;_IOS_VERSION_
// A gradient between two document points. The colours come from a strip of
// 2048 columns (positions 0 to 1) whose row 0 holds the high and row 1 the low
// byte of every 16-bit channel: a channel is (hi × 256 + lo) / 65535.
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTextureAux;
uniform highp float imageWidth;
uniform highp float imageHeight;
uniform highp float tileSize;
uniform int shape;
uniform int repeat;
uniform int invert;
uniform int dither;
uniform highp float ditherSeed;
uniform highp vec2 origin;
uniform highp float distance;
uniform highp vec2 vector;
uniform highp float tileOriginXDocSpace;
uniform highp float tileOriginYDocSpace;
uniform highp float tileSizeDocSpace;

const highp float PI = 3.14159;

highp vec4 stripColumn(highp float column) {
    highp float x = (column + 0.5) / 2048.0;
    // The texture reads each byte as byte / 255.
    return texture2D(inputImageTextureAux, vec2(x, 0.25)) * (65280.0 / 65535.0) +
           texture2D(inputImageTextureAux, vec2(x, 0.75)) * (255.0 / 65535.0);
}

// The angle from the gradient's direction to p, as a part of a full turn.
highp float turn(highp vec2 p) {
    highp float a = atan(vector.x, vector.y) - atan(p.x, p.y);
    if (a < 0.0) a += 2.0 * PI;
    return a / (2.0 * PI);
}

void main() {
    if (distance == 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    highp vec2 location = vec2(tileOriginXDocSpace, tileOriginYDocSpace) + gl_FragCoord.xy / tileSize * tileSizeDocSpace;
    highp vec2 p = location - origin;
    highp float t;
    if (shape == 2) {
        t = abs(dot(p, vector)) / distance;
    } else if (shape == 3) {
        t = length(p) / distance;
    } else if (shape == 4) {
        highp float a = atan(vector.x, vector.y) + PI / 4.0;
        highp vec2 r = vec2(p.x * cos(a) - p.y * sin(a), p.x * sin(a) + p.y * cos(a));
        t = max(abs(r.x), abs(r.y)) * 1.41421 / distance;
    } else if (shape == 5) {
        t = turn(p);
    } else if (shape == 6) {
        t = turn(p);
        t = t < 0.5 ? 2.0 * t : 2.0 * (1.0 - t);
    } else {
        t = dot(p, vector) / distance;
    }

    if (repeat == 2) {
        t = t - floor(t);
    } else if (repeat == 3) {
        // Every other period runs backwards; its end (an odd whole t) belongs to it.
        t = abs(t);
        t = mod(t, 2.0) < 1.0 ? t - floor(t) : 1.0 - t + floor(t);
    } else {
        t = clamp(t, 0.0, 1.0);
    }
    if (invert == 1) t = 1.0 - t;

    highp float u = t * 2047.0;
    highp float i = floor(u);
    highp vec4 color = mix(stripColumn(i), stripColumn(min(i + 1.0, 2047.0)), u - i);

    if (dither == 1) {
        highp vec2 c = textureCoordinate * ditherSeed;
        highp float r = fract(cos(dot(c, vec2(23.14069263277926, 2.665144142690225))) * 123456.0);
        highp vec4 scaled = color * 255.0;
        color = (floor(scaled) + vec4(greaterThan(fract(scaled), vec4(r)))) / 255.0;
    }
    gl_FragColor = color;
}
