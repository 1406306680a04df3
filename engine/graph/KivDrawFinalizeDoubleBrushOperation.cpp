/*
 * Joins the coverage of two tips in a GPU program: init declares the uniforms and the program, and
 * setUniforms fills them from the operation's parameters.
 */
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawFinalizeDoubleBrushOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    addUniform(KivParameterKey::wet);
    addUniform(KivParameterKey::blending);
    addUniform(KivParameterKey::applyInputColor);
    KivDrawShaders::addPatternUniforms(*this);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivDrawShaders::program(QStringLiteral("drawFinalizeDoubleBrush.frag"),
                                                          KivDrawShaders::BottomRead::Texture));
}

void KivDrawFinalizeDoubleBrushOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    for (const QString& name : {KivParameterKey::wet, KivParameterKey::blending, KivParameterKey::applyInputColor})
        setUniformInt(parameter(name).intValue(), name);
    // With false the pattern opacity is read from the parameter "patternOpacity", not from the
    // operation's own field as the dab passes do.
    KivDrawShaders::setPatternUniforms(*this, false);
}
