#include "engine/graph/KivConvertRGBAToOne8Operation.h"

#include "engine/graph/KivOperationShaders.h"

void KivConvertRGBAToOne8Operation::init() {
    KivOperation2::init();
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QString(), QStringLiteral(R"(
    gl_FragColor = vec4(b.a);
)")));
}
