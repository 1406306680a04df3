#pragma once

#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// One pixel of each format the dab and wet loops work in as four floats in
// 0…1, and runs of pixels to and from four floats each (half floats converted a
// vector at a time); bytes are rounded as an 8-bit framebuffer rounds.
template <int64_t Format>
struct KivDabPixels;

template <>
struct KivDabPixels<KivPixelFormat::RGBAHalf> {
    static constexpr int kBytes = 8;
    static void load(const uint8_t* p, float v[4]) {
        uint16_t h[4];
        std::memcpy(h, p, sizeof h);
        for (int c = 0; c < 4; ++c) v[c] = KivHalfFloats::widen(h[c]);
    }
    static void store(uint8_t* p, const float v[4]) {
        uint16_t h[4];
        for (int c = 0; c < 4; ++c) h[c] = KivHalfFloats::narrow(v[c]);
        std::memcpy(p, h, sizeof h);
    }
    static void loadRun(const uint8_t* p, float* v, int count) {
        KivHalfFloats::widenRow(reinterpret_cast<const uint16_t*>(p), v, std::size_t(count) * 4);
    }
    static void storeRun(uint8_t* p, const float* v, int count) {
        KivHalfFloats::narrowRow(v, reinterpret_cast<uint16_t*>(p), std::size_t(count) * 4);
    }
};

template <>
struct KivDabPixels<KivPixelFormat::RGBA8> {
    static constexpr int kBytes = 4;
    static void load(const uint8_t* p, float v[4]) {
        for (int c = 0; c < 4; ++c) v[c] = float(p[c]) * (1.0f / 255.0f);
    }
    static void store(uint8_t* p, const float v[4]) {
        for (int c = 0; c < 4; ++c) p[c] = uint8_t(int(std::min(1.0f, std::max(0.0f, v[c])) * 255.0f + 0.5f));
    }
    static void loadRun(const uint8_t* p, float* v, int count) {
        for (int x = 0; x < count; ++x) load(p + std::ptrdiff_t(x) * kBytes, v + std::ptrdiff_t(x) * 4);
    }
    static void storeRun(uint8_t* p, const float* v, int count) {
        for (int x = 0; x < count; ++x) store(p + std::ptrdiff_t(x) * kBytes, v + std::ptrdiff_t(x) * 4);
    }
};

// A one-component target holds red; the rest reads as an opaque black pixel.
template <>
struct KivDabPixels<KivPixelFormat::OneComponent8> {
    static constexpr int kBytes = 1;
    static void load(const uint8_t* p, float v[4]) {
        v[0] = float(p[0]) * (1.0f / 255.0f);
        v[1] = v[2] = 0;
        v[3] = 1;
    }
    static void store(uint8_t* p, const float v[4]) {
        p[0] = uint8_t(int(std::min(1.0f, std::max(0.0f, v[0])) * 255.0f + 0.5f));
    }
};
