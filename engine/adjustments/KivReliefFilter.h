#pragma once

#include "engine/adjustments/KivFilterable.h"

// The base of "Emboss..." and "Bumpmap...": the relief seen from the angle
// (−π … π radians, shown in degrees; π/2 by default) over the height (1 to 100
// pixels, whole; 4 by default) at the amount (0 % to 300 %, kept as a
// fraction), what lies beyond the layer taken by the edge mode (2, clamp, by
// default).
class KivReliefFilter : public KivFilterable {
public:
    static constexpr double kMaxAngle = 3.1415927;
    static constexpr double kDefaultAngle = 1.5707964;
    static constexpr double kMinHeight = 1.0;
    static constexpr double kMaxHeight = 100.0;
    static constexpr double kDefaultHeight = 4.0;
    static constexpr double kMinAmount = 0.0;
    static constexpr double kMaxAmount = 3.0;
    static constexpr double kDefaultAmount = 1.0;

    int applyPopup() const override { return 2; }
    std::shared_ptr<KivOperation2> filterOperation() const override { return operation_; }
    void updateOperationsParameters() override;

    double angle() const;
    void setAngle(double angle);
    double height() const;
    void setHeight(double height);
    double amount() const;
    void setAmount(double amount);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;
    // The filter's switches, between the amount and the edge mode; none by default.
    virtual void addSwitches() {}
    KivReliefFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                    std::shared_ptr<KivOperation2> operation);

private:
    std::shared_ptr<KivOperation2> operation_;
};
