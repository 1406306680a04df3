#include "engine/brush/KivBlurSharpenRasterizer.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Area = KivBlurSharpenRasterizer::Area;
using Buffer = KivBlurSharpenRasterizer::Buffer;
using Vectors = KivBlurSharpenRasterizer::Vectors;

// Pixels worked out at a time: a run's coverage and pixels stay in the first-level cache.
constexpr int kChunk = 256;

// The kernel's weights for one dab.
struct Weights {
    float centre = 0, total = 0;
};

// One pixel of the run: `above`, `centre` and `below` point at the
// premultiplied pixel left of it in the rows above, of and below it; `pixel`
// is its straight colour, read and rewritten. The program's arithmetic,
// operation for operation.
[[gnu::always_inline]] inline void blurOrSharpenPixel(const float* above, const float* centre, const float* below,
                                                      float t, const Weights& weights, float* pixel) {
    float mixed[4];
    for (int c = 0; c < 4; ++c) {
        const float sum = above[c] + above[4 + c] + above[8 + c] + centre[c] + centre[8 + c] + below[c] +
                          below[4 + c] + below[8 + c];
        const float filtered = (weights.centre * centre[4 + c] + sum) / weights.total;
        mixed[c] = centre[4 + c] * (1.0f - t) + filtered * t;
    }
    const float alpha = std::min(1.0f, std::max(0.0f, mixed[3]));
    // A pixel left with no alpha keeps its colour.
    if (alpha > 0.0f)
        for (int c = 0; c < 3; ++c) pixel[c] = std::min(1.0f, std::max(0.0f, mixed[c] / alpha));
    pixel[3] = alpha;
}

void blurOrSharpenPixels(const float* above, const float* centre, const float* below, const float* coverage,
                         const Weights& weights, float* pixels, int first, int count) {
    for (int i = first; i < count; ++i)
        if (coverage[i] >= 0.0f)
            blurOrSharpenPixel(above + 4 * i, centre + 4 * i, below + 4 * i, coverage[i], weights, pixels + 4 * i);
}

// Four pixels of four channels, one lane each.
using Lanes = float __attribute__((vector_size(64)));
using LaneIndices = int32_t __attribute__((vector_size(64)));
// The same read from floats at any address (alignment 4, may alias them).
using Unaligned = float __attribute__((vector_size(64), aligned(4), may_alias));

// Four pixels a step, built for the widest vectors the processor has (one
// AVX-512 vector, two AVX2 ones, four SSE ones): the scalar pixel's
// operations in the same order on every lane, so each lane gives the bits
// the scalar loop gives. Answers the pixels done; the scalar loop does the rest.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) int blurOrSharpenFours(
    const float* above, const float* centre, const float* below, const float* coverage, const Weights& weights,
    float* pixels, int count) {
    const Lanes zero = {}, one = zero + 1.0f;
    const Lanes centreWeight = zero + weights.centre, total = zero + weights.total;
    // Each pixel's alpha lane spread over its four lanes, and which lanes are alphas.
    const LaneIndices alphas = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
    const LaneIndices isAlpha = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
    // Lanes are handed over by pointer or reference: a 64-byte vector by value
    // would take a calling convention of its own.
    const auto at = [](const float* p) __attribute__((always_inline)) {
        return reinterpret_cast<const Unaligned*>(p);
    };
    // std::min(1, std::max(0, v)), lane by lane.
    const auto clamp = [&](Lanes& v) __attribute__((always_inline)) {
        v = zero < v ? v : zero;
        v = v < one ? v : one;
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float* a = above + 4 * i;
        const float* m = centre + 4 * i;
        const float* b = below + 4 * i;
        const Lanes sum =
            *at(a) + *at(a + 4) + *at(a + 8) + *at(m) + *at(m + 8) + *at(b) + *at(b + 4) + *at(b + 8);
        const Lanes middle = *at(m + 4);
        const Lanes filtered = (centreWeight * middle + sum) / total;
        const float* c = coverage + i;
        const Lanes t = {c[0], c[0], c[0], c[0], c[1], c[1], c[1], c[1],
                         c[2], c[2], c[2], c[2], c[3], c[3], c[3], c[3]};
        const Lanes mixed = middle * (one - t) + filtered * t;
        Lanes alpha = __builtin_shuffle(mixed, alphas);
        clamp(alpha);
        Lanes colour = mixed / alpha;
        clamp(colour);
        float* p = pixels + 4 * i;
        const Lanes straight = *at(p);
        Lanes result = alpha > zero ? colour : straight;
        result = isAlpha != 0 ? alpha : result;
        result = t >= zero ? result : straight;
        *reinterpret_cast<Unaligned*>(p) = result;
    }
    return i;
}

void blurOrSharpenRun(const float* above, const float* centre, const float* below, const float* coverage,
                      const Weights& weights, float* pixels, int count, Vectors vectors) {
    const int done =
        vectors == Vectors::Widest ? blurOrSharpenFours(above, centre, below, coverage, weights, pixels, count) : 0;
    blurOrSharpenPixels(above, centre, below, coverage, weights, pixels, done, count);
}

// The tile holding the document pixel, or null.
const KivBlurSharpenRasterizer::Tile* tileAt(const Buffer& buffer, int x, int y) {
    for (const auto& tile : buffer.tiles)
        if (x >= tile.x && y >= tile.y && x < tile.x + tile.width && y < tile.y + tile.height) return &tile;
    return nullptr;
}

template <int64_t Format>
uint8_t* pixelOf(const KivBlurSharpenRasterizer::Tile& tile, int x, int y) {
    return tile.pixels + std::ptrdiff_t(y - tile.y) * tile.bytesPerRow +
           std::ptrdiff_t(x - tile.x) * KivDabPixels<Format>::kBytes;
}

// Document rows [first, end) of the pixels before the dab, premultiplied, over
// the area's columns and one more on either side, into `gathered` (a row of
// the area's width plus two pixels after another): the document's edge
// pixels repeated beyond it, clear where no tile lies.
template <int64_t Format>
void gatherRows(const Buffer& buffer, const Area& area, float* gathered, int first, int end) {
    const int width = area.right - area.left + 2;
    for (int row = first; row < end; ++row) {
        const int y = std::clamp(row, buffer.top, buffer.bottom - 1);
        float* to = gathered + std::ptrdiff_t(row - first) * width * 4;
        for (int gx = 0; gx < width;) {
            const int wanted = area.left - 1 + gx;
            const int x = std::clamp(wanted, buffer.left, buffer.right - 1);
            const auto* tile = tileAt(buffer, x, y);
            // Inside the document a run goes on to the tile's edge; beyond, a pixel is repeated alone.
            const int run = wanted != x ? 1 : (tile ? std::min(tile->x + tile->width, buffer.right) - x : 1);
            const int count = std::min(run, width - gx);
            float* pixels = to + std::ptrdiff_t(gx) * 4;
            if (tile)
                KivDabPixels<Format>::loadRun(pixelOf<Format>(*tile, x, y), pixels, count);
            else
                std::fill(pixels, pixels + std::ptrdiff_t(count) * 4, 0.0f);
            gx += count;
        }
        for (int gx = 0; gx < width; ++gx) {
            float* p = to + std::ptrdiff_t(gx) * 4;
            for (int c = 0; c < 3; ++c) p[c] = p[c] * p[3];
        }
    }
}

// A texel index pair and weight along a side of n texels, as the texture unit
// finds them: between texel centres clamped to the edge, or the nearest.
struct Tap {
    int first = 0, second = 0;
    float weight = 0;
};

inline Tap tapAt(float u, int n, bool nearest) {
    if (nearest) {
        const int at = std::clamp(int(std::floor(u * float(n))), 0, n - 1);
        return {at, at, 0.0f};
    }
    const float x = u * float(n) - 0.5f;
    const float f = std::floor(x);
    return {std::clamp(int(f), 0, n - 1), std::clamp(int(f) + 1, 0, n - 1), x - f};
}

// The tip's texel on the byte scale (0…255).
inline float texelAt(const KivDabRasterizer::Plane& tip, int x, int y) {
    const uint8_t* p = tip.pixels + std::ptrdiff_t(y) * tip.bytesPerRow + std::ptrdiff_t(x) * tip.bytesPerPixel;
    if (!tip.half) return float(*p);
    uint16_t half;
    std::memcpy(&half, p, sizeof half);
    return KivHalfFloats::widen(half) * 255.0f;
}

// The bilinear mix of the texels `texel(column, row)` at the taps.
template <typename Texel>
inline float coverageBetween(const Texel& texel, const Tap& across, const Tap& down) {
    const float topLeft = texel(across.first, down.first);
    const float bottomLeft = texel(across.first, down.second);
    const float top = topLeft + (texel(across.second, down.first) - topLeft) * across.weight;
    const float bottom = bottomLeft + (texel(across.second, down.second) - bottomLeft) * across.weight;
    return (top + (bottom - top) * down.weight) * (1.0f / 255.0f);
}

inline float coverageBetween(const KivDabRasterizer::Plane& tip, const Tap& across, const Tap& down) {
    return coverageBetween([&tip](int x, int y) { return texelAt(tip, x, y); }, across, down);
}

// Two rows of the tip on the byte scale, each read once and kept while the
// band's rows go on sampling it (a tip drawn larger than it is samples each
// row for several pixel rows in turn).
class TipRows {
public:
    const float* row(const KivDabRasterizer::Plane& tip, int y) {
        for (std::size_t k = 0; k < 2; ++k)
            if (keys_[k] == y) {
                next_ = 1 - k;
                return values_[k].data();
            }
        const std::size_t k = next_;
        next_ = 1 - k;
        keys_[k] = y;
        values_[k].resize(std::size_t(tip.width));
        for (int x = 0; x < tip.width; ++x) values_[k][std::size_t(x)] = texelAt(tip, x, y);
        return values_[k].data();
    }

private:
    std::array<std::vector<float>, 2> values_;
    std::array<int, 2> keys_{-1, -1};
    std::size_t next_ = 0;
};

// The tip's coverage of the pixels [x, x + count) of document row y, −1
// outside the quad. A quad whose sides lie along the axes finds a column's
// place across the tip once for the whole dab (`across`, from `left`), the
// same place the pixel's own sum gives, since the other axis adds zero.
void coverageOfRun(const KivBlurSharpenRasterizer::Dab& dab, const std::array<double, 4>& inverse,
                   const std::vector<std::optional<Tap>>& across, int left, int x, int y, int count,
                   TipRows& rows, float* coverage) {
    const KivDabRasterizer::Plane& tip = dab.tip;
    const double ry = y + 0.5 - dab.originY;
    if (!across.empty()) {
        const double v = inverse[3] * ry;
        if (v < 0 || v >= 1) {
            std::fill(coverage, coverage + count, -1.0f);
            return;
        }
        const Tap down = tapAt(float(v), tip.height, tip.nearest);
        const float* above = rows.row(tip, down.first);
        const float* below = rows.row(tip, down.second);
        const auto texel = [above, below, &down](int column, int row) {
            return (row == down.first ? above : below)[column];
        };
        for (int i = 0; i < count; ++i) {
            const auto& column = across[std::size_t(x + i - left)];
            coverage[i] = column ? coverageBetween(texel, *column, down) : -1.0f;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const double rx = x + i + 0.5 - dab.originX;
        const double u = inverse[0] * rx + inverse[1] * ry, v = inverse[2] * rx + inverse[3] * ry;
        coverage[i] = u < 0 || u >= 1 || v < 0 || v >= 1
                          ? -1.0f
                          : coverageBetween(tip, tapAt(float(u), tip.width, tip.nearest),
                                            tapAt(float(v), tip.height, tip.nearest));
    }
}

// The rows [first, end) of the area: their pixels and the rows either side
// gathered first (those either side given in `edges` when other bands may
// be rewriting them), then worked out from there and written into the tiles.
template <int64_t Format>
void blurOrSharpenRows(const KivBlurSharpenRasterizer::Dab& dab, const std::array<double, 4>& inverse,
                       const std::vector<std::optional<Tap>>& across, const Buffer& buffer, const Area& area,
                       const Weights& weights, Vectors vectors, int first, int end, const float* edges) {
    const int width = area.right - area.left + 2;
    const std::size_t rowFloats = std::size_t(width) * 4;
    std::vector<float> gathered(rowFloats * std::size_t(end - first + 2));
    if (edges) {
        std::copy_n(edges, rowFloats, gathered.begin());
        gatherRows<Format>(buffer, area, gathered.data() + rowFloats, first, end);
        std::copy_n(edges + rowFloats, rowFloats, gathered.end() - std::ptrdiff_t(rowFloats));
    } else {
        gatherRows<Format>(buffer, area, gathered.data(), first - 1, end + 1);
    }
    alignas(64) float coverage[kChunk];
    alignas(64) float pixels[kChunk * 4];
    TipRows rows;
    for (int y = first; y < end; ++y) {
        const float* above = gathered.data() + std::ptrdiff_t(y - first) * width * 4;
        for (int x = area.left; x < area.right;) {
            const auto* tile = tileAt(buffer, x, y);
            if (!tile) {
                ++x;
                continue;
            }
            const int count = std::min({kChunk, tile->x + tile->width - x, area.right - x});
            coverageOfRun(dab, inverse, across, area.left, x, y, count, rows, coverage);
            uint8_t* at = pixelOf<Format>(*tile, x, y);
            KivDabPixels<Format>::loadRun(at, pixels, count);
            const float* left = above + std::ptrdiff_t(x - area.left) * 4;
            blurOrSharpenRun(left, left + std::ptrdiff_t(width) * 4, left + std::ptrdiff_t(width) * 8, coverage,
                             weights, pixels, count, vectors);
            KivDabPixels<Format>::storeRun(at, pixels, count);
            x += count;
        }
    }
}

template <int64_t Format>
void layDab(const KivBlurSharpenRasterizer::Dab& dab, const std::array<double, 4>& inverse, const Buffer& buffer,
            const Area& area, Vectors vectors) {
    const float centre = KivBlurSharpenRasterizer::centreWeight(dab.blurOrSharpen, dab.flow);
    const Weights weights{centre, centre + 8.0f};
    std::vector<std::optional<Tap>> across;
    if (dab.acrossY == 0.0 && dab.downX == 0.0) {
        across.resize(std::size_t(area.right - area.left));
        for (int x = area.left; x < area.right; ++x) {
            const double u = inverse[0] * (x + 0.5 - dab.originX);
            if (u >= 0 && u < 1) across[std::size_t(x - area.left)] = tapAt(float(u), dab.tip.width, dab.tip.nearest);
        }
    }
    const int rows = area.bottom - area.top;
    const int bands = (rows + KivBlurSharpenRasterizer::kRowsPerBand - 1) / KivBlurSharpenRasterizer::kRowsPerBand;
    if (bands < 2 || int64_t(area.right - area.left) * rows < KivBlurSharpenRasterizer::kPixelsForWorkers) {
        blurOrSharpenRows<Format>(dab, inverse, across, buffer, area, weights, vectors, area.top, area.bottom,
                                  nullptr);
        return;
    }
    // Bands of rows across the worker pool. The rows either side of each band,
    // which its neighbours rewrite, are gathered here first; each band gathers
    // its own rows before it writes them.
    const std::size_t rowFloats = std::size_t(area.right - area.left + 2) * 4;
    std::vector<float> edges(rowFloats * 2 * std::size_t(bands));
    const auto bandRows = [&](int index) {
        const int first = area.top + index * KivBlurSharpenRasterizer::kRowsPerBand;
        return std::pair{first, std::min(area.bottom, first + KivBlurSharpenRasterizer::kRowsPerBand)};
    };
    for (int i = 0; i < bands; ++i) {
        const auto [first, end] = bandRows(i);
        float* edge = edges.data() + rowFloats * 2 * std::size_t(i);
        gatherRows<Format>(buffer, area, edge, first - 1, first);
        gatherRows<Format>(buffer, area, edge + rowFloats, end, end + 1);
    }
    dispatchApply(std::size_t(bands), [&](std::size_t index) {
        const auto [first, end] = bandRows(int(index));
        blurOrSharpenRows<Format>(dab, inverse, across, buffer, area, weights, vectors, first, end,
                                  edges.data() + rowFloats * 2 * index);
    });
}

}  // namespace

bool KivBlurSharpenRasterizer::laysInto(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8;
}

float KivBlurSharpenRasterizer::centreWeight(int32_t blurOrSharpen, float flow) {
    return blurOrSharpen == Sharpen ? -512.0f + flow * (-64.0f + 512.0f) : 64.0f + flow * (0.25f - 64.0f);
}

KivBlurSharpenRasterizer::Area KivBlurSharpenRasterizer::areaOf(const Dab& dab, const Buffer& buffer) {
    const double xs[4] = {dab.originX, dab.originX + dab.acrossX, dab.originX + dab.downX,
                          dab.originX + dab.acrossX + dab.downX};
    const double ys[4] = {dab.originY, dab.originY + dab.acrossY, dab.originY + dab.downY,
                          dab.originY + dab.acrossY + dab.downY};
    const auto clampTo = [](double v, int low, int high) { return int(std::clamp(v, double(low), double(high))); };
    return {clampTo(std::floor(*std::min_element(xs, xs + 4)), buffer.left, buffer.right),
            clampTo(std::floor(*std::min_element(ys, ys + 4)), buffer.top, buffer.bottom),
            clampTo(std::ceil(*std::max_element(xs, xs + 4)), buffer.left, buffer.right),
            clampTo(std::ceil(*std::max_element(ys, ys + 4)), buffer.top, buffer.bottom)};
}

KivBlurSharpenRasterizer::Area KivBlurSharpenRasterizer::lay(const Dab& dab, const Buffer& buffer, Vectors vectors) {
    if (!dab.tip.pixels || !laysInto(buffer.format)) return {};
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    if (std::abs(det) < 1e-12) return {};
    // From a point relative to the origin to its place (u, v) on the tip.
    const std::array<double, 4> inverse = {dab.downY / det, -dab.downX / det, -dab.acrossY / det, dab.acrossX / det};
    const Area area = areaOf(dab, buffer);
    if (area.empty()) return {};
    if (buffer.format == KivPixelFormat::RGBAHalf)
        layDab<KivPixelFormat::RGBAHalf>(dab, inverse, buffer, area, vectors);
    else
        layDab<KivPixelFormat::RGBA8>(dab, inverse, buffer, area, vectors);
    return area;
}
