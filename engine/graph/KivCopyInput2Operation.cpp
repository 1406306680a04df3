/*
 * Draws input 2 with a two-input program when it is half-packed or the alpha is locked, and
 * otherwise reports a mode that needs no draw. The two conditions that processingMode tests are
 * the ones setUniforms passes to the program.
 */
#include "engine/graph/KivCopyInput2Operation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

void KivCopyInput2Operation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::lockAlpha);
    addUniform(QStringLiteral("unpackInput2"));
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("copyInput2.frag")));
}

void KivCopyInput2Operation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(parameter(KivParameterKey::lockAlpha).boolValue() ? 1 : 0, KivParameterKey::lockAlpha);
    setUniformInt(inputStorage2() && inputStorage2()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput2"));
}

int KivCopyInput2Operation::processingMode() const {
    if (inputStorage2() && inputStorage2()->halfPacked()) return KivProcessingModeGPU;
    // Asked for only if present, so an operation never given the parameter takes the plain copy.
    if (hasParameter(KivParameterKey::lockAlpha) && parameter(KivParameterKey::lockAlpha).boolValue())
        return KivProcessingModeGPU;
    return KivProcessingModeCopyInput2;
}
