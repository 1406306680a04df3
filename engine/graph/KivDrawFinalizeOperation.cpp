#include "engine/graph/KivDrawFinalizeOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawFinalizeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::wet);
    addUniform(KivParameterKey::applyInputColor);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    KivDrawShaders::addPatternUniforms(*this);
    setGPUProgramWithFragmentShader(
        KivDrawShaders::program(QStringLiteral("drawFinalize.frag"), KivDrawShaders::BottomRead::Texture));
}

void KivDrawFinalizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(KivParameterKey::wet).intValue(), KivParameterKey::wet);
    setUniformInt(parameter(KivParameterKey::applyInputColor).intValue(), KivParameterKey::applyInputColor);
    autoSetDitherUniforms();
    KivDrawShaders::setPatternUniforms(*this, false);
}
