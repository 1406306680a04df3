#pragma once

#include "engine/graph/KivCoverageFillOperation.h"

// "color" fading in towards the edges from an ellipse about "vignetteCenter":
// half-axes "radius" · ("vignetteWidth", "vignetteHeight") / 2 (both the larger
// one unless "proportional"); at the distance d in those units nothing is laid
// up to "hardness", then an S-shaped ease reaches "vignetteOpacity" at d = 1.
// Hardness 1 is a hard edge at d = 1; a half-axis of 0 counts as 0.0001.
class KivVignetteOperation : public KivOperationClass<KivVignetteOperation, KivCoverageFillOperation> {
public:
    void setUniforms() override;
    // The coverage (before the opacity) at the distance d.
    static double coverage(double d, double hardness);

protected:
    void init() override;
    void preparePass() override;
    Fill fillAt(double x, double y) const override;

private:
    struct Pass {
        CGPoint center = CGPointZero;
        double ax = 1, ay = 1;
        double hardness = 0, opacity = 1;
        Color color;
    } pass_;
};
