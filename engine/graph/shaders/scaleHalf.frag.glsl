_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform int textureSize;
uniform int destWidth;
uniform int destHeight;
uniform int unpackInput1;
_HALFPACK_FUNCTIONS_
highp vec4 texel(highp vec2 index) {
    highp vec4 p = texture2D(inputImageTexture, (index + 0.5) / float(textureSize));
    if (unpackInput1 == 1) p = halfUnpack(p);
    return p;
}

// The quad covers one quarter of the output and its texture coordinates span
// the input, so an output pixel centre falls on the shared corner of its 2 x 2
// block; the block's first texel is found from that corner, whichever side of
// it the coordinate's small bias lands.
void main() {
    highp float side = float(textureSize);
    highp vec2 block = floor(textureCoordinate * side * 0.5);
    highp vec2 first = block * 2.0;
    // The quarter's origin in the output, and the last input texel inside the
    // output's visible part.
    highp vec2 quarterOrigin = floor(gl_FragCoord.xy) - block;
    highp vec2 last = ceil(2.0 * (vec2(float(destWidth), float(destHeight)) - quarterOrigin)) - 1.0;
    last = max(last, vec2(0.0));
    highp vec2 c0 = min(first, last);
    highp vec2 c1 = min(first + 1.0, last);
    highp vec4 p1 = texel(c0);
    highp vec4 p2 = texel(vec2(c1.x, c0.y));
    highp vec4 p3 = texel(vec2(c0.x, c1.y));
    highp vec4 p4 = texel(c1);
    highp float alpha = (p1.a + p2.a + p3.a + p4.a) / 4.0;
    highp vec3 colour;
    if (alpha > 0.0) {
        colour = (p1.rgb * p1.a + p2.rgb * p2.a + p3.rgb * p3.a + p4.rgb * p4.a) / 4.0 / alpha;
    } else {
        colour = (p1.rgb + p2.rgb + p3.rgb + p4.rgb) / 4.0;
    }
    gl_FragColor = vec4(colour, alpha);
}
