#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Posterize: each colour channel to "levels" (2 to 255) evenly spaced values;
// alpha is never changed. Its layer type is "posterize".
class KivPosterizeAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Posterize"); }
    QString controllerName() const override { return QStringLiteral("MVPosterizeAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivPosterizeAdjustment>(); }
    void buildProperties() override;
};
