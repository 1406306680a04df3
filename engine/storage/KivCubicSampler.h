#pragma once

#include "engine/storage/KivSampler.h"

// Bicubic sampling over the 4 × 4 pixels around a point (read under the edge
// mode), alpha-weighted like the linear sampler, with a kernel of the
// Mitchell–Netravali family given by the subclass. Results are bounded to bytes
// even where a sharp kernel overshoots.
class KivCubicSampler : public KivSampler {
public:
    // A 4 × 4 block of pixels as doubles [row][column][channel]: premultiplied
    // r, g, b and a.
    using Block = double[4][4][4];

    KivPixelRGBA8 sampleAtX(double x, double y) const override;

    // The subclass's kernel between p1 (t = 0) and p2 (t = 1).
    virtual double cubicValue(double p0, double p1, double p2, double p3, double t) const = 0;
    // The kernel of parameters B and C between p1 (t = 0) and p2 (t = 1).
    static double cubicBCValue(double p0, double p1, double p2, double p3, double b, double c, double t);
    // The bicubic value of one channel: each row along x, then the rows along y.
    double cubic(const Block& block, int channel, double dx, double dy) const;

protected:
    void blocksInit() override;
    void commonInit() override {}
};
