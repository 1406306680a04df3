#include "engine/graph/KivGaussianPassLoops.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

// The row loops below keep their bodies free of branches, each pixel's four
// floats worked alike, so that the compiler vectorises them; they are built
// for the widest vectors the processor has and give the same floats on each.
namespace {

constexpr float kByte = 1.0f / 255.0f;

// Sixteen pixels, each a 32-bit word; 16 values as words and as floats.
using Words16 = uint32_t __attribute__((vector_size(64)));
using Lanes16 = int32_t __attribute__((vector_size(64)));
using Floats16 = float __attribute__((vector_size(64)));

// A row of straight bytes premultiplied: colour times alpha · 1/255, alpha as it is.
// Sixteen pixels a step, four at a time: each pixel's word spread over its
// four lanes and shifted there to its byte (the compiler, left to the plain
// loop below, moves single bytes and floats about instead).
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void premultiplyPixels(
    const uint8_t* __restrict from, float* __restrict to, int count) {
    const Words16 shifts = {0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24};
    const Lanes16 isAlpha = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
    const Floats16 byte = {kByte, kByte, kByte, kByte, kByte, kByte, kByte, kByte,
                           kByte, kByte, kByte, kByte, kByte, kByte, kByte, kByte};
    const Words16 spreads[4] = {{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3},
                                {4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7},
                                {8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11},
                                {12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15}};
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        Words16 pixels;
        std::memcpy(&pixels, from + x * 4, sizeof pixels);
        for (int quarter = 0; quarter < 4; ++quarter) {
            const Words16 spread = __builtin_shuffle(pixels, spreads[quarter]);
            // Whole numbers below 256, which convert to floats exactly, as the bytes do.
            const Floats16 values = __builtin_convertvector(Lanes16((spread >> shifts) & 0xffu), Floats16);
            const Floats16 scale = __builtin_convertvector(Lanes16(spread >> 24u), Floats16) * kByte * kByte;
            const Floats16 premultiplied = values * (isAlpha ? byte : scale);
            std::memcpy(to + (x + quarter * 4) * 4, &premultiplied, sizeof premultiplied);
        }
    }
    for (; x < count; ++x) {
        const float scale = float(from[x * 4 + 3]) * kByte * kByte;
        const float factor[4] = {scale, scale, scale, kByte};
        for (int c = 0; c < 4; ++c) to[x * 4 + c] = float(from[x * 4 + c]) * factor[c];
    }
}

// Eight floats, loaded and stored through memcpy so that rows need no alignment.
using Floats8 = float __attribute__((vector_size(32)));

// sum = w[0] · centre + w[1] · (before[1] + after[1]) + … over the taps, added
// in that order, 32 floats of the row at a time so that their sums stay in
// registers while every tap is added.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void sumTaps(
    float* __restrict sum, const float* centre, const float* const* before, const float* const* after,
    const float* weights, int taps, std::size_t count) {
    std::size_t at = 0;
    for (; at + 32 <= count; at += 32) {
        Floats8 s[4];
        std::memcpy(s, centre + at, sizeof s);
        for (Floats8& v : s) v = weights[0] * v;
        for (int i = 1; i < taps; ++i) {
            const float w = weights[i];
            for (int j = 0; j < 4; ++j) {
                Floats8 a, b;
                std::memcpy(&a, before[i] + at + j * 8, sizeof a);
                std::memcpy(&b, after[i] + at + j * 8, sizeof b);
                s[j] += w * (a + b);
            }
        }
        std::memcpy(sum + at, s, sizeof s);
    }
    for (std::size_t k = at; k < count; ++k) {
        float s = weights[0] * centre[k];
        for (int i = 1; i < taps; ++i) s += weights[i] * (before[i][k] + after[i][k]);
        sum[k] = s;
    }
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void straightPixels(
    const float* __restrict sums, float* __restrict to, int count) {
    for (int x = 0; x < count; ++x) {
        const float* s = sums + x * 4;
        const bool any = s[3] > 0.0f;
        const float alpha = any ? s[3] : 1.0f;
        const float divisor[4] = {alpha, alpha, alpha, 1.0f};
        // Clear where there is no alpha: the quotient's bits kept or dropped.
        const uint32_t kept = 0u - uint32_t(any);
        for (int c = 0; c < 4; ++c) to[x * 4 + c] = std::bit_cast<float>(std::bit_cast<uint32_t>(s[c] / divisor[c]) & kept);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void straightBytePixels(
    const float* __restrict sums, uint8_t* __restrict to, int count, float alphaDivisor) {
    for (int x = 0; x < count; ++x) {
        const float* s = sums + x * 4;
        const bool any = s[3] > 0.0f;
        const float alpha = any ? s[3] : 1.0f;
        const float divisor[4] = {alpha, alpha, alpha, alphaDivisor};
        for (int c = 0; c < 4; ++c) {
            const float q = s[c] / divisor[c];
            const float v = any ? q : 0.0f;
            to[x * 4 + c] = uint8_t(int32_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f));
        }
    }
}

}  // namespace

void KivGaussianPassLoops::straightRow(const float* sums, float* to, int count) { straightPixels(sums, to, count); }

void KivGaussianPassLoops::straightBytesRow(const float* sums, uint8_t* to, int count, float alphaDivisor) {
    straightBytePixels(sums, to, count, alphaDivisor);
}

void KivGaussianPassLoops::setCurve(const std::vector<uint16_t>& weights, float curveSum) {
    // The divider takes the unquantised sum, the weights their 16-bit values, as the programs do.
    const float divider = 2.0f * curveSum + 1.0f;
    kernel_.resize(std::max<std::size_t>(weights.size(), 1));
    for (std::size_t i = 0; i < kernel_.size(); ++i)
        kernel_[i] = (i == 0 ? 1.0f : float(weights[i]) / 65535.0f) / divider;
}

void KivGaussianPassLoops::begin(const uint8_t* input, std::ptrdiff_t bytesPerRow, int width, int height, bool alongY,
                                 bool invertAlpha) {
    input_ = input;
    bytesPerRow_ = bytesPerRow;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    alongY_ = alongY;
    invertAlpha_ = invertAlpha;
    const std::size_t floats = alongY ? std::size_t(width_) * std::size_t(height_) * 4 : 0;
    if (floats > premultipliedCapacity_) {
        premultiplied_ = std::make_unique_for_overwrite<float[]>(floats);
        premultipliedCapacity_ = floats;
    }
}

void KivGaussianPassLoops::premultiplyRow(int y, float* to) const {
    const uint8_t* from = input_ + std::ptrdiff_t(y) * bytesPerRow_;
    if (!invertAlpha_) {
        premultiplyPixels(from, to, width_);
        return;
    }
    for (int x = 0; x < width_; ++x) {
        const float alpha = 1.0f - float(from[x * 4 + 3]) * kByte;
        const float scale = alpha * kByte;
        for (int c = 0; c < 3; ++c) to[x * 4 + c] = float(from[x * 4 + c]) * scale;
        to[x * 4 + 3] = alpha;
    }
}

void KivGaussianPassLoops::prepareRows(int core, int cores) {
    if (!alongY_) return;
    const std::size_t rowFloats = std::size_t(width_) * 4;
    forBandsOfCore(core, cores, height_,
                   [&](int y) { premultiplyRow(y, premultiplied_.get() + std::size_t(y) * rowFloats); });
}

void KivGaussianPassLoops::sumRowsAlongY(int firstY, int endY, float* sums, int firstX, int endX) const {
    const std::size_t rowFloats = std::size_t(width_) * 4;
    const int taps = int(kernel_.size());
    firstX = std::clamp(firstX, 0, width_);
    endX = std::clamp(endX, firstX, width_);
    const std::size_t first = std::size_t(firstX) * 4, floats = std::size_t(endX - firstX) * 4;
    if (floats == 0 || endY <= firstY || !alongY_) return;
    // 16 pixels of a band's rows and the rows around them: (16 + 2 · taps) · 256 bytes.
    constexpr std::size_t kColumnFloats = 64;
    thread_local std::vector<const float*> before, after;
    before.resize(std::size_t(taps));
    after.resize(std::size_t(taps));
    const float* plane = premultiplied_.get() + first;
    for (std::size_t at = 0; at < floats; at += kColumnFloats) {
        const std::size_t count = std::min(kColumnFloats, floats - at);
        for (int y = firstY; y < endY; ++y) {
            for (int i = 1; i < taps; ++i) {
                before[std::size_t(i)] = plane + std::size_t(std::max(y - i, 0)) * rowFloats + at;
                after[std::size_t(i)] = plane + std::size_t(std::min(y + i, height_ - 1)) * rowFloats + at;
            }
            sumTaps(sums + std::size_t(y - firstY) * floats + at, plane + std::size_t(y) * rowFloats + at,
                    before.data(), after.data(), kernel_.data(), taps, count);
        }
    }
}

void KivGaussianPassLoops::sumRow(int y, float* sum, std::vector<float>& scratch, int firstX, int endX) const {
    const std::size_t rowFloats = std::size_t(width_) * 4;
    const int taps = int(kernel_.size());
    firstX = std::clamp(firstX, 0, width_);
    endX = endX < 0 ? width_ : std::clamp(endX, firstX, width_);
    const std::size_t first = std::size_t(firstX) * 4, floats = std::size_t(endX - firstX) * 4;
    if (floats == 0) return;
    // Each tap's pixels on either side, as plain offsets.
    thread_local std::vector<const float*> before, after;
    before.resize(std::size_t(taps));
    after.resize(std::size_t(taps));
    if (alongY_) {
        // Whole rows above and below: the edge rows repeat beyond the ends.
        const float* plane = premultiplied_.get() + first;
        for (int i = 1; i < taps; ++i) {
            before[std::size_t(i)] = plane + std::size_t(std::max(y - i, 0)) * rowFloats;
            after[std::size_t(i)] = plane + std::size_t(std::min(y + i, height_ - 1)) * rowFloats;
        }
        sumTaps(sum, plane + std::size_t(y) * rowFloats, before.data(), after.data(), kernel_.data(), taps, floats);
        return;
    }
    // The row premultiplied with its edge pixels repeated beyond both ends.
    const std::size_t margin = std::size_t(taps - 1) * 4;
    scratch.resize(rowFloats + 2 * margin);
    float* centre = scratch.data() + margin;
    premultiplyRow(y, centre);
    for (std::size_t k = 0; k < margin; k += 4) {
        std::copy(centre, centre + 4, scratch.begin() + std::ptrdiff_t(k));
        std::copy(centre + rowFloats - 4, centre + rowFloats, scratch.begin() + std::ptrdiff_t(margin + rowFloats + k));
    }
    centre += first;
    for (int i = 1; i < taps; ++i) {
        before[std::size_t(i)] = centre - std::ptrdiff_t(i) * 4;
        after[std::size_t(i)] = centre + std::ptrdiff_t(i) * 4;
    }
    sumTaps(sum, centre, before.data(), after.data(), kernel_.data(), taps, floats);
}
