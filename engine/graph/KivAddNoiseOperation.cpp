/*
 * Prepares the noise shader and passes it a bounded strength and a colour switch.
 */
#include "engine/graph/KivAddNoiseOperation.h"

#include "engine/graph/KivOperationShaders.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kAmount = QStringLiteral("amount");
const QString kColor = QStringLiteral("color");
}  // namespace

void KivAddNoiseOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kAmount);
    addUniform(kColor);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("addNoise.frag")));
}

void KivAddNoiseOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    const float amount = parameter(kAmount).floatValue();
    // An amount of 3 is drawn as 2 and −1 as 0. The finite test is needed because clamp lets NaN
    // through; infinity also becomes 0, not 2.
    setUniformFloat(std::isfinite(amount) ? std::clamp(amount, 0.0f, 2.0f) : 0.0f, kAmount);
    setUniformInt(parameter(kColor).boolValue() ? 1 : 0, kColor);
}
