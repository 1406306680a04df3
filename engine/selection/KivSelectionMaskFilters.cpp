#include "engine/selection/KivSelectionMaskFilters.h"

#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {
// The number of bands of rows the loops below split over: the storage manager's cores.
int32_t bandCount(int32_t count) { return std::clamp(KivStorageManager::sharedInstance().cpuCores(), 1, std::max(count, 1)); }

// Band k of n over [0, count): its first index and the one after its last.
std::pair<int32_t, int32_t> band(int32_t count, int32_t bands, int32_t k) {
    return {static_cast<int32_t>(int64_t(count) * k / bands), static_cast<int32_t>(int64_t(count) * (k + 1) / bands)};
}

// Runs body(first, end) on the bands of [0, count), one per core, over the worker pool.
template <class Body>
void onBands(int32_t count, const Body& body) {
    if (count <= 0) return;
    const int32_t bands = bandCount(count);
    if (bands == 1) {
        body(0, count);
        return;
    }
    dispatchApply(static_cast<std::size_t>(bands), [&](std::size_t k) {
        const auto [first, end] = band(count, bands, static_cast<int32_t>(k));
        body(first, end);
    });
}

// The nearest byte, halves up; inlined, as the loops below call it per pixel.
uint8_t byteOf(float value) { return static_cast<uint8_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f)); }

// Distances are only needed up to the radius and the one pixel of the rim, so
// they are kept up to a cap beyond that: a distance found below the cap is
// exact, and one at the cap stands for any distance at least that long.
struct DistanceField {
    int32_t width = 0, height = 0;
    uint16_t cap = 0;
    // Per pixel, the distance to the nearest feature of its column, capped.
    // Every value is written before it is read, so the memory is not cleared
    // first, and it is asked for in huge pages (fresh pages fault one by one).
    std::unique_ptr<uint16_t[]> vertical;
};

// The first phase of the exact Euclidean distance transform (Meijster): the
// distance of every pixel to the nearest feature pixel in its own column, by a
// sweep down and a sweep up. Features are the selected pixels or, with
// `toUnselected`, the unselected ones and everything beyond the plane.
DistanceField columnDistances(const KivMaskPlane& plane, bool toUnselected, uint16_t cap) {
    DistanceField field{plane.width, plane.height, cap, nullptr};
    const size_t pixels = static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height);
    field.vertical.reset(new uint16_t[pixels]);
    adviseHugePages(field.vertical.get(), pixels * sizeof(uint16_t));
    const int32_t w = plane.width, h = plane.height;
    onBands(w, [&](int32_t x0, int32_t x1) {
        // Beyond the top edge lies a feature only when measuring to the unselected.
        std::vector<uint16_t> previous(static_cast<size_t>(x1 - x0), toUnselected ? 0 : cap);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = plane.row(y);
            uint16_t* out = field.vertical.get() + static_cast<int64_t>(y) * w;
            for (int32_t x = x0; x < x1; ++x) {
                const bool feature = (row[x] >= 128) != toUnselected;
                const auto next = static_cast<uint16_t>(std::min<int32_t>(previous[size_t(x - x0)] + 1, cap));
                out[x] = previous[size_t(x - x0)] = feature ? 0 : next;
            }
        }
        std::fill(previous.begin(), previous.end(), toUnselected ? uint16_t(0) : cap);
        for (int32_t y = h - 1; y >= 0; --y) {
            uint16_t* out = field.vertical.get() + static_cast<int64_t>(y) * w;
            for (int32_t x = x0; x < x1; ++x) {
                const auto next = static_cast<uint16_t>(std::min<int32_t>(previous[size_t(x - x0)] + 1, cap));
                out[x] = previous[size_t(x - x0)] = std::min(out[x], next);
            }
        }
    });
    return field;
}

// The second phase along one row (Felzenszwalb and Huttenlocher's lower
// envelope of parabolas): the distance of every pixel of row y to the nearest
// feature anywhere, into `distance`. With `featuresBeyond` the columns just
// left and right of the plane are features too.
//
// Only the columns that can be nearest to some other pixel take part: one at
// the cap is at the cap from everywhere, and inside a run of columns with a
// feature on the row itself only the run's two ends can be nearest to a pixel
// outside the run. Every pixel also weighs its own column, so the pixels the
// left-out columns were nearest to get the same distances as with all of them.
// All sums are whole numbers, so the result does not depend on which sites of
// equal distance the envelope keeps.
struct RowScratch {
    std::vector<int32_t> sites;
    std::vector<int64_t> heights;
    std::vector<double> bounds;
};

void rowDistances(const DistanceField& field, int32_t y, bool featuresBeyond, RowScratch& scratch, float* distance) {
    const int32_t w = field.width;
    const uint16_t* g = field.vertical.get() + static_cast<int64_t>(y) * w;
    const auto capDistance = static_cast<float>(field.cap);
    // A row with no feature within reach of its columns is at the cap throughout.
    if (!featuresBeyond && std::all_of(g, g + w, [&](uint16_t v) { return v == field.cap; })) {
        std::fill(distance, distance + w, capDistance);
        return;
    }
    scratch.sites.resize(static_cast<size_t>(w) + 2);
    scratch.heights.resize(static_cast<size_t>(w) + 2);
    scratch.bounds.resize(static_cast<size_t>(w) + 3);
    int32_t* v = scratch.sites.data();
    int64_t* f = scratch.heights.data();  // the site's height plus its column squared
    double* z = scratch.bounds.data();
    int32_t k = -1;
    const auto push = [&](int32_t q, int64_t height) {
        const int64_t fq = height + int64_t(q) * q;
        if (k < 0) {
            k = 0;
            v[0] = q;
            f[0] = fq;
            z[0] = -std::numeric_limits<double>::infinity();
            z[1] = std::numeric_limits<double>::infinity();
            return;
        }
        double s = 0;
        for (;;) {
            s = double(fq - f[k]) / (2.0 * double(q - v[k]));
            // z[0] is minus infinity, so the search ends at the first parabola at the latest.
            if (s > z[k]) break;
            --k;
        }
        ++k;
        v[k] = q;
        f[k] = fq;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    };
    // Sites -1 and w (features beyond the plane when asked for) have height 0.
    if (featuresBeyond) push(-1, 0);
    for (int32_t q = 0; q < w; ++q) {
        const uint16_t value = g[q];
        if (value >= field.cap) continue;
        if (value == 0 && q > 0 && q + 1 < w && g[q - 1] == 0 && g[q + 1] == 0) continue;
        push(q, int64_t(value) * value);
    }
    if (featuresBeyond) push(w, 0);
    const int64_t capSquared = int64_t(field.cap) * field.cap;
    if (k < 0) {
        std::fill(distance, distance + w, capDistance);
        return;
    }
    int32_t j = 0;
    for (int32_t q = 0; q < w; ++q) {
        while (z[j + 1] < double(q)) ++j;
        const int64_t dq = q - v[j];
        const int64_t own = int64_t(g[q]) * g[q];
        const int64_t squared = std::min({dq * dq + (f[j] - int64_t(v[j]) * v[j]), own, capSquared});
        distance[q] = squared == 0 ? 0.0f
                      : squared == capSquared ? capDistance
                                              : static_cast<float>(std::sqrt(static_cast<double>(squared)));
    }
}
}  // namespace

std::vector<float> KivGaussianWeights(float radius, float* curveSum) {
    const float q = (radius + 1) * (radius + 1);
    const double sigma = std::sqrt(static_cast<double>(q) / 11.082527090316852);
    const double a = 2 * sigma * sigma;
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
    std::vector<float> weights = KivGaussianWeights(static_cast<float>(std::max(radius, 0)), &sum);
    const float divider = 2 * sum + 1;
    for (float& weight : weights) weight /= divider;
    const auto taps = static_cast<int32_t>(weights.size());
    const int32_t w = plane.width, h = plane.height;
    // Each band of rows on a core: the rows' sums of its rows and of the taps
    // around it go into a ring of floats as the band moves down, and the sums
    // of each output row's column of them go back into the plane; nothing the
    // size of the mask is made. Beyond the plane lie zero rows or the edge rows.
    // The rows a band reads beyond its own are copied first: their own band
    // may have blurred them before this one gets to them.
    const int32_t bands = bandCount(h);
    std::vector<std::vector<std::pair<int32_t, std::vector<uint8_t>>>> outside(static_cast<size_t>(bands));
    for (int32_t k = 0; k < bands; ++k) {
        const auto [y0, y1] = band(h, bands, k);
        for (int32_t y = y0 - (taps - 1); y < y1 + taps - 1; ++y) {
            const int32_t r = std::clamp(y, 0, h - 1);
            if ((r >= y0 && r < y1) || (!clampEdges && r != y)) continue;
            auto& rows = outside[static_cast<size_t>(k)];
            if (std::any_of(rows.begin(), rows.end(), [r](const auto& row) { return row.first == r; })) continue;
            rows.emplace_back(r, std::vector<uint8_t>(plane.row(r), plane.row(r) + w));
        }
    }
    onBands(h, [&](int32_t y0, int32_t y1) {
        int32_t k = 0;
        while (band(h, bands, k).first != y0) ++k;
        const auto& rowsOutside = outside[static_cast<size_t>(k)];
        // Row r of the plane as it was before any band wrote.
        const auto original = [&](int32_t r) -> const uint8_t* {
            if (r >= y0 && r < y1) return plane.row(r);
            for (const auto& [index, row] : rowsOutside)
                if (index == r) return row.data();
            return plane.row(r);
        };
        const int32_t span = 2 * taps - 1;
        std::vector<float> ring(static_cast<size_t>(span) * static_cast<size_t>(w));
        std::vector<float> padded(static_cast<size_t>(w + 2 * taps)), total(static_cast<size_t>(w));
        const int32_t base = y0 - (taps - 1);
        const auto slot = [&](int32_t y) { return ring.data() + static_cast<int64_t>((y - base) % span) * w; };
        const auto sumRow = [&](int32_t y) {
            float* into = slot(y);
            if (!clampEdges && (y < 0 || y >= h)) {
                std::fill(into, into + w, 0.0f);
                return;
            }
            const uint8_t* row = original(std::clamp(y, 0, h - 1));
            for (int32_t i = 0; i < taps; ++i) {
                padded[static_cast<size_t>(i)] = clampEdges ? row[0] : 0;
                padded[static_cast<size_t>(w + taps + i)] = clampEdges ? row[w - 1] : 0;
            }
            for (int32_t x = 0; x < w; ++x) padded[static_cast<size_t>(taps + x)] = row[x];
            const float* centre = padded.data() + taps;
            for (int32_t x = 0; x < w; ++x) into[x] = weights[0] * centre[x];
            for (int32_t i = 1; i < taps; ++i) {
                const float weight = weights[static_cast<size_t>(i)];
                for (int32_t x = 0; x < w; ++x) into[x] += weight * (centre[x - i] + centre[x + i]);
            }
        };
        // The rows' sums are taken from the plane before its rows are written:
        // each output row is written only once the sums down to taps − 1 rows
        // below it are in the ring, and no later sum reads a row written already.
        for (int32_t y = base; y < y0 + taps - 1; ++y) sumRow(y);
        for (int32_t y = y0; y < y1; ++y) {
            sumRow(y + taps - 1);
            const float* middle = slot(y);
            for (int32_t x = 0; x < w; ++x) total[static_cast<size_t>(x)] = weights[0] * middle[x];
            for (int32_t i = 1; i < taps; ++i) {
                const float weight = weights[static_cast<size_t>(i)];
                const float *up = slot(y - i), *down = slot(y + i);
                for (int32_t x = 0; x < w; ++x) total[static_cast<size_t>(x)] += weight * (up[x] + down[x]);
            }
            uint8_t* out = plane.row(y);
            for (int32_t x = 0; x < w; ++x) out[x] = byteOf(total[static_cast<size_t>(x)]);
        }
    });
}

void KivDistanceMask(const KivMaskPlane& plane, int32_t radius, KivMaskDistance position) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0) return;
    const int32_t clampedRadius = std::clamp(radius, 0, 65000);
    const float r = static_cast<float>(clampedRadius);
    // Beyond the radius and the one pixel of the rim every distance looks alike.
    const auto cap = static_cast<uint16_t>(clampedRadius + 2);
    // Full up to the distance, falling to none one pixel further.
    const auto falloff = [](float reach, float distance) { return std::clamp(reach + 1 - distance, 0.0f, 1.0f); };
    const bool toSelected = position != KivMaskDistance::Inside;
    const bool toUnselected = position != KivMaskDistance::Outside;
    // Both fields are made before the plane is written.
    const DistanceField selected = toSelected ? columnDistances(plane, false, cap) : DistanceField{};
    const DistanceField unselected = toUnselected ? columnDistances(plane, true, cap) : DistanceField{};
    onBands(plane.height, [&](int32_t y0, int32_t y1) {
        RowScratch scratch;
        std::vector<float> toSelectedRow(static_cast<size_t>(plane.width)), toUnselectedRow(toSelectedRow.size());
        for (int32_t y = y0; y < y1; ++y) {
            if (toSelected) rowDistances(selected, y, false, scratch, toSelectedRow.data());
            if (toUnselected) rowDistances(unselected, y, true, scratch, toUnselectedRow.data());
            uint8_t* row = plane.row(y);
            for (int32_t x = 0; x < plane.width; ++x) {
                const auto i = static_cast<size_t>(x);
                switch (position) {
                    case KivMaskDistance::Outside:
                        row[x] = byteOf(255.0f * falloff(r, toSelectedRow[i]));
                        break;
                    case KivMaskDistance::Inside:
                        row[x] = byteOf(255.0f * (1.0f - falloff(r, toUnselectedRow[i])));
                        break;
                    case KivMaskDistance::Centre: {
                        const float edge = row[x] >= 128 ? toUnselectedRow[i] : toSelectedRow[i];
                        row[x] = byteOf(255.0f * falloff(r / 2, edge));
                        break;
                    }
                }
            }
        }
    });
}
