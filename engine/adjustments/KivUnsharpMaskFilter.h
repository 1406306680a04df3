#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivUnsharpMaskOperation;

// "Unsharp Mask...": the layer pushed away from its Gaussian blur of the
// radius (0.1 to 500 pixels, 2 by default, to one decimal) by the amount (1 %
// to 500 %, 100 % by default, kept as a fraction), leaving differences up to
// the threshold (0 to 255 levels) alone; what lies beyond the layer taken by
// the edge mode (2, clamp, by default).
class KivUnsharpMaskFilter : public KivFilterable {
public:
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 500.0;
    static constexpr double kDefaultRadius = 2.0;
    static constexpr double kMinAmount = 0.01;
    static constexpr double kMaxAmount = 5.0;
    static constexpr double kDefaultAmount = 1.0;
    static constexpr double kMaxThreshold = 255.0;

    KivUnsharpMaskFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Unsharp Mask..."); }
    QString controllerName() const override { return QStringLiteral("MVUnsharpMaskFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    bool operationWritesInRAM() const override;
    void updateOperationsParameters() override;

    double radius() const;
    void setRadius(double radius);
    double amount() const;
    void setAmount(double amount);
    double threshold() const;
    // Kept within 0 … 255, whole.
    void setThreshold(double threshold);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivUnsharpMaskOperation> operation_;
};
