/*
 * Runs the base set-up, then installs invert.frag as the operation's program.
 */
#include "engine/graph/KivInvertOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivInvertOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("invert.frag")));
}
