#include "engine/graph/KivFillOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivFillOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithFragmentShader(KivOperationShaders::noInputFragmentShader(
        QStringLiteral("uniform highp vec3 inputColor;\nuniform highp float inputAlpha;\n_HALFPACK_FUNCTIONS_\n"),
        fillFormula()));
}

void KivFillOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    autoSetInputAlphaUniform();
}

QString KivFillOperation::fillFormula() const {
    return QStringLiteral("    gl_FragColor = vec4(inputColor, inputAlpha);\n");
}
