#include "engine/graph/KivFillOperation.h"

#include "engine/graph/KivOperationShaders.h"

void KivFillOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("inputColor"));
    addUniform(QStringLiteral("inputAlpha"));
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
