/*
 * Prepares an edge-keeping blur whose averaging happens in the fragment program. init builds that
 * program for the largest radius, and before a draw setUniforms turns the radius parameter into
 * the half-width and sampling step for the input's mipmap level. The same clamped radius also sets
 * how far the source rectangle reaches.
 */
#include "engine/graph/KivSurfaceBlurOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kThreshold = QStringLiteral("threshold");
const QString kStep = QStringLiteral("step");
const QString kHighestQuality = QStringLiteral("highestQuality");

}  // namespace

void KivSurfaceBlurOperation::init() {
    KivOperation2::init();
    for (const QString& name : {KivParameterKey::textureWidth, KivParameterKey::textureHeight, KivParameterKey::radius,
                                kThreshold, kStep})
        addUniform(name);
    QString text = KivOperationShaders::program(QStringLiteral("surfaceBlur.frag"));
    // The program text carries a placeholder for its radius limit. It has to be filled in before
    // the program is set, with the same constant that radius() clamps to.
    text.replace(QStringLiteral("_MAX_RADIUS_"), QString::number(kMaxRadius));
    setGPUProgramWithFragmentShader(text);
}

int KivSurfaceBlurOperation::radius() const {
    return std::clamp(static_cast<int>(parameter(KivParameterKey::radius).doubleValue()), 0, kMaxRadius);
}

int KivSurfaceBlurOperation::levelRadius(int radius, int level) {
    return std::max(static_cast<int>(std::lround(value(radius, std::max(level, 1)))), 1);
}

int KivSurfaceBlurOperation::samplingStep(int radius, int levelRadius, bool highestQuality) {
    // At level 1 a radius of 50 gives a step of 50 / 25 = 2 in the highest quality and 50 / 10 = 5
    // otherwise. The first comes from the undivided radius, so it does not shrink at coarser
    // levels.
    const double step = highestQuality ? std::ceil(radius / 25.0) : std::ceil(levelRadius / 10.0);
    return std::max(static_cast<int>(step), 1);
}

CGRect KivSurfaceBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    // A radius below 1 still samples the eight neighbours.
    const double margin = std::max(radius(), 1);
    return CGRectInset(rect, -margin, -margin);
}

int KivSurfaceBlurOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

void KivSurfaceBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    const int r = radius();
    const int rho = levelRadius(r, mipmapLevelOfInputStorage());
    setUniformInt(parameter(KivParameterKey::textureWidth).intValue(), KivParameterKey::textureWidth);
    setUniformInt(parameter(KivParameterKey::textureHeight).intValue(), KivParameterKey::textureHeight);
    setUniformInt(rho, KivParameterKey::radius);
    setUniformInt(std::clamp(parameter(kThreshold).intValue(), 0, 255), kThreshold);
    setUniformInt(samplingStep(r, rho, parameter(kHighestQuality).boolValue()), kStep);
}
