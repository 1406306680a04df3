#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivMotionBlurOperation;

// "Motion Blur": a straight streak of the radius' length (0.1 to 500 pixels,
// 40 by default, one decimal) at the angle (−π … π radians, shown in degrees;
// 0, along the document's y axis, by default); the edge mode as for the other
// blurs.
class KivMotionBlurFilter : public KivFilterable {
public:
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 500.0;
    static constexpr double kDefaultRadius = 40.0;
    static constexpr double kMaxAngle = 3.1415927;

    KivMotionBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Motion Blur"); }
    QString controllerName() const override { return QStringLiteral("MVMotionBlurFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double radius() const;
    void setRadius(double radius);
    // Radians.
    double angle() const;
    void setAngle(double angle);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivMotionBlurOperation> operation_;
    CGSize documentSize_ = CGSizeMake(0, 0);
};
