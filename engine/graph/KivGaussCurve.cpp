/*
 * Builds the falling half of a Gaussian, cut off at a finite distance, and packs it into a
 * texture. length() and weights() share twoSigmaSquared(), so the number of weights follows the
 * curve's reach; storageWithWeights() then splits each 16-bit weight over two byte channels.
 * Nothing is kept between calls.
 */
#include "engine/graph/KivGaussCurve.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/Color.h"

#include <algorithm>
#include <cmath>

namespace {

// 2·ln 255 and ln 255: the curve falls to 1/255 at distance radius + 1.
constexpr double kTwoLn255 = 11.082527090316852;
constexpr double kLn255 = 5.541263545158426;
constexpr double kOneOver255 = 0.00392156862745098;

// 2σ² of the curve of that radius.
double twoSigmaSquared(float radius) {
    const float q = (radius + 1.0f) * (radius + 1.0f);
    const double sigma = std::sqrt(double(q) / kTwoLn255);
    return 2.0 * sigma * sigma;
}

}  // namespace

int KivGaussCurve::length(float radius, int maxLength) {
    // Since 2σ² · ln 255 is (radius + 1)², the root is radius + 1: radius 2.5 gives 3.5, hence 4
    // weights, for distances 0 to 3.
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(twoSigmaSquared(radius) * kLn255))), 1,
                      std::max(1, maxLength));
}

std::vector<uint16_t> KivGaussCurve::weights(float radius, int maxLength, float* curveSum) {
    const double a = twoSigmaSquared(radius);
    const int n = length(radius, maxLength);
    std::vector<uint16_t> weights(static_cast<std::size_t>(n));
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        float w = 1.0f;
        if (i > 0) {
            const auto e = static_cast<float>(std::exp(-double(i) * double(i) / a));
            w = static_cast<float>(double(e) - kOneOver255);
            // Only the side weights are added, before rounding: the blur divides by 2 · sum + 1,
            // each side weight counted twice and the centre once.
            sum += w;
        }
        // Subtracting 1/255 can leave the last weight slightly below 0, which the clamp stores as
        // 0.
        weights[static_cast<std::size_t>(i)] =
            static_cast<uint16_t>(std::clamp<long>(std::lround(double(w) * 65535.0), 0, 65535));
    }
    if (curveSum) *curveSum = sum;
    return weights;
}

std::shared_ptr<KivStorage2> KivGaussCurve::storageWithWeights(const std::vector<uint16_t>& weights) {
    const int n = static_cast<int>(weights.size());
    if (n <= 0) return nullptr;
    auto storage = KivStorage2::initWithSize(CGSizeMake(n, 1), Color::clearColor(), KivPixelFormat::RGBA8);
    if (!storage) return nullptr;
    storage->setName(QStringLiteral("Gauss Curve"));
    {
        KivStorage2Lock writing(*storage, KivStorage2Lock::Access::ReadAndWrite);
        uint8_t* texels = storage->data8();
        if (!texels) return nullptr;
        for (int i = 0; i < n; ++i) {
            const uint16_t v = weights[static_cast<std::size_t>(i)];
            // Weight 0x1234 becomes red 0x12 and green 0x34.
            texels[i * 4 + 0] = static_cast<uint8_t>(v >> 8);
            texels[i * 4 + 1] = static_cast<uint8_t>(v & 0xff);
            texels[i * 4 + 2] = 0;
            texels[i * 4 + 3] = 0;
        }
    }
    // The texels no longer match the clear colour the storage was made with.
    storage->setPlainColor(std::nullopt);
    return storage;
}
