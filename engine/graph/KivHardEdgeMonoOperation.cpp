#include "engine/graph/KivHardEdgeMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivHardEdgeMonoOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(b.r > 0.5 ? 1.0 : 0.0, b.gba);
)")));
}
