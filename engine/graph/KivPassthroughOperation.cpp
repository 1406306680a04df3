#include "engine/graph/KivPassthroughOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

void KivPassthroughOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(QStringLiteral("unpackInput1"));
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("passthrough.frag")));
}

void KivPassthroughOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput1"));
}

int KivPassthroughOperation::processingMode() const {
    if (!inputStorage1()) return KivProcessingModeClear;
    const QString& key = KivParameterKey::inputAlpha;
    if (!hasParameter(key) || parameter(key).doubleValue() == 1.0) return KivProcessingModePassInput1;
    if (parameter(key).doubleValue() == 0.0) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}
