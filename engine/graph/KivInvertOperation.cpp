#include "engine/graph/KivInvertOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivInvertOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(1.0 - b.rgb, b.a);
)")));
}
