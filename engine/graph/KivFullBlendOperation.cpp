/*
 * Shared machinery of the layer blend modes: a mode passes in its colour formula, which is fitted
 * into a common layer template, and setUniforms feeds the resulting program. processingMode
 * decides beforehand whether a draw is needed at all.
 */
#include "engine/graph/KivFullBlendOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

namespace {
}  // namespace

void KivFullBlendOperation::setGPUProgramWithBlendingFormula(const QString& formula) {
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::forceOpaqueTop);
    addUniform(KivParameterKey::resultMode);
    addUniform(KivParameterKey::merge);
    addUniform(KivParameterKey::dissolveSeed);
    KivBlendShaders::addEightBitInputUniforms(*this);
    // An empty or plain top must still reach the program when processingMode asks for a draw.
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::fillTemplate(KivBlendShaders::layerTemplate(), formula));
}

void KivFullBlendOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(KivParameterKey::forceOpaqueTop).intValue(), KivParameterKey::forceOpaqueTop);
    setUniformInt(parameter(KivParameterKey::resultMode).intValue(), KivParameterKey::resultMode);
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::merge).intValue(), KivParameterKey::merge);
    // A neutral value for modes without grain; the Dissolve subclass overwrites it after calling
    // this method.
    setUniformFloat(0.0f, KivParameterKey::dissolveSeed);
    KivBlendShaders::setEightBitInputUniforms(*this);
}

// The missing backdrop is tested first and so wins even over a forced opaque top.
int KivFullBlendOperation::processingMode() const {
    // Without a backdrop there is nothing to sample as the bottom.
    if (!inputStorage1()) return KivProcessingModeClear;
    const int merge = parameter(KivParameterKey::merge).intValue();
    // These cases change the result even where the top is empty. With merge 1, resultMode 2 draws,
    // whereas resultMode 1 goes on to the empty-top test; merge 0 does so whatever the result
    // mode.
    if (parameter(KivParameterKey::forceOpaqueTop).boolValue() ||
        (merge != 0 && (merge != 1 || parameter(KivParameterKey::resultMode).intValue() > 1)))
        return KivProcessingModeGPU;
    // Reached only when an empty top would leave the backdrop as it is, so the draw can be saved.
    if (!inputStorage2() || inputStorage2()->isEmpty()) return KivProcessingModePassInput1;
    return KivProcessingModeGPU;
}
