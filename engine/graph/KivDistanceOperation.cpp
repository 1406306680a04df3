#include "engine/graph/KivDistanceOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kHardness = QStringLiteral("hardness");
const QString kPosition = QStringLiteral("position");
const QString kInvertOutput = QStringLiteral("invertOutput");
const QString kSmoothness = QStringLiteral("smoothness");

}  // namespace

QString KivDistanceOperation::programWithDistanceFunctions(const QString& name) {
    QString text = KivOperationShaders::program(name);
    text.replace(QStringLiteral("_DISTANCE_FUNCTIONS_"), KivShaderSource::text(QStringLiteral("distanceFunctions")));
    return text;
}

void KivDistanceOperation::init() {
    KivOperation2::init();
    for (const QString& name : {KivParameterKey::radius, kSmoothness, kInvertOutput, KivParameterKey::phase, kPosition,
                                KivParameterKey::textureWidth, KivParameterKey::textureHeight})
        addUniform(name);
    setGPUProgramWithFragmentShader(programWithDistanceFunctions(QStringLiteral("distance.frag")));
}

int KivDistanceOperation::integerRadius() const {
    return std::clamp(parameter(KivParameterKey::radius).intValue(), 0, kMaxRadius);
}

double KivDistanceOperation::levelRadius(int level) const {
    const int radius = integerRadius();
    const double scaled = value(radius, level);
    return radius > 2 ? scaled : std::max(double(radius), scaled);
}

double KivDistanceOperation::reachInPixels(int level) const {
    // Both phases search r + 1 pixels along one axis each; the edge codes of a
    // centred band read one pixel further.
    return std::ceil(levelRadius(level)) + 2.0;
}

CGRect KivDistanceOperation::sourceRectFromRect(CGRect rect, int inLevel) const {
    const double margin = reachInPixels(inLevel) * std::pow(2.0, std::max(inLevel, 1) - 1);
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivDistanceOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivDistanceOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivDistanceOperation::processingMode() const {
    // A transparent input still has an answer: alpha 0, or 1 when inverted.
    return inputStorage1() ? KivProcessingModeGPU : KivProcessingModeClear;
}

void KivDistanceOperation::setUniforms() {
    KivOperation2::setUniforms();
    const int position = parameter(kPosition).intValue();
    setUniformFloat(static_cast<float>(levelRadius(mipmapLevelOfInputStorage())), KivParameterKey::radius);
    setUniformFloat(1.0f - std::clamp(parameter(kHardness).floatValue(), 0.0f, 1.0f), kSmoothness);
    setUniformInt(parameter(kInvertOutput).intValue() == 1 ? 1 : 0, kInvertOutput);
    setUniformInt(parameter(KivParameterKey::phase).intValue(), KivParameterKey::phase);
    setUniformInt(position == 2 || position == 3 ? position : 1, kPosition);
    setUniformInt(parameter(KivParameterKey::textureWidth).intValue(), KivParameterKey::textureWidth);
    setUniformInt(parameter(KivParameterKey::textureHeight).intValue(), KivParameterKey::textureHeight);
}
