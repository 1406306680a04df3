/*
 * Supplies only the kernel; the base class reads and weights the pixels and calls cubicValue()
 * along the rows, then across them.
 */
#pragma once

#include "engine/storage/KivCubicSampler.h"

// Bicubic sampling with the kernel B = 0, C = 0.5: the Catmull-Rom spline.
class KivCubicSharpSampler : public KivCubicSampler {
public:
    static std::shared_ptr<KivCubicSharpSampler> initWithStorage(KivStorage2& storage) {
        return makeSampler<KivCubicSharpSampler>(storage);
    }

    double cubicValue(double p0, double p1, double p2, double p3, double t) const override {
        // At t = 0.5 the weights are -1/16, 9/16, 9/16 and -1/16.
        return cubicBCValue(p0, p1, p2, p3, 0, 0.5, t);
    }

protected:
    const char* className() const override { return "KivCubicSharpSampler"; }
    friend class KivSampler;
};
