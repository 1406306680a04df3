/*
 * Feeds a gradient fragment shader: init registers the uniform names and attaches the program, and
 * setUniforms fills those names from the operation's parameters. The two end points are not sent
 * as such but as an origin, a length and a unit direction. A uniform added in one method needs its
 * counterpart in the other.
 */
#include "engine/graph/KivGradientOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"

#include <cmath>

namespace {
const QString kOrigin = QStringLiteral("origin");
const QString kDistance = QStringLiteral("distance");
const QString kVector = QStringLiteral("vector");

// Both methods walk this list, so a float parameter added here is declared and set alike; it holds
// addresses, so no key string is read during static initialisation.
const QString* const kFloatUniforms[] = {&KivParameterKey::imageWidth, &KivParameterKey::imageHeight,
                                         &KivParameterKey::tileSize, &KivParameterKey::tileOriginXDocSpace,
                                         &KivParameterKey::tileOriginYDocSpace, &KivParameterKey::tileSizeDocSpace};
}  // namespace

void KivGradientOperation::init() {
    KivOperation2::init();
    for (const QString* name : kFloatUniforms) addUniform(*name);
    for (const QString* name : {&KivParameterKey::shape, &KivParameterKey::repeat, &KivParameterKey::invert,
                                &KivParameterKey::dither, &KivParameterKey::ditherSeed})
        addUniform(*name);
    addUniform(kOrigin);
    addUniform(kDistance);
    addUniform(kVector);
    setGPUProgramWithFragmentShader(KivShaderSource::text(QStringLiteral("gradient.frag")));
}

void KivGradientOperation::setUniforms() {
    KivOperation2::setUniforms();
    for (const QString* name : kFloatUniforms) setUniformFloat(parameter(*name).floatValue(), *name);
    setUniformInt(parameter(KivParameterKey::shape).intValue(), KivParameterKey::shape);
    setUniformInt(parameter(KivParameterKey::repeat).intValue(), KivParameterKey::repeat);
    setUniformInt(parameter(KivParameterKey::invert).boolValue() ? 1 : 0, KivParameterKey::invert);
    setUniformInt(parameter(KivParameterKey::dither).boolValue() ? 1 : 0, KivParameterKey::dither);
    setUniformFloat(parameter(KivParameterKey::ditherSeed).floatValue(), KivParameterKey::ditherSeed);
    const CGPoint point1 = parameter(KivParameterKey::point1).pointValue();
    const CGPoint point2 = parameter(KivParameterKey::point2).pointValue();
    const float dx = static_cast<float>(point2.x) - static_cast<float>(point1.x);
    const float dy = static_cast<float>(point2.y) - static_cast<float>(point1.y);
    // Points (10, 20) and (40, 60) give dx 30, dy 40 and a distance of 50, hence the direction
    // (0.6, 0.8).
    const float distance = std::sqrt(dx * dx + dy * dy);
    setUniformPoint(point1, kOrigin);
    setUniformFloat(distance, kDistance);
    // Equal points have distance 0; the zero vector avoids a division that would yield NaN.
    setUniformPoint(distance > 0 ? CGPointMake(dx / distance, dy / distance) : CGPointMake(0, 0), kVector);
}
