#include "engine/graph/KivSumAndClipMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"

void KivSumAndClipMergeOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("inputAlpha"));
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::twoInputProgram(KivBlendShaders::drawOverFunction(), QStringLiteral(R"(
    gl_FragColor = drawOver(bottom, top.rgb, top.a * inputAlpha, true);
)")));
}

void KivSumAndClipMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, QStringLiteral("inputAlpha"));
    autoSetInputAlphaUniform();
}
