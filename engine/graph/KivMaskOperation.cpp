/*
 * Builds one shared mask program whose formula comes from a virtual method, so a subclass changes
 * the result by overriding that method alone.
 */
#include "engine/graph/KivMaskOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"

void KivMaskOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setDontProcessPlainInput2(false);
    QString text = KivOperationShaders::program(QStringLiteral("mask.frag"));
    // The formula must be in the text before the program is set from it.
    text.replace(QStringLiteral("_MASK_FORMULA_"), maskFormula());
    setGPUProgramWithVertexShader(twoInputVertexShader(), text);
}

void KivMaskOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
}

QString KivMaskOperation::maskFormula() const {
    return KivShaderSource::text(QStringLiteral("mask.formula"));
}
