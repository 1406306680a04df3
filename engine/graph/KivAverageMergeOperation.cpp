#include "engine/graph/KivAverageMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivAverageMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(), KivBlendShaders::twoInputProgram({}, QStringLiteral(R"(
    highp float alpha = mix(bottom.a, top.a, inputAlpha);
    highp vec3 colour = mix(bottom.rgb * bottom.a, top.rgb * top.a, inputAlpha);
    gl_FragColor = vec4(alpha > 0.0 ? colour / alpha : vec3(0.0), alpha);
)")));
}

void KivAverageMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
