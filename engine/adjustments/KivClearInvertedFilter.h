#pragma once

#include "engine/adjustments/KivClearFilter.h"

// "Clear Inverted": empties everything outside the selection and keeps the
// selected pixels (cropping layers to the selection).
class KivClearInvertedFilter : public KivClearFilter {
public:
    KivClearInvertedFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
        : KivClearFilter(std::move(image), std::move(layer)) {
        setInvertSelection(true);
    }
    QString name() const override { return QStringLiteral("Clear Inverted"); }
};
