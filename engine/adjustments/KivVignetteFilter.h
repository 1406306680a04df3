#pragma once

#include "engine/adjustments/KivRenderFilter.h"

// "Vignette...": the colour fading in towards the edges from an ellipse about
// the centre, sized "Radius" (0 to 3, 1.5 by default) times the basis (the
// selection's content bounds, or the whole image), a circle of the larger side
// unless "proportional"; the fade starts at "Hardness" (0 to 1, 0.2) of the
// radius and reaches "Opacity" (0 to 1, 0.8). The centre ("Center X",
// "Center Y", one decimal, on the image) starts at the basis's centre at every
// opening; the other values are remembered.
class KivVignetteFilter : public KivRenderFilter {
public:
    static constexpr double kMaxRadius = 3;
    static constexpr double kDefaultRadius = 1.5;
    static constexpr double kDefaultHardness = 0.2;
    static constexpr double kDefaultOpacity = 0.8;

    KivVignetteFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Vignette..."); }
    QString controllerName() const override { return QStringLiteral("MVVignetteFilterController"); }
    void updateOperationsParameters() override;

    double radius() const;
    void setRadius(double radius);
    double hardness() const;
    void setHardness(double hardness);
    double vignetteOpacity() const;
    void setVignetteOpacity(double opacity);
    bool proportional() const;
    void setProportional(bool proportional);
    CGPoint center() const;
    // Where the centre may lie: the image.
    CGRect centerRange() const;
    // Rounded to a tenth of a pixel and kept on the image.
    void moveCenterToLocation(CGPoint location);
    void addHelpers() override { addCenterHelper(center()); }

protected:
    void centerHelperMoved(CGPoint location) override { moveCenterToLocation(location); }
    void buildProperties() override;
    void propertiesBuilt() override;

private:
    CGPoint basisCentre() const;
};
