/*
 * Builds a fill program from a shared shader text and a formula that subclasses can replace, then
 * feeds it the colour and opacity.
 */
#include "engine/graph/KivFillOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"

void KivFillOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::inputAlpha);
    QString text = KivOperationShaders::program(QStringLiteral("fill.frag"));
    // Has to happen before the program is set, as the placeholder is no shader code. The call is
    // virtual, so a subclass's formula lands here.
    text.replace(QStringLiteral("_FILL_FORMULA_"), fillFormula());
    setGPUProgramWithFragmentShader(text);
}

void KivFillOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    autoSetInputAlphaUniform();
}

QString KivFillOperation::fillFormula() const {
    return KivShaderSource::text(QStringLiteral("fill.formula"));
}
