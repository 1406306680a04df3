/*
 * Exercises KivPixelTools in layers: lookups from a format number to sizes and GL enums, then the
 * float and half conversions, then single pixels, then rows. The layers lean on each other: the
 * table of single-pixel cases checks its sources with bytesPerPixel, and the row test takes
 * convertFrom's output as its reference, so an error in convertFrom can pass the row test and has
 * to be caught by the table. The ink test is independent of convertFrom and computes its expected
 * bytes from a formula of its own. Buffers are plain byte vectors with 16-bit values laid out low
 * byte first, which matches a little-endian machine.
 */
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "platform/GLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays each value out low byte first, so shorts({0x34C8}) gives the two bytes C8, 34. The
// conversion table can then state 16-bit pixels as numbers while the comparison stays byte by
// byte.
Bytes shorts(std::initializer_list<std::uint16_t> values) {
    Bytes bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(std::uint8_t(v & 0xFF));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    return bytes;
}

TEST(KivPixelTools, SizesFollowTheFormatTableAndDefaultToOne) {
    struct Row {
        std::int64_t format;
        int bytes, components, bytesPerComponent;
    };
    // In each row bytes equals components times bytesPerComponent, for example 4 × 2 = 8 for
    // format 6 and 3 × 4 = 12 for format 13. The rows for -1, 14 and the smallest 64-bit integer
    // pin the fallback: a number outside the table gives 1 for all three sizes, so an index must
    // be range-checked on both sides before it is used.
    const Row rows[] = {{-1, 1, 1, 1}, {0, 1, 1, 1},  {1, 1, 1, 1},   {2, 2, 1, 2},   {3, 2, 1, 2},
                        {4, 4, 1, 4},  {5, 4, 4, 1},  {6, 8, 4, 2},   {7, 8, 4, 2},   {8, 4, 2, 2},
                        {9, 2, 2, 1},  {10, 3, 3, 1}, {11, 4, 4, 1},  {12, 5, 5, 1},  {13, 12, 3, 4},
                        {14, 1, 1, 1}, {std::numeric_limits<std::int64_t>::min(), 1, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(KivPixelTools::bytesPerPixel(row.format), row.bytes);
        EXPECT_EQ(KivPixelTools::componentsPerPixel(row.format), row.components);
        EXPECT_EQ(KivPixelTools::bytesPerComponent(row.format), row.bytesPerComponent);
    }
    EXPECT_EQ(KivPixelTools::bestOneComponent16bitFormat(), KivPixelFormat::OneComponentHalf);
    EXPECT_EQ(KivPixelTools::bestRGBA16bitFormat(), KivPixelFormat::RGBAHalf);
}

// Upload and readback types are separate because the two GL half-float enums have different
// values: formats 2 and 6 upload as GL_HALF_FLOAT_OES but read back as GL_HALF_FLOAT. In the other
// rows both types agree. Formats 0, 4, 8 and 13 get the same plain RGBA byte mapping as format 5.
TEST(KivPixelTools, GLMappingFollowsTheFormatTable) {
    struct Row {
        std::int64_t format;
        GLenum format_, internal, type, readType;
    };
    const Row rows[] = {
        {0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE},
        {1, GL_RED_EXT, GL_RED_EXT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE},
        {2, GL_RED_EXT, GL_RED_EXT, GL_HALF_FLOAT_OES, GL_HALF_FLOAT},
        {3, GL_RED_EXT, GL_R16_EXT, GL_UNSIGNED_SHORT, GL_UNSIGNED_SHORT},
        {4, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE},
        {5, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE},
        {6, GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES, GL_HALF_FLOAT},
        {7, GL_RGBA, GL_RGBA16_EXT, GL_UNSIGNED_SHORT, GL_UNSIGNED_SHORT},
        {8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE},
        {13, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(KivPixelTools::glFormat(row.format), row.format_);
        EXPECT_EQ(KivPixelTools::glInternalFormat(row.format), row.internal);
        EXPECT_EQ(KivPixelTools::glType(row.format), row.type);
        EXPECT_EQ(KivPixelTools::glReadType(row.format), row.readType);
    }
}

// A half has 5 exponent bits biased by 15 and 10 fraction bits. For 0.2 = 1.6 × 2^-3 the exponent
// field is 12, giving 0x3000, and 0.6 × 1024 = 614.4 is cut to 614 = 0x266, which makes 0x3266.
TEST(KivPixelTools, FloatToHalfTruncatesAndFlushes) {
    struct Row {
        float value;
        std::uint16_t half;
    };
    // The limits are covered from both ends. 65535 is cut down to the largest finite half, 65504,
    // while 70000 becomes infinity. Below 2^-14 the result counts steps of 2^-24, so 2^-15 is 512
    // steps, or 0x0200, and 2^-25 is less than one step and becomes zero. The sign survives even
    // for -0.0.
    const Row rows[] = {
        {1.0f, 0x3C00},
        {0.5f, 0x3800},
        {1.000732421875f, 0x3C00},  // the dropped bits are not rounded up
        {0.2f, 0x3266},
        {-2.0f, 0xC000},
        {65535.0f, 0x7BFF},
        {70000.0f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {std::ldexp(1.0f, -15), 0x0200},
        {-std::ldexp(3.0f, -24), 0x8003},
        {1e-40f, 0x0000},  // a single-precision subnormal
        {-0.0f, 0x8000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7C01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(KivPixelTools::floatToHalf(row.value), row.half);
    }
}

// Every half is representable as a float, so widening loses nothing and narrowing has to return
// the very same bits.
TEST(KivPixelTools, HalfToFloatIsExactAndRoundTripsEveryHalf) {
    EXPECT_EQ(KivPixelTools::halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(KivPixelTools::halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(KivPixelTools::halfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(KivPixelTools::halfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(KivPixelTools::halfToFloat(0x7E00)));
    // Negative zero compares equal to zero, so only the sign bit can show that it was kept.
    EXPECT_TRUE(std::signbit(KivPixelTools::halfToFloat(0x8000)));
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
        const auto half = std::uint16_t(h);
        // An exponent field of all ones with a non-zero fraction is a NaN. The quiet NaN above
        // narrows to 0x7C01, so NaN payloads are not expected to survive the trip. The infinities
        // have a zero fraction and stay in the loop.
        if ((half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0) continue;  // NaNs
        // An assertion, not an expectation, so a broken conversion stops at its first bad half
        // instead of printing tens of thousands of failures.
        ASSERT_EQ(KivPixelTools::floatToHalf(KivPixelTools::halfToFloat(half)), half) << std::hex << h;
    }
}

// One row of the conversion table. The source must hold exactly one pixel of format `from`;
// `expected` holds the bytes written at the destination, and an empty `expected` means that
// nothing may be written.
struct ConversionCase {
    const char* name;
    std::int64_t from, to;
    Bytes source;
    // What these mean depends on the pair. Going from one 8-bit component to RGBA they are the
    // colour given to the pixel, while going from RGBA8 to one component r is the grey behind it:
    // clear black over r = 1 gives 255, over r = 0 it gives 0.
    float r, g, b;
    bool alphaOnly;
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the struct's bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class KivPixelToolsConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(KivPixelToolsConversion, ConvertsOnePixel) {
    const ConversionCase& c = GetParam();
    // Guards the table itself: a source shorter than its format's pixel would make convertFrom
    // read past the end of the vector, so the case stops here.
    ASSERT_EQ(int(c.source.size()), KivPixelTools::bytesPerPixel(c.from));
    // Sixteen bytes is more than the largest pixel in the size table, 12 bytes, so the tail still
    // holds the marker 0xAB and shows a write that runs too far.
    Bytes destination(16, 0xAB);
    KivPixelTools::convertFrom(c.from, c.to, c.source.data(), destination.data(), c.r, c.g, c.b, c.alphaOnly);
    Bytes expected = c.expected;
    expected.resize(16, 0xAB);  // nothing beyond the destination pixel is touched
    EXPECT_EQ(destination, expected);
}

// Resizing this empty vector in the test fills it with 0xAB alone, so a case that expects it
// demands that convertFrom leave the destination as it was.
const Bytes untouched{};

// Red has a grey weight of 0.299. The half target keeps that fraction, 0x34C8, but the 16-bit
// target takes the byte first, 76, and widens it by 257. Narrowing 16 bits divides by 257 and
// drops the rest, so 65534 gives 254, where a plain shift by 8 would give 255. Ink bytes are
// inverted: 255 is no ink and 0 is full ink. One 16-bit component going to four puts its value in
// alpha and leaves the colour zero, even when r, g and b are 1.
INSTANTIATE_TEST_SUITE_P(
    Table, KivPixelToolsConversion,
    ::testing::Values(
        ConversionCase{"RgbaTransparentToGrey", KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8, {10, 20, 30, 0}, 0, 0, 0, false, {0}},
        ConversionCase{"RgbaWhiteHalfAlphaToGrey", KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8, {255, 255, 255, 128}, 0, 0, 0, false, {128}},
        ConversionCase{"RgbaAlphaOnlyToGrey", KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8, {255, 255, 255, 128}, 0, 0, 0, true, {128}},
        ConversionCase{"RgbaBlackOverWhite", KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8, {0, 0, 0, 255}, 1, 0, 0, false, {0}},
        ConversionCase{"RgbaClearOverWhite", KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8, {0, 0, 0, 0}, 1, 0, 0, false, {255}},
        ConversionCase{"RgbaRedToHalfGrey", KivPixelFormat::RGBA8, KivPixelFormat::OneComponentHalf, {255, 0, 0, 255}, 0, 0, 0, false, shorts({0x34C8})},
        ConversionCase{"RgbaRedToShortGrey", KivPixelFormat::RGBA8, KivPixelFormat::OneComponent16, {255, 0, 0, 255}, 0, 0, 0, false, shorts({76 * 257})},
        ConversionCase{"RgbaToHalves", KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf, {255, 0, 0, 255}, 0, 0, 0, false, shorts({0x3C00, 0, 0, 0x3C00})},
        ConversionCase{"RgbaToShorts", KivPixelFormat::RGBA8, KivPixelFormat::RGBA16, {1, 2, 3, 4}, 0, 0, 0, false, shorts({257, 514, 771, 1028})},
        ConversionCase{"GreyAsAlphaOnly", KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8, {200}, 0, 0, 0, true, {200, 200, 200, 255}},
        ConversionCase{"GreyColoured", KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8, {200}, 1.0f, 0.5f, 0.0f, false, {255, 127, 0, 200}},
        ConversionCase{"GreyToHalf", KivPixelFormat::OneComponent8, KivPixelFormat::OneComponentHalf, {51}, 0, 0, 0, false, shorts({0x3266})},
        ConversionCase{"GreyToShort", KivPixelFormat::OneComponent8, KivPixelFormat::OneComponent16, {3}, 0, 0, 0, false, shorts({771})},
        ConversionCase{"GreyToHalves", KivPixelFormat::OneComponent8, KivPixelFormat::RGBAHalf, {255}, 1.0f, 0.5f, 0.0f, false, shorts({0x3C00, 0x3800, 0, 0x3C00})},
        ConversionCase{"GreyToShorts", KivPixelFormat::OneComponent8, KivPixelFormat::RGBA16, {255}, 1.0f, 0.0f, 0.5f, false, shorts({65535, 0, 32767, 65535})},
        ConversionCase{"HalfOneToGrey", KivPixelFormat::OneComponentHalf, KivPixelFormat::OneComponent8, shorts({0x3C00}), 0, 0, 0, false, {255}},
        ConversionCase{"HalfZeroToGrey", KivPixelFormat::OneComponentHalf, KivPixelFormat::OneComponent8, shorts({0x0000}), 0, 0, 0, false, {0}},
        ConversionCase{"HalfToShort", KivPixelFormat::OneComponentHalf, KivPixelFormat::OneComponent16, shorts({0x3800}), 0, 0, 0, false, shorts({32767})},
        ConversionCase{"HalfToRgba", KivPixelFormat::OneComponentHalf, KivPixelFormat::RGBA8, shorts({0x3800}), 0.0f, 1.0f, 0.0f, false, {0, 255, 0, 127}},
        ConversionCase{"ShortToGrey", KivPixelFormat::OneComponent16, KivPixelFormat::OneComponent8, shorts({65534}), 0, 0, 0, false, {254}},
        ConversionCase{"ShortToHalvesHasNoColour", KivPixelFormat::OneComponent16, KivPixelFormat::RGBAHalf, shorts({32768}), 1, 1, 1, false, shorts({0, 0, 0, 0x3800})},
        ConversionCase{"ShortToShortsKeepsValue", KivPixelFormat::OneComponent16, KivPixelFormat::RGBA16, shorts({1234}), 0, 0, 0, false, shorts({0, 0, 0, 1234})},
        ConversionCase{"HalvesToRgba", KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8, shorts({0x3C00, 0x3800, 0, 0x3C00}), 0, 0, 0, false, {255, 127, 0, 255}},
        ConversionCase{"HalvesAlphaUnchanged", KivPixelFormat::RGBAHalf, KivPixelFormat::OneComponentHalf, shorts({0, 0, 0, 0x3555}), 0, 0, 0, false, shorts({0x3555})},
        ConversionCase{"ShortsFullAlphaToGrey", KivPixelFormat::RGBA16, KivPixelFormat::OneComponent8, shorts({0, 0, 0, 65535}), 0, 0, 0, false, {255}},
        ConversionCase{"ShortsAlphaToGrey", KivPixelFormat::RGBA16, KivPixelFormat::OneComponent8, shorts({0, 0, 0, 65534}), 0, 0, 0, false, {254}},
        ConversionCase{"ShortsToRgba", KivPixelFormat::RGBA16, KivPixelFormat::RGBA8, shorts({65535, 514, 256, 0}), 0, 0, 0, false, {255, 2, 0, 0}},
        ConversionCase{"GreyAlphaToRgba", KivPixelFormat::GrayAlpha8, KivPixelFormat::RGBA8, {100, 50}, 0, 0, 0, false, {100, 100, 100, 50}},
        ConversionCase{"RgbRedToRgba", KivPixelFormat::RGB8, KivPixelFormat::RGBA8, {255, 0, 0}, 0, 0, 0, false, {255, 0, 0, 255}},
        ConversionCase{"RgbRedToGrey", KivPixelFormat::RGB8, KivPixelFormat::OneComponent8, {255, 0, 0}, 0, 0, 0, false, {76}},
        ConversionCase{"RgbToHalvesOpaque", KivPixelFormat::RGB8, KivPixelFormat::RGBAHalf, {0, 0, 0}, 0, 0, 0, false, shorts({0, 0, 0, 0x3C00})},
        ConversionCase{"CmykNoInk", KivPixelFormat::CMYK8, KivPixelFormat::RGBA8, {255, 255, 255, 255}, 0, 0, 0, false, {255, 255, 255, 255}},
        ConversionCase{"CmykFullCyan", KivPixelFormat::CMYK8, KivPixelFormat::RGBA8, {0, 255, 255, 255}, 0, 0, 0, false, {0, 255, 255, 255}},
        ConversionCase{"CmykaFullBlack", KivPixelFormat::CMYKA8, KivPixelFormat::RGBA8, {255, 255, 255, 0, 128}, 0, 0, 0, false, {0, 0, 0, 128}},
        ConversionCase{"CmykaToGrey", KivPixelFormat::CMYKA8, KivPixelFormat::OneComponent8, {255, 255, 255, 255, 128}, 0, 0, 0, false, {128}},
        ConversionCase{"SameFormatDoesNothing", KivPixelFormat::RGBA8, KivPixelFormat::RGBA8, {1, 2, 3, 4}, 0, 0, 0, false, untouched},
        ConversionCase{"NoConversionToFloat", KivPixelFormat::RGBA8, KivPixelFormat::OneComponentFloat, {1, 2, 3, 4}, 0, 0, 0, false, untouched},
        ConversionCase{"NoConversionToImportFormat", KivPixelFormat::RGBA8, KivPixelFormat::RGB8, {1, 2, 3, 4}, 0, 0, 0, false, untouched},
        ConversionCase{"NoConversionFromUnassigned", KivPixelFormat::Unassigned, KivPixelFormat::RGBA8, {1}, 0, 0, 0, false, untouched},
        ConversionCase{"NoConversionFromCoordinates", KivPixelFormat::XY16, KivPixelFormat::OneComponent8, {1, 2, 3, 4}, 0, 0, 0, false, untouched},
        ConversionCase{"NoConversionFromFloatColour", KivPixelFormat::RGBFloat, KivPixelFormat::RGBA8, Bytes(12, 0), 0, 0, 0, false, untouched}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// Source and destination are the same memory here, so convertFrom has to read the whole source
// pixel before it writes its first byte.
TEST(KivPixelTools, ConvertsInPlaceWhenPixelsGrowOrShrink) {
    // Only the first byte is source. The nines are filler that the wider result has to overwrite.
    std::uint8_t grow[4] = {200, 9, 9, 9};
    KivPixelTools::convertFrom(KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8, grow, grow, 0, 0, 0, true);
    EXPECT_EQ(Bytes(grow, grow + 4), (Bytes{200, 200, 200, 255}));

    std::uint8_t rgb[4] = {10, 20, 30, 9};
    KivPixelTools::convertFrom(KivPixelFormat::RGB8, KivPixelFormat::RGBA8, rgb, rgb, 0, 0, 0, false);
    EXPECT_EQ(Bytes(rgb, rgb + 4), (Bytes{10, 20, 30, 255}));

    // Eight bytes become four. The halves are 1, 0.5, 0 and 0.25; 0.5 × 255 = 127.5 is expected as
    // 127 but 0.25 × 255 = 63.75 as 64. The last four bytes are left out of the comparison.
    std::uint8_t shrink[8];
    const Bytes halves = shorts({0x3C00, 0x3800, 0, 0x3400});
    std::memcpy(shrink, halves.data(), 8);
    KivPixelTools::convertFrom(KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8, shrink, shrink, 0, 0, 0, false);
    EXPECT_EQ(Bytes(shrink, shrink + 4), (Bytes{255, 127, 0, 64}));
}

// Converting a negative, too large or NaN float to a byte is undefined in C++, so the colour has
// to be limited first. 2.0 becomes 255, while -1.0 and NaN become 0. Alpha comes from the grey
// byte.
TEST(KivPixelTools, OutOfRangeColoursAreLimited) {
    std::uint8_t rgba[4] = {};
    const std::uint8_t grey = 255;
    KivPixelTools::convertFrom(KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8, &grey, rgba, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ(Bytes(rgba, rgba + 4), (Bytes{255, 0, 0, 255}));
}

}  // namespace

// Row conversion gives, for every source value a pixel can hold, the bytes of
// converting each pixel on its own: every byte value for 8-bit sources, every
// half or 16-bit value (signs, subnormals, infinities and NaN among them) for
// 16-bit ones, and the pairs that take the per-pixel road.
TEST(KivPixelTools, RowConversionMatchesPixelConversionForEveryValue) {
    using namespace KivPixelFormat;
    struct Pair {
        KivPixelTools::Format from, to;
        bool alphaOnly;
    };
    const Pair pairs[] = {
        {RGBA8, RGBAHalf, false}, {RGBAHalf, RGBA8, false}, {RGBA8, RGBA16, false},    {RGBA16, RGBA8, false},
        {OneComponent8, RGBA8, true}, {OneComponent8, RGBA8, false}, {RGBA8, OneComponent8, false},
        {RGBA8, OneComponent8, true}, {RGBAHalf, RGBA16, false},     {CMYK8, RGBA8, false},
    };
    for (const Pair& pair : pairs) {
        const int in = KivPixelTools::bytesPerPixel(pair.from), out = KivPixelTools::bytesPerPixel(pair.to);
        const int componentBytes = KivPixelTools::bytesPerComponent(pair.from);
        // Sized by the source's component width, so one pass covers all values a component can
        // take.
        const std::size_t values = componentBytes == 2 ? 65536 : 256;
        // Each pixel's components run through the values, offset per component.
        const std::size_t pixels = values + 3;
        // The three pixels beyond a full run make the count odd, 259 or 65539, so a loop that
        // works in groups of 4, 8 or 16 pixels also has a remainder to deal with.
        Bytes source(pixels * std::size_t(in));
        for (std::size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < in / componentBytes; ++c) {
                // The offset of 7 gives the components of one pixel different values, 0, 7, 14 and
                // 21 at p = 0, so swapped channels show up. The modulo wraps the run, so each
                // component still meets every value.
                const std::size_t v = (p + std::size_t(c) * 7) % values;
                for (int k = 0; k < componentBytes; ++k)
                    source[p * std::size_t(in) + std::size_t(c * componentBytes + k)] = std::uint8_t(v >> (8 * k));
            }
        Bytes expected(pixels * std::size_t(out)), actual(pixels * std::size_t(out));
        // The reference: one convertFrom call per pixel with the same colour and alphaOnly flag as
        // the row call. The three colour values differ, so a mix-up between them shows too.
        for (std::size_t p = 0; p < pixels; ++p)
            KivPixelTools::convertFrom(pair.from, pair.to, &source[p * std::size_t(in)], &expected[p * std::size_t(out)],
                                       0.25f, 0.5f, 0.75f, pair.alphaOnly);
        // Odd offsets: rows need no alignment.
        Bytes shiftedSource(source.size() + 1), shiftedActual(actual.size() + 1);
        // The first byte of both shifted buffers is skipped, which puts 16-bit components on odd
        // addresses. Code that reads them through a plain 16-bit pointer would break that rule.
        std::memcpy(shiftedSource.data() + 1, source.data(), source.size());
        KivPixelTools::convertRow(pair.from, pair.to, shiftedSource.data() + 1, shiftedActual.data() + 1,
                                  std::int64_t(pixels), 0.25f, 0.5f, 0.75f, pair.alphaOnly);
        std::memcpy(actual.data(), shiftedActual.data() + 1, actual.size());
        EXPECT_EQ(actual, expected) << pair.from << " -> " << pair.to << (pair.alphaOnly ? " alpha only" : "");
    }
}

// The whole-buffer loop for CMYK imports against the conversion's own formula,
// for every pair of ink and black byte on each of the three inks: a channel is
// the paper left by its ink times the paper left by black, each ink first held
// in single precision, rounded to a byte. Alpha is the fifth byte, or opaque.
TEST(KivPixelTools, InksBecomeRGBABytesForEveryInkAndBlack) {
    using namespace KivPixelFormat;
    // Ink bytes are inverted, so ink 255 leaves full paper and ink 0 leaves none. With ink and
    // black both 128, each paper is about 0.502 and the result is 64.25, rounded to 64. The casts
    // to float matter: without them a product close to a half could round to the neighbouring
    // byte.
    const auto channel = [](int ink, int black) {
        const double paper = 1.0 - double(float(1.0 - ink / 255.0));
        const double blackPaper = 1.0 - double(float(1.0 - black / 255.0));
        return std::uint8_t(std::round(paper * blackPaper * 255.0));
    };
    for (const KivPixelTools::Format from : {CMYK8, CMYKA8}) {
        const int step = KivPixelTools::bytesPerPixel(from);
        // 256 × 256, one pixel for each pair of an ink byte and a black byte.
        constexpr std::size_t pixels = 65536;
        // One byte more in front of both rows: they need no alignment.
        Bytes source(pixels * std::size_t(step) + 1), actual(pixels * 4 + 1);
        Bytes expected(pixels * 4);
        for (std::size_t p = 0; p < pixels; ++p) {
            // Black is the high byte of p and cyan the low one. Adding 85, or multiplying by the
            // odd number 3 and adding 7, only reorders the 256 values within one black level, so
            // magenta and yellow meet every pair as well. For p = 258, black is 1, cyan 2, magenta
            // 87, yellow 13 and alpha 10.
            const int black = int(p >> 8), cyan = int(p & 0xFF), magenta = int((p + 85) & 0xFF),
                      yellow = int((p * 3 + 7) & 0xFF), alpha = int((p * 5) & 0xFF);
            std::uint8_t* pixel = &source[1 + p * std::size_t(step)];
            pixel[0] = std::uint8_t(cyan), pixel[1] = std::uint8_t(magenta), pixel[2] = std::uint8_t(yellow);
            pixel[3] = std::uint8_t(black);
            // With four-byte pixels this index would belong to the next pixel, and for the last
            // pixel it would lie past the end of the buffer.
            if (step == 5) pixel[4] = std::uint8_t(alpha);
            expected[4 * p] = channel(cyan, black);
            expected[4 * p + 1] = channel(magenta, black);
            expected[4 * p + 2] = channel(yellow, black);
            expected[4 * p + 3] = step == 5 ? std::uint8_t(alpha) : 255;
        }
        KivPixelTools::convertRow(from, RGBA8, source.data() + 1, actual.data() + 1, std::int64_t(pixels), 0, 0, 0,
                                  false);
        // Compared as one boolean, so a mismatch names the source format and does not print a
        // quarter of a million bytes.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin() + 1)) << "from format " << from;
    }
}
