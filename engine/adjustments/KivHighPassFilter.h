#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivHighPassOperation;

// "High Pass...": the layer's difference from its Gaussian blur of the radius
// (0.1 to 500 pixels, 20 by default, to one decimal) times the amount (1 % to
// 200 %, 100 % by default, kept as a fraction) about mid grey, its alpha kept.
class KivHighPassFilter : public KivFilterable {
public:
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 500.0;
    static constexpr double kDefaultRadius = 20.0;
    static constexpr double kMinAmount = 0.01;
    static constexpr double kMaxAmount = 2.0;
    static constexpr double kDefaultAmount = 1.0;

    KivHighPassFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("High Pass..."); }
    QString controllerName() const override { return QStringLiteral("MVHighPassFilterController"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    bool operationWritesInRAM() const override;
    void updateOperationsParameters() override;

    double radius() const;
    void setRadius(double radius);
    double amount() const;
    void setAmount(double amount);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivHighPassOperation> operation_;
};
