/*
 * Runs the base setup first, then installs the fragment program that does the multiplication.
 */
#include "engine/graph/KivCopyAndPremultiplyOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivCopyAndPremultiplyOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("copyAndPremultiply.frag")));
}
