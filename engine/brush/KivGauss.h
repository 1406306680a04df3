#pragma once

#include <memory>
#include <vector>

// The soft-edge falloff of the circle and square tips: a table of 16599 values
// falling from just below 1 to just above 0, slowly at first and steeply towards
// the end, read with linear interpolation.
class KivGauss {
public:
    static constexpr int kLength = 16599;

    KivGauss();
    // One table for every tip of the process (it never changes once built).
    static const KivGauss& shared();

    // The falloff at x in [0, 1]: 1 at 0 falling to 0 at 1. x outside is clamped
    // (a value that is not a number reads as 0).
    float valueFor(float x) const;
    // The easing the table is built from: 1 at 0, 0 at 1.
    static double sinusCurve(double x);
    // The tip length that holds a falloff of n pixels: n × 1.66, truncated.
    static int fixedLengthForLength(int n);

    const std::vector<float>& table() const { return gaussCurveCached_; }

private:
    void makeGaussianCurve();

    std::vector<float> gaussCurveCached_;
};
