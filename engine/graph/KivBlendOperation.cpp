#include "engine/graph/KivBlendOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivBlendOperation::setGPUProgramWithBlendingFormula(const QString& formula) {
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::lockAlpha);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    KivBlendShaders::addEightBitInputUniforms(*this);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::fillTemplate(KivBlendShaders::strokeTemplate(), formula));
}

void KivBlendOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    autoSetDitherUniforms();
    setUniformInt(parameter(KivParameterKey::lockAlpha).intValue(), KivParameterKey::lockAlpha);
    KivBlendShaders::setEightBitInputUniforms(*this);
}
