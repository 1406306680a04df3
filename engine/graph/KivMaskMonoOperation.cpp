/*
 * Keeps the content inside a mask, choosing between clearing, passing and drawing from which
 * inputs are missing or empty.
 */
#include "engine/graph/KivMaskMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

void KivMaskMonoOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("unpackInput1"));
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("maskMono.frag")));
}

void KivMaskMonoOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput1"));
}

int KivMaskMonoOperation::processingMode() const {
    // Tested first because half-packed content needs the program to unpack it, even when the mask
    // is missing or either input is empty.
    if (inputStorage1() && inputStorage1()->halfPacked()) return KivProcessingModeGPU;
    if (!inputStorage1() || !inputStorage2()) return KivProcessingModeClear;
    if (inputStorage1()->isEmpty()) return KivProcessingModePassInput1;
    // An empty mask selects nothing.
    if (inputStorage2()->isEmpty()) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
