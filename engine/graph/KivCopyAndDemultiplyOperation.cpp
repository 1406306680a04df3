/*
 * Runs the base setup first, then installs the fragment program that does the division.
 */
#include "engine/graph/KivCopyAndDemultiplyOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivCopyAndDemultiplyOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("copyAndDemultiply.frag")));
}
