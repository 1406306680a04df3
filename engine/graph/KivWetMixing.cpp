#include "engine/graph/KivWetMixing.h"

#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <algorithm>
#include <cstring>

namespace {

void loadBytes(const uint8_t* p, float v[4]) {
    for (int c = 0; c < 4; ++c) v[c] = float(p[c]) * (1.0f / 255.0f);
}

// Rounded as an 8-bit framebuffer rounds.
void storeBytes(uint8_t* p, const float v[4]) {
    for (int c = 0; c < 4; ++c) p[c] = uint8_t(int(std::clamp(v[c], 0.0f, 1.0f) * 255.0f + 0.5f));
}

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

}  // namespace

bool KivWetMixing::mixesIn(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8;
}

void KivWetMixing::mix(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha) {
    if (!wet.pixels || !canvas.pixels || wet.format != canvas.format || !mixesIn(wet.format)) return;
    const bool half = wet.format == KivPixelFormat::RGBAHalf;
    const int bytes = half ? 8 : 4;
    const int width = std::min(wet.width, canvas.width), height = std::min(wet.height, canvas.height);
    // Halves are widened and narrowed a run at a time.
    constexpr int kRun = 256;
    float paint[kRun * 4], under[kRun * 4];
    for (int y = 0; y < height; ++y) {
        uint8_t* to = wet.pixels + std::ptrdiff_t(y) * wet.bytesPerRow;
        const uint8_t* from = canvas.pixels + std::ptrdiff_t(y) * canvas.bytesPerRow;
        for (int x0 = 0; x0 < width; x0 += kRun) {
            const int count = std::min(kRun, width - x0);
            uint8_t* run = to + std::ptrdiff_t(x0) * bytes;
            const uint8_t* runUnder = from + std::ptrdiff_t(x0) * bytes;
            if (half) {
                KivHalfFloats::widenRow(reinterpret_cast<const uint16_t*>(run), paint, std::size_t(count) * 4);
                KivHalfFloats::widenRow(reinterpret_cast<const uint16_t*>(runUnder), under, std::size_t(count) * 4);
            } else {
                for (int x = 0; x < count; ++x) {
                    loadBytes(run + std::ptrdiff_t(x) * bytes, paint + std::ptrdiff_t(x) * 4);
                    loadBytes(runUnder + std::ptrdiff_t(x) * bytes, under + std::ptrdiff_t(x) * 4);
                }
            }
            for (int x = 0; x < count; ++x) pickUp(paint + std::ptrdiff_t(x) * 4, under + std::ptrdiff_t(x) * 4, alpha);
            if (half) {
                KivHalfFloats::narrowRow(paint, reinterpret_cast<uint16_t*>(run), std::size_t(count) * 4);
            } else {
                for (int x = 0; x < count; ++x) storeBytes(run + std::ptrdiff_t(x) * bytes, paint + std::ptrdiff_t(x) * 4);
            }
        }
    }
}
