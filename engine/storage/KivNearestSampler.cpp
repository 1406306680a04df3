/*
 * Answers a sample with one stored pixel, without blending neighbours.
 */
#include "engine/storage/KivNearestSampler.h"

#include <cmath>

void KivNearestSampler::blocksInit() {
    KivSampler::blocksInit();
    sampleAt = [this](double x, double y) { return sampleAtX(x, y); };
}

KivPixelRGBA8 KivNearestSampler::sampleAtX(double x, double y) const {
    const double tx = std::trunc(x);
    const double ty = std::trunc(y);
    // Negated so that NaN is rejected too, before the integer casts; x = -0.5 truncates to -0.0,
    // passes and reads column 0.
    if (!(tx >= 0.0 && ty >= 0.0 && tx < double(width_) && ty < double(height_))) return {};
    return readPixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
}
