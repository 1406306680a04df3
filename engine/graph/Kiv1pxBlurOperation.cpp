/*
 * Gives the blur shader the distance between neighbouring pixels in texture coordinates, worked
 * out from the width and height parameters.
 */
#include "engine/graph/Kiv1pxBlurOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void Kiv1pxBlurOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("texelStep"));
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("1pxBlur.frag")));
}

int Kiv1pxBlurOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int Kiv1pxBlurOperation::processingMode() const { return KivProcessingModeGPU; }

void Kiv1pxBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    const double width = parameter(KivParameterKey::textureWidth).doubleValue();
    const double height = parameter(KivParameterKey::textureHeight).doubleValue();
    // A 200 × 100 input gives (0.005, 0.01); a size of zero gives a step of 0 instead of a
    // division by zero.
    setUniformPoint(CGPointMake(width > 0 ? 1.0 / width : 0.0, height > 0 ? 1.0 / height : 0.0),
                    QStringLiteral("texelStep"));
}
