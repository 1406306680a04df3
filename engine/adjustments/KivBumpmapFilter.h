#pragma once

#include "engine/adjustments/KivReliefFilter.h"

// "Bumpmap...": the relief's luminance added to the layer's own colours.
class KivBumpmapFilter : public KivReliefFilter {
public:
    KivBumpmapFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Bumpmap..."); }
    QString controllerName() const override { return QStringLiteral("MVBumpmapFilterController"); }
};
