#include "engine/graph/KivWetFinalizeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kUnpackInput1 = QStringLiteral("unpackInput1");
const QString kWetAngle = QStringLiteral("wetAngle");
const QString kWetScaleX = QStringLiteral("wetScaleX");
const QString kWetScaleY = QStringLiteral("wetScaleY");
}  // namespace

void KivWetFinalizeOperation::init() {
    KivOperation2::init();
    for (const QString& name : {kWetAngle, kWetScaleX, kWetScaleY, kUnpackInput1}) addUniform(name);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(), KivOperationShaders::program(QStringLiteral("wetFinalize.frag")));
}

int KivWetFinalizeOperation::processingMode() const {
    if (inputStorage1() && inputStorage1()->halfPacked()) return KivProcessingModeGPU;
    if (!inputStorage1() || !inputStorage2()) return KivProcessingModeClear;
    if (inputStorage1()->isEmpty()) return KivProcessingModePassInput1;
    if (inputStorage2()->isEmpty()) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}

void KivWetFinalizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    for (const QString& name : {kWetAngle, kWetScaleX, kWetScaleY}) setUniformFloat(parameter(name).floatValue(), name);
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, kUnpackInput1);
}
