#pragma once

#include "engine/graph/KivGaussianBlurOperation.h"
#include "platform/CGRect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

using Pixel = std::array<uint8_t, 4>;
using PixelAt = std::function<Pixel(int x, int y)>;

// Colour and translucency that change from pixel to pixel, with transparent holes.
inline Pixel picture(int x, int y) {
    const uint8_t alpha = (x / 37 + y / 23) % 5 == 0 ? 0 : uint8_t(90 + (x * 3 + y * 5) % 166);
    return {uint8_t((x * 7 + y) % 256), uint8_t((x ^ y) % 256), uint8_t((y * 3) % 256), alpha};
}

// The blur written out on its own, in doubles: premultiplied sums along x and
// then along y with the curve's 16-bit weights over 2·sum + 1, edges clamped,
// divided by the summed alpha; the intermediate held as 8-bit straight colour
// like the tile between the two passes. The result straight, unrounded.
inline std::vector<std::array<double, 4>> blurReferenceUnrounded(const PixelAt& source, int w, int h, float radius) {
    float sum = 0;
    const auto weights = KivGaussianBlurOperation::gaussianCurveWeights(radius, &sum);
    const int n = int(weights.size());
    const double divider = 2.0 * double(sum) + 1.0;
    std::vector<double> kernel(weights.size());
    for (int i = 0; i < n; ++i) kernel[std::size_t(i)] = (i == 0 ? 1.0 : weights[std::size_t(i)] / 65535.0) / divider;
    const auto pass = [&](const std::function<std::array<uint8_t, 4>(int)>& at) {
        std::array<double, 4> acc{};
        for (int i = -(n - 1); i <= n - 1; ++i) {
            const auto p = at(i);
            const double a = p[3] / 255.0;
            const double k = kernel[std::size_t(std::abs(i))];
            for (int c = 0; c < 3; ++c) acc[std::size_t(c)] += k * p[std::size_t(c)] / 255.0 * a;
            acc[3] += k * a;
        }
        if (acc[3] <= 0) return std::array<double, 4>{};
        for (int c = 0; c < 3; ++c) acc[std::size_t(c)] /= acc[3];
        return acc;
    };
    const auto rounded = [](const std::array<double, 4>& p) {
        std::array<uint8_t, 4> out{};
        for (std::size_t c = 0; c < 4; ++c) out[c] = uint8_t(std::lround(std::clamp(p[c], 0.0, 1.0) * 255));
        return out;
    };
    std::vector<std::array<uint8_t, 4>> across(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            across[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                rounded(pass([&](int d) { return source(std::clamp(x + d, 0, w - 1), y); }));
    std::vector<std::array<double, 4>> result;
    result.reserve(across.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.push_back(pass([&](int d) { return across[std::size_t(std::clamp(y + d, 0, h - 1)) * std::size_t(w) + std::size_t(x)]; }));
    return result;
}

// The same rounded to 8-bit straight RGBA, like the blurred tile.
inline std::vector<uint8_t> blurReference(const PixelAt& source, int w, int h, float radius) {
    std::vector<uint8_t> result;
    for (const auto& p : blurReferenceUnrounded(source, w, h, radius))
        for (std::size_t c = 0; c < 4; ++c) result.push_back(uint8_t(std::lround(std::clamp(p[c], 0.0, 1.0) * 255)));
    return result;
}

// The picture's pixels as RGBA bytes, row after row.
inline std::vector<uint8_t> pictureBytes(int w, int h) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel p = picture(x, y);
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
    return bytes;
}

// The bytes of a clipped draw that differ from the unclipped one's inside
// the clip, or from opaque mid grey (what the output held) outside it.
inline int wrongAroundClip(const std::vector<uint8_t>& part, const std::vector<uint8_t>& all, CGRect clip, int w, int h) {
    const std::array<uint8_t, 4> grey = {128, 128, 128, 255};
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            const bool inside = CGRectContainsPoint(clip, CGPointMake(x + 0.5, y + 0.5));
            for (std::size_t c = 0; c < 4; ++c) wrong += part[i + c] != (inside ? all[i + c] : grey[c]);
        }
    return wrong;
}
