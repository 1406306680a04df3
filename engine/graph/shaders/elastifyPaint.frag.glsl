_IOS_VERSION_precision highp float;_IOS_VERSION_
// One brush dab on a displacement field: input 1 is the field before the dab, the
// output the field after it, texel for texel.
uniform highp sampler2D inputImageTexture;
uniform int resetOnly;
uniform highp float elastifyScale;
uniform highp vec2 paintLocation;
uniform highp vec2 paintDirection;
uniform highp float paintRadius;
uniform highp float paintPressure;
uniform int paintMode;
uniform int smoothDirection;
uniform highp vec2 vectorsSize;
_ELASTIFY_FUNCTIONS_

const highp float PI = 3.14159265;

void main() {
    if (resetOnly == 1) {
        gl_FragColor = elastifyEncode(0.0);
        return;
    }
    highp vec2 texel = floor(gl_FragCoord.xy);
    highp float component = mod(texel.y, 2.0);
    highp vec2 cell = vec2(texel.x, floor(texel.y / 2.0));
    highp vec2 q = cell + 0.5;
    highp vec4 old = texture2D(inputImageTexture, (texel + 0.5) / vec2(vectorsSize.x, 2.0 * vectorsSize.y));
    highp vec2 v = q - paintLocation;
    highp float d = length(v);
    if (!(paintRadius > 0.0) || d > paintRadius) {
        gl_FragColor = old;
        return;
    }
    highp float s = pow(max((cos(sqrt(d / paintRadius) * PI) + 1.0) / 2.0, 0.0), 0.7);
    highp float w = s * paintPressure;
    highp float k = elastifyScale;
    highp vec2 n = q / vectorsSize;
    highp float result;
    if (paintMode == 7) {
        highp vec2 f = elastifyVectorAt(inputImageTexture, vectorsSize, n) * (1.0 - 0.3 * w);
        result = component == 0.0 ? f.x : f.y;
    } else if (paintMode == 8) {
        highp vec2 f = elastifyVectorAt(inputImageTexture, vectorsSize, n);
        highp float own = component == 0.0 ? f.x : f.y;
        int reach = int(clamp(max(vectorsSize.x, vectorsSize.y) / 40.0, 1.0, 30.0));
        highp vec2 step = smoothDirection == 0 ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
        highp float sum = 0.0;
        highp float count = 0.0;
        for (int t = -30; t <= 30; ++t) {
            if (t < -reach || t > reach) continue;
            highp vec2 c = cell + float(t) * step;
            if (c.x < 0.0 || c.y < 0.0 || c.x >= vectorsSize.x || c.y >= vectorsSize.y) continue;
            sum += elastifyCellComponent(inputImageTexture, vectorsSize, c, component);
            count += 1.0;
        }
        result = mix(own, count > 0.0 ? sum / count : own, w);
    } else {
        highp vec2 D = vec2(0.0);
        if (paintMode == 1)
            D = -w * paintDirection * k * 4.0;
        else if (paintMode == 2)
            D = -w * v * k * 0.5;
        else if (paintMode == 3)
            D = w * v * k * 0.5;
        else if (paintMode == 4)
            D = vec2(v.y, -v.x) * w * k * 0.5;
        else if (paintMode == 5)
            D = vec2(-v.y, v.x) * w * k * 0.5;
        else if (paintMode == 6)
            D = -w * vec2(paintDirection.y, -paintDirection.x) * k * 5.0;
        highp vec2 f = elastifyVectorAt(inputImageTexture, vectorsSize, n + D) + D;
        result = component == 0.0 ? f.x : f.y;
    }
    gl_FragColor = elastifyEncode(result);
}
