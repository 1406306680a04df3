_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float radius;
uniform highp vec2 texelStep;

highp vec4 premultiplied(highp vec2 at) {
    highp vec4 p = texture2D(inputImageTexture, at);
    return vec4(p.rgb * p.a, p.a);
}

void main() {
    highp float taps = ceil(radius);
    highp float outerWeight = radius - (taps - 1.0);
    highp vec4 sum = premultiplied(textureCoordinate);
    for (int i = 1; i <= _MAX_RADIUS_; i++) {
        highp float d = float(i);
        if (d > taps) break;
        highp float weight = d == taps ? outerWeight : 1.0;
        sum += weight * (premultiplied(textureCoordinate + d * texelStep) +
                         premultiplied(textureCoordinate - d * texelStep));
    }
    sum /= 2.0 * radius + 1.0;
    gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
}
