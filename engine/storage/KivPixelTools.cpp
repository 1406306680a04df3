#include "engine/storage/KivPixelTools.h"

#include "engine/storage/KivColorSpaceConversions.h"
#include "engine/storage/KivPixelFormat.h"
#include "platform/GLES.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

struct FormatInfo {
    std::int32_t bytesPerPixel;
    std::int32_t components;
    std::int32_t bytesPerComponent;
};

constexpr std::array<FormatInfo, 14> formatTable{{
    {1, 1, 1},   // 0 unassigned
    {1, 1, 1},   // 1 byte
    {2, 1, 2},   // 2 half
    {2, 1, 2},   // 3 unsigned short
    {4, 1, 4},   // 4 float
    {4, 4, 1},   // 5 RGBA bytes
    {8, 4, 2},   // 6 RGBA halves
    {8, 4, 2},   // 7 RGBA unsigned shorts
    {4, 2, 2},   // 8 x, y shorts
    {2, 2, 1},   // 9 grey, alpha
    {3, 3, 1},   // 10 RGB
    {4, 4, 1},   // 11 CMYK
    {5, 5, 1},   // 12 CMYKA
    {12, 3, 4},  // 13 RGB floats
}};

bool inTable(KivPixelTools::Format format) { return format >= KivPixelFormat::Unassigned && format < std::int64_t(formatTable.size()); }

// Results of the conversions are defined for 0..1; beyond that the stores are
// limited to their range rather than wrapping (and NaN gives 0).
std::uint8_t storeByte(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<std::uint8_t>(value);
}

std::uint16_t storeShort(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 65535.0) return 65535;
    return static_cast<std::uint16_t>(value);
}

// B(x), W(x), N(x), H(x), up(v), down(v) and L(R, G, B).
std::uint8_t B(double x) { return storeByte(x * 255.0 + 0.49999); }
std::uint16_t W(double x) { return storeShort(x * 65535.0 + 0.49999); }
std::uint8_t N(double x) { return storeByte(std::round(x * 255.0)); }
std::uint16_t H(double x) { return KivPixelTools::floatToHalf(static_cast<float>(x)); }
std::uint16_t up(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); }
std::uint8_t down(std::uint16_t v) { return static_cast<std::uint8_t>(v / 257); }
float L(double r, double g, double b) {
    return static_cast<float>(0.299 * r / 255.0 + 0.587 * g / 255.0 + 0.114 * b / 255.0);
}
double F(std::uint16_t half) { return KivPixelTools::halfToFloat(half); }

// One source pixel, read completely, in the encoding its destination wants:
// the single value for formats 1, 2 and 3, the four components for 5, 6 and 7.
struct Source {
    std::uint8_t toByte = 0;
    std::uint16_t toShort = 0;
    std::uint16_t toHalf = 0;
    std::array<std::uint8_t, 4> rgba8{};
    std::array<std::uint16_t, 4> rgba16{};
    std::array<std::uint16_t, 4> rgbaHalf{};
};

std::uint16_t readShort(const std::uint8_t* p, int index) {
    std::uint16_t v;
    std::memcpy(&v, p + 2 * index, 2);
    return v;
}

void writeShorts(std::uint8_t* p, const std::uint16_t* values, int count) {
    std::memcpy(p, values, 2 * std::size_t(count));
}

// A source whose colour is given as bytes R, G, B, A with its grey value y:
// formats 9, 10, 11, 12 and (with y from the background rule) 5.
void fromBytes(KivPixelTools::Format to, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
               std::uint8_t yByte, double y, Source& s) {
    switch (to) {
    case KivPixelFormat::OneComponent8: s.toByte = yByte; break;
    case KivPixelFormat::OneComponentHalf: s.toHalf = H(y); break;
    case KivPixelFormat::OneComponent16: s.toShort = up(yByte); break;
    case KivPixelFormat::RGBA8: s.rgba8 = {r, g, b, a}; break;
    case KivPixelFormat::RGBAHalf: s.rgbaHalf = {H(r / 255.0), H(g / 255.0), H(b / 255.0), H(a / 255.0)}; break;
    case KivPixelFormat::RGBA16: s.rgba16 = {up(r), up(g), up(b), up(a)}; break;
    default: break;
    }
}

// A one-component source: its value in the three encodings, coloured by r, g, b.
void fromAlpha(KivPixelTools::Format to, std::uint8_t a8, std::uint16_t a16, std::uint16_t aHalf, float r, float g,
               float b, Source& s) {
    switch (to) {
    case KivPixelFormat::OneComponent8: s.toByte = a8; break;
    case KivPixelFormat::OneComponentHalf: s.toHalf = aHalf; break;
    case KivPixelFormat::OneComponent16: s.toShort = a16; break;
    case KivPixelFormat::RGBA8: s.rgba8 = {B(r), B(g), B(b), a8}; break;
    case KivPixelFormat::RGBAHalf: s.rgbaHalf = {H(r), H(g), H(b), aHalf}; break;
    case KivPixelFormat::RGBA16: s.rgba16 = {W(r), W(g), W(b), a16}; break;
    default: break;
    }
}

bool readSource(KivPixelTools::Format from, KivPixelTools::Format to, const std::uint8_t* p, float r, float g,
                float b, bool alphaOnly, Source& s) {
    switch (from) {
    case KivPixelFormat::OneComponent8: {
        const std::uint8_t v = p[0];
        fromAlpha(to, v, up(v), H(v / 255.0), r, g, b, s);
        if (alphaOnly) s.rgba8 = {v, v, v, 255};
        return true;
    }
    case KivPixelFormat::OneComponentHalf: {
        const double f = F(readShort(p, 0));
        fromAlpha(to, B(f), W(f), H(f), r, g, b, s);
        return true;
    }
    case KivPixelFormat::OneComponent16: {
        const std::uint16_t v = readShort(p, 0);
        fromAlpha(to, down(v), v, H(v / 65535.0), r, g, b, s);
        s.rgbaHalf = {0, 0, 0, s.rgbaHalf[3]};
        return true;
    }
    case KivPixelFormat::RGBA8: {
        const std::uint8_t R = p[0], G = p[1], Bl = p[2], A = p[3];
        float y;
        if (alphaOnly) {
            y = static_cast<float>(A / 255.0);
        } else {
            const double l = L(R, G, Bl);
            const double bg = r;
            y = static_cast<float>(bg == 0.0 ? A / 255.0 * l : A / 255.0 * (l - bg) + bg);
        }
        fromBytes(to, R, G, Bl, A, N(y), y, s);
        return true;
    }
    case KivPixelFormat::RGBAHalf: {
        std::array<std::uint16_t, 4> h;
        for (int i = 0; i < 4; ++i) h[i] = readShort(p, i);
        s.toHalf = h[3];
        for (int i = 0; i < 4; ++i) {
            if (to == KivPixelFormat::RGBA8 || (to == KivPixelFormat::OneComponent8 && i == 3)) s.rgba8[i] = B(F(h[i]));
            if (to == KivPixelFormat::RGBA16 || (to == KivPixelFormat::OneComponent16 && i == 3)) s.rgba16[i] = W(F(h[i]));
        }
        s.toByte = s.rgba8[3];
        s.toShort = s.rgba16[3];
        return true;
    }
    case KivPixelFormat::RGBA16: {
        std::array<std::uint16_t, 4> v;
        for (int i = 0; i < 4; ++i) v[i] = readShort(p, i);
        s.toByte = down(v[3]);
        s.toShort = v[3];
        for (int i = 0; i < 4; ++i) {
            s.rgba8[i] = down(v[i]);
            if (to == KivPixelFormat::RGBAHalf || (to == KivPixelFormat::OneComponentHalf && i == 3)) s.rgbaHalf[i] = H(v[i] / 65535.0);
        }
        s.toHalf = s.rgbaHalf[3];
        return true;
    }
    case KivPixelFormat::GrayAlpha8: {
        const std::uint8_t G = p[0], A = p[1];
        fromBytes(to, G, G, G, A, G, G / 255.0, s);
        return true;
    }
    case KivPixelFormat::RGB8: {
        const std::uint8_t R = p[0], G = p[1], Bl = p[2];
        const float l = L(R, G, Bl);
        fromBytes(to, R, G, Bl, 255, N(l), l, s);
        return true;
    }
    case KivPixelFormat::CMYK8:
    case KivPixelFormat::CMYKA8: {
        const auto ink = [](std::uint8_t v) { return static_cast<float>(1.0 - v / 255.0); };
        double red = 0, green = 0, blue = 0;
        KivCMYKToRGB(ink(p[0]), ink(p[1]), ink(p[2]), ink(p[3]), &red, &green, &blue);
        const std::uint8_t A = from == KivPixelFormat::CMYKA8 ? p[4] : 255;
        const std::uint8_t Rc = N(red), Gc = N(green), Bc = N(blue);
        const float y = static_cast<float>(A / 255.0 * L(Rc, Gc, Bc));
        fromBytes(to, Rc, Gc, Bc, A, N(y), y, s);
        return true;
    }
    default:
        return false;
    }
}

// The row loops below read and write through memcpy, so that rows need no
// alignment, and keep their bodies free of branches, so that the compiler
// vectorises them; the two loops between bytes and halves are built for the
// widest vectors the processor has.

// RGBA bytes to halves, component by component: H(v / 255). v / 255 is the same
// float whether divided in float or in double and rounded (double has more than
// twice float's precision), and for v > 0 it is a normal float whose half is its
// bits shifted down with the exponent rebased; 0 gives 0.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void bytesToHalves(
    const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::int64_t components) {
    for (std::int64_t i = 0; i < components; ++i) {
        const std::uint8_t v = in[i];
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(v) / 255.0f);
        const auto half = static_cast<std::uint16_t>(((bits >> 13) - (112u << 10)) & (0u - std::uint32_t(v != 0)));
        std::memcpy(out + 2 * i, &half, 2);
    }
}

// Halves to bytes, component by component: B(F(h)). A normal half's bits moved
// into a float's place and scaled by 2^112 give its value exactly, and infinity
// becomes 2^16. Times 255 the value is still exact (11 bits and 8), so adding
// 0.49999 in float and truncating gives the same byte as in double for every
// half. Negative halves, NaN and the subnormal halves (all below 1/510) give 0;
// the subnormal ones are cleared before the multiplication, which would
// otherwise be slow on subnormal floats.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void halvesToBytes(
    const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::int64_t components) {
    for (std::int64_t i = 0; i < components; ++i) {
        std::uint16_t half;
        std::memcpy(&half, in + 2 * i, 2);
        const std::uint32_t h = half;
        const std::uint32_t magnitude = h & 0x7FFFu;
        // Normal halves and infinity by value; NaN is cleared too, so the value is never NaN.
        const std::uint32_t kept = 0u - (std::uint32_t(magnitude >= 0x0400u) & std::uint32_t(magnitude <= 0x7C00u));
        const float value = std::bit_cast<float>((magnitude << 13) & kept) * 0x1p112f;
        const auto byte = static_cast<std::int32_t>(std::min(value * 255.0f + 0.49999f, 255.0f));
        out[i] = static_cast<std::uint8_t>(byte & (static_cast<std::int32_t>(h >> 15) - 1));
    }
}

void bytesToShorts(const std::uint8_t* in, std::uint8_t* out, std::int64_t components) {
    for (std::int64_t i = 0; i < components; ++i) {
        const std::uint16_t value = up(in[i]);
        std::memcpy(out + 2 * i, &value, 2);
    }
}

void shortsToBytes(const std::uint8_t* in, std::uint8_t* out, std::int64_t components) {
    for (std::int64_t i = 0; i < components; ++i) {
        std::uint16_t value;
        std::memcpy(&value, in + 2 * i, 2);
        out[i] = down(value);
    }
}

// CMYK (and CMYK with alpha) bytes to RGBA bytes. A channel is N(paper of its
// ink × paper of black), and for byte inks that is the product of the two bytes
// over 255, rounded: (t + (t >> 8)) >> 8 with t = ink · black + 128 gives it
// exactly for every pair (no product lies halfway, 255 being odd), in 16-bit
// lanes.
template <int Step>
inline __attribute__((always_inline)) void inksToBytes(const std::uint8_t* __restrict in,
                                                       std::uint8_t* __restrict out, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t* p = in + Step * i;
        const auto black = static_cast<std::uint16_t>(p[3]);
        for (int c = 0; c < 3; ++c) {
            const auto t = static_cast<std::uint16_t>(p[c] * black + 128);
            out[4 * i + c] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        }
        out[4 * i + 3] = Step == 5 ? p[4] : 255;
    }
}

// The same for CMYK pixels taken as one 32-bit word each: cyan and yellow are
// multiplied by black together in the two halves of one word (each product
// fits its 16 bits, and so does the rounding), magenta in another.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void cmykToBytes(
    const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint32_t p;
        std::memcpy(&p, in + 4 * i, 4);
        const std::uint32_t black = p >> 24;
        std::uint32_t cyanYellow = (p & 0x00FF00FFu) * black + 0x00800080u;
        cyanYellow = ((cyanYellow + ((cyanYellow >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        std::uint32_t magenta = ((p >> 8) & 0xFFu) * black + 128u;
        magenta = (magenta + (magenta >> 8)) >> 8;
        const std::uint32_t rgba = cyanYellow | (magenta << 8) | 0xFF000000u;
        std::memcpy(out + 4 * i, &rgba, 4);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void cmykaToBytes(
    const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::int64_t count) {
    inksToBytes<5>(in, out, count);
}

// The row loops of the pairs used on whole buffers; false for the other pairs.
bool convertRowFast(KivPixelTools::Format from, KivPixelTools::Format to, const std::uint8_t* in, std::uint8_t* out,
                    std::int64_t count, bool alphaOnly) {
    using namespace KivPixelFormat;
    if (from == RGBA8 && to == RGBAHalf) {
        bytesToHalves(in, out, 4 * count);
    } else if (from == RGBAHalf && to == RGBA8) {
        halvesToBytes(in, out, 4 * count);
    } else if (from == RGBA8 && to == RGBA16) {
        bytesToShorts(in, out, 4 * count);
    } else if (from == RGBA16 && to == RGBA8) {
        shortsToBytes(in, out, 4 * count);
    } else if (from == CMYK8 && to == RGBA8) {
        cmykToBytes(in, out, count);
    } else if (from == CMYKA8 && to == RGBA8) {
        cmykaToBytes(in, out, count);
    } else if (from == OneComponent8 && to == RGBA8 && alphaOnly) {
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t v = in[i];
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = v;
            out[4 * i + 3] = 255;
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::int32_t KivPixelTools::bytesPerPixel(Format format) {
    return format >= KivPixelFormat::OneComponentHalf && inTable(format) ? formatTable[std::size_t(format)].bytesPerPixel : 1;
}

std::int32_t KivPixelTools::componentsPerPixel(Format format) {
    return format >= KivPixelFormat::RGBA8 && inTable(format) ? formatTable[std::size_t(format)].components : 1;
}

std::int32_t KivPixelTools::bytesPerComponent(Format format) {
    return format >= KivPixelFormat::OneComponentHalf && inTable(format) ? formatTable[std::size_t(format)].bytesPerComponent : 1;
}

std::uint32_t KivPixelTools::glFormat(Format format) {
    return format >= KivPixelFormat::OneComponent8 && format <= KivPixelFormat::OneComponent16 ? GL_RED_EXT : GL_RGBA;
}

std::uint32_t KivPixelTools::glInternalFormat(Format format) {
    switch (format) {
    case KivPixelFormat::OneComponent16: return GL_R16_EXT;
    case KivPixelFormat::RGBA16: return GL_RGBA16_EXT;
    default: return glFormat(format);
    }
}

std::uint32_t KivPixelTools::glType(Format format) {
    switch (format) {
    case KivPixelFormat::OneComponentHalf:
    case KivPixelFormat::RGBAHalf: return GL_HALF_FLOAT_OES;
    case KivPixelFormat::OneComponent16:
    case KivPixelFormat::RGBA16: return GL_UNSIGNED_SHORT;
    default: return GL_UNSIGNED_BYTE;
    }
}

std::uint32_t KivPixelTools::glReadType(Format format) {
    const std::uint32_t type = glType(format);
    return type == GL_HALF_FLOAT_OES ? GL_HALF_FLOAT : type;
}

void KivPixelTools::convertFrom(Format from, Format to, const void* src, void* dst, float r, float g, float b,
                                bool alphaOnly) {
    if (from == to || !src || !dst) return;
    if (to != KivPixelFormat::OneComponent8 && to != KivPixelFormat::OneComponentHalf && to != KivPixelFormat::OneComponent16 && to != KivPixelFormat::RGBA8 && to != KivPixelFormat::RGBAHalf && to != KivPixelFormat::RGBA16) return;
    Source s;
    if (!readSource(from, to, static_cast<const std::uint8_t*>(src), r, g, b, alphaOnly, s)) return;
    auto* out = static_cast<std::uint8_t*>(dst);
    switch (to) {
    case KivPixelFormat::OneComponent8: out[0] = s.toByte; break;
    case KivPixelFormat::OneComponentHalf: writeShorts(out, &s.toHalf, 1); break;
    case KivPixelFormat::OneComponent16: writeShorts(out, &s.toShort, 1); break;
    case KivPixelFormat::RGBA8: std::memcpy(out, s.rgba8.data(), 4); break;
    case KivPixelFormat::RGBAHalf: writeShorts(out, s.rgbaHalf.data(), 4); break;
    case KivPixelFormat::RGBA16: writeShorts(out, s.rgba16.data(), 4); break;
    default: break;
    }
}

void KivPixelTools::convertRow(Format from, Format to, const void* src, void* dst, std::int64_t count, float r,
                              float g, float b, bool alphaOnly) {
    if (from == to || !src || !dst || count <= 0) return;
    const auto* in = static_cast<const std::uint8_t*>(src);
    auto* out = static_cast<std::uint8_t*>(dst);
    if (convertRowFast(from, to, in, out, count, alphaOnly)) return;
    const std::int64_t inStep = bytesPerPixel(from), outStep = bytesPerPixel(to);
    for (std::int64_t i = 0; i < count; ++i) convertFrom(from, to, in + i * inStep, out + i * outStep, r, g, b, alphaOnly);
}

std::uint16_t KivPixelTools::floatToHalf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t e = (bits >> 23) & 0xFFu;
    const std::uint32_t m = bits & 0x7FFFFFu;
    if (e == 0) return sign;
    if (e == 255) return static_cast<std::uint16_t>(sign | (m == 0 ? 0x7C00u : 0x7C01u));
    if (e < 103) return sign;
    if (e <= 112) return static_cast<std::uint16_t>(sign | ((m + 0x800000u) >> (126 - e)));
    if (e <= 142) return static_cast<std::uint16_t>(sign | ((e - 112) << 10) | (m >> 13));
    return static_cast<std::uint16_t>(sign | 0x7C00u);
}

float KivPixelTools::halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t e = (half >> 10) & 0x1Fu;
    const std::uint32_t m = half & 0x3FFu;
    if (e == 0) {
        const float magnitude = std::ldexp(static_cast<float>(m), -24);
        return sign ? -magnitude : magnitude;
    }
    if (e == 31) return std::bit_cast<float>(sign | 0x7F800000u | (m ? 1u : 0u));
    return std::bit_cast<float>(sign | ((e + 112) << 23) | (m << 13));
}
