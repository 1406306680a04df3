#pragma once

#include "engine/graph/KivCoverageFillOperation.h"

// Squares of "size" document pixels anchored at "origin": the first kind (the
// square at the origin and its diagonal neighbours) gets "color" at
// "checkerboardOpacity", the second "color2" at "checkerboardOpacity2";
// "invert" swaps the two.
class KivCheckerboardOperation : public KivOperationClass<KivCheckerboardOperation, KivCoverageFillOperation> {
public:
    void setUniforms() override;
    // Whether the pixel centre v (from the origin) lies in a square of the first kind.
    static bool firstKind(double size, double vx, double vy);

protected:
    void init() override;
    void preparePass() override;
    Fill fillAt(double x, double y) const override;

private:
    struct Pass {
        double size = 1;
        CGPoint origin = CGPointZero;
        Fill first, second;
    } pass_;
};
