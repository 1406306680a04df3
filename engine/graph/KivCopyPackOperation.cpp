/*
 * Draws input 1 through the packing program, with the opacity and the input's own packing set as
 * uniforms.
 */
#include "engine/graph/KivCopyPackOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

void KivCopyPackOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(QStringLiteral("unpackInput1"));
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("copyPack.frag")));
}

void KivCopyPackOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    // Read from the current input on each call; a missing input counts as not packed.
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput1"));
}
