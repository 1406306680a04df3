#include "engine/graph/KivClearOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivClearOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::noInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(0.0);
)")));
}
