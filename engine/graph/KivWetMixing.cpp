#include "engine/graph/KivWetMixing.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/storage/KivPixelFormat.h"

#include <algorithm>
#include <cstddef>

namespace {

inline float mix(float x, float y, float a) { return x * (1.0f - a) + y * a; }

// The paint b takes in the canvas s by alpha.
void pickUp(float b[4], const float s[4], float alpha) {
    if (b[3] == 0.0f) {
        for (int c = 0; c < 3; ++c) b[c] = s[c];
        b[3] = s[3] * alpha;
    } else if (s[3] == 0.0f) {
        b[3] *= 1.0f - alpha;
    } else if (b[3] == 1.0f && s[3] == 1.0f) {
        for (int c = 0; c < 3; ++c) b[c] = mix(b[c], s[c], alpha);
    } else {
        const float A = b[3] * (1.0f - alpha) + s[3] * alpha;
        if (A > 0.0001f) {
            for (int c = 0; c < 3; ++c) b[c] = mix(b[c] * b[3], s[c] * s[3], alpha) / A;
            b[3] = A;
        }
    }
}

// The rows of the wet content take in the canvas, a run of pixels at a time.
template <int64_t Format>
void mixRows(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha) {
    using Pixels = KivDabPixels<Format>;
    const int width = std::min(wet.width, canvas.width), height = std::min(wet.height, canvas.height);
    constexpr int kRun = 256;
    float paint[kRun * 4], under[kRun * 4];
    for (int y = 0; y < height; ++y) {
        uint8_t* to = wet.pixels + std::ptrdiff_t(y) * wet.bytesPerRow;
        const uint8_t* from = canvas.pixels + std::ptrdiff_t(y) * canvas.bytesPerRow;
        for (int x0 = 0; x0 < width; x0 += kRun) {
            const int count = std::min(kRun, width - x0);
            uint8_t* run = to + std::ptrdiff_t(x0) * Pixels::kBytes;
            Pixels::loadRun(run, paint, count);
            Pixels::loadRun(from + std::ptrdiff_t(x0) * Pixels::kBytes, under, count);
            for (int x = 0; x < count; ++x) pickUp(paint + std::ptrdiff_t(x) * 4, under + std::ptrdiff_t(x) * 4, alpha);
            Pixels::storeRun(run, paint, count);
        }
    }
}

}  // namespace

bool KivWetMixing::mixesIn(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8;
}

void KivWetMixing::mix(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha) {
    if (!wet.pixels || !canvas.pixels || wet.format != canvas.format || !mixesIn(wet.format)) return;
    if (wet.format == KivPixelFormat::RGBAHalf)
        mixRows<KivPixelFormat::RGBAHalf>(wet, canvas, alpha);
    else
        mixRows<KivPixelFormat::RGBA8>(wet, canvas, alpha);
}
