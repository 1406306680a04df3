#include "engine/graph/KivRedMaskMonoOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

void KivRedMaskMonoOperation::init() {
    KivOperation2::init();
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::twoInputFragmentShader(QString(), QStringLiteral(R"(
    highp float k = 0.7 * (1.0 - t.r);
    highp float alpha = mix(k, 1.0, b.a);
    highp vec3 colour = alpha > 0.0 ? mix(b.rgb, vec3(0.9, 0.1, 0.1), k / alpha) : vec3(0.0);
    gl_FragColor = vec4(colour, alpha);
)"), KivOperationShaders::Input1Read::WithFramebufferVariant));
}

int KivRedMaskMonoOperation::processingMode() const {
    if (!inputStorage1() || !inputStorage2()) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
