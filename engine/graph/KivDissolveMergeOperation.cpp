#include "engine/graph/KivDissolveMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDissolveMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(
        twoInputVertexShader(),
        KivBlendShaders::twoInputProgram(KivBlendShaders::noiseFunctions(false) + KivBlendShaders::drawOverFunction(),
                                         QStringLiteral(R"(
    highp float k = top.a * inputAlpha;
    if (k > 0.0) k = k >= noiseRand(textureCoordinate) ? 1.0 : 0.0;
    gl_FragColor = drawOver(bottom, top.rgb, k, false);
)")));
}

void KivDissolveMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
