/*
 * Multiplies content by a layer mask in one two-input program, whose mask strength and mask kind
 * are set anew by setUniforms.
 */
#include "engine/graph/KivLayerFinalMaskOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivLayerFinalMaskOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::adjustment);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("layerFinalMask.frag")));
}

void KivLayerFinalMaskOperation::setUniforms() {
    KivOperation2::setUniforms();
    // The full-strength default goes in first; after the automatic setting it would overwrite the
    // value set there.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::adjustment).intValue(), KivParameterKey::adjustment);
}
