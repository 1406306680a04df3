#pragma once

#include "engine/storage/KivCubicSampler.h"

// Bicubic sampling with the kernel B = 0, C = 1: a sharper kernel that overshoots more.
class KivCubicSharperSampler : public KivCubicSampler {
public:
    static std::shared_ptr<KivCubicSharperSampler> initWithStorage(KivStorage2& storage) {
        return makeSampler<KivCubicSharperSampler>(storage);
    }

    double cubicValue(double p0, double p1, double p2, double p3, double t) const override {
        return cubicBCValue(p0, p1, p2, p3, 0, 1, t);
    }

protected:
    const char* className() const override { return "KivCubicSharperSampler"; }
    friend class KivSampler;
};
