#pragma once

#include <cstdint>

// The pixel formats a buffer carries, with the numbers the document files, the
// layer pixel files and the dictionary forms store. Formats travel as plain
// 64-bit integers (a stored number may be anything); these names say which one
// is meant. Sizes and meaning are in KivPixelTools.
namespace KivPixelFormat {
enum Value : std::int64_t {
    Unassigned = 0,         // sized like OneComponent8
    OneComponent8 = 1,      // one unsigned byte: mask, alpha or grey
    OneComponentHalf = 2,   // one half float
    OneComponent16 = 3,     // one unsigned 16-bit value
    OneComponentFloat = 4,  // one 32-bit float (CPU only)
    RGBA8 = 5,              // R, G, B, A bytes; the default
    RGBAHalf = 6,           // R, G, B, A half floats
    RGBA16 = 7,             // R, G, B, A unsigned 16-bit values
    XY16 = 8,               // two signed 16-bit integers, a coordinate pair (CPU only)
    GrayAlpha8 = 9,         // grey, alpha bytes (import only)
    RGB8 = 10,              // R, G, B bytes (import only)
    CMYK8 = 11,             // C, M, Y, K bytes, 255 = no ink (import only)
    CMYKA8 = 12,            // C, M, Y, K, A bytes (import only)
    RGBFloat = 13,          // R, G, B 32-bit floats (CPU only)
};
}  // namespace KivPixelFormat
