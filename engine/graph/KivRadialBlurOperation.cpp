/*
 * Sets up the spin blur's shader and works out which input area an output area needs. The angle
 * and centre parameters feed both the uniforms and the source rectangle, so the two must be read
 * alike.
 */
#include "engine/graph/KivRadialBlurOperation.h"

#include "foundation/KivPointList.h"
#include "platform/CGAffineTransform.h"

#include <cmath>

namespace {
const QString kCenter = QStringLiteral("center");
const QString kBlurCenter = QStringLiteral("blurCenter");
const QString kAngle = QStringLiteral("angle");

// The turns the source area is taken over, spread evenly across the arc.
constexpr int kTurns = 100;
// What the bilinear samples at the arc's ends read beyond it.
constexpr double kMargin = 5;
}  // namespace

void KivRadialBlurOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kCenter);
    addUniform(kAngle);
    buildProgram(QStringLiteral("radialBlur.frag"));
}

CGRect KivRadialBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    const double angle = parameter(kAngle).doubleValue();
    const CGPoint c = parameter(kBlurCenter).pointValue();
    // A value that isn't finite would spoil every turned corner, so the area is returned unturned.
    if (!std::isfinite(angle) || !std::isfinite(c.x) || !std::isfinite(c.y)) return rect;
    const KivPointList corners = KivPointsFromRect(rect);
    // The null rectangle adds nothing to a union, so the first turned box is taken whole.
    CGRect area = CGRectNull;
    for (int k = 0; k < kTurns; ++k) {
        // Runs from -angle at k = 0 to +angle at k = 99; an angle of 0.99 gives steps of 0.02.
        const double phi = 2.0 * angle * k / (kTurns - 1) - angle;
        CGAffineTransform turn = CGAffineTransformMakeTranslation(-c.x, -c.y);
        turn = CGAffineTransformConcat(turn, CGAffineTransformMakeRotation(phi));
        turn = CGAffineTransformConcat(turn, CGAffineTransformMakeTranslation(c.x, c.y));
        area = CGRectUnion(area, KivPointsBoundingRect(KivPointsApplyAffineTransform(corners, turn)));
    }
    return CGRectIntegral(CGRectInset(area, -kMargin, -kMargin));
}

void KivRadialBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    // The parameter is called blurCenter but the shader's uniform is center.
    setUniformPoint(parameter(kBlurCenter).pointValue(), kCenter);
    setUniformFloat(parameter(kAngle).floatValue(), kAngle);
}
