/*
 * Paints antialiased parallel stripes, either through a fragment program fed by uniforms or pixel
 * by pixel on the CPU. On the CPU road preparePass must run first: it copies the parameters into
 * pass_, which fillAt then reads for each pixel and hands to coverage.
 */
#include "engine/graph/KivStripesOperation.h"

#include <cmath>

namespace {
const QString kAngle = QStringLiteral("angle");
const QString kThickness = QStringLiteral("thickness");
const QString kSpacing = QStringLiteral("spacing");
const QString kOpacity = QStringLiteral("stripeOpacity");
const QString kColor = QStringLiteral("color");
const QString kOrigin = QStringLiteral("origin");
constexpr double kPi = 3.14159265;
}  // namespace

void KivStripesOperation::init() {
    KivOperation2::init();
    initWithProgram(QStringLiteral("stripes.frag"), {kAngle, kThickness, kSpacing, kOpacity, kColor, kOrigin});
}

void KivStripesOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(parameter(kAngle).floatValue(), kAngle);
    setUniformFloat(parameter(kThickness).floatValue(), kThickness);
    setUniformFloat(parameter(kSpacing).floatValue(), kSpacing);
    setUniformFloat(parameter(kOpacity).floatValue(), kOpacity);
    setUniformColor(parameter(kColor).colorValue(), kColor);
    setUniformPoint(parameter(kOrigin).pointValue(), kOrigin);
}

double KivStripesOperation::coverage(double angle, double thickness, double spacing, double vx, double vy) {
    double gamma = angle, t = vy + vx * std::tan(angle);
    // Beyond 45 degrees the stripes are measured along x instead of y, so the tangent stays within
    // 1: 60 degrees gives a gamma of 30.
    if (std::fabs(angle) > 0.25 * kPi) {
        gamma = angle > 0 ? 0.5 * kPi - angle : -0.5 * kPi - angle;
        t = vx + vy * std::tan(gamma);
    }
    // Dividing by the cosine turns a width across the stripe into a length along the measured
    // axis.
    const double across = thickness / std::cos(gamma);
    const double period = across + spacing / std::cos(gamma);
    // The negated test also catches a NaN period.
    if (!(period > 0) || !std::isfinite(t)) return 0;
    // Floor wraps negatives too: -3 with period 20 becomes 17.
    t -= std::floor(t / period) * period;
    if (t < 1) return t;
    if (t <= across) return 1;
    // One-pixel ramps soften both edges: with across 10, t = 0.5 gives 0.5 and t = 10.25 gives
    // 0.75.
    if (t <= across + 1) return across + 1 - t;
    return 0;
}

void KivStripesOperation::preparePass() {
    pass_.angle = parameter(kAngle).floatValue();
    pass_.thickness = parameter(kThickness).floatValue();
    pass_.spacing = parameter(kSpacing).floatValue();
    pass_.opacity = parameter(kOpacity).floatValue();
    pass_.origin = parameter(kOrigin).pointValue();
    pass_.color = parameter(kColor).colorValue();
}

KivCoverageFillOperation::Fill KivStripesOperation::fillAt(double x, double y) const {
    // Adding 0.5 samples at the pixel's centre.
    const double alpha = coverage(pass_.angle, pass_.thickness, pass_.spacing, x + 0.5 - pass_.origin.x,
                                  y + 0.5 - pass_.origin.y);
    return {alpha * pass_.opacity, pass_.color.red(), pass_.color.green(), pass_.color.blue()};
}
