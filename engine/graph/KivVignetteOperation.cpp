/*
 * Lays a colour over the picture with a coverage that grows with the elliptical distance from a
 * centre. preparePass reads the parameters into pass_, and fillAt works from pass_ alone, so
 * preparePass has to come first. The shader gets the raw parameters from setUniforms instead; the
 * half-axes worked out in preparePass are not handed to it.
 */
#include "engine/graph/KivVignetteOperation.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kOpacity = QStringLiteral("vignetteOpacity");
const QString kProportional = QStringLiteral("proportional");
const QString kColor = QStringLiteral("color");
const QString kCenterParameter = QStringLiteral("vignetteCenter");
const QString kCenter = QStringLiteral("center");
const QString kWidth = QStringLiteral("vignetteWidth");
const QString kHeight = QStringLiteral("vignetteHeight");
constexpr double kSmallestHalfAxis = 0.0001;
}  // namespace

void KivVignetteOperation::init() {
    KivOperation2::init();
    initWithProgram(QStringLiteral("vignette.frag"), {kRadius, kHardness, kOpacity, kProportional, kColor, kCenter, kWidth, kHeight});
}

void KivVignetteOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(parameter(kRadius).floatValue(), kRadius);
    setUniformFloat(parameter(kHardness).floatValue(), kHardness);
    setUniformFloat(parameter(kOpacity).floatValue(), kOpacity);
    setUniformInt(parameter(kProportional).boolValue() ? 1 : 0, kProportional);
    setUniformColor(parameter(kColor).colorValue(), kColor);
    // The parameter is called "vignetteCenter" but the uniform "center", hence two constants; the
    // others share one name for both.
    setUniformPoint(parameter(kCenterParameter).pointValue(), kCenter);
    setUniformFloat(parameter(kWidth).floatValue(), kWidth);
    setUniformFloat(parameter(kHeight).floatValue(), kHeight);
}

double KivVignetteOperation::coverage(double d, double hardness) {
    double alpha;
    if (hardness >= 1)
        alpha = d > 1 ? 1 : 0;  // a hard edge rather than a division by 0
    else
        alpha = d <= hardness ? 0 : std::clamp((d - hardness) / (1 - hardness), 0.0, 1.0);
    // Half a sine wave turns the linear ramp into an ease that is flat at both ends. With hardness
    // 0.5 and d = 0.75, alpha is 0.5 and the coverage about 0.5.
    return 0.5 + std::sin(-3.1415926 * 0.5 + alpha * 3.14159) * 0.5;
}

void KivVignetteOperation::preparePass() {
    const double radius = parameter(kRadius).floatValue();
    pass_.ax = parameter(kWidth).floatValue() * radius / 2;
    pass_.ay = parameter(kHeight).floatValue() * radius / 2;
    // Width 200, height 100 and radius 1 give half-axes 100 and 50; without "proportional" both
    // become 100, a circle.
    if (!parameter(kProportional).boolValue()) pass_.ax = pass_.ay = std::max(pass_.ax, pass_.ay);
    // fillAt divides by the half-axes, so zero, negative and NaN values are all replaced here; the
    // negated comparison is what catches NaN.
    if (!(pass_.ax > kSmallestHalfAxis)) pass_.ax = kSmallestHalfAxis;
    if (!(pass_.ay > kSmallestHalfAxis)) pass_.ay = kSmallestHalfAxis;
    pass_.center = parameter(kCenterParameter).pointValue();
    pass_.hardness = parameter(kHardness).floatValue();
    pass_.opacity = parameter(kOpacity).floatValue();
    pass_.color = parameter(kColor).colorValue();
}

KivCoverageFillOperation::Fill KivVignetteOperation::fillAt(double x, double y) const {
    const double d = std::hypot((x - pass_.center.x) / pass_.ax, (y - pass_.center.y) / pass_.ay);
    return {coverage(d, pass_.hardness) * pass_.opacity, pass_.color.red(), pass_.color.green(), pass_.color.blue()};
}
