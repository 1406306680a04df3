/*
 * Runs the base setup first, then installs the fragment program that extracts the alpha.
 */
#include "engine/graph/KivConvertRGBAToOne8Operation.h"

#include "engine/graph/KivOperationShaders.h"

void KivConvertRGBAToOne8Operation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("convertRGBAToOne8.frag")));
}
