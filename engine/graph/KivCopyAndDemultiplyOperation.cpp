#include "engine/graph/KivCopyAndDemultiplyOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivCopyAndDemultiplyOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = b.a > 0.0 ? vec4(min(b.rgb / b.a, vec3(1.0)), b.a) : vec4(0.0);
)")));
}
