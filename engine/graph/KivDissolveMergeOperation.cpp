/*
 * Prepares the two-input program that dissolves one layer over another and hands it the input
 * alpha.
 */
#include "engine/graph/KivDissolveMergeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDissolveMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("dissolveMerge.frag")));
}

void KivDissolveMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    // The plain 1 goes in first, so what autoSetInputAlphaUniform sets for this uniform is what
    // stays.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
