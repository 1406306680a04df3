#include "engine/graph/KivBlendOperation.h"

#include "engine/graph/KivBlendShaders.h"

void KivBlendOperation::setGPUProgramWithBlendingFormula(const QString& formula) {
    addUniform(QStringLiteral("inputAlpha"));
    addUniform(QStringLiteral("lockAlpha"));
    addUniform(QStringLiteral("ditherSeed"));
    addUniform(QStringLiteral("ditherStrength"));
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::fillTemplate(KivBlendShaders::strokeTemplate(), formula));
}

void KivBlendOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, QStringLiteral("inputAlpha"));
    autoSetInputAlphaUniform();
    autoSetDitherUniforms();
    setUniformInt(parameter(QStringLiteral("lockAlpha")).intValue(), QStringLiteral("lockAlpha"));
}
