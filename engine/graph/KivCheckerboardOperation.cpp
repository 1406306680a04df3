/*
 * Chooses one of two fills for a pixel by its place in a repeating block of two by two squares.
 * The GPU program gets the parameters as uniforms; on the CPU, preparePass copies them into pass_,
 * which must happen before fillAt reads it. Inversion is settled there by swapping the fills, so
 * fillAt only asks firstKind.
 */
#include "engine/graph/KivCheckerboardOperation.h"

#include <cmath>
#include <utility>

namespace {
const QString kSize = QStringLiteral("size");
const QString kOpacity = QStringLiteral("checkerboardOpacity");
const QString kColor = QStringLiteral("color");
const QString kOpacity2 = QStringLiteral("checkerboardOpacity2");
const QString kColor2 = QStringLiteral("color2");
const QString kInvert = QStringLiteral("invert");
const QString kOrigin = QStringLiteral("origin");
}  // namespace

void KivCheckerboardOperation::init() {
    KivOperation2::init();
    initWithProgram(QStringLiteral("checkerboard.frag"), {kSize, kOpacity, kColor, kOpacity2, kColor2, kInvert, kOrigin});
}

void KivCheckerboardOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(parameter(kSize).floatValue(), kSize);
    setUniformFloat(parameter(kOpacity).floatValue(), kOpacity);
    setUniformColor(parameter(kColor).colorValue(), kColor);
    setUniformFloat(parameter(kOpacity2).floatValue(), kOpacity2);
    setUniformColor(parameter(kColor2).colorValue(), kColor2);
    setUniformInt(parameter(kInvert).boolValue() ? 1 : 0, kInvert);
    setUniformPoint(parameter(kOrigin).pointValue(), kOrigin);
}

bool KivCheckerboardOperation::firstKind(double size, double vx, double vy) {
    const double twice = 2 * size;
    // Written as a negation so that a size that is not a number also ends here; such sizes, 0 and
    // negative ones give the first kind everywhere.
    if (!(twice > 0)) return true;
    // floor keeps the pattern regular left of and above the origin: with size 10, −3 wraps to 17,
    // where a truncating remainder would leave −3.
    const double x = vx - std::floor(vx / twice) * twice, y = vy - std::floor(vy / twice) * twice;
    return (x < size && y < size) || (x >= size && x < twice && y >= size && y < twice);
}

void KivCheckerboardOperation::preparePass() {
    pass_.size = parameter(kSize).floatValue();
    pass_.origin = parameter(kOrigin).pointValue();
    const Color one = parameter(kColor).colorValue(), two = parameter(kColor2).colorValue();
    pass_.first = {parameter(kOpacity).floatValue(), one.red(), one.green(), one.blue()};
    pass_.second = {parameter(kOpacity2).floatValue(), two.red(), two.green(), two.blue()};
    if (parameter(kInvert).boolValue()) std::swap(pass_.first, pass_.second);
}

KivCoverageFillOperation::Fill KivCheckerboardOperation::fillAt(double x, double y) const {
    return firstKind(pass_.size, x - pass_.origin.x, y - pass_.origin.y) ? pass_.first : pass_.second;
}
