/*
 * Runs the base setup first, then installs the plain copy program.
 */
#include "engine/graph/KivCopyOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivCopyOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("copy.frag")));
}
