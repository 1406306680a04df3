/*
 * Builds the falloff table once by passing a power curve through a half-cosine easing, then reads
 * it by interpolating between neighbouring entries.
 */
#include "engine/brush/KivGauss.h"

#include <cmath>
#include <numbers>

KivGauss::KivGauss() {
    makeGaussianCurve();
}

const KivGauss& KivGauss::shared() {
    static const KivGauss table;
    return table;
}

void KivGauss::makeGaussianCurve() {
    gaussCurveCached_.resize(kLength);
    for (int i = 0; i < kLength; ++i) {
        const double u = 1.0 - std::pow(1.0 - double(i + 1) / 16600.0, 1.66);
        gaussCurveCached_[std::size_t(i)] = float(sinusCurve(u));
    }
}

double KivGauss::sinusCurve(double x) {
    return (std::sin((1.0 - x) * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) / 2.0;
}

int KivGauss::fixedLengthForLength(int n) {
    return int(double(n) * 1.66);
}

float KivGauss::valueFor(float x) const {
    // Negated because a comparison with NaN is false, so x <= 0 would let it through.
    if (!(x > 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const float p = float(kLength - 1) * x;
    const int k = int(p);
    // Keeps k + 1 inside the table: x = 1 gives k = 16598, the last index, and returns exactly 0.
    if (k >= kLength - 1) return 0.0f;
    const float a = gaussCurveCached_[std::size_t(k)];
    const float b = gaussCurveCached_[std::size_t(k + 1)];
    return a + (b - a) * (p - std::floor(p));
}
