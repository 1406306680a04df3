#pragma once

#include "engine/storage/KivSampler.h"

// Nearest-pixel sampling: the coordinates truncated toward zero; (0, 0, 0, 0)
// outside the buffer whatever the edge mode.
class KivNearestSampler : public KivSampler {
public:
    static std::shared_ptr<KivNearestSampler> initWithStorage(KivStorage2& storage) {
        return makeSampler<KivNearestSampler>(storage);
    }

    KivPixelRGBA8 sampleAtX(double x, double y) const override;

protected:
    void blocksInit() override;
    void commonInit() override {}
    const char* className() const override { return "KivNearestSampler"; }
    friend class KivSampler;
};
