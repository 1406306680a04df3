#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivPixelizeOperation;

// "Pixelize...": fills aligned blocks with their mean colour, transparent
// pixels not darkening it. "Size" 1 to 300 pixels (20 by default); "Aspect
// Ratio" −1 to 1 (0: square blocks) narrows the blocks below 0 and flattens
// them above. The edge mode (Clamp by default) fills beyond the layer.
class KivPixelizeFilter : public KivFilterable {
public:
    static constexpr double kMinSize = 1;
    static constexpr double kMaxSize = 300;
    static constexpr double kDefaultSize = 20;

    KivPixelizeFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Pixelize..."); }
    QString controllerName() const override { return QStringLiteral("MVPixelizeFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double size() const;
    void setSize(double size);
    double ratio() const;
    void setRatio(double ratio);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivPixelizeOperation> operation_;
};
