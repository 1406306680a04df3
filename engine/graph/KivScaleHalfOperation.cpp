/*
 * Connects the halving shader to its numbers: init registers four uniforms and picks the program,
 * and setUniforms fills the same four, three from the operation's parameters and one from the
 * state of the input buffer, so a new uniform needs a line in both.
 */
#include "engine/graph/KivScaleHalfOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kUnpackInput1 = QStringLiteral("unpackInput1");
}  // namespace

void KivScaleHalfOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::textureSize);
    addUniform(KivParameterKey::destWidth);
    addUniform(KivParameterKey::destHeight);
    addUniform(kUnpackInput1);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("scaleHalf.frag")));
}

void KivScaleHalfOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(parameter(KivParameterKey::textureSize).intValue(), KivParameterKey::textureSize);
    setUniformInt(parameter(KivParameterKey::destWidth).intValue(), KivParameterKey::destWidth);
    setUniformInt(parameter(KivParameterKey::destHeight).intValue(), KivParameterKey::destHeight);
    // Packed halves cannot be averaged as they stand, so the shader is told which form it reads;
    // without an input the value is 0.
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, kUnpackInput1);
}
