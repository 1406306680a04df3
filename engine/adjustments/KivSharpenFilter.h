#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivSharpenOperation;

// "Sharpen...": the 3 × 3 sharpen at a strength of 1 to 100 (50 by default,
// whole steps; 1 leaves the layer as it is), what lies beyond the layer taken
// by the edge mode (1 transparent, 2 clamp, 3 repeat, 4 black; 2 by default).
// Also what sharpens a layer after a strong cubic reduction.
class KivSharpenFilter : public KivFilterable {
public:
    static constexpr double kMinStrength = 1.0;
    static constexpr double kMaxStrength = 100.0;
    static constexpr double kDefaultStrength = 50.0;

    KivSharpenFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Sharpen..."); }
    QString controllerName() const override { return QStringLiteral("MVSharpenFilterController"); }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double strength() const;
    // Kept within 1 … 100, whole.
    void setStrength(double strength);
    int edgeMode() const;
    // Kept within 1 … 4.
    void setEdgeMode(int edgeMode);

    // The operation's "strength" for a filter strength: (strength − 1) / 100.
    static double operationStrength(double strength) { return (strength - 1.0) / 100.0; }

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivSharpenOperation> operation_;
};
