/*
 * Runs the base setup first, then installs the fragment program that does the conversion.
 */
#include "engine/graph/KivConvertOne8ToRGBAOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivConvertOne8ToRGBAOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("convertOne8ToRGBA.frag")));
}
