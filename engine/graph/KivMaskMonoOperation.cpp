#include "engine/graph/KivMaskMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

void KivMaskMonoOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("unpackInput1"));
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::twoInputFragmentShader(QStringLiteral(R"(
uniform int unpackInput1;
_HALFPACK_FUNCTIONS_
)"), QStringLiteral(R"(
    if (unpackInput1 == 1) b = halfUnpack(b);
    gl_FragColor = vec4(b.rgb, b.a * t.r);
)"), KivOperationShaders::Input1Read::WithFramebufferVariant));
}

void KivMaskMonoOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput1"));
}

int KivMaskMonoOperation::processingMode() const {
    if (inputStorage1() && inputStorage1()->halfPacked()) return KivProcessingModeGPU;
    if (!inputStorage1() || !inputStorage2()) return KivProcessingModeClear;
    if (inputStorage1()->isEmpty()) return KivProcessingModePassInput1;
    if (inputStorage2()->isEmpty()) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
