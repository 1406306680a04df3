#include "engine/graph/KivDrawMonoOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawMonoOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::maxAlpha);
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::applyInputColor);
    KivDrawShaders::addPatternUniforms(*this);
    setGPUProgramWithVertexShader(twoInputVertexShader(), fragmentShader());
}

QString KivDrawMonoOperation::fragmentShader() const {
    return KivDrawShaders::program(QStringLiteral("drawMono.frag"), KivDrawShaders::BottomRead::Texture);
}

void KivDrawMonoOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    autoSetMaxAlphaUniform();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(KivParameterKey::applyInputColor).intValue(), KivParameterKey::applyInputColor);
    KivDrawShaders::setPatternUniforms(*this, true);
}
