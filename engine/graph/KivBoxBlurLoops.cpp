#include "engine/graph/KivBoxBlurLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The loops below keep their bodies free of branches, each pixel's four
// lanes worked alike, so that the compiler vectorises them; they are built
// for the widest vectors the processor has and give the same values on each.
namespace {

// The widest radius whose window sums of premultiplied whole numbers stay
// below 2³² (16,383 taps of at most 65,025).
constexpr double kBoxLoopsMaxRadius = 8191;

// Four pixels: their 16 lanes as whole numbers and as floats, and their bytes.
using BoxLanes = int32_t __attribute__((vector_size(64)));
using BoxFloats = float __attribute__((vector_size(64)));
using BoxBytes = uint8_t __attribute__((vector_size(16)));

// Each lane the alpha of its pixel.
constexpr BoxLanes kBoxAlphaOfPixel = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
constexpr BoxLanes kBoxIsAlpha = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};

// A run of straight bytes premultiplied as whole numbers: colour · alpha,
// alpha · 255 (both at most 65,025). Sixteen pixels a step, four at a time:
// each pixel's word spread over its four lanes and shifted there to its byte.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void boxPremultiplyInts(
    const uint8_t* __restrict from, uint32_t* __restrict to, int count) {
    using Words = uint32_t __attribute__((vector_size(64)));
    // Lane i takes byte i % 4 of pixel quarter · 4 + i / 4.
    Words shifts{}, spreads[4]{};
    for (uint32_t i = 0; i < 16; ++i) {
        shifts[i] = (i % 4) * 8;
        for (uint32_t quarter = 0; quarter < 4; ++quarter) spreads[quarter][i] = quarter * 4 + i / 4;
    }
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        Words pixels;
        std::memcpy(&pixels, from + x * 4, sizeof pixels);
        for (int quarter = 0; quarter < 4; ++quarter) {
            const Words spread = __builtin_shuffle(pixels, spreads[quarter]);
            const Words alpha = spread >> 24u;
            const Words premultiplied = ((spread >> shifts) & 0xffu) * (kBoxIsAlpha ? Words{} + 255u : alpha);
            std::memcpy(to + (x + quarter * 4) * 4, &premultiplied, sizeof premultiplied);
        }
    }
    for (; x < count; ++x) {
        const uint32_t alpha = from[x * 4 + 3];
        const uint32_t factor[4] = {alpha, alpha, alpha, 255u};
        for (int c = 0; c < 4; ++c) to[x * 4 + c] = uint32_t(from[x * 4 + c]) * factor[c];
    }
}

// One pixel's sums to straight bytes, as the four-pixel step below does it.
void boxPixelToBytes(const float* s, float alphaScale, uint8_t* to) {
    const bool any = s[3] > 0.0f;
    for (int c = 0; c < 4; ++c) {
        const float q = c == 3 ? s[3] * alphaScale : s[c] / (any ? s[3] : 1.0f);
        const float v = any ? q : 0.0f;
        to[c] = uint8_t(int32_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f));
    }
}

// Sums of `count` pixels to straight bytes: each lane inside + outer ·
// (before + after); colour over alpha, alpha by `alphaScale`; clear where
// there is no alpha. The sums stay below 2³¹. Four pixels a step.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void boxSumsToBytes(
    const uint32_t* __restrict inside, const uint32_t* __restrict before, const uint32_t* __restrict after,
    float outer, float alphaScale, uint8_t* __restrict to, int count) {
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        BoxLanes in, b, a;
        std::memcpy(&in, inside + x * 4, sizeof in);
        std::memcpy(&b, before + x * 4, sizeof b);
        std::memcpy(&a, after + x * 4, sizeof a);
        const BoxFloats s = __builtin_convertvector(in, BoxFloats) + outer * __builtin_convertvector(b + a, BoxFloats);
        const BoxFloats alpha = __builtin_shuffle(s, kBoxAlphaOfPixel);
        const BoxLanes any = alpha > 0.0f;
        const BoxFloats one = BoxFloats{} + 1.0f;
        const BoxFloats q = kBoxIsAlpha ? s * alphaScale : s / (any ? alpha : one);
        const BoxFloats v = any ? q : BoxFloats{};
        const BoxFloats clamped = v > 0.0f ? (v < 1.0f ? v : one) : BoxFloats{};
        const BoxBytes bytes = __builtin_convertvector(__builtin_convertvector(clamped * 255.0f + 0.5f, BoxLanes), BoxBytes);
        std::memcpy(to + x * 4, &bytes, sizeof bytes);
    }
    for (; x < count; ++x) {
        float s[4];
        for (int c = 0; c < 4; ++c)
            s[c] = float(int32_t(inside[x * 4 + c])) + outer * float(int32_t(before[x * 4 + c] + after[x * 4 + c]));
        boxPixelToBytes(s, alphaScale, to + x * 4);
    }
}

// The window slid along a row: inside[x] = the sum of centre over
// x − (k − 1) … x + (k − 1), for x from 0 to count; `centre` holds k pixels
// before pixel 0 and k after the last.
void boxSlideAlongRow(const uint32_t* centre, uint32_t* inside, int count, int k) {
    uint32_t window[4] = {0, 0, 0, 0};
    for (int i = -(k - 1); i <= k - 1; ++i)
        for (int c = 0; c < 4; ++c) window[c] += centre[i * 4 + c];
    for (int x = 0; x < count; ++x)
        for (int c = 0; c < 4; ++c) {
            inside[x * 4 + c] = window[c];
            window[c] += centre[(x + k) * 4 + c] - centre[(x - (k - 1)) * 4 + c];
        }
}

// window += entering − leaving, over whole lanes (wrapping, exact in the end).
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void boxMoveWindow(
    uint32_t* __restrict window, const uint32_t* __restrict entering, const uint32_t* __restrict leaving,
    std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) window[i] += entering[i] - leaving[i];
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void boxAddLanes(
    uint32_t* __restrict window, const uint32_t* __restrict row, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) window[i] += row[i];
}

}  // namespace

KivBoxBlurLoops::KivBoxBlurLoops(double radius) {
    const double rho = std::isfinite(radius) ? std::clamp(radius, 0.0, kBoxLoopsMaxRadius) : 0.0;
    reach_ = int(std::ceil(rho));
    outer_ = reach_ > 0 ? float(rho - (reach_ - 1)) : 0.0f;
    alphaScale_ = float(1.0 / (65025.0 * (2.0 * rho + 1.0)));
}

void KivBoxBlurLoops::blurRow(const uint8_t* row, int width, int firstX, int endX, uint8_t* to,
                              Scratch& scratch) const {
    const int count = endX - firstX, k = reach_;
    if (count <= 0 || width <= 0) return;
    // The pixels the row's windows read, k beyond both ends, edges repeated,
    // then the inside sums.
    const std::size_t padded = std::size_t(count + 2 * k) * 4;
    scratch.resize(padded + std::size_t(count) * 4);
    uint32_t* lanes = scratch.data();
    uint32_t* inside = lanes + padded;
    const int start = firstX - k;
    const int lo = std::max(start, 0), hi = std::min(endX + k, width);
    boxPremultiplyInts(row + std::ptrdiff_t(lo) * 4, lanes + std::ptrdiff_t(lo - start) * 4, hi - lo);
    for (int j = 0; j < lo - start; ++j) std::memcpy(lanes + j * 4, lanes + (lo - start) * 4, 16);
    for (int j = hi - start; j < count + 2 * k; ++j) std::memcpy(lanes + j * 4, lanes + (hi - start - 1) * 4, 16);
    const uint32_t* centre = lanes + std::ptrdiff_t(k) * 4;
    if (k == 0) {
        boxSumsToBytes(centre, centre, centre, 0.0f, alphaScale_, to, count);
        return;
    }
    boxSlideAlongRow(centre, inside, count, k);
    boxSumsToBytes(inside, centre - std::ptrdiff_t(k) * 4, centre + std::ptrdiff_t(k) * 4, outer_, alphaScale_, to,
                   count);
}

void KivBoxBlurLoops::blurColumns(const uint8_t* input, std::ptrdiff_t inputBytesPerRow, int height, int firstX,
                                  int endX, int firstY, int endY, uint8_t* output, std::ptrdiff_t outputBytesPerRow,
                                  Scratch& scratch) const {
    const int columns = endX - firstX, k = reach_;
    if (columns <= 0 || endY <= firstY || height <= 0) return;
    const std::size_t lanes = std::size_t(columns) * 4;
    // The window, the row leaving it (above) and the row entering it (below).
    scratch.resize(lanes * 3);
    uint32_t* window = scratch.data();
    uint32_t* above = window + lanes;
    uint32_t* below = above + lanes;
    const auto premultiplied = [&](int y, uint32_t* to) {
        boxPremultiplyInts(input + std::ptrdiff_t(std::clamp(y, 0, height - 1)) * inputBytesPerRow + firstX * 4, to,
                           columns);
    };
    const auto rowOut = [&](int y) { return output + std::ptrdiff_t(y) * outputBytesPerRow + firstX * 4; };
    if (k == 0) {
        for (int y = firstY; y < endY; ++y) {
            premultiplied(y, window);
            boxSumsToBytes(window, window, window, 0.0f, alphaScale_, rowOut(y), columns);
        }
        return;
    }
    std::fill(window, window + lanes, 0u);
    for (int j = -(k - 1); j <= k - 1; ++j) {
        premultiplied(firstY + j, below);
        boxAddLanes(window, below, lanes);
    }
    premultiplied(firstY - k, above);
    for (int y = firstY; y < endY; ++y) {
        premultiplied(y + k, below);
        boxSumsToBytes(window, above, below, outer_, alphaScale_, rowOut(y), columns);
        // The row at y − (k − 1) leaves the window and is the next row's pair above.
        premultiplied(y - (k - 1), above);
        boxMoveWindow(window, below, above, lanes);
    }
}
