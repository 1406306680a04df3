/*
 * Draws input 1 through the dissolve shader with an opacity that starts at 1, and asks for a clear
 * when there is no input or the opacity is explicitly 0.
 */
#include "engine/graph/KivPassthroughDissolveOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivPassthroughDissolveOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("passthroughDissolve.frag")));
}

void KivPassthroughDissolveOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}

int KivPassthroughDissolveOperation::processingMode() const {
    const QString& key = KivParameterKey::inputAlpha;
    // An absent opacity also reads as 0, so hasParameter() is what keeps an unset one from
    // clearing.
    if (!inputStorage1() || (hasParameter(key) && parameter(key).doubleValue() == 0.0)) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
