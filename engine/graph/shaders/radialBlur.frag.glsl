_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp vec2 center;
uniform highp float angle;
_FILTER_LOCATIONS_FUNCTIONS_
_BLUR_SAMPLING_FUNCTIONS_

void main() {
    highp vec2 v = blurFragmentDocumentPosition() - center;
    highp float r = length(v);
    // At the centre itself every sample reads the centre: any start angle does.
    highp float start = r > 0.0 ? atan(v.y, v.x) : 0.0;
    highp float n = max(r * angle / 2.0, 3.0);
    highp float delta = angle / 2.0 / n;
    highp vec4 sum = blurPremultiplied(texture2D(inputImageTexture, textureCoordinate));
    for (int k = 1; k <= _MAX_STEPS_; k++) {
        highp float i = float(k);
        if (!(i < n + 1.0)) break;
        highp float weight = i > n ? 1.0 - (i - n) : 1.0;
        highp float before = start - i * delta;
        highp float after = start + i * delta;
        sum += weight * (blurInterpolatedAtDocumentPosition(inputImageTexture, center + r * vec2(cos(before), sin(before))) +
                         blurInterpolatedAtDocumentPosition(inputImageTexture, center + r * vec2(cos(after), sin(after))));
    }
    gl_FragColor = blurUnpremultiplied(sum / (2.0 * n + 1.0));
}
