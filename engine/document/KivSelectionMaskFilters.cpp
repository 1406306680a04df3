/*
 * Changes a one-byte selection mask in place, either blurring it or redrawing it from each pixel's
 * distance to the selection's edge. The blur runs a half bell curve along the rows into a float
 * buffer, then along the columns back into the plane. The distance path cuts the mask at 128 into
 * selected and unselected, measures a padded grid with two passes of distanceLine(), and turns the
 * distances into coverage. onCores() spreads the lines over the cores: each line writes cells of
 * its own, so a pass needs no lock, but it must be finished before the next one reads its results.
 */
#include "engine/document/KivSelectionMaskFilters.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {
// Runs body(i) for i in [0, count), core k of n taking the indexes i with i mod n = k.
template <class Body>
void onCores(int32_t count, const Body& body) {
    if (count <= 0) return;
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one core.
    const auto cores = static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    const int32_t n = std::min(cores, count);
    if (n == 1) {
        for (int32_t i = 0; i < count; ++i) body(i);
        return;
    }
    // Five rows on two cores split into 0, 2, 4 and 1, 3.
    dispatchApply(static_cast<std::size_t>(n), [&](std::size_t k) {
        for (auto i = static_cast<int32_t>(k); i < count; i += n) body(i);
    });
}

// Halves round away from zero, so 127.5 becomes 128; the clamp comes before the narrowing, which
// would otherwise wrap.
uint8_t byteOf(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// Stands for "no feature found". distanceLine() skips cells at or above it, so the value never
// enters the intersection arithmetic.
constexpr float kFar = std::numeric_limits<float>::max() / 4;

// The squared distance transform of one line (Felzenszwalb and Huttenlocher):
// f holds 0 at features and kFar elsewhere on entry, the squared distance to
// the nearest feature on return.
void distanceLine(float* f, int32_t n, int32_t stride, std::vector<float>& d, std::vector<int32_t>& v,
                  std::vector<float>& z) {
    // z is one longer than the others because parabola k, rooted at v[k], owns the span from z[k]
    // to z[k + 1].
    d.resize(static_cast<size_t>(n));
    v.resize(static_cast<size_t>(n));
    z.resize(static_cast<size_t>(n) + 1);
    auto at = [&](int32_t i) -> float& { return f[static_cast<int64_t>(i) * stride]; };
    int32_t k = -1;
    for (int32_t q = 0; q < n; ++q) {
        if (at(q) >= kFar) continue;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -std::numeric_limits<float>::infinity();
            z[1] = std::numeric_limits<float>::infinity();
            continue;
        }
        float s = 0;
        for (;;) {
            const int32_t p = v[static_cast<size_t>(k)];
            // Where the parabolas of q and p cross. With features at 2 and 6, both 0, s = (36 - 4)
            // / 8 = 4: cells past 4 are nearer to the later one.
            s = ((at(q) + float(q) * float(q)) - (at(p) + float(p) * float(p))) / (2.0f * float(q - p));
            // z[0] is minus infinity, so the search ends at the first parabola at the latest.
            if (s > z[static_cast<size_t>(k)]) break;
            // The new parabola is already lower where the old one's span begins, so the old one
            // owns no cell and is dropped.
            --k;
        }
        ++k;
        v[static_cast<size_t>(k)] = q;
        z[static_cast<size_t>(k)] = s;
        z[static_cast<size_t>(k) + 1] = std::numeric_limits<float>::infinity();
    }
    if (k < 0) return;  // no feature on the line: everything stays far
    // The spans ascend, so one forward walk finds the owner of each cell; the infinity after the
    // last span stops it.
    int32_t j = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (z[static_cast<size_t>(j) + 1] < float(q)) ++j;
        // Results collect in d first, because later cells still read the entry values at v[j].
        const float dq = float(q - v[static_cast<size_t>(j)]);
        d[static_cast<size_t>(q)] = dq * dq + at(v[static_cast<size_t>(j)]);
    }
    for (int32_t q = 0; q < n; ++q) at(q) = d[static_cast<size_t>(q)];
}

// The distance of every pixel of a grid to the nearest feature pixel, in place.
void distanceTransform(std::vector<float>& grid, int32_t width, int32_t height) {
    // The columns leave squared vertical distances, to which the rows add the squared horizontal
    // ones. A feature 3 columns and 4 rows away gives 16, then 9 + 16 = 25, and the root below
    // makes it 5.
    onCores(width, [&](int32_t x) {
        thread_local std::vector<float> d, z;
        thread_local std::vector<int32_t> v;
        distanceLine(grid.data() + x, height, width, d, v, z);
    });
    onCores(height, [&](int32_t y) {
        thread_local std::vector<float> d, z;
        thread_local std::vector<int32_t> v;
        distanceLine(grid.data() + static_cast<int64_t>(y) * width, width, 1, d, v, z);
    });
    // A cell is still far here when the whole grid holds no feature, as when nothing is selected.
    for (float& value : grid) value = value >= kFar ? kFar : std::sqrt(value);
}

// The distance from every pixel of the plane to the nearest pixel that is
// selected (or, with `toUnselected`, unselected), on a grid one pixel larger on
// every side whose border is unselected.
std::vector<float> distances(const KivMaskPlane& plane, bool toUnselected) {
    const int32_t w = plane.width + 2, h = plane.height + 2;
    // With toUnselected the border cells are features, so a selection that reaches the plane's
    // edge ends there: its outermost pixels lie at distance 1.
    std::vector<float> grid(static_cast<size_t>(w) * static_cast<size_t>(h), toUnselected ? 0.0f : kFar);
    for (int32_t y = 0; y < plane.height; ++y) {
        const uint8_t* row = plane.row(y);
        float* into = grid.data() + static_cast<int64_t>(y + 1) * w + 1;
        for (int32_t x = 0; x < plane.width; ++x) into[x] = (row[x] >= 128) != toUnselected ? 0.0f : kFar;
    }
    distanceTransform(grid, w, h);
    return grid;
}
}  // namespace

// Returns one side of a symmetric curve, the centre weight 1 first. The sum leaves the centre out,
// so callers double it and add 1.
std::vector<float> KivGaussianWeights(float radius, float* curveSum) {
    const float q = (radius + 1) * (radius + 1);
    const double sigma = std::sqrt(static_cast<double>(q) / 11.082527090316852);
    const double a = 2 * sigma * sigma;
    // The factor here is half the divisor above, so n comes to about radius + 1. The subtraction
    // in the loop brings the curve down to about 0 at that distance, which avoids a step where it
    // is cut off.
    const auto n = static_cast<int32_t>(std::ceil(std::sqrt(a * 5.541263545158426)));
    std::vector<float> weights(static_cast<size_t>(std::max(n, 1)), 1.0f);
    float sum = 0;
    for (int32_t i = 1; i < n; ++i) {
        const float exponent = -static_cast<float>(i) * static_cast<float>(i);
        const auto e = static_cast<float>(std::exp(static_cast<double>(exponent) / a));
        weights[static_cast<size_t>(i)] = static_cast<float>(static_cast<double>(e) - 0.00392156862745098);
        sum += weights[static_cast<size_t>(i)];
    }
    if (curveSum) *curveSum = sum;
    return weights;
}

void KivBlurMask(const KivMaskPlane& plane, int32_t radius, bool clampEdges) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    float sum = 0;
    const std::vector<float> weights = KivGaussianWeights(static_cast<float>(std::max(radius, 0)), &sum);
    // The centre counts once and the other taps twice, so an evenly filled area keeps its value.
    // For radius 1 the outer weight is about 0.246 and the divider about 1.49.
    const float divider = 2 * sum + 1;
    const auto taps = static_cast<int32_t>(weights.size());
    const int32_t w = plane.width, h = plane.height;
    // Floats keep the fractions between the passes, and a separate buffer keeps the row pass from
    // reading values it has already blurred.
    std::vector<float> across(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Rows into floats, then columns back into the plane.
    onCores(h, [&](int32_t y) {
        const uint8_t* row = plane.row(y);
        auto value = [&](int32_t x) -> float {
            if (x < 0 || x >= w) {
                // Pixels beyond the plane count as unselected, so the blur fades towards the edge;
                // with clampEdges the edge pixel is repeated and a selection stays full there.
                if (!clampEdges) return 0;
                x = std::clamp(x, 0, w - 1);
            }
            return row[x];
        };
        float* into = across.data() + static_cast<int64_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            float total = value(x) / divider;
            for (int32_t i = 1; i < taps; ++i)
                total += weights[static_cast<size_t>(i)] * (value(x - i) + value(x + i)) / divider;
            into[x] = total;
        }
    });
    onCores(w, [&](int32_t x) {
        auto value = [&](int32_t y) -> float {
            if (y < 0 || y >= h) {
                if (!clampEdges) return 0;
                y = std::clamp(y, 0, h - 1);
            }
            return across[static_cast<size_t>(static_cast<int64_t>(y) * w + x)];
        };
        for (int32_t y = 0; y < h; ++y) {
            float total = value(y) / divider;
            for (int32_t i = 1; i < taps; ++i)
                total += weights[static_cast<size_t>(i)] * (value(y - i) + value(y + i)) / divider;
            plane.row(y)[x] = byteOf(total);
        }
    });
}

void KivDistanceMask(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    const float r = static_cast<float>(std::max(radius, 0));
    const int32_t gridWidth = plane.width + 2;
    // Shifts plane coordinates past the one-pixel border that distances() adds.
    const auto at = [gridWidth](const std::vector<float>& grid, int32_t x, int32_t y) {
        return grid[static_cast<size_t>(static_cast<int64_t>(y + 1) * gridWidth + x + 1)];
    };
    // Full up to the distance, falling to none one pixel further.
    const auto falloff = [](float reach, float distance) { return std::clamp(reach + 1 - distance, 0.0f, 1.0f); };
    switch (position) {
        // Grows the selection. Selected pixels are at distance 0 and become 255. With radius 3, a
        // pixel at distance 3 is full, one at 3.16 gets 214 and one at 4 gets 0.
        case KivMaskDistance::Outside: {
            const auto toSelected = distances(plane, false);
            for (int32_t y = 0; y < plane.height; ++y)
                for (int32_t x = 0; x < plane.width; ++x)
                    plane.row(y)[x] = byteOf(255.0f * falloff(r, at(toSelected, x, y)));
            break;
        }
        // Shrinks the selection. With radius 3, a selected pixel at distance 3 from the nearest
        // unselected one is emptied, and one at distance 4 stays full.
        case KivMaskDistance::Inside: {
            const auto toUnselected = distances(plane, true);
            for (int32_t y = 0; y < plane.height; ++y)
                for (int32_t x = 0; x < plane.width; ++x)
                    plane.row(y)[x] = byteOf(255.0f * (1.0f - falloff(r, at(toUnselected, x, y))));
            break;
        }
        // Draws a band half the radius wide on each side of the edge. Both grids must be measured
        // before the plane is overwritten. No pixel is nearer than 1 to the other side, so radius
        // 0 leaves the mask empty.
        case KivMaskDistance::Centre: {
            const auto toSelected = distances(plane, false);
            const auto toUnselected = distances(plane, true);
            for (int32_t y = 0; y < plane.height; ++y)
                for (int32_t x = 0; x < plane.width; ++x) {
                    // Read before the write below replaces this pixel's old value.
                    const bool inside = plane.row(y)[x] >= 128;
                    const float edge = inside ? at(toUnselected, x, y) : at(toSelected, x, y);
                    plane.row(y)[x] = byteOf(255.0f * falloff(r / 2, edge));
                }
            break;
        }
    }
}
