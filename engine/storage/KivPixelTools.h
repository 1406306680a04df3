#pragma once

#include "engine/storage/KivPixelFormat.h"

#include <cstdint>

// Pixel formats and single-pixel conversions.
//
// A pixel format is an integer from 0 to 13:
//   0  unassigned, sized like 1          7  R, G, B, A unsigned 16-bit
//   1  one unsigned byte (mask, grey)    8  two signed 16-bit integers (x, y)
//   2  one half float                    9  grey, alpha bytes (import only)
//   3  one unsigned 16-bit value        10  R, G, B bytes (import only)
//   4  one 32-bit float                 11  C, M, Y, K bytes (import only; 255 = no ink)
//   5  R, G, B, A bytes (the default)   12  C, M, Y, K, A bytes (import only)
//   6  R, G, B, A half floats           13  R, G, B 32-bit floats
// Multi-byte components are little-endian; colour is stored straight (not
// premultiplied). Every function here is stateless and thread-safe.
class KivPixelTools {
public:
    using Format = std::int64_t;

    static constexpr Format DefaultFormat = KivPixelFormat::RGBA8;

    // Sizes from the format table; 1 for any value outside it (negative included).
    static std::int32_t bytesPerPixel(Format format);
    static std::int32_t componentsPerPixel(Format format);
    static std::int32_t bytesPerComponent(Format format);

    static Format bestOneComponent16bitFormat() { return KivPixelFormat::OneComponentHalf; }
    static Format bestRGBA16bitFormat() { return KivPixelFormat::RGBAHalf; }

    // How a buffer of the format is handed to OpenGL ES. glFormat is the format of
    // the pixel data (and the internal format, except for 16-bit unsigned formats,
    // which this machine's drivers only accept with a sized internal format);
    // glType is the component type for upload; glReadType the component type for
    // glReadPixels (half floats read back as GL_HALF_FLOAT, not the _OES value).
    // Formats 9 to 12 are never uploaded; 4, 8 and 13 fall back to RGBA bytes.
    static std::uint32_t glFormat(Format format);
    static std::uint32_t glInternalFormat(Format format);
    static std::uint32_t glType(Format format);
    static std::uint32_t glReadType(Format format);

    // Converts one pixel. Reads the whole source pixel before writing, then writes
    // one whole destination pixel (bytesPerPixel(to) bytes), or nothing for a pair
    // without a conversion (same format, destinations 0, 4, 8-13, sources 0, 4, 8,
    // 13). r, g, b (0..1) colour a one-component source or serve as the
    // background grey (r) when RGBA becomes one component; alphaOnly takes a
    // one-component value as alpha only (1 -> 5) or reads only alpha (5 -> 1, 2, 3).
    // src and dst may be the same pixel.
    static void convertFrom(Format from, Format to, const void* src, void* dst, float r, float g, float b,
                            bool alphaOnly);

    // Converts `count` pixels of a row, with the same results as convertFrom on
    // each pixel; the pairs used on whole buffers (RGBA bytes to and from halves
    // and 16-bit unsigned, one component to RGBA bytes as alpha, CMYK and CMYK
    // with alpha to RGBA bytes) run loops of their own. The rows must not overlap.
    static void convertRow(Format from, Format to, const void* src, void* dst, std::int64_t count, float r, float g,
                           float b, bool alphaOnly);

    // Half-precision encoding: truncates the dropped mantissa bits (no rounding),
    // flushes values below 2^-24 to zero and overflows to infinity.
    static std::uint16_t floatToHalf(float value);
    // The exact widening of a half.
    static float halfToFloat(std::uint16_t half);
};
