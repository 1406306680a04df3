#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivGaussianBlurOperation;

// "Gaussian Blur": the layer blurred by the radius (0.1 to 500 pixels, 20 by
// default), what lies beyond the layer taken by the edge mode (1 transparent,
// 2 clamp, 3 repeat, 4 black; 2 by default).
class KivGaussianBlurFilter : public KivFilterable {
public:
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 500.0;
    static constexpr double kDefaultRadius = 20.0;

    KivGaussianBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Gaussian Blur"); }
    QString controllerName() const override { return QStringLiteral("MVGaussianBlurFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    bool operationWritesInRAM() const override;
    void updateOperationsParameters() override;

    double radius() const;
    // Kept within 0.1 … 500, to one decimal.
    void setRadius(double radius);
    int edgeMode() const;
    // Kept within 1 … 4.
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivGaussianBlurOperation> operation_;
};
