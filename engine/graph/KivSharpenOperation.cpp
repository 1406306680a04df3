#include "engine/graph/KivSharpenOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

#include <algorithm>

void KivSharpenOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("texelStep"));
    addUniform(KivParameterKey::strength);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("sharpen.frag")));
}

CGRect KivSharpenOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivSharpenOperation::sourceRectFromRect(CGRect rect, int) const { return CGRectInset(rect, -1, -1); }

CGRect KivSharpenOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivSharpenOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int KivSharpenOperation::processingMode() const { return KivProcessingModeGPU; }

void KivSharpenOperation::setUniforms() {
    KivOperation2::setUniforms();
    const double width = parameter(KivParameterKey::textureWidth).doubleValue();
    const double height = parameter(KivParameterKey::textureHeight).doubleValue();
    setUniformPoint(CGPointMake(width > 0 ? 1.0 / width : 0.0, height > 0 ? 1.0 / height : 0.0),
                    QStringLiteral("texelStep"));
    // Strength 1 would make the centre weight infinite.
    setUniformFloat(static_cast<float>(std::clamp(parameter(KivParameterKey::strength).doubleValue(), 0.0, 0.99)),
                    KivParameterKey::strength);
}
