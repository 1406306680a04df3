/*
 * Runs a two-input shader that tints by a mask, and asks for a clear instead of a draw when either
 * input storage is missing.
 */
#include "engine/graph/KivRedMaskMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

void KivRedMaskMonoOperation::init() {
    KivOperation2::init();
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("redMaskMono.frag")));
}

int KivRedMaskMonoOperation::processingMode() const {
    if (!inputStorage1() || !inputStorage2()) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
