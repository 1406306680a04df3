/*
 * Builds the pinch distortion by passing its base class a pinch operation, the range and default
 * of its one amount value, and the property keys for centre, width and height.
 */
#include "engine/adjustments/KivPinchFilter.h"

#include "engine/graph/KivPinchOperation.h"

KivPinchFilter::KivPinchFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivCenteredDistortFilter(std::move(image), std::move(layer), KivPinchOperation::createOperation(),
                               {QStringLiteral("amount"), QStringLiteral("Amount"), kMinAmount, kMaxAmount, kDefaultAmount, KivUnitPercent},
                               QStringLiteral("pinchCenter"), QStringLiteral("pinchWidth"),
                               QStringLiteral("pinchHeight")) {}
