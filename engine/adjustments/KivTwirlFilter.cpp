/*
 * Sets up a centred distortion as a twirl: the base class receives the operation, the angle's
 * range and default, and the keys under which centre, width and height go.
 */
#include "engine/adjustments/KivTwirlFilter.h"

#include "engine/graph/KivTwirlOperation.h"

KivTwirlFilter::KivTwirlFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivCenteredDistortFilter(std::move(image), std::move(layer), KivTwirlOperation::createOperation(),
                               {QStringLiteral("angle"), QStringLiteral("Angle"), -kMaxAngle, kMaxAngle, kDefaultAngle, KivUnitDegree},
                               QStringLiteral("twirlCenter"), QStringLiteral("twirlWidth"),
                               QStringLiteral("twirlHeight")) {}
