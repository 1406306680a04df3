/*
 * Picks the cheapest way to apply an opacity to input 1: clear, hand it on, or draw it through a
 * shader.
 */
#include "engine/graph/KivPassthroughOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

void KivPassthroughOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(QStringLiteral("unpackInput1"));
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("passthrough.frag")));
}

void KivPassthroughOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    // 0 is written as well, so a flag set for an earlier half-packed input does not linger.
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput1"));
}

bool KivPassthroughOperation::passesInputOn() const {
    // Asked for every tile of every sample: the opacity is read from its slot.
    const KivParameterValue* alpha = parameters().find(KivParameterKey::inputAlpha);
    // An unset opacity counts as 1. The comparison is exact, so 0.999 is still drawn.
    return !alpha || alpha->doubleValue() == 1.0;
}

int KivPassthroughOperation::processingMode() const {
    if (!inputStorage1()) return KivProcessingModeClear;
    if (passesInputOn()) return KivProcessingModePassInput1;
    // An unset opacity has already returned above, so a 0 here was really set.
    if (parameter(KivParameterKey::inputAlpha).doubleValue() == 0.0) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
