#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivEdgeDetectOperation;

// "Edge Detect...": the layer's edges, found after a Gaussian blur of the blur
// radius (0 to 50 pixels, 0 by default, to one decimal), at the amount (10 %
// to 500 %, kept as a fraction) above the threshold (0 to 100), dark on white
// or with `black` light on black, with `color` in the layer's colours; what
// lies beyond the layer taken by the edge mode (2, clamp, by default).
class KivEdgeDetectFilter : public KivFilterable {
public:
    static constexpr double kMaxBlurRadius = 50.0;
    static constexpr double kMinAmount = 0.1;
    static constexpr double kMaxAmount = 5.0;
    static constexpr double kDefaultAmount = 1.0;
    static constexpr double kMaxThreshold = 100.0;

    KivEdgeDetectFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Edge Detect..."); }
    QString controllerName() const override { return QStringLiteral("MVEdgeDetectFilterController"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;
    QVariantMap settings() const override;
    void restoreSettings(const QVariantMap& settings) override;

    double blurRadius() const { return blurRadius_; }
    void setBlurRadius(double blurRadius);
    double amount() const { return amount_; }
    void setAmount(double amount);
    double threshold() const { return threshold_; }
    // Kept within 0 … 100, whole.
    void setThreshold(double threshold);
    int edgeMode() const { return edgeMode_; }
    void setEdgeMode(int edgeMode);
    bool color() const { return color_; }
    void setColor(bool color);
    bool black() const { return black_; }
    void setBlack(bool black);

private:
    std::shared_ptr<KivEdgeDetectOperation> operation_;
    double blurRadius_ = 0.0;
    double amount_ = kDefaultAmount;
    double threshold_ = 0.0;
    int edgeMode_ = 2;
    bool color_ = false;
    bool black_ = false;
};
