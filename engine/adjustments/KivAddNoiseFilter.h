#pragma once

#include "engine/adjustments/KivSeededFilter.h"

class KivAddNoiseOperation;

// "Add Noise...": random brightness over the layer, "Amount" 0 to 2 (shown
// 0 % to 200 %, 20 % by default), grey or with "Color" per channel, one
// pattern per opening.
class KivAddNoiseFilter : public KivSeededFilter {
public:
    static constexpr double kMaxAmount = 2;
    static constexpr double kDefaultAmount = 0.2;

    KivAddNoiseFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Add Noise..."); }
    QString controllerName() const override { return QStringLiteral("MVAddNoiseFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double amount() const;
    void setAmount(double amount);
    bool color() const;
    void setColor(bool color);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivAddNoiseOperation> operation_;
};
