#pragma once

#include "engine/storage/KivSampler.h"

// Bilinear sampling over the four pixels around a point (pixel centres at
// half-integers), weighting colour by alpha so that a transparent neighbour does
// not darken the result; the neighbours are read under the edge mode. Also reads
// a vector field: a W × H grid of two stored numbers each, kept in a W × 2H
// RGBA buffer (grid row j in pixel rows 2j, x components, and 2j + 1, y components).
class KivLinearSampler : public KivSampler {
public:
    static std::shared_ptr<KivLinearSampler> initWithStorage(KivStorage2& storage) {
        return makeSampler<KivLinearSampler>(storage);
    }

    KivPixelRGBA8 sampleAtX(double x, double y) const override;
    CGPoint samplePointAtX(double x, double y) const override;

protected:
    void blocksInit() override;
    void commonInit() override {}
    const char* className() const override { return "KivLinearSampler"; }
    friend class KivSampler;
};
