#pragma once

#include "app/panels/features/KivChangeSelectionFeature.h"

// Contract: the selection shrinks by the radius.
class KivContractSelectionFeature : public KivChangeSelectionFeature {
public:
    QString featureName() const override { return QStringLiteral("Contract"); }

protected:
    void changeSelection(KivImageSelect& select, int32_t radius) override;
};
