/*
 * Runs a single-input program that lays input 1 over a solid colour, which setUniforms hands over
 * after the base class's own uniforms.
 */
#include "engine/graph/KivMakeOpaqueOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivMakeOpaqueOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("makeOpaque.frag")));
}

void KivMakeOpaqueOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
}
