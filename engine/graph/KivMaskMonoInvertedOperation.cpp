/*
 * Keeps the content outside a mask, running the program only when both inputs hold something.
 */
#include "engine/graph/KivMaskMonoInvertedOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

void KivMaskMonoInvertedOperation::init() {
    KivOperation2::init();
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("maskMonoInverted.frag")));
}

int KivMaskMonoInvertedOperation::processingMode() const {
    if (!inputStorage1()) return KivProcessingModeClear;
    // An absent or empty mask takes nothing away, and empty content has nothing to lose.
    if (!inputStorage2() || inputStorage1()->isEmpty() || inputStorage2()->isEmpty())
        return KivProcessingModePassInput1;
    return KivProcessingModeGPU;
}
