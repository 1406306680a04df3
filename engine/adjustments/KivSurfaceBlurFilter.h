#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivSurfaceBlurOperation;

// "Surface Blur": each pixel averaged with the neighbours within the radius
// (0.1 to 50 pixels, whole pixels, 15 by default) whose colour and alpha lie
// within the threshold (2 to 255 levels, 50 by default) of its own, so edges
// stay sharp; the edge mode as for the other blurs. The live preview samples
// more sparsely than the apply.
class KivSurfaceBlurFilter : public KivFilterable {
public:
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 50.0;
    static constexpr double kDefaultRadius = 15.0;
    static constexpr int kMinThreshold = 2;
    static constexpr int kMaxThreshold = 255;
    static constexpr int kDefaultThreshold = 50;

    KivSurfaceBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Surface Blur"); }
    QString controllerName() const override { return QStringLiteral("MVSurfaceBlurFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double radius() const;
    void setRadius(double radius);
    int threshold() const;
    void setThreshold(int threshold);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivSurfaceBlurOperation> operation_;
};
