#pragma once

#include "app/panels/features/KivChangeSelectionFeature.h"

// Border: a band of the radius along the selection's edge becomes the selection.
class KivBorderSelectionFeature : public KivChangeSelectionFeature {
public:
    QString featureName() const override { return QStringLiteral("Border"); }

protected:
    void buildProperties() override;
    void changeSelection(KivImageSelect& select, int32_t radius) override;
};
