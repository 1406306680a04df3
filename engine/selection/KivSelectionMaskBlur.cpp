// The feathering blur of the mask: a Gaussian along the rows and then down the
// columns of the blocks its neighbourhoods leave to compute.
#include "engine/selection/KivSelectionMaskFilters.h"

#include "engine/selection/KivSelectionMaskBlocks.h"
#include "engine/selection/KivSelectionMaskBlurAVX512.h"
#include "engine/selection/KivSelectionMaskBlurAVX512.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace kivmask {
namespace {

// Every row of sums is a whole block wide, whatever the block's own width: the
// lanes past it hold sums that are never stored.
constexpr int32_t kLanes = 32;

// Along a row: into[x] = w0·c[x] + Σ wᵢ·(c[x − i] + c[x + i]) for the taps i
// from the centre out, where c[x + k·stride] is the k-th neighbour of x; a few
// dozen pixels at a time, held in vector registers, each summed in the same
// order as one at a time. With `known` the sums of the taps before `firstTap`
// are given, one per pixel, and the sums go on from there.
template <class Store>
inline void sumTaps(const float* centre, int64_t stride, const float* weights, const float* known, int32_t firstTap,
                    int32_t taps, int32_t count, const Store& store) {
    constexpr int32_t kChunk = 32;
    int32_t start = 0;
    for (; start + kChunk <= count; start += kChunk) {
        const float* c = centre + start;
        float sum[kChunk];
        if (known)
            for (int32_t x = 0; x < kChunk; ++x) sum[x] = known[start + x];
        else
            for (int32_t x = 0; x < kChunk; ++x) sum[x] = weights[0] * c[x];
        for (int32_t i = firstTap; i < taps; ++i) {
            const float weight = weights[i];
            const float *before = c - i * stride, *after = c + i * stride;
            for (int32_t x = 0; x < kChunk; ++x) sum[x] += weight * (before[x] + after[x]);
        }
        for (int32_t x = 0; x < kChunk; ++x) store(start + x, sum[x]);
    }
    for (int32_t x = start; x < count; ++x) {
        float sum = known ? known[x] : weights[0] * centre[x];
        for (int32_t i = firstTap; i < taps; ++i) sum += weights[i] * (centre[x - i * stride] + centre[x + i * stride]);
        store(x, sum);
    }
}

// The sums of the first taps of `count` pixels of values v whose neighbours out
// to `deepest` taps on either side are of their own value: row i of `into`
// (`count` wide) holds w0·v + Σ wⱼ·(v + v) over the taps j up to i, each added
// as the tap loops add it, so that a pixel's loop may go on from there with
// the same sum.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void sumsOfLevelTaps(
    const float* values, int32_t count, const float* weights, int32_t deepest, float* into) {
    for (int32_t x = 0; x < count; ++x) into[x] = weights[0] * values[x];
    for (int32_t i = 1; i <= deepest; ++i) {
        const float weight = weights[i];
        const float* previous = into + int64_t(i - 1) * count;
        float* next = into + int64_t(i) * count;
        for (int32_t x = 0; x < count; ++x) next[x] = previous[x] + weight * (values[x] + values[x]);
    }
}

// The curve summed from a tap to its far end: at(t) = Σ w(i) over the taps
// i ≥ −t, none below t = −reach and the whole curve from t = reach on, kept
// `margin` further on either side than that. Along a row, a pixel's sum is
// its window's first value times the whole curve plus each change of value in
// the window times at() of how far the change lies before the pixel.
class CurveTails {
public:
    CurveTails(const std::vector<float>& weights, int32_t margin)
        : reach_(static_cast<int32_t>(weights.size()) - 1), origin_(reach_ + margin) {
        sums_.resize(static_cast<size_t>(2 * origin_ + 1));
        double sum = 0;
        for (int32_t t = -origin_; t <= origin_; ++t) {
            if (std::abs(t) <= reach_) sum += static_cast<double>(weights[static_cast<size_t>(std::abs(t))]);
            sums_[static_cast<size_t>(t + origin_)] = static_cast<float>(sum);
        }
    }

    // The sums from t on.
    const float* from(int32_t t) const { return sums_.data() + origin_ + t; }
    float whole() const { return *from(reach_); }

private:
    int32_t reach_, origin_;
    std::vector<float> sums_;
};

// The places among the `length` bytes from `bytes` where the value changes (k
// with bytes[k] ≠ bytes[k − 1]), as k + offset, and by how much, into `at` and
// `by`; eight bytes at a time where none changes. Returns how many.
int32_t changesOf(const uint8_t* bytes, int32_t length, int32_t offset, int32_t* at, float* by) {
    int32_t n = 0, k = 1;
    const auto note = [&](int32_t j) {
        if (bytes[j] == bytes[j - 1]) return;
        at[n] = j + offset;
        by[n++] = static_cast<float>(int32_t(bytes[j]) - int32_t(bytes[j - 1]));
    };
    for (uint64_t here = 0, before = 0; k + 8 <= length; k += 8) {
        std::memcpy(&here, bytes + k, sizeof here);
        std::memcpy(&before, bytes + k - 1, sizeof before);
        if (here == before) continue;
        for (int32_t j = k; j < k + 8; ++j) note(j);
    }
    for (; k < length; ++k) note(k);
    return n;
}

// Where the value changes along a row of `width` bytes (x with row[x] ≠
// row[x − 1]) and to what, as x · 256 + row[x] into `into`, 64 bytes at a time
// where none changes. Returns how many, or −1 past `capacity`.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) int32_t changesAlong(
    const uint8_t* row, int32_t width, int32_t capacity, uint32_t* into) {
    constexpr int32_t kStretch = 64;
    int32_t n = 0;
    for (int32_t x0 = 1; x0 < width; x0 += kStretch) {
        const int32_t count = std::min(kStretch, width - x0);
        uint8_t differ = 0;
        for (int32_t i = 0; i < count; ++i) differ |= static_cast<uint8_t>(row[x0 + i] ^ row[x0 + i - 1]);
        if (differ == 0) continue;
        for (int32_t x = x0; x < x0 + count; ++x) {
            if (row[x] == row[x - 1]) continue;
            if (n == capacity) return -1;
            into[n++] = static_cast<uint32_t>(x) << 8 | row[x];
        }
    }
    return n;
}

// Each row's changes of value along its whole width, found while the planning
// has the row at hand, up to a number a row: the windows of the row sums then
// look them up instead of reading the plane's rows, a whole row of the plane
// apart, once for each column of blocks whose reach they lie in. A row with
// more changes is read again where needed, as is every row of a blur whose
// reach spans few columns of blocks (`kept` false: no row was noted). The
// changes of a band of rows (a row of cells, whose rows the planning visits in
// order on one thread) lie side by side, so that the lookups of neighbouring
// rows share cache lines.
class RowChanges {
public:
    RowChanges(int32_t width, int32_t height, int32_t band, bool kept)
        : capacity_(kept ? std::max(64, width / 32) : 0),
          band_(band),
          starts_(static_cast<size_t>(height)),
          counts_(static_cast<size_t>(height), -1),
          firsts_(static_cast<size_t>(height)),
          changes_(new uint32_t[static_cast<size_t>(height + band) * static_cast<size_t>(capacity_)]) {}

    void note(int32_t y, const uint8_t* row, int32_t width) {
        const auto at = static_cast<size_t>(y);
        // Each row may use `capacity_` places of its band's, whatever the rows before it used.
        starts_[at] = y % band_ == 0 ? (y / band_) * band_ * capacity_ : starts_[at - 1] + std::max(counts_[at - 1], 0);
        firsts_[at] = row[0];
        counts_[at] = changesAlong(row, width, capacity_, changes_.get() + starts_[at]);
    }
    // Whether row y's changes were kept, and how many.
    bool kept(int32_t y) const { return counts_[static_cast<size_t>(y)] >= 0; }
    int32_t count(int32_t y) const { return counts_[static_cast<size_t>(y)]; }
    // Its changes in order along the row, each its place · 256 + the value it changes to.
    const uint32_t* changes(int32_t y) const { return changes_.get() + starts_[static_cast<size_t>(y)]; }
    // The row's first value, and its last of a row whose changes were kept.
    uint8_t first(int32_t y) const { return firsts_[static_cast<size_t>(y)]; }
    uint8_t last(int32_t y) const { return count(y) > 0 ? uint8_t(changes(y)[count(y) - 1]) : first(y); }

private:
    int32_t capacity_, band_;
    std::vector<int64_t> starts_;
    std::vector<int32_t> counts_;
    std::vector<uint8_t> firsts_;
    std::unique_ptr<uint32_t[]> changes_;
};

// A row's sums of the curve from its window's first value and its changes:
// lane x's pixel lies `reach` past the window's x-th byte, so a change at k
// adds its step times at(x + reach − k).
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void blurRowByChanges(
    float first, const int32_t* at, const float* by, int32_t changes, const CurveTails& tails, int32_t reach,
    float* into) {
    const float whole = first * tails.whole();
    for (int32_t x = 0; x < kLanes; ++x) into[x] = whole;
    for (int32_t c = 0; c < changes; ++c) {
        const float step = by[c];
        const float* curve = tails.from(reach - at[c]);
        for (int32_t x = 0; x < kLanes; ++x) into[x] += step * curve[x];
    }
}

// The sums of the taps above and below each pixel of `rows` rows of row sums,
// `stride` apart, as rows of bytes `count` apart. A block's full width is summed four rows at a time: each
// pixel's sum is added up in the same order, but the four rows' additions do
// not wait on each other. Row y's sums of its first `skips[y]` taps past the
// centre are known: row `skips[y]` of `known[y]` (`count` wide) holds them.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void blurBlockDownColumns(
    const float* middle, int64_t stride, const float* weights, int32_t taps, int32_t count, int32_t rows,
    const int32_t* skips, const float* const* known, uint8_t* out) {
    constexpr int32_t kChunk = 32, kRows = 4;
    const auto knownAt = [&](int32_t y, int32_t skip) {
        return skip > 0 ? known[y] + int64_t(skip) * count : static_cast<const float*>(nullptr);
    };
    int32_t y = 0;
    if (count == kChunk)
        for (; y + kRows <= rows; y += kRows) {
            // The four rows go on from the fewest taps known to all of them.
            const int32_t skip = std::min(std::min(skips[y], skips[y + 1]), std::min(skips[y + 2], skips[y + 3]));
            float sum[kRows][kChunk];
            for (int32_t r = 0; r < kRows; ++r) {
                const float* c = middle + (y + r) * stride;
                if (const float* from = knownAt(y + r, skip))
                    for (int32_t x = 0; x < kChunk; ++x) sum[r][x] = from[x];
                else
                    for (int32_t x = 0; x < kChunk; ++x) sum[r][x] = weights[0] * c[x];
            }
            for (int32_t i = skip + 1; i < taps; ++i) {
                const float weight = weights[i];
                for (int32_t r = 0; r < kRows; ++r) {
                    const float *before = middle + (y + r - i) * stride, *after = middle + (y + r + i) * stride;
                    for (int32_t x = 0; x < kChunk; ++x) sum[r][x] += weight * (before[x] + after[x]);
                }
            }
            for (int32_t r = 0; r < kRows; ++r)
                for (int32_t x = 0; x < kChunk; ++x) out[(y + r) * count + x] = byteOf(sum[r][x]);
        }
    for (; y < rows; ++y)
        sumTaps(middle + y * stride, stride, weights, knownAt(y, skips[y]), skips[y] + 1, taps, count,
                [out, y, count](int32_t x, float sum) { out[y * count + x] = byteOf(sum); });
}

// The cells the blur measures its blocks' neighbourhoods in (see rangesByCells).
constexpr int32_t kBlurCell = 8;

// How many rows ahead the blur's row sums ask for the bytes they will read.
constexpr int32_t kRowsAhead = 4;

}  // namespace
}  // namespace kivmask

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
    using namespace kivmask;
    float sum = 0;
    std::vector<float> weights = KivGaussianWeights(static_cast<float>(std::max(radius, 0)), &sum);
    const float divider = 2 * sum + 1;
    for (float& weight : weights) weight /= divider;
    const auto taps = static_cast<int32_t>(weights.size());
    const int32_t w = plane.width, h = plane.height;
    const int32_t reach = taps - 1;
    const BlockGrid grid = gridFor(plane, reach, kLanes);
    const CurveTails tails(weights, kLanes);
    // A neighbourhood all of one value blurs to that value (the weights sum to
    // one); beyond the plane lie zeros, or with `clampEdges` the edge pixels,
    // which belong to the neighbourhood.
    // A row's window is read by the columns of blocks its reach spans: the
    // changes are worth noting once it spans more than two.
    const bool noting = reach >= kLanes;
    RowChanges rowChanges(w, h, kBlurCell, noting);
    const RowVisitor noteChanges = [&](int32_t y, const uint8_t* row) { rowChanges.note(y, row, w); };
    const auto plan = planBlocks(plane, grid, [&](const BlockRange& own, const BlockRange& around, bool clipped) {
        if (around.greatest == 0) return fillOf(own, 0);
        if (around.least == 255 && (clampEdges || !clipped)) return fillOf(own, 255);
        return kComputeBlock;
    }, {}, kBlurCell, noting ? &noteChanges : nullptr);
    // A run of blocks down a column is the sums of its rows and of the rows
    // within the reach above and below it, then the sums of those down its
    // columns.
    //
    // A mask is mostly stretches of one value, so a row's sums are found from
    // the places where its window changes value, a few on a selection's edge,
    // rather than tap by tap; where every pixel differs from its neighbour
    // that costs about what the taps cost.
    //
    // Down the columns the sums go over the taps in the order of the curve's
    // weights from the centre out. A pixel amid a run of equal rows needs none
    // of the additions out to where the run ends: its sums of the first taps
    // are those of the run's row, found once for the run, and its loop goes on
    // from there.
    writeBlocks(plane, grid, plan.fills, [&](int32_t bx, const auto& out) {
        Room<float> sumsRoom, stepsRoom, levelsRoom;
        Room<int32_t> placesRoom, skipsRoom;
        Room<const float*> runsRoom;
        const int32_t x0 = grid.x0(bx), bw = grid.x1(bx) - x0;
        const int32_t left = x0 - reach, length = bw + 2 * reach;
        int32_t* places = placesRoom.hold(static_cast<size_t>(length + 1));
        float* steps = stepsRoom.hold(static_cast<size_t>(length + 1));
        // The range of row y's row of cells across the block's reach (the edge row's beyond the plane).
        const auto cellsAcross = [&](int32_t y) -> const BlockRange& {
            return plan.across[static_cast<size_t>(std::clamp(y, 0, h - 1) / kBlurCell) *
                                   static_cast<size_t>(grid.columns) +
                               static_cast<size_t>(bx)];
        };
        forRuns(grid.rows, [&](int32_t by) { return plan.fills[grid.at(bx, by)] == kComputeBlock; },
                [&](int32_t b0, int32_t b1) {
                    const int32_t y0 = grid.y0(b0), y1 = grid.y1(b1 - 1);
                    const int32_t rows = y1 - y0 + 2 * reach;
                    float* sums = sumsRoom.hold(static_cast<size_t>(rows) * kLanes);
                    for (int32_t r = 0; r < rows; ++r) {
                        const int32_t y = y0 - reach + r;
                        float* into = sums + static_cast<int64_t>(r) * kLanes;
                        // The rows read lie a whole row of the plane apart: the reach of one
                        // a few rows on is asked for from memory ahead of need, unless its
                        // row of cells says it is of one value.
                        if (r + kRowsAhead < rows) {
                            const BlockRange& cells = cellsAcross(y + kRowsAhead);
                            if (cells.least != cells.greatest &&
                                !rowChanges.kept(std::clamp(y + kRowsAhead, 0, h - 1))) {
                                const uint8_t* next = plane.row(std::clamp(y + kRowsAhead, 0, h - 1));
                                for (int32_t x = std::max(0, left); x < std::min(w, x0 + bw + reach); x += 64)
                                    __builtin_prefetch(next + x);
                                __builtin_prefetch(next + std::min(w, x0 + bw + reach) - 1);
                            }
                        }
                        if (!clampEdges && (y < 0 || y >= h)) {
                            std::fill(into, into + kLanes, 0.0f);
                            continue;
                        }
                        const int32_t cy = std::clamp(y, 0, h - 1);
                        const uint8_t* row = plane.row(cy);
                        const int32_t first = std::max(0, left), end = std::min(w, x0 + bw + reach);
                        // Beyond the plane's sides: zeros or the edge pixels.
                        const uint8_t before = !clampEdges ? 0 : rowChanges.kept(cy) ? rowChanges.first(cy) : row[0];
                        const uint8_t after = !clampEdges ? 0 : rowChanges.kept(cy) ? rowChanges.last(cy) : row[w - 1];
                        const bool beforeIn = first > left, afterIn = end < left + length;
                        // Its row of cells across the reach tells most rows of one value
                        // without reading them.
                        const BlockRange& cells = cellsAcross(y);
                        // The row's changes within the window go from the second place on;
                        // the first is for the change from beyond the plane's side to it.
                        uint8_t start = cells.least;
                        int32_t from = 1, n = 0;
                        if (cells.least != cells.greatest || (beforeIn && before != cells.least) ||
                            (afterIn && after != cells.least)) {
                            // The row's values at the window's ends within the plane, and its
                            // changes between them.
                            uint8_t atFirst = 0, atLast = 0;
                            if (rowChanges.kept(cy)) {
                                const int32_t count = rowChanges.count(cy);
                                const uint32_t* changes = rowChanges.changes(cy);
                                const auto valueBefore = [&](int64_t i) {
                                    return i > 0 ? uint8_t(changes[i - 1]) : rowChanges.first(cy);
                                };
                                const int64_t i0 =
                                    std::lower_bound(changes, changes + count, uint32_t(first + 1) << 8) - changes;
                                const int64_t i1 =
                                    std::lower_bound(changes + i0, changes + count, uint32_t(end) << 8) - changes;
                                atFirst = valueBefore(i0);
                                atLast = valueBefore(i1);
                                for (int64_t i = i0; i < i1; ++i, ++n) {
                                    places[1 + n] = static_cast<int32_t>(changes[i] >> 8) - left;
                                    steps[1 + n] = static_cast<float>(int32_t(uint8_t(changes[i])) - int32_t(valueBefore(i)));
                                }
                            } else {
                                atFirst = row[first];
                                atLast = row[end - 1];
                                n = changesOf(row + first, end - first, first - left, places + 1, steps + 1);
                            }
                            if (beforeIn && atFirst != before) {
                                from = 0;
                                places[0] = first - left;
                                steps[0] = static_cast<float>(int32_t(atFirst) - int32_t(before));
                            }
                            if (afterIn && atLast != after) {
                                places[1 + n] = end - left;
                                steps[1 + n++] = static_cast<float>(int32_t(after) - int32_t(atLast));
                            }
                            start = beforeIn ? before : atFirst;
                        }
                        blurRowByChanges(static_cast<float>(start), places + from, steps + from, 1 + n - from, tails,
                                         reach, into);
                    }
                    // The runs of equal rows of sums, each row's taps within its run and the run's sums of them.
                    int32_t* skips = skipsRoom.hold(static_cast<size_t>(rows));
                    const float** runs = runsRoom.hold(static_cast<size_t>(rows));
                    float* levels = levelsRoom.hold(static_cast<size_t>(rows) * static_cast<size_t>(bw));
                    const auto rowOf = [&](int32_t r) { return sums + static_cast<int64_t>(r) * kLanes; };
                    for (int32_t a = 0; a < rows;) {
                        int32_t b = a + 1;
                        while (b < rows && std::memcmp(rowOf(b), rowOf(a), kLanes * sizeof(float)) == 0)
                            ++b;
                        int32_t deepest = 0;
                        for (int32_t r = a; r < b; ++r) {
                            skips[r] = std::min({r - a, b - 1 - r, reach});
                            deepest = std::max(deepest, skips[r]);
                            runs[r] = levels;
                        }
                        if (deepest > 0) {
                            sumsOfLevelTaps(rowOf(a), bw, weights.data(), deepest, levels);
                            levels += static_cast<int64_t>(deepest + 1) * bw;
                        }
                        a = b;
                    }
                    for (int32_t by = b0; by < b1; ++by) {
                        const int32_t r = grid.y0(by) - y0 + reach;
                        const int32_t blockRows = grid.y1(by) - grid.y0(by);
                        const int32_t made =
                            hasAVX512() && bw == 32
                                ? blurBlockDownColumnsWithAVX512(rowOf(r), weights.data(), taps, blockRows, skips + r,
                                                                 runs + r, out(by))
                                : 0;
                        if (made < blockRows)
                            blurBlockDownColumns(rowOf(r + made), kLanes, weights.data(), taps, bw, blockRows - made,
                                                 skips + r + made, runs + r + made, out(by) + made * bw);
                    }
                });
    });
}
