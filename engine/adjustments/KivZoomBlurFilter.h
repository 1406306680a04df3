#pragma once

#include "engine/adjustments/KivCenteredBlurFilter.h"

class KivZoomBlurOperation;

// "Zoom Blur": streaks pointing at the centre, none there and twice the radius
// long (0.1 to 500 pixels, 40 by default, one decimal) at the document's longer
// side from it; the centre may lie up to a document's size beyond each edge.
// The edge mode as for the other blurs.
class KivZoomBlurFilter : public KivCenteredBlurFilter {
public:
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 500.0;
    static constexpr double kDefaultRadius = 40.0;

    KivZoomBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Zoom Blur"); }
    QString controllerName() const override { return QStringLiteral("MVZoomBlurFilterController"); }
    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    double radius() const;
    void setRadius(double radius);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::shared_ptr<KivZoomBlurOperation> operation_;
};
