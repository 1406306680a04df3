#pragma once

#include "app/panels/features/KivChangeSelectionFeature.h"

// Smooth: the selection shrinks and grows back by the radius, rounding its corners.
class KivSmoothSelectionFeature : public KivChangeSelectionFeature {
public:
    QString featureName() const override { return QStringLiteral("Smooth"); }

protected:
    void changeSelection(KivImageSelect& select, int32_t radius) override;
};
