#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Shadows/Highlights: "shadows" and "highlights" from −100 to 100, lifting or
// deepening the dark and the light tones; pure black and pure white stay.
// Its layer type is "shadows-highlights".
class KivShadowsHighlightsAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Shadows/Highlights"); }
    QString controllerName() const override { return QStringLiteral("MVShadowsHighlightsAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivShadowsHighlightsAdjustment>(); }
    void buildProperties() override;
};
