/*
 * Maps values in [0, 1] to halves whose magnitude grows with the distance from 0.5, and back. The
 * float functions do the arithmetic, the 16-bit ones add conversion and clamping, and the row
 * functions run those over unaligned bytes.
 */
#include "engine/storage/KivHalfPacking.h"

#include "engine/storage/KivPixelTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KivHalfPacking {

namespace {
// The 29 binades below 32768 take 1024 shares each and the top one 1023, for the 1023 steps of 32
// up to 65504: 29 × 1024 + 1023 = 30719.
constexpr double kBinade = 1024.0 / 30719.0;
constexpr double kTopStart = 29.0 * kBinade;
}  // namespace

float halfPack(float v) {
    const double p = 2.0 * double(v) - 1.0;
    const double a = std::fabs(p);
    const double s = p >= 0.0 ? 1.0 : -1.0;
    double mapped = 0.0;
    double halfStep = 0.0;
    if (a >= kTopStart) {
        mapped = 32768.0 + (a - kTopStart) / (1.0 - kTopStart) * (65504.0 - 32768.0);
        halfStep = 16.0;
    } else {
        // For v = 0.75, a = 0.5 is 14.9995 binades, so i = 1, low = 1 and mapped = 1.9995; the
        // half step 2^-11 brings it to 2.
        const double i = std::ceil(a / kBinade - 14.0);
        const double low = std::exp2(i - 1.0);
        mapped = low + (a - (i + 13.0) * kBinade) / kBinade * low;
        halfStep = std::exp2(i - 12.0);
    }
    return static_cast<float>(s * (mapped + halfStep));
}

float halfUnpack(float h) {
    const double a = std::fabs(double(h));
    const double s = h >= 0.0f ? 1.0 : -1.0;
    double r = 0.0;
    if (a >= 32768.0) {
        r = kTopStart + (a - 32768.0) / (65504.0 - 32768.0) * (1.0 - kTopStart);
    } else {
        const double i = a > 0.0 ? std::max(-13.0, std::ceil(std::log2(a))) : -13.0;
        const double low = std::exp2(i - 1.0);
        r = (i + 13.0) * kBinade + (a - low) / low * kBinade;
    }
    // A magnitude above 65504, infinity included, would give more than 1.
    r = std::min(r, 1.0);
    return static_cast<float>((s * r + 1.0) / 2.0);
}

uint16_t packHalf(uint16_t plainHalf) {
    const float v = std::clamp(KivPixelTools::halfToFloat(plainHalf), 0.0f, 1.0f);
    // A NaN can come through the clamp, so it is replaced by 0 before the conversion.
    return KivPixelTools::floatToHalf(halfPack(std::isnan(v) ? 0.0f : v));
}

uint16_t unpackHalf(uint16_t packedHalf) {
    return KivPixelTools::floatToHalf(std::clamp(halfUnpack(KivPixelTools::halfToFloat(packedHalf)), 0.0f, 1.0f));
}

namespace {

void recodeHalves(const uint8_t* source, uint8_t* destination, int64_t count, uint16_t (*recode)(uint16_t)) {
    for (int64_t c = 0; c < count; ++c) {
        uint16_t half = 0;
        std::memcpy(&half, source + 2 * c, 2);
        half = recode(half);
        std::memcpy(destination + 2 * c, &half, 2);
    }
}

}  // namespace

void packHalves(const uint8_t* source, uint8_t* destination, int64_t count) {
    recodeHalves(source, destination, count, packHalf);
}

void unpackHalves(const uint8_t* source, uint8_t* destination, int64_t count) {
    recodeHalves(source, destination, count, unpackHalf);
}

}  // namespace KivHalfPacking
