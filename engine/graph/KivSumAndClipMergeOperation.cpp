/*
 * Feeds the two-input program that draws a clipped layer. setUniforms writes an opacity of 1
 * before the automatic step, so that a given inputAlpha can replace it.
 */
#include "engine/graph/KivSumAndClipMergeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivSumAndClipMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("sumAndClipMerge.frag")));
}

void KivSumAndClipMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
