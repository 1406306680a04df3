#include "engine/graph/KivPassthroughDissolveOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivPassthroughDissolveOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithFragmentShader(QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp float inputAlpha;
)") + KivBlendShaders::noiseFunctions(false) + QStringLiteral(R"(
void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float a = p.a * inputAlpha;
    if (a > 0.0) a = a >= noiseRand(textureCoordinate) ? 1.0 : 0.0;
    gl_FragColor = vec4(p.rgb, a);
}
)"));
}

void KivPassthroughDissolveOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
}

int KivPassthroughDissolveOperation::processingMode() const {
    const QString& key = KivParameterKey::inputAlpha;
    if (!inputStorage1() || (hasParameter(key) && parameter(key).doubleValue() == 0.0)) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
