#pragma once

#include "engine/adjustments/KivRenderFilter.h"

// "Stripes...": parallel antialiased stripes of the colour over the layer,
// "Thickness" and "Spacing" 1 to 200 pixels (10 by default), "Angle" −π/2 to
// π/2 (0: horizontal), "Opacity" 0 to 1 (1), anchored at the selection's
// top-left corner (or the document's origin).
class KivStripesFilter : public KivRenderFilter {
public:
    static constexpr double kMinLength = 1;
    static constexpr double kMaxLength = 200;
    static constexpr double kDefaultLength = 10;
    static constexpr double kMaxAngle = 1.5707964;

    KivStripesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Stripes..."); }
    QString controllerName() const override { return QStringLiteral("MVStripesFilterController"); }
    void updateOperationsParameters() override;

    double thickness() const;
    void setThickness(double thickness);
    double spacing() const;
    void setSpacing(double spacing);
    double angle() const;
    void setAngle(double angle);
    double stripeOpacity() const;
    void setStripeOpacity(double opacity);

protected:
    void buildProperties() override;
};
