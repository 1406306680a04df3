#include "engine/graph/KivSumMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivSumMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(), KivBlendShaders::twoInputProgram({}, QStringLiteral(R"(
    highp float k = top.a * inputAlpha;
    highp float alpha = k + bottom.a;
    gl_FragColor = vec4(mix(bottom.rgb, top.rgb, alpha > 0.0 ? k / alpha : 0.0), alpha);
)")));
}

void KivSumMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
