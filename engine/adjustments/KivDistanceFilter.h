#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivDistanceOperation;

// "Distance": the layer replaced by an alpha falloff from its shape's edge
// outwards, over the radius (1 to 200 pixels, 25 by default): opaque on the
// shape, fading linearly to nothing at radius + 1. No panel offers it.
class KivDistanceFilter : public KivFilterable {
public:
    static constexpr int kMinRadius = 1;
    static constexpr int kMaxRadius = 200;
    static constexpr int kDefaultRadius = 25;

    KivDistanceFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Distance"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;
    QVariantMap settings() const override;
    void restoreSettings(const QVariantMap& settings) override;

    int radius() const { return radius_; }
    // Kept within 1 … 200.
    void setRadius(int radius);

private:
    std::shared_ptr<KivDistanceOperation> operation_;
    int radius_ = kDefaultRadius;
};
