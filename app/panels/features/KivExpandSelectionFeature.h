#pragma once

#include "app/panels/features/KivChangeSelectionFeature.h"

// Expand: the selection grows by the radius.
class KivExpandSelectionFeature : public KivChangeSelectionFeature {
public:
    QString featureName() const override { return QStringLiteral("Expand"); }

protected:
    void changeSelection(KivImageSelect& select, int32_t radius) override;
};
