#include "engine/graph/KivNormalCompositor.h"

#include "platform/Dispatch.h"
#include "platform/WorkerPool.h"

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

void load(const KivNormalCompositor::Source& source, std::ptrdiff_t rowOffset, RowChannels& row, int width) {
    if (!source.pixels) {
        std::fill(row.r, row.r + width, float(source.color[0]));
        std::fill(row.g, row.g + width, float(source.color[1]));
        std::fill(row.b, row.b + width, float(source.color[2]));
        std::fill(row.a, row.a + width, float(source.color[3]));
        return;
    }
    const uint8_t* __restrict p = source.pixels + rowOffset;
    float* __restrict r = row.r;
    float* __restrict g = row.g;
    float* __restrict b = row.b;
    float* __restrict a = row.a;
    for (int x = 0; x < width; ++x) {
        r[x] = p[4 * x];
        g[x] = p[4 * x + 1];
        b[x] = p[4 * x + 2];
        a[x] = p[4 * x + 3];
    }
}

// A value in 0…255 rounded to the nearest level, as a unorm8 framebuffer stores it.
inline float level(float v) { return float(int(std::min(std::max(v, 0.0f), 255.0f) + 0.5f)); }

// Lays the top row (its channels in `top`) over the backdrop's channels in `row`.
void merge(RowChannels& row, const RowChannels& top, float opacity, int width) {
    constexpr float unit = 1.0f / 255.0f;
    float* __restrict r = row.r;
    float* __restrict g = row.g;
    float* __restrict b = row.b;
    float* __restrict a = row.a;
    const float* __restrict tr = top.r;
    const float* __restrict tg = top.g;
    const float* __restrict tb = top.b;
    const float* __restrict ta = top.a;
    for (int x = 0; x < width; ++x) {
        const float k = ta[x] * unit * opacity;
        const float below = a[x] * unit;
        const float alpha = below + (1.0f - below) * k;
        // The result's alpha is at least k, so it is 0 only where k is, and the ratio 0 there.
        const float ratio = k / std::max(alpha, 1e-30f);
        r[x] = level(r[x] + (tr[x] - r[x]) * ratio);
        g[x] = level(g[x] + (tg[x] - g[x]) * ratio);
        b[x] = level(b[x] + (tb[x] - b[x]) * ratio);
        a[x] = level(alpha * 255.0f);
    }
}

void store(const RowChannels& row, uint8_t* __restrict out, int width) {
    const float* __restrict r = row.r;
    const float* __restrict g = row.g;
    const float* __restrict b = row.b;
    const float* __restrict a = row.a;
    for (int x = 0; x < width; ++x) {
        out[4 * x] = static_cast<uint8_t>(r[x]);
        out[4 * x + 1] = static_cast<uint8_t>(g[x]);
        out[4 * x + 2] = static_cast<uint8_t>(b[x]);
        out[4 * x + 3] = static_cast<uint8_t>(a[x]);
    }
}

}  // namespace

void KivNormalCompositor::composite(const Source& backdrop, const std::vector<Layer>& layers, uint8_t* output,
                                    int width, int height) {
    if (!output || width <= 0 || height <= 0) return;
    const std::size_t bands = std::min<std::size_t>(std::size_t(height), WorkerPool::shared().threadCount());
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;
    dispatchApply(bands, [&](std::size_t band) {
        const int first = int(std::size_t(height) * band / bands);
        const int last = int(std::size_t(height) * (band + 1) / bands);
        RowChannels row(width), top(width);
        for (int y = first; y < last; ++y) {
            const std::ptrdiff_t offset = rowBytes * y;
            load(backdrop, offset, row, width);
            for (const Layer& layer : layers) {
                load(layer.source, offset, top, width);
                merge(row, top, layer.opacity, width);
            }
            store(row, output + offset, width);
        }
    });
}
