#pragma once

#include "engine/storage/KivCubicSampler.h"

// Bicubic sampling with the kernel B = 0, C = 0: a curve through p1 and p2 with zero slope at both ends, using no outer samples.
class KivCubicSmoothSampler : public KivCubicSampler {
public:
    static std::shared_ptr<KivCubicSmoothSampler> initWithStorage(KivStorage2& storage) {
        return makeSampler<KivCubicSmoothSampler>(storage);
    }

    double cubicValue(double p0, double p1, double p2, double p3, double t) const override {
        return cubicBCValue(p0, p1, p2, p3, 0, 0, t);
    }

protected:
    const char* className() const override { return "KivCubicSmoothSampler"; }
    friend class KivSampler;
};
