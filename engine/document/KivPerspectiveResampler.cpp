#include "engine/document/KivPerspectiveResampler.h"

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

using V4 = float __attribute__((vector_size(16)));
using V16 = float __attribute__((vector_size(64)));

// A block of destination pixels is resampled from one premultiplied copy of
// the source it reads; a block whose copy would be larger is split.
constexpr int kBlockSide = 128;
constexpr int kSmallestBlock = 8;
constexpr int64_t kLargestPatch = int64_t(1) << 18;
// How far a tap reaches from the sample point, in whole pixels, with a margin.
constexpr int kReach = 3;

// The four weights of the samples around a point at fraction t between the
// middle two: a + t·(b + t·(c + t·d)). For the cubic kernels (B = 0) these are
// the Mitchell–Netravali weights; for linear only the middle two are used.
struct Kernel {
    V4 a, b, c, d;
};

Kernel kernelOf(int interpolation) {
    if (interpolation == KivInterpolationLinear)
        return {V4{0, 1, 0, 0}, V4{0, -1, 1, 0}, V4{0, 0, 0, 0}, V4{0, 0, 0, 0}};
    const float c = interpolation == KivInterpolationCubicSmooth ? 0.0f
                    : interpolation == KivInterpolationCubicSharp ? 0.5f
                                                                  : 1.0f;
    return {V4{0, 1, 0, 0}, V4{-c, 0, c, 0}, V4{2 * c, c - 3, 3 - 2 * c, -c}, V4{-c, 2 - c, c - 2, c}};
}

// The source a band of destination tiles reads: straight RGBA bytes over a
// whole-pixel document rectangle, transparent outside it.
struct Source {
    const uint8_t* pixels = nullptr;
    int64_t bytesPerRow = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

// A rectangle of destination pixels (document coordinates of its top-left
// pixel) and the whole-pixel source rectangle its samples reach.
struct Block {
    uint8_t* out;
    int64_t outRow;
    int x, y, width, height;
    int patchLeft, patchTop, patchWidth, patchHeight;
    bool direct;  // too wide a reach for a copy: every tap is read from the source
};

struct Mapping {
    double m00, m01, m02, m10, m11, m12, m20, m21, m22;
    bool affine;
};

// The source rectangle that the block's pixels read, grown by the kernel's
// reach (the copy: transparent where it leaves the source), and whether it
// meets the source at all (patch width 0 when not).
CGRect reachOf(const Mapping& m, Block& b, const Source& source) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const double dx : {double(b.x), double(b.x + b.width)})
        for (const double dy : {double(b.y), double(b.y + b.height)}) {
            const double w = m.m20 * dx + m.m21 * dy + m.m22;
            const double sx = (m.m00 * dx + m.m01 * dy + m.m02) / w, sy = (m.m10 * dx + m.m11 * dy + m.m12) / w;
            minX = std::min(minX, sx), maxX = std::max(maxX, sx);
            minY = std::min(minY, sy), maxY = std::max(maxY, sy);
        }
    const double left = std::floor(minX) - kReach, top = std::floor(minY) - kReach;
    const double right = std::ceil(maxX) + kReach, bottom = std::ceil(maxY) + kReach;
    const double innerLeft = std::max(left, double(source.left)), innerTop = std::max(top, double(source.top));
    const double innerRight = std::min(right, double(source.left + source.width));
    const double innerBottom = std::min(bottom, double(source.top + source.height));
    // Far beyond any image a block reads as if it met nothing.
    constexpr double kFar = 1 << 28;
    if (!(innerLeft < innerRight && innerTop < innerBottom) || !(left > -kFar && top > -kFar && right < kFar && bottom < kFar)) {
        b.patchWidth = b.patchHeight = 0;
        return CGRectNull;
    }
    b.patchLeft = int(left), b.patchTop = int(top);
    b.patchWidth = int(right - left), b.patchHeight = int(bottom - top);
    return CGRectMake(innerLeft, innerTop, innerRight - innerLeft, innerBottom - innerTop);
}

[[gnu::always_inline]] inline V4 weightsAt(const Kernel& k, float t) {
    return k.a + t * (k.b + t * (k.c + t * k.d));
}

// The sums of a pixel (premultiplied colour, alpha) as bytes: alpha rounded,
// colour divided back and cut to a byte.
[[gnu::always_inline]] inline void store(V4 sum, uint8_t* target) {
    const float alpha = sum[3];
    if (!(alpha >= 0.5f)) {
        std::memset(target, 0, 4);
        return;
    }
    const V4 colour = sum * (1.0f / alpha);
    for (int k = 0; k < 3; ++k) target[k] = colour[k] <= 0.0f ? 0 : uint8_t(std::min(colour[k], 255.0f));
    target[3] = uint8_t(std::min(alpha + 0.5f, 255.0f));
}

// The source coordinates of the pixel centres of one block row, sample point
// minus one half (so that floor gives the first of the middle taps).
[[gnu::always_inline]] inline void rowPositions(const Mapping& m, int x0, int y, int count, float* qx, float* qy) {
    const double dy = y + 0.5;
    const double nx0 = m.m01 * dy + m.m02 + m.m00 * (x0 + 0.5), ny0 = m.m11 * dy + m.m12 + m.m10 * (x0 + 0.5);
    if (m.affine) {
        for (int x = 0; x < count; ++x) {
            qx[x] = float(nx0 + m.m00 * x) - 0.5f;
            qy[x] = float(ny0 + m.m10 * x) - 0.5f;
        }
        return;
    }
    // Across one block row single precision keeps the point within a
    // thousandth of a pixel; one reciprocal a pixel, in vector lanes.
    const float w0 = float(m.m21 * dy + m.m22 + m.m20 * (x0 + 0.5)), dw = float(m.m20);
    const float fx0 = float(nx0), fy0 = float(ny0), dx = float(m.m00), dyx = float(m.m10);
    for (int x = 0; x < count; ++x) {
        const float r = 1.0f / (w0 + dw * float(x));
        qx[x] = (fx0 + dx * float(x)) * r - 0.5f;
        qy[x] = (fy0 + dyx * float(x)) * r - 0.5f;
    }
}

// One destination block: its source reach copied once, premultiplied, into
// floats, then every pixel weighs its 4 × 4 neighbours from that copy.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void resampleBlock(
    const Mapping& m, const Kernel& k, const Source& source, const Block& b, std::vector<float>& patch) {
    const int pw = b.patchWidth, ph = b.patchHeight;
    // The copy, clear outside the source; nothing to draw when every byte it reads is clear.
    // The copy only grows: every float it uses is written below.
    if (const std::size_t needed = std::size_t(pw) * std::size_t(ph) * 4; patch.size() < needed) patch.resize(needed);
    const int from = std::clamp(source.left - b.patchLeft, 0, pw);
    const int to = std::clamp(source.left + source.width - b.patchLeft, from, pw);
    bool any = false;
    for (int y = 0; y < ph; ++y) {
        float* out = patch.data() + std::size_t(y) * std::size_t(pw) * 4;
        const int sy = b.patchTop + y - source.top;
        if (sy < 0 || sy >= source.height || from == to) {
            std::fill_n(out, std::size_t(pw) * 4, 0.0f);
            continue;
        }
        std::fill_n(out, std::size_t(from) * 4, 0.0f);
        std::fill_n(out + std::size_t(to) * 4, std::size_t(pw - to) * 4, 0.0f);
        const uint8_t* in = source.pixels + int64_t(sy) * source.bytesPerRow + int64_t(b.patchLeft + from - source.left) * 4;
        uint8_t alphas = 0;
        for (int x = 0; x < to - from; ++x) {
            const float a = in[4 * x + 3];
            alphas |= in[4 * x + 3];
            float* o = out + std::size_t(from + x) * 4;
            o[0] = float(in[4 * x + 0]) * a;
            o[1] = float(in[4 * x + 1]) * a;
            o[2] = float(in[4 * x + 2]) * a;
            o[3] = a;
        }
        any = any || alphas != 0;
    }
    if (!any) {
        for (int y = 0; y < b.height; ++y) std::memset(b.out + int64_t(y) * b.outRow, 0, std::size_t(b.width) * 4);
        return;
    }
    alignas(64) float qx[kBlockSide], qy[kBlockSide];
    const float* base = patch.data();
    const int64_t stride = int64_t(pw) * 4;
    for (int y = 0; y < b.height; ++y) {
        rowPositions(m, b.x, b.y + y, b.width, qx, qy);
        uint8_t* target = b.out + int64_t(y) * b.outRow;
        for (int x = 0; x < b.width; ++x, target += 4) {
            const float fi = std::floor(qx[x]), fj = std::floor(qy[x]);
            // The first tap, in the copy; a sample reaching past the copy reads nothing.
            const float col = fi - 1.0f - float(b.patchLeft), row = fj - 1.0f - float(b.patchTop);
            if (!(col >= 0.0f && row >= 0.0f && col + 4.0f <= float(pw) && row + 4.0f <= float(ph))) {
                std::memset(target, 0, 4);
                continue;
            }
            const V4 w4 = weightsAt(k, qx[x] - fi);
            // Each horizontal weight over the four channels of its tap.
            const V16 wx = __builtin_shufflevector(w4, w4, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
            const V4 wy = weightsAt(k, qy[x] - fj);
            const float* p = base + int64_t(row) * stride + int64_t(col) * 4;
            V16 acc{};
            for (int v = 0; v < 4; ++v, p += stride) {
                V16 taps;
                std::memcpy(&taps, p, sizeof taps);
                acc += taps * (wx * wy[v]);
            }
            const V4 sum = __builtin_shufflevector(acc, acc, 0, 1, 2, 3) + __builtin_shufflevector(acc, acc, 4, 5, 6, 7) +
                           __builtin_shufflevector(acc, acc, 8, 9, 10, 11) +
                           __builtin_shufflevector(acc, acc, 12, 13, 14, 15);
            store(sum, target);
        }
    }
}

// A block whose reach is too wide for a copy (a strong reduction seen through
// a small block): every tap read from the source bytes.
void resampleDirect(const Mapping& m, const Kernel& k, const Source& source, const Block& b) {
    std::vector<float> qx(std::size_t(b.width)), qy(std::size_t(b.width));
    for (int y = 0; y < b.height; ++y) {
        rowPositions(m, b.x, b.y + y, b.width, qx.data(), qy.data());
        uint8_t* target = b.out + int64_t(y) * b.outRow;
        for (int x = 0; x < b.width; ++x, target += 4) {
            const float fi = std::floor(qx[std::size_t(x)]), fj = std::floor(qy[std::size_t(x)]);
            const V4 wx = weightsAt(k, qx[std::size_t(x)] - fi), wy = weightsAt(k, qy[std::size_t(x)] - fj);
            V4 sum{};
            if (fi > -4e6f && fi < 4e6f && fj > -4e6f && fj < 4e6f) {
                const int i = int(fi) - source.left, j = int(fj) - source.top;
                for (int v = 0; v < 4; ++v) {
                    const int py = j - 1 + v;
                    if (py < 0 || py >= source.height) continue;
                    for (int u = 0; u < 4; ++u) {
                        const int px = i - 1 + u;
                        if (px < 0 || px >= source.width) continue;
                        const uint8_t* s = source.pixels + int64_t(py) * source.bytesPerRow + int64_t(px) * 4;
                        const float a = s[3];
                        const V4 tap{float(s[0]) * a, float(s[1]) * a, float(s[2]) * a, a};
                        sum += tap * (wx[u] * wy[v]);
                    }
                }
            }
            store(sum, target);
        }
    }
}

// Splits the block in halves along its longer side until each half's copy
// is small enough, or the block is as small as blocks get.
void addBlock(const Mapping& m, const Source& source, Block b, std::vector<Block>& blocks) {
    reachOf(m, b, source);
    if (b.patchWidth == 0) {
        b.direct = false;
        blocks.push_back(b);
        return;
    }
    const int64_t area = int64_t(b.patchWidth) * b.patchHeight;
    if (area <= kLargestPatch || std::max(b.width, b.height) <= kSmallestBlock) {
        b.direct = area > kLargestPatch;
        blocks.push_back(b);
        return;
    }
    Block first = b, second = b;
    if (b.width >= b.height) {
        first.width = b.width / 2;
        second.x = b.x + first.width, second.width = b.width - first.width;
        second.out = b.out + int64_t(first.width) * 4;
    } else {
        first.height = b.height / 2;
        second.y = b.y + first.height, second.height = b.height - first.height;
        second.out = b.out + int64_t(first.height) * b.outRow;
    }
    addBlock(m, source, first, blocks);
    addBlock(m, source, second, blocks);
}

// The document rectangle of all of a tile's pixels, its trimmed part included.
CGRect wholeTileRect(const KivStorage2& tile) {
    const CGRect untrimmed = tile.untrimmedRectInDocumentSpace();
    return CGRectMake(untrimmed.origin.x, untrimmed.origin.y, tile.width(), tile.height());
}

void clearTile(KivStorage2& tile) {
    tile.lockInRAMToWrite();
    if (uint8_t* out = tile.data8())
        for (int y = 0; y < tile.height(); ++y) std::memset(out + int64_t(y) * tile.bytesPerRow(), 0, std::size_t(tile.width()) * 4);
    tile.unlock();
}

// Whether the source holds anything but clear pixels within the rectangle.
bool holdsPixelsIn(KivTiledBuffer& source, CGRect rect) {
    const auto tiles = source.storagesInRect(rect);
    return std::any_of(tiles.begin(), tiles.end(), [](const auto& tile) { return tile && !tile->isEmpty(); });
}

}  // namespace

bool KivPerspectiveResampler::handles(int interpolation, int64_t format) {
    return format == KivPixelFormat::RGBA8 && interpolation >= KivInterpolationCubicSmooth &&
           interpolation <= KivInterpolationCubicSharper;
}

void KivPerspectiveResampler::resample(KivTiledBuffer& source, CGRect contentBounds,
                                       const KivPerspectiveTransform& transform, int interpolation,
                                       KivTiledBuffer& destination) {
    const KivPerspectiveTransform inverse = KivPerspectiveTransformInvert(transform);
    const Mapping m{inverse.m00, inverse.m01, inverse.m02, inverse.m10, inverse.m11, inverse.m12, inverse.m20,
                    inverse.m21, inverse.m22,
                    inverse.m20 == 0.0 && inverse.m21 == 0.0 && inverse.m22 == 1.0};
    const Kernel kernel = kernelOf(interpolation);
    const CGRect content = CGRectIntegral(contentBounds);
    const Source everything{nullptr, 0, int(content.origin.x), int(content.origin.y), int(content.size.width),
                            int(content.size.height)};

    // The tiles by rows: each row of tiles reads its source once.
    std::map<double, std::vector<std::shared_ptr<KivStorage2>>> rows;
    for (const auto& tile : destination.allStorages())
        if (tile) rows[wholeTileRect(*tile).origin.y].push_back(tile);

    for (auto& [top, tiles] : rows) {
        // What the row reads, and which of its tiles read anything at all; the
        // others stay clear without being written.
        std::vector<std::shared_ptr<KivStorage2>> drawn;
        CGRect reach = CGRectNull;
        for (const auto& tile : tiles) {
            const CGRect whole = wholeTileRect(*tile);
            Block probe{nullptr, 0, int(whole.origin.x), int(whole.origin.y), int(whole.size.width),
                        int(whole.size.height), 0, 0, 0, 0, false};
            const CGRect read = content.size.width > 0 && content.size.height > 0 ? reachOf(m, probe, everything) : CGRectNull;
            if (CGRectIsNull(read) || !holdsPixelsIn(source, read)) {
                // A tile that reads nothing is clear; a new buffer's are already.
                if (!tile->isEmpty()) clearTile(*tile);
                continue;
            }
            drawn.push_back(tile);
            reach = CGRectUnion(reach, read);
        }
        if (drawn.empty()) continue;
        const auto pixels = getRAMStorageWithRect(source, reach, KivEdgeModeTransparent);
        if (!pixels || !pixels->data8()) {
            if (pixels) pixels->cleanup();
            continue;
        }
        const Source band{pixels->data8(), pixels->bytesPerRow(), int(reach.origin.x), int(reach.origin.y),
                          int(reach.size.width), int(reach.size.height)};
        std::vector<Block> blocks;
        std::vector<std::shared_ptr<KivStorage2>> locked;
        for (const auto& tile : drawn) {
            tile->lockInRAMToWrite();
            if (!tile->data8()) {
                tile->unlock();
                continue;
            }
            locked.push_back(tile);
            const CGRect whole = wholeTileRect(*tile);
            for (int y = 0; y < tile->height(); y += kBlockSide)
                for (int x = 0; x < tile->width(); x += kBlockSide)
                    addBlock(m, band,
                             Block{tile->data8() + int64_t(y) * tile->bytesPerRow() + int64_t(x) * 4,
                                   tile->bytesPerRow(), int(whole.origin.x) + x, int(whole.origin.y) + y,
                                   std::min(kBlockSide, tile->width() - x), std::min(kBlockSide, tile->height() - y),
                                   0, 0, 0, 0, false},
                             blocks);
        }
        dispatchApply(blocks.size(), [&](std::size_t index) {
            thread_local std::vector<float> patch;
            const Block& b = blocks[index];
            if (b.patchWidth == 0) {
                for (int y = 0; y < b.height; ++y) std::memset(b.out + int64_t(y) * b.outRow, 0, std::size_t(b.width) * 4);
            } else if (b.direct) {
                resampleDirect(m, kernel, band, b);
            } else {
                resampleBlock(m, kernel, band, b, patch);
            }
        });
        for (const auto& tile : locked) tile->unlock();
        pixels->cleanup();
    }
}
