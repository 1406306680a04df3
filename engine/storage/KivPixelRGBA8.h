#pragma once

#include <cstdint>

// One pixel of four unsigned bytes r, g, b, a in memory order (read as a
// little-endian 32-bit word, r is the low byte). A one-component buffer carries
// its value in a.
struct KivPixelRGBA8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    friend bool operator==(const KivPixelRGBA8&, const KivPixelRGBA8&) = default;
};

static_assert(sizeof(KivPixelRGBA8) == 4, "a pixel is four bytes without padding");
