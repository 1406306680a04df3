#include "engine/graph/KivFullBlendOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kForceOpaqueTop = QStringLiteral("forceOpaqueTop");
const QString kMerge = QStringLiteral("merge");
const QString kResultMode = QStringLiteral("resultMode");
const QString kInputAlpha = QStringLiteral("inputAlpha");
}  // namespace

void KivFullBlendOperation::setGPUProgramWithBlendingFormula(const QString& formula) {
    addUniform(kInputAlpha);
    addUniform(QStringLiteral("inputColor"));
    addUniform(kForceOpaqueTop);
    addUniform(kResultMode);
    addUniform(kMerge);
    addUniform(QStringLiteral("dissolveSeed"));
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::fillTemplate(KivBlendShaders::layerTemplate(), formula));
}

void KivFullBlendOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(kForceOpaqueTop).intValue(), kForceOpaqueTop);
    setUniformInt(parameter(kResultMode).intValue(), kResultMode);
    setUniformFloat(1.0f, kInputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(kMerge).intValue(), kMerge);
    setUniformFloat(0.0f, QStringLiteral("dissolveSeed"));
}

int KivFullBlendOperation::processingMode() const {
    // Without a backdrop there is nothing to sample as the bottom.
    if (!inputStorage1()) return KivProcessingModeClear;
    const int merge = parameter(kMerge).intValue();
    if (parameter(kForceOpaqueTop).boolValue() ||
        (merge != 0 && (merge != 1 || parameter(kResultMode).intValue() > 1)))
        return KivProcessingModeGPU;
    if (!inputStorage2() || inputStorage2()->isEmpty()) return KivProcessingModePassInput1;
    return KivProcessingModeGPU;
}
