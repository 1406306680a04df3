/*
 * Blends four neighbours bilinearly, for colours through sampleFourAt and for vector fields
 * directly on the decoded numbers. blocksInit installs both methods as the sampler's callables,
 * which hold a bare pointer to this object and must not outlive it.
 */
#include "engine/storage/KivLinearSampler.h"

#include <algorithm>
#include <cmath>

namespace {

double lerp2(double v00, double v10, double v01, double v11, double fx, double fy) {
    return (1.0 - fy) * (v00 + fx * (v10 - v00)) + fy * (v01 + fx * (v11 - v01));
}

}  // namespace

void KivLinearSampler::blocksInit() {
    KivSampler::blocksInit();
    sampleAt = [this](double x, double y) { return sampleAtX(x, y); };
    samplePointAt = [this](double x, double y) { return samplePointAtX(x, y); };
}

KivPixelRGBA8 KivLinearSampler::sampleAtX(double x, double y) const { return sampleFourAt(x, y, lerp2); }

CGPoint KivLinearSampler::samplePointAtX(double x, double y) const {
    const float columns = float(width_);
    const float rows = float(height_ / 2);
    // With 4 columns, x = 2.25 gives xs = 1.75, so i = 1 and fx = 0.75. At the last column i + 1
    // lies outside the grid, but its weight fx is 0.
    const float xs = std::clamp(float(x) - 0.5f, 0.0f, std::max(columns - 1.0f, 0.0f));
    const float ys = std::clamp(float(y) - 0.5f, 0.0f, std::max(rows - 1.0f, 0.0f));
    const float fi = std::floor(xs);
    const float fj = std::floor(ys);
    const double fx = double(xs - fi);
    const double fy = double(ys - fj);
    const auto i = static_cast<int32_t>(fi);
    const auto j = static_cast<int32_t>(fj);
    auto at = [this](int32_t px, int32_t py) { return decodeStoredNumber(getPixelAtX(px, py)); };

    const double vx = lerp2(at(i, 2 * j), at(i + 1, 2 * j), at(i, 2 * j + 2), at(i + 1, 2 * j + 2), fx, fy);
    const double vy = lerp2(at(i, 2 * j + 1), at(i + 1, 2 * j + 1), at(i, 2 * j + 3), at(i + 1, 2 * j + 3), fx, fy);
    return CGPointMake(vx, vy);
}
