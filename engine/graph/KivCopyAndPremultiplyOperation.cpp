#include "engine/graph/KivCopyAndPremultiplyOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivCopyAndPremultiplyOperation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(b.rgb * b.a, b.a);
)")));
}
