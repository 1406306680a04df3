#pragma once

#include <cstdint>
#include <vector>

// Whole-mask filters of the selection on one 8-bit plane in memory: inversion,
// the Gaussian blur of feathering and the distance passes of expand, contract,
// border and smooth, each shared out over the worker pool. A pixel counts as
// selected when its value is at least 128.
struct KivMaskPlane {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;

    uint8_t* row(int32_t y) const { return data + static_cast<int64_t>(y) * bytesPerRow; }
};

// The weights of a Gaussian of the radius: w0 = 1, then exp(−i²/a) − 1/255 with
// 2σ² = a chosen so that the curve reaches 1/255 at radius + 1. The sum of the
// weights after the first goes to `curveSum`.
std::vector<float> KivGaussianWeights(float radius, float* curveSum);

// Blurs the plane in place with the Gaussian of the radius, rows then columns.
// Beyond the plane lie zeros, or with `clampEdges` the nearest edge pixel.
void KivBlurMask(const KivMaskPlane& plane, int32_t radius, bool clampEdges);

// Inverts the plane in place: every value v becomes 255 − v.
void KivInvertMask(const KivMaskPlane& plane);

// Where the distance passes measure from.
enum class KivMaskDistance {
    Outside = 1,  // every pixel within the radius of the selection becomes selected (expand)
    Inside = 2,   // every pixel within the radius of the unselected area becomes unselected (contract)
    Centre = 3,   // a band the radius wide, half on each side of the edge (border)
};

// Runs one distance pass in place: a hard result whose rim falls linearly from
// full to none over the one pixel past the radius. Beyond the plane nothing is
// selected.
void KivDistanceMask(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position);

// Smooths the plane in place: a contract and then an expand by the radius, so
// that parts thinner than twice the radius disappear and convex corners are
// rounded; the same as the two distance passes one after the other.
void KivSmoothMask(const KivMaskPlane& plane, int32_t radius);
