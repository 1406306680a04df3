#include "engine/graph/KivInvertMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivInvertMonoOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(1.0 - b.r, b.gba);
)")));
}
