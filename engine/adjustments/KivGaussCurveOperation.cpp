#include "engine/adjustments/KivGaussCurveOperation.h"

#include <algorithm>

namespace {

const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");

}  // namespace

int KivGaussCurveOperation::edgeMode() const { return parameter(QStringLiteral("edgeMode")).intValue(); }

int KivGaussCurveOperation::processingMode() const {
    const int mode = KivOperation2::processingMode();
    return mode == KivProcessingModeCPU ? KivProcessingModeGPU : mode;
}

double KivGaussCurveOperation::blurRadius() const { return parameter(blurRadiusKey()).doubleValue(); }

float KivGaussCurveOperation::levelScaledRadius() const {
    return static_cast<float>(value(blurRadius(), std::max(mipmapLevelOfInputStorage(), 1)));
}

const std::shared_ptr<KivStorage2>& KivGaussCurveOperation::gaussCurveStorage() {
    return curve_.storageForRadius(levelScaledRadius());
}

void KivGaussCurveOperation::setCurveUniforms() {
    setUniformInt(parameter(kCurveLength).intValue(), kCurveLength);
    setUniformFloat(parameter(kCurveSum).floatValue(), kCurveSum);
}

void KivGaussCurveOperation::processGPU() {
    if (!curve_.attachTo(*this, levelScaledRadius())) return;
    KivOperation2::processGPU();
    setAuxStorage(nullptr);
}
