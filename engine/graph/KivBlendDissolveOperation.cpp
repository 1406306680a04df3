/*
 * Sets up the two-input dissolve shader and passes it the opacity, alpha lock, grain seed and
 * dither values.
 */
#include "engine/graph/KivBlendDissolveOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivBlendDissolveOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::lockAlpha);
    addUniform(KivParameterKey::dissolveSeed);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("blendDissolve.frag")));
}

void KivBlendDissolveOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Starts from full opacity, ahead of the automatic step so that this 1 cannot replace its
    // value.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::lockAlpha).intValue(), KivParameterKey::lockAlpha);
    const QString& seed = KivParameterKey::dissolveSeed;
    // Testing for presence, not for zero, keeps a seed of 0 usable as a grain of its own.
    setUniformFloat(hasParameter(seed) ? parameter(seed).floatValue() : 0.7f, seed);
    autoSetDitherUniforms();
}
