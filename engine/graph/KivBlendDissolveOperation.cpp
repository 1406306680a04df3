#include "engine/graph/KivBlendDissolveOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivBlendDissolveOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::lockAlpha);
    addUniform(KivParameterKey::dissolveSeed);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    setGPUProgramWithVertexShader(twoInputVertexShader(), KivBlendShaders::twoInputHeader() + QStringLiteral(R"(
uniform int lockAlpha;
uniform highp float dissolveSeed;
uniform highp float ditherStrength;
)") + KivBlendShaders::noiseFunctions(false) + KivBlendShaders::drawOverFunction() +
                                      QStringLiteral("void main() {") + KivBlendShaders::bottomRead() + QStringLiteral(R"(
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp float k = top.a * inputAlpha;
    if (k >= 0.98) {
        k = 1.0;
    } else if (k > 0.0) {
        k = k >= noiseRand(textureCoordinate2 * dissolveSeed) ? 1.0 : 0.0;
    }
    if (ditherStrength > 0.00001 && k > 0.00001) k = k + (noiseRand(textureCoordinate2) - 0.5) / ditherStrength;
    gl_FragColor = drawOver(bottom, top.rgb, k, lockAlpha == 1);
}
)"));
}

void KivBlendDissolveOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::lockAlpha).intValue(), KivParameterKey::lockAlpha);
    const QString& seed = KivParameterKey::dissolveSeed;
    setUniformFloat(hasParameter(seed) ? parameter(seed).floatValue() : 0.7f, seed);
    autoSetDitherUniforms();
}
