#pragma once

#include "engine/graph/KivCoverageFillOperation.h"

// Parallel stripes of "color", "thickness" wide with "spacing" between them
// (both in document pixels, across the stripe), at "angle" (−π/2 … π/2, 0
// horizontal), anchored at "origin", each with a one-pixel ramp at its sides,
// laid at "stripeOpacity". Beyond 45° the stripes are measured along x, so 90°
// stands them upright.
class KivStripesOperation : public KivOperationClass<KivStripesOperation, KivCoverageFillOperation> {
public:
    void setUniforms() override;
    // The coverage (before the opacity) at a pixel's centre, v measured from the origin.
    static double coverage(double angle, double thickness, double spacing, double vx, double vy);

protected:
    void init() override;
    void preparePass() override;
    Fill fillAt(double x, double y) const override;

private:
    struct Pass {
        double angle = 0, thickness = 1, spacing = 1, opacity = 1;
        CGPoint origin = CGPointZero;
        Color color;
    } pass_;
};
