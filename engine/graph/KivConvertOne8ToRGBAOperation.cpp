#include "engine/graph/KivConvertOne8ToRGBAOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivConvertOne8ToRGBAOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(0.0, 0.0, 0.0, b.r);
)")));
}
