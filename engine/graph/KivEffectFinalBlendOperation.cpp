/*
 * Loads the GPU program that blends the two inputs and picks the mode from what is present:
 * cleared without a bottom, the bottom passed on under a missing or empty top, the shader
 * otherwise.
 */
#include "engine/graph/KivEffectFinalBlendOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

void KivEffectFinalBlendOperation::init() {
    KivOperation2::init();
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("effectFinalBlend.frag")));
}

int KivEffectFinalBlendOperation::processingMode() const {
    if (!inputStorage1()) return KivProcessingModeClear;
    const bool topEmpty = !inputStorage2() || inputStorage2()->isEmpty();
    // Nothing on top leaves the bottom as it is.
    return topEmpty ? KivProcessingModePassInput1 : KivProcessingModeGPU;
}
