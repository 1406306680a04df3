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
    bool operationWritesInRAM() const override;
    void updateOperationsParameters() override;

    double blurRadius() const;
    void setBlurRadius(double blurRadius);
    double amount() const;
    void setAmount(double amount);
    double threshold() const;
    // Kept within 0 … 100, whole.
    void setThreshold(double threshold);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);
    bool color() const;
    void setColor(bool color);
    bool black() const;
    void setBlack(bool black);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivEdgeDetectOperation> operation_;
};
