/*
 * Configures the centred distortion base with an angle and a count. The angle's degree unit makes
 * it an angle property, with a default of 30°; the count has no unit and becomes a plain number.
 * The three names between them are the parameters that receive the centre, width and height.
 */
#include "engine/adjustments/KivCircleWavesFilter.h"

#include "engine/graph/KivCircleWavesOperation.h"

KivCircleWavesFilter::KivCircleWavesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivCenteredDistortFilter(std::move(image), std::move(layer), KivCircleWavesOperation::createOperation(),
                               {QStringLiteral("angle"), QStringLiteral("Angle"), -kMaxAngle, kMaxAngle, kDefaultAngle, KivUnitDegree},
                               QStringLiteral("circleWavesCenter"), QStringLiteral("circleWavesWidth"),
                               QStringLiteral("circleWavesHeight"),
                               Value{QStringLiteral("count"), QStringLiteral("Count"), kMinCount, kMaxCount, kDefaultCount}) {}
