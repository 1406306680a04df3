/*
 * Hands one colour to the GPU program that applies it to input 1's alpha: init registers the
 * uniform, setUniforms fills it from the parameter, and without input 1 the output is cleared, as
 * there is no alpha to colour.
 */
#include "engine/graph/KivEffectOuterFinalizeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivEffectOuterFinalizeOperation::init() {
    KivOperation2::init();
    setDontProcessPlainInput2(false);
    addUniform(KivParameterKey::inputColor);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("effectOuterFinalize.frag")));
}

int KivEffectOuterFinalizeOperation::processingMode() const {
    return inputStorage1() ? KivProcessingModeGPU : KivProcessingModeClear;
}

void KivEffectOuterFinalizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformColor(parameter(KivParameterKey::inputColor).colorValue(), KivParameterKey::inputColor);
}
