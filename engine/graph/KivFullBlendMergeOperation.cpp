/*
 * Sets up a two-input GPU pass for plain compositing: init registers opacity and result mode, and
 * setUniforms fills them before the draw.
 */
#include "engine/graph/KivFullBlendMergeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivFullBlendMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::resultMode);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("fullBlendMerge.frag")));
}

void KivFullBlendMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Default first: the automatic setter then replaces it when an opacity is given.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::resultMode).intValue(), KivParameterKey::resultMode);
}
