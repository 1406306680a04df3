#include "engine/graph/KivMaskOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivMaskOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(
        twoInputVertexShader(),
        KivOperationShaders::twoInputFragmentShader(QStringLiteral("uniform highp float inputAlpha;\n"), maskFormula()));
}

void KivMaskOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
}

QString KivMaskOperation::maskFormula() const {
    return QStringLiteral("    gl_FragColor = vec4(b.rgb, b.a * t.a * inputAlpha);\n");
}
