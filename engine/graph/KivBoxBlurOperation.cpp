#include "engine/graph/KivBoxBlurOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

#include <algorithm>
#include <cmath>

void KivBoxBlurOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::radius);
    addUniform(QStringLiteral("texelStep"));
    QString text = KivOperationShaders::program(QStringLiteral("boxBlur.frag"));
    text.replace(QStringLiteral("_MAX_RADIUS_"), QString::number(kMaxRadius));
    setGPUProgramWithFragmentShader(text);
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
