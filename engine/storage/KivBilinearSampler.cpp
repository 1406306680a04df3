/*
 * Routes sampleAt to four-pixel sampling blended by bilinearP0.
 */
#include "engine/storage/KivBilinearSampler.h"

void KivBilinearSampler::blocksInit() {
    KivSampler::blocksInit();
    // The closure keeps a bare pointer to this sampler, so it must not outlive it.
    sampleAt = [this](double x, double y) { return sampleAtX(x, y); };
}

// With values 0, 100, 100, 200 and both fractions 0.5, b is 50 and the result 100.
double KivBilinearSampler::bilinearP0(double p0, double p1, double p2, double p3, double dx, double dy) {
    const double b = (p1 - p0) * dx + p0;
    return b + ((p3 - p2) * dx + p2 - b) * dy;
}

KivPixelRGBA8 KivBilinearSampler::sampleAtX(double x, double y) const {
    return sampleFourAt(x, y, bilinearP0);
}
