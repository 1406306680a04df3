/*
 * Drives a spin blur whose largest angle depends on the document's size and the texture limit. The
 * constructor works out that limit, buildProperties uses it as the angle's upper bound, and
 * updateOperationsParameters sends angle, centre, edge mode and document size to the operation.
 * The limit therefore has to be set before the properties are built.
 */
#include "engine/adjustments/KivRadialBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivRadialBlurOperation.h"
#include "engine/storage/KivGPUContext.h"

#include <algorithm>
#include <cmath>

KivRadialBlurFilter::KivRadialBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                                         int maxTextureSize)
    : KivCenteredBlurFilter(image, std::move(layer), CGRectMake(0, 0, 1, 1)),
      operation_(KivRadialBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Radial Blur Node"));
    // A filter made only to be asked its name needs no limit (nor the GPU).
    if (image) maxAngle_ = angleLimit(documentSize(), maxTextureSize > 0 ? maxTextureSize : KivGPUContext::maxTextureSize());
}

// With a 4096 texture and a longer side of 4000, x is 3584 / 8000 = 0.448, which allows about
// 26.6°. A longer side of 1000 gives 1.79, beyond what asin accepts, so the quarter-turn constant
// is returned early.
double KivRadialBlurFilter::angleLimit(CGSize documentSize, int maxTextureSize) {
    const float longer = static_cast<float>(std::max(documentSize.width, documentSize.height));
    // The negated comparison also catches NaN, and an empty document never reaches the division.
    if (!(longer > 0)) return kQuarterTurn;
    const float x = (static_cast<float>(maxTextureSize) - 512.0f) / (2.0f * longer);
    if (!(x < 1.0f)) return kQuarterTurn;
    // A texture too small for any turn still allows the smallest angle.
    return std::clamp(std::asin(double(std::max(x, 0.0f))), kMinAngle, kQuarterTurn);
}

std::shared_ptr<KivOperation2> KivRadialBlurFilter::filterOperation() const { return operation_; }

void KivRadialBlurFilter::buildProperties() {
    KivFilterable::buildProperties();
    // The default is lowered with the limit so that it stays in range: a limit of 3.4° makes 3.4°
    // the default instead of 5°.
    addAngleProperty(QStringLiteral("angle"), QStringLiteral("Angle"), kMinAngle, maxAngle_,
                     std::min(kDefaultAngle, maxAngle_), 0.01f, 2);
    addEdgeModeProperty();
    addCenterProperties();
}

double KivRadialBlurFilter::angle() const { return floatValue(QStringLiteral("angle")); }

void KivRadialBlurFilter::setAngle(double angle) { setPropertyValue(angle, QStringLiteral("angle")); }

int KivRadialBlurFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivRadialBlurFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivRadialBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(angle(), QStringLiteral("angle"));
    operation_->setParameter(center(), QStringLiteral("blurCenter"));
    KivFilterValues::setDocumentSize(*operation_, documentSize());
}
