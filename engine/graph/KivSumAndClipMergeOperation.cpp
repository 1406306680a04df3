#include "engine/graph/KivSumAndClipMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivSumAndClipMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::twoInputProgram(KivBlendShaders::drawOverFunction(), QStringLiteral(R"(
    gl_FragColor = drawOver(bottom, top.rgb, top.a * inputAlpha, true);
)")));
}

void KivSumAndClipMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
