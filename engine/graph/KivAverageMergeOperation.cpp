/*
 * Sets up the two-input fade shader and supplies its opacity.
 */
#include "engine/graph/KivAverageMergeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivAverageMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("averageMerge.frag")));
}

void KivAverageMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Full opacity is the starting value; it must be set before autoSetInputAlphaUniform, or it
    // would overwrite what that sets.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}
