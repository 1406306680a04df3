#include "engine/graph/KivLayerFinalMaskOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivLayerFinalMaskOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::adjustment);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::twoInputProgram(QStringLiteral("uniform int adjustment;\n"),
                                                                   QStringLiteral(R"(
    highp float m = top.a * dot(top.rgb, vec3(0.2125, 0.7154, 0.0721)) * inputAlpha;
    gl_FragColor = vec4(bottom.rgb, adjustment == 1 ? m : bottom.a * m);
)")));
}

void KivLayerFinalMaskOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::adjustment).intValue(), KivParameterKey::adjustment);
}
