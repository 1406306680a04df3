/*
 * Runs the base set-up, then gives the operation invertMono.frag as its program.
 */
#include "engine/graph/KivInvertMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivInvertMonoOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("invertMono.frag")));
}
