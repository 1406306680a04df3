/*
 * Runs the two-input program that adds two complementary parts together. The weight of the top
 * starts at 1, which autoSetInputAlphaUniform can then replace with the parameter.
 */
#include "engine/graph/KivSumMergeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivSumMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("sumMerge.frag")));
}

void KivSumMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
