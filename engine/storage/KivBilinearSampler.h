#pragma once

#include "engine/storage/KivSampler.h"

// The bilinear colour sampling of KivLinearSampler, computed through
// bilinearP0(); it reads no vector field.
class KivBilinearSampler : public KivSampler {
public:
    static std::shared_ptr<KivBilinearSampler> initWithStorage(KivStorage2& storage) {
        return makeSampler<KivBilinearSampler>(storage);
    }

    KivPixelRGBA8 sampleAtX(double x, double y) const override;
    // b + ((p3 − p2) dx + p2 − b) dy with b = (p1 − p0) dx + p0.
    static double bilinearP0(double p0, double p1, double p2, double p3, double dx, double dy);

protected:
    void blocksInit() override;
    void commonInit() override {}
    const char* className() const override { return "KivBilinearSampler"; }
    friend class KivSampler;
};
