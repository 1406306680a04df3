#include "engine/graph/KivBoxBlurOperation.h"

#include "engine/graph/KivParameterKey.h"

#include <algorithm>
#include <cmath>

void KivBoxBlurOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::radius);
    addUniform(QStringLiteral("texelStep"));
    setGPUProgramWithFragmentShader(QStringLiteral(R"(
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
    for (int i = 1; i <= %1; i++) {
        highp float d = float(i);
        if (d > taps) break;
        highp float weight = d == taps ? outerWeight : 1.0;
        sum += weight * (premultiplied(textureCoordinate + d * texelStep) +
                         premultiplied(textureCoordinate - d * texelStep));
    }
    sum /= 2.0 * radius + 1.0;
    gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
}
)").arg(kMaxRadius));
}

CGRect KivBoxBlurOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivBoxBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    // The radius is in pixels of level 1, which are document units at every level.
    const double margin = std::ceil(std::clamp(parameter(KivParameterKey::radius).doubleValue(), 0.0, double(kMaxRadius)));
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivBoxBlurOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivBoxBlurOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int KivBoxBlurOperation::processingMode() const { return KivProcessingModeGPU; }

void KivBoxBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    const double radius = value(parameter(KivParameterKey::radius).doubleValue(), mipmapLevelOfInputStorage());
    setUniformFloat(static_cast<float>(std::clamp(radius, 0.0, double(kMaxRadius))), KivParameterKey::radius);
    const double width = parameter(KivParameterKey::textureWidth).doubleValue();
    const double height = parameter(KivParameterKey::textureHeight).doubleValue();
    const bool alongY = parameter(KivParameterKey::phase).intValue() == 2;
    CGPoint step = CGPointMake(0, 0);
    if (alongY && height > 0) step.y = 1.0 / height;
    if (!alongY && width > 0) step.x = 1.0 / width;
    setUniformPoint(step, QStringLiteral("texelStep"));
}
