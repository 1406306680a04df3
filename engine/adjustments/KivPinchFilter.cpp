#include "engine/adjustments/KivPinchFilter.h"

#include "engine/graph/KivPinchOperation.h"

KivPinchFilter::KivPinchFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivCenteredDistortFilter(std::move(image), std::move(layer), KivPinchOperation::createOperation(),
                               {QStringLiteral("amount"), kMinAmount, kMaxAmount, kDefaultAmount},
                               QStringLiteral("pinchCenter"), QStringLiteral("pinchWidth"),
                               QStringLiteral("pinchHeight")) {}
