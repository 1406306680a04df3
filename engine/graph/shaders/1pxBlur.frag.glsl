_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp vec2 texelStep;

highp vec4 premultiplied(highp vec2 offset) {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate + offset * texelStep);
    return vec4(p.rgb * p.a, p.a);
}

void main() {
    highp vec4 sum = 0.25 * premultiplied(vec2(0.0, 0.0));
    sum += 0.125 * (premultiplied(vec2(-1.0, 0.0)) + premultiplied(vec2(1.0, 0.0)) +
                    premultiplied(vec2(0.0, -1.0)) + premultiplied(vec2(0.0, 1.0)));
    sum += 0.0625 * (premultiplied(vec2(-1.0, -1.0)) + premultiplied(vec2(1.0, -1.0)) +
                     premultiplied(vec2(-1.0, 1.0)) + premultiplied(vec2(1.0, 1.0)));
    gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
}
