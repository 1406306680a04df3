#include "engine/graph/KivNormalCompositor.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <cstddef>

namespace {

// One row's channels, each in 0…255 and on whole levels between merges.
struct RowChannels {
    explicit RowChannels(int width)
        : storage(static_cast<std::size_t>(width) * 4), r(storage.data()), g(r + width), b(g + width), a(b + width) {}
    std::vector<float> storage;
    float* r;
    float* g;
    float* b;
    float* a;
};

// Channels of a row of RGBA8 pixels, as floats.
[[gnu::always_inline]] inline void split(const uint8_t* __restrict p, float* __restrict r, float* __restrict g, float* __restrict b,
           float* __restrict a, int width) {
    for (int x = 0; x < width; ++x) {
        r[x] = p[4 * x];
        g[x] = p[4 * x + 1];
        b[x] = p[4 * x + 2];
        a[x] = p[4 * x + 3];
    }
}

[[gnu::always_inline]] inline void load(const KivNormalCompositor::Source& source, std::ptrdiff_t rowOffset, RowChannels& row, int width) {
    if (source.pixels) {
        split(source.pixels + rowOffset, row.r, row.g, row.b, row.a, width);
        return;
    }
    std::fill(row.r, row.r + width, float(source.color[0]));
    std::fill(row.g, row.g + width, float(source.color[1]));
    std::fill(row.b, row.b + width, float(source.color[2]));
    std::fill(row.a, row.a + width, float(source.color[3]));
}

// A value in 0…255 (give or take a rounding error) on the nearest level, as a
// unorm8 framebuffer stores it.
inline float level(float v) { return float(int(v + 0.5f)); }

// Lays the top row's channels over the backdrop's.
[[gnu::always_inline]] inline void merge(float* __restrict r, float* __restrict g, float* __restrict b, float* __restrict a,
           const float* __restrict tr, const float* __restrict tg, const float* __restrict tb,
           const float* __restrict ta, float opacity, int width) {
    constexpr float unit = 1.0f / 255.0f;
    for (int x = 0; x < width; ++x) {
        const float k = ta[x] * unit * opacity;
        const float below = a[x] * unit;
        const float alpha = below + (1.0f - below) * k;
        // The result's alpha is at least k, so the ratio is at most 1, and where the
        // alpha is 0 so is k, and the ratio is 0.
        const float ratio = k / (alpha + 1e-30f);
        r[x] = level(r[x] + (tr[x] - r[x]) * ratio);
        g[x] = level(g[x] + (tg[x] - g[x]) * ratio);
        b[x] = level(b[x] + (tb[x] - b[x]) * ratio);
        a[x] = level(alpha * 255.0f);
    }
}

[[gnu::always_inline]] inline void store(const float* __restrict r, const float* __restrict g, const float* __restrict b,
           const float* __restrict a, uint8_t* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        out[4 * x] = static_cast<uint8_t>(r[x]);
        out[4 * x + 1] = static_cast<uint8_t>(g[x]);
        out[4 * x + 2] = static_cast<uint8_t>(b[x]);
        out[4 * x + 3] = static_cast<uint8_t>(a[x]);
    }
}

// Rows first to last of the output, built for the widest vectors the processor has.
__attribute__((target_clones("avx512f", "avx2", "default"))) void compositeRows(const KivNormalCompositor::Source& backdrop,
                                                                      const std::vector<KivNormalCompositor::Layer>& layers,
                                                                      uint8_t* output, int width, int first, int last) {
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;
    RowChannels row(width), top(width);
    for (int y = first; y < last; ++y) {
        const std::ptrdiff_t offset = rowBytes * y;
        load(backdrop, offset, row, width);
        for (const KivNormalCompositor::Layer& layer : layers) {
            load(layer.source, offset, top, width);
            merge(row.r, row.g, row.b, row.a, top.r, top.g, top.b, top.a, layer.opacity, width);
        }
        store(row.r, row.g, row.b, row.a, output + offset, width);
    }
}

}  // namespace

void KivNormalCompositor::composite(const Source& backdrop, const std::vector<Layer>& layers, uint8_t* output,
                                    int width, int height) {
    if (!output || width <= 0 || height <= 0) return;
    // Bands of a few rows, several per thread: helpers that wake late still find work.
    constexpr int kRowsPerBand = 16;
    const std::size_t bands = std::size_t((height + kRowsPerBand - 1) / kRowsPerBand);
    dispatchApply(bands, [&](std::size_t band) {
        const int first = int(band) * kRowsPerBand;
        compositeRows(backdrop, layers, output, width, first, std::min(height, first + kRowsPerBand));
    });
}
