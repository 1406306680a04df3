#pragma once

#include "app/panels/features/KivChangeSelectionFeature.h"

// Blur: the selection's mask is blurred by the radius.
class KivBlurSelectionFeature : public KivChangeSelectionFeature {
public:
    QString featureName() const override { return QStringLiteral("Blur"); }

protected:
    void buildProperties() override;
    void changeSelection(KivImageSelect& select, int32_t radius) override;
};
