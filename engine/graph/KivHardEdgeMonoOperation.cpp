/*
 * Runs the base set-up, then gives the operation hardEdgeMono.frag as its program.
 */
#include "engine/graph/KivHardEdgeMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivHardEdgeMonoOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("hardEdgeMono.frag")));
}
