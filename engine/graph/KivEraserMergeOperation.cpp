#include "engine/graph/KivEraserMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivEraserMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::lockAlpha);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(
        twoInputVertexShader(),
        KivBlendShaders::twoInputProgram(QStringLiteral("uniform int lockAlpha;\n") + KivBlendShaders::drawOverFunction(),
                                         QStringLiteral(R"(
    highp float k = top.a * inputAlpha;
    if (lockAlpha == 1) {
        gl_FragColor = drawOver(bottom, top.rgb, k, true);
    } else {
        gl_FragColor = vec4(bottom.rgb, bottom.a * (1.0 - k));
    }
)")));
}

void KivEraserMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::lockAlpha).intValue(), KivParameterKey::lockAlpha);
}
