#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The three box passes written as plain loops over whole arrays, each mean
// summed afresh: a × 256 in, pixels beyond the storage 0, the divisor 2w + 1,
// the last vertical pass turned into alpha (doubled at hardness 0).
inline std::vector<uint8_t> blurReference(const std::vector<uint8_t>& alpha, int w, int h, int radius, double hardness,
                                          bool invert) {
    const int c = radius / 3, b = (radius - c) / 2;
    const int boxes[3] = {radius - c - b, b, c};
    std::vector<long> first(alpha.size()), second(alpha.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) first[i] = second[i] = alpha[i] * 256;
    std::vector<uint8_t> out(alpha.size());
    for (int k = 0; k < 3; ++k) {
        const int half = boxes[k];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                long sum = 0;
                for (int i = x - half; i <= x + half; ++i)
                    if (i >= 0 && i < w) sum += second[std::size_t(y) * w + i];
                first[std::size_t(y) * w + x] = std::lround(double(sum) / (2 * half + 1));
            }
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                long sum = 0;
                for (int j = y - half; j <= y + half; ++j)
                    if (j >= 0 && j < h) sum += first[std::size_t(j) * w + x];
                const long m = std::lround(double(sum) / (2 * half + 1));
                if (k < 2) {
                    second[std::size_t(y) * w + x] = m;
                    continue;
                }
                double v = invert ? 65280 - m : m;
                v = hardness < 1 ? std::min(65280.0, v / (1 - hardness)) : (v > 0 ? 65280 : 0);
                out[std::size_t(y) * w + x] = uint8_t(std::min(255L, long(v) / 128));
            }
    }
    return out;
}
