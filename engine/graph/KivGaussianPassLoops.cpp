#include "engine/graph/KivGaussianPassLoops.h"

#include <algorithm>
#include <memory>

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
    constexpr float kByte = 1.0f / 255.0f;
    for (int x = 0; x < width_; ++x) {
        float alpha = float(from[x * 4 + 3]) * kByte;
        if (invertAlpha_) alpha = 1.0f - alpha;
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

void KivGaussianPassLoops::sumRow(int y, float* sum, std::vector<float>& scratch, int firstX, int endX) const {
    const std::size_t rowFloats = std::size_t(width_) * 4;
    const int taps = int(kernel_.size());
    firstX = std::clamp(firstX, 0, width_);
    endX = endX < 0 ? width_ : std::clamp(endX, firstX, width_);
    const std::size_t first = std::size_t(firstX) * 4, floats = std::size_t(endX - firstX) * 4;
    if (floats == 0) return;
    if (alongY_) {
        // Whole rows above and below, weighted: the edge rows repeat beyond the ends.
        const float* plane = premultiplied_.get() + first;
        const float* row = plane + std::size_t(y) * rowFloats;
        for (std::size_t k = 0; k < floats; ++k) sum[k] = kernel_[0] * row[k];
        for (int i = 1; i < taps; ++i) {
            const float w = kernel_[std::size_t(i)];
            const float* above = plane + std::size_t(std::max(y - i, 0)) * rowFloats;
            const float* below = plane + std::size_t(std::min(y + i, height_ - 1)) * rowFloats;
            for (std::size_t k = 0; k < floats; ++k) sum[k] += w * (above[k] + below[k]);
        }
        return;
    }
    // The row premultiplied with its edge pixels repeated beyond both ends, so every tap is a plain offset.
    const std::size_t margin = std::size_t(taps - 1) * 4;
    scratch.resize(rowFloats + 2 * margin);
    float* centre = scratch.data() + margin;
    premultiplyRow(y, centre);
    for (std::size_t k = 0; k < margin; k += 4) {
        std::copy(centre, centre + 4, scratch.begin() + std::ptrdiff_t(k));
        std::copy(centre + rowFloats - 4, centre + rowFloats, scratch.begin() + std::ptrdiff_t(margin + rowFloats + k));
    }
    centre += first;
    for (std::size_t k = 0; k < floats; ++k) sum[k] = kernel_[0] * centre[k];
    for (int i = 1; i < taps; ++i) {
        const float w = kernel_[std::size_t(i)];
        const float* left = centre - std::ptrdiff_t(i) * 4;
        const float* right = centre + std::ptrdiff_t(i) * 4;
        for (std::size_t k = 0; k < floats; ++k) sum[k] += w * (left[k] + right[k]);
    }
}
