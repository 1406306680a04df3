#pragma once

#include "engine/adjustments/KivRenderFilter.h"

// "Checkerboard...": squares of "Size" 1 to 200 pixels (10 by default) of the
// two colours, each at its own opacity ("Opacity", "Opacity 2", 1 by default),
// the first colour in the square at the selection's top-left corner (or the
// document's origin) unless "Invert" swaps them.
class KivCheckerboardFilter : public KivRenderFilter {
public:
    static constexpr double kMinSize = 1;
    static constexpr double kMaxSize = 200;
    static constexpr double kDefaultSize = 10;

    KivCheckerboardFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Checkerboard..."); }
    QString controllerName() const override { return QStringLiteral("MVCheckerboardFilterController"); }
    void updateOperationsParameters() override;

    double size() const;
    void setSize(double size);
    double checkerboardOpacity() const;
    void setCheckerboardOpacity(double opacity);
    double checkerboardOpacity2() const;
    void setCheckerboardOpacity2(double opacity);
    bool invert() const;
    void setInvert(bool invert);

protected:
    void buildProperties() override;
};
