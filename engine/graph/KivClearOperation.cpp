/*
 * Installs the clearing program, which gets no uniforms of its own here.
 */
#include "engine/graph/KivClearOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivClearOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("clear.frag")));
}
