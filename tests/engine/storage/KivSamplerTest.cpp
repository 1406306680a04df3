/*
 * Builds small storages with known pixels in RAM, makes samplers or writers over them and compares
 * what they read with values worked out by hand. The tests move from whole-pixel reads under the
 * edge modes to nearest, linear and cubic sampling, then to stored vectors, the accessors of each
 * pixel layout and packed halves. A storage needs allocRAM before its pixels are filled or a
 * sampler is made; without it initWithStorage gives null. Many reads are checked both through a
 * method such as sampleAtX and through its callable twin such as sampleAt, which have to agree.
 */
#include "engine/storage/KivBilinearSampler.h"
#include "engine/storage/KivCubicSharpSampler.h"
#include "engine/storage/KivCubicSharperSampler.h"
#include "engine/storage/KivCubicSmoothSampler.h"
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivLinearSampler.h"
#include "engine/storage/KivNearestSampler.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivSamplerClassForInterpolation.h"
#include "engine/storage/KivWriter.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <cmath>
#include <cstring>
#include <ostream>

// GoogleTest uses this to print pixels in failures. The casts to int are needed because a uint8_t
// would be streamed as a character. It stands outside the unnamed namespace so that
// argument-dependent lookup can find it.
static std::ostream& operator<<(std::ostream& out, const KivPixelRGBA8& p) {
    return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

namespace {

const KivPixelRGBA8 kRed{255, 0, 0, 255};
const KivPixelRGBA8 kClear{0, 0, 0, 0};

// Adds builders for storages with known contents. Each one allocates RAM before touching pixels,
// since the bytes are written straight into the buffer.
class KivSamplerTest : public StorageTest {
protected:
    // A format-5 buffer in RAM whose pixel (x, y) is made by `pixel(x, y)`.
    template <class F>
    std::shared_ptr<KivStorage2> rgba(int width, int height, F pixel) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, KivPixelFormat::RGBA8);
        storage->allocRAM();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const KivPixelRGBA8 p = pixel(x, y);
                // Goes through pixelAt for the address instead of computing an offset, so padding
                // at the end of a row does not matter here.
                std::memcpy(pixelAt(*storage, x, y), &p, 4);
            }
        return storage;
    }
    // A storage whose pixels are all zero.
    std::shared_ptr<KivStorage2> zeroed(int width, int height, int64_t format) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
        storage->allocRAM();
        // Clears the buffer by its full size in bytes, padding included; the layout test later
        // relies on a padding byte that starts at zero.
        std::memset(storage->data8(), 0, storage->sizeInBytes());
        return storage;
    }
    // Column x of a row holds (x, 10 + y, 0, 255).
    std::shared_ptr<KivStorage2> numbered(int width, int height) {
        // Each pixel names its own position, so a failed read shows which pixel was fetched
        // instead.
        return rgba(width, height, [](int x, int y) { return KivPixelRGBA8{uint8_t(x), uint8_t(10 + y), 0, 255}; });
    }
};

// Outside the image, mode 1 and unknown modes give transparent black, mode 2 the nearest edge
// pixel, mode 3 wraps around and mode 4 gives opaque black.
TEST_F(KivSamplerTest, EdgeModesDecideWhatIntegerReadsOutsideGive) {
    auto storage = numbered(10, 3);
    auto sampler = KivWriter::initWithStorage(*storage);
    ASSERT_TRUE(sampler);
    EXPECT_EQ(sampler->edgeMode(), 1);
    struct Case {
        int64_t mode;
        int x, y;
        KivPixelRGBA8 expected;
    };
    // In mode 2, (12, 7) is held to (9, 2), whose green is 12. In mode 3 a negative coordinate
    // must wrap to a non-negative one, though % keeps the sign in C++: -2000000005 leaves -5
    // modulo 10, which has to become column 5.
    const Case cases[] = {
        {1, -1, 0, kClear},
        {7, 10, 0, kClear},  // an unknown mode reads transparent
        {2, -5, 1, {0, 11, 0, 255}},
        {2, 12, 7, {9, 12, 0, 255}},
        {3, -1, 0, {9, 10, 0, 255}},
        {3, 10, 0, {0, 10, 0, 255}},
        {3, 4, -1, {4, 12, 0, 255}},
        {3, -2000000005, 0, {5, 10, 0, 255}},  // far away still wraps, never reads outside
        {4, -1, 0, {0, 0, 0, 255}},
        {4, 3, 1, {3, 11, 0, 255}},  // inside, every mode reads the pixel
    };
    for (const Case& c : cases) {
        // The mode changes on a live sampler, so neither way of reading may hold on to the mode it
        // started with.
        sampler->setEdgeMode(c.mode);
        EXPECT_EQ(sampler->getPixelAtX(c.x, c.y), c.expected) << "mode " << c.mode << " at " << c.x << ", " << c.y;
        EXPECT_EQ(sampler->getPixelAt(c.x, c.y), c.expected);
    }
}

// A stored number uses r, g, b and a as base-255 digits after the point, r first, and maps the
// fraction from 0..1 to -2..2. A red of 128 with the rest zero gives 128 / 255 × 4 - 2, about
// 0.0078.
TEST_F(KivSamplerTest, StoredNumbersDecodeUnderTheEdgeMode) {
    auto storage = rgba(2, 1, [](int x, int) { return x == 0 ? KivPixelRGBA8{128, 0, 0, 0} : kClear; });
    auto sampler = KivWriter::initWithStorage(*storage);
    EXPECT_NEAR(sampler->getDoubleAt(0, 0), 128.0 / 255.0 * 4.0 - 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(sampler->getDoubleAt(1, 0), -2.0);
    EXPECT_DOUBLE_EQ(sampler->getDoubleAt(-1, 0), -2.0);
    sampler->setEdgeMode(4);
    // Mode 4 reads (0, 0, 0, 255) outside. The last digit weighs 1 / 255^4, so 255 of it is 1 /
    // 255^3 = 1 / 16581375, just above the -2 that a transparent read gives.
    EXPECT_DOUBLE_EQ(sampler->getDoubleAt(5, 0), 4.0 / 16581375.0 - 2.0);
    // The digits are base 255: (254, 254, 254, 254) is just under 2.
    EXPECT_LT(KivSampler::decodeStoredNumber({254, 254, 254, 254}), 2.0);
    EXPECT_GT(KivSampler::decodeStoredNumber({254, 254, 254, 254}), 1.99999);
}

// -0.5 truncates to column 0 and so hits the image, while -1.0 is outside. Edge mode 2 would
// repeat column 0 there, but this sampler still gives transparent black.
TEST_F(KivSamplerTest, NearestTruncatesTowardZeroAndIgnoresTheEdgeMode) {
    auto storage = numbered(4, 5);
    auto sampler = KivNearestSampler::initWithStorage(*storage);
    sampler->setEdgeMode(2);
    EXPECT_EQ(sampler->sampleAtX(-0.5, 3), (KivPixelRGBA8{0, 13, 0, 255}));
    EXPECT_EQ(sampler->sampleAtX(-1.0, 3), kClear);
    EXPECT_EQ(sampler->sampleAtX(3.99, 4.5), (KivPixelRGBA8{3, 14, 0, 255}));
    EXPECT_EQ(sampler->sampleAt(4.0, 0), kClear);
    // Neither number fits in an int, and converting such a double is undefined in C++, so the
    // range has to be settled before the conversion.
    EXPECT_EQ(sampler->sampleAt(1e300, -1e300), kClear);
}

// Pixel centres lie at half coordinates, so x = 1.0 is midway between red at 0.5 and clear at 1.5.
// Alpha averages to 127.5 and rounds to 128. Colour is weighted by alpha and divided by it again,
// so red stays 255; a plain average would darken it to about half.
TEST_F(KivSamplerTest, LinearMidpointKeepsTheColourOfTheOpaqueNeighbour) {
    auto storage = rgba(2, 1, [](int x, int) { return x == 0 ? kRed : kClear; });
    auto linear = KivLinearSampler::initWithStorage(*storage);
    auto bilinear = KivBilinearSampler::initWithStorage(*storage);
    linear->setEdgeMode(2);
    bilinear->setEdgeMode(2);
    EXPECT_EQ(linear->sampleAtX(1.0, 0.5), (KivPixelRGBA8{255, 0, 0, 128}));
    EXPECT_EQ(linear->sampleAt(1.0, 0.5), (KivPixelRGBA8{255, 0, 0, 128}));
    EXPECT_EQ(bilinear->sampleAtX(1.0, 0.5), (KivPixelRGBA8{255, 0, 0, 128}));
    // At the centre of the transparent pixel nothing is left.
    EXPECT_EQ(linear->sampleAtX(1.5, 0.5), kClear);
}

// At a centre the neighbours have no weight, so the pixel should come back as stored. Alpha is
// exact, but colour is multiplied by alpha and divided again and may lose one step. Alpha runs
// from 40 to 200 here, never zero, so there is always a colour to recover.
TEST_F(KivSamplerTest, LinearAtAPixelCentreGivesItsAlphaExactly) {
    auto storage = rgba(3, 3, [](int x, int y) {
        return KivPixelRGBA8{uint8_t(200 - 30 * x), uint8_t(50 * y), 77, uint8_t(40 + 60 * x + 20 * y)};
    });
    auto linear = KivLinearSampler::initWithStorage(*storage);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const KivPixelRGBA8 p = linear->sampleAtX(x + 0.5, y + 0.5);
            const KivPixelRGBA8* source = reinterpret_cast<const KivPixelRGBA8*>(pixelAt(*storage, x, y));
            EXPECT_EQ(p.a, source->a);
            EXPECT_LE(std::abs(int(p.r) - int(source->r)), 1);
            // The loss in red goes downwards only, never up.
            EXPECT_LE(int(p.r), int(source->r));
            EXPECT_LE(std::abs(int(p.g) - int(source->g)), 1);
        }
}

TEST_F(KivSamplerTest, BilinearAgreesWithLinearEverywhere) {
    auto storage = rgba(5, 4, [](int x, int y) {
        return KivPixelRGBA8{uint8_t(37 * x + 11 * y), uint8_t(255 - 40 * y), uint8_t(90 * (x % 3)), uint8_t(60 * x + 5)};
    });
    auto linear = KivLinearSampler::initWithStorage(*storage);
    auto bilinear = KivBilinearSampler::initWithStorage(*storage);
    // Modes 1 to 4 are all run, and the grid below starts one pixel before the image and ends
    // beyond it, so the edge handling of both samplers is compared along with the inside.
    for (int m = 1; m <= 4; ++m) {
        linear->setEdgeMode(m);
        bilinear->setEdgeMode(m);
        for (double y = -1.0; y < 5.0; y += 0.37)
            for (double x = -1.0; x < 6.0; x += 0.29) {
                const KivPixelRGBA8 a = linear->sampleAtX(x, y);
                const KivPixelRGBA8 b = bilinear->sampleAtX(x, y);
                // Alpha must match exactly, while red and blue may differ by one because the two
                // samplers may round their colour steps differently.
                EXPECT_EQ(a.a, b.a);
                EXPECT_LE(std::abs(int(a.r) - int(b.r)), 1) << x << ", " << y;
                EXPECT_LE(std::abs(int(a.b) - int(b.b)), 1) << x << ", " << y;
            }
    }
}

// The arguments are four samples in a row, then B, C and the position t between the second and
// third. In the Catmull–Rom case the samples 0, 16, 32, 0 give (144 + 288) / 16 = 27, and in the
// spline case (6 + 48 + 18) / 6 = 12.
TEST_F(KivSamplerTest, CubicKernelsFollowTheirParameters) {
    // Smooth: through p1 and p2 with zero slope, ignoring the outer samples.
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(100, 10, 20, -50, 0, 0, 0.0), 10.0);
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(100, 10, 20, -50, 0, 0, 1.0), 20.0);
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(100, 10, 20, -50, 0, 0, 0.5), 15.0);
    // Catmull–Rom at the midpoint: (−p0 + 9 p1 + 9 p2 − p3) / 16.
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(0, 16, 32, 0, 0, 0.5, 0.5), (9.0 * 16 + 9.0 * 32) / 16.0);
    // B = 1, C = 0 is the cubic B-spline: (p0 + 4 p1 + p2) / 6 at t = 0.
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(6, 12, 18, 0, 1, 0, 0.0), 12.0);
}

TEST_F(KivSamplerTest, CubicSamplesStayWithinBytesAndVanishWithoutAlpha) {
    // An opaque step from black to red: the sharp kernels overshoot on both sides.
    auto step = rgba(8, 1, [](int x, int) { return x < 4 ? KivPixelRGBA8{0, 0, 0, 255} : kRed; });
    auto sharper = KivCubicSharperSampler::initWithStorage(*step);
    // The image is one row high, so repeating the edge lets the vertical pass see the same row
    // throughout instead of mixing in transparent pixels.
    sharper->setEdgeMode(2);
    // With C = 1 at the midpoint each outer sample weighs -1/8, so a lone 255 at the end gives
    // -31.875, and a lone 0 among three 255s gives 286.875.
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(0, 0, 0, 255, 0, 1, 0.5), -31.875);
    EXPECT_DOUBLE_EQ(KivCubicSampler::cubicBCValue(0, 255, 255, 255, 0, 1, 0.5), 255 + 31.875);
    // x = 3.0 lies midway between the centres of columns 2 and 3, so columns 1 to 4 take part:
    // three black and one red, the undershoot case above.
    EXPECT_EQ(sharper->sampleAtX(3.0, 0.5), (KivPixelRGBA8{0, 0, 0, 255}));  // undershoot clamps to 0
    EXPECT_EQ(sharper->sampleAtX(5.0, 0.5), kRed);                         // overshoot clamps to 255
    // Columns 2 to 5 balance here, two black and two red, so the exact value is 127.5 and the
    // colour is cut down to 127.
    EXPECT_EQ(sharper->sampleAtX(4.0, 0.5).r, 127);

    // A lone opaque pixel among transparent ones: beside it the sharp kernel's
    // alpha goes negative, which gives transparent black.
    auto lone = rgba(7, 7, [](int x, int y) { return x == 3 && y == 3 ? kRed : kClear; });
    auto sharp = KivCubicSharpSampler::initWithStorage(*lone);
    EXPECT_EQ(sharp->sampleAtX(5.1, 3.5), kClear);
    EXPECT_EQ(sharp->sampleAtX(3.5, 3.5), kRed);
    auto smooth = KivCubicSmoothSampler::initWithStorage(*lone);
    EXPECT_EQ(smooth->sampleAt(3.5, 3.5), kRed);
    // The same halfway point as in the linear test: alpha 127.5 rounds to 128, and the colour
    // comes from the opaque pixel alone.
    EXPECT_EQ(smooth->sampleAt(4.0, 3.5), (KivPixelRGBA8{255, 0, 0, 128}));
}

// Numbers 2 to 5 each pick a class of their own; 0, 1 and the values outside the range fall back
// to nearest.
TEST_F(KivSamplerTest, InterpolationNumbersChooseTheClass) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "KivNearestSampler"},     {1, "KivNearestSampler"},     {2, "KivLinearSampler"},
        {3, "KivCubicSmoothSampler"}, {4, "KivCubicSharpSampler"},  {5, "KivCubicSharperSampler"},
        {6, "KivNearestSampler"},     {-1, "KivNearestSampler"},
    };
    auto storage = rgba(4, 4, [](int, int) { return kRed; });
    for (const auto& [number, name] : cases) {
        const KivSamplerClass samplerClass = KivSamplerClassForInterpolation(number);
        EXPECT_STREQ(samplerClass.name, name) << number;
        auto sampler = samplerClass.initWithStorage(*storage);
        ASSERT_TRUE(sampler);
        // At this point even a kernel four pixels wide stays within columns 0 to 3 and rows 0 to
        // 3, so no transparent edge is mixed in and a uniform image must come back unchanged.
        EXPECT_EQ(sampler->sampleAt(1.7, 2.2), kRed) << name;
    }
    // The name is only a string, so the object's real type is checked as well.
    EXPECT_TRUE(dynamic_cast<KivCubicSharpSampler*>(KivSamplerClassForInterpolation(KivInterpolationCubicSharp).initWithStorage(*storage).get()));
}

TEST_F(KivSamplerTest, VectorFieldInterpolatesStoredPairs) {
    // Encodes v (−2 ≤ v < 2) into the four bytes of a pixel.
    auto encode = [](double v) {
        // The inverse of decodeStoredNumber. For v = 0.75 the fraction is 0.6875; times 255 that
        // is 175.3125, so the first digit is 175 and the remainder 0.3125 gives 79, and so on for
        // the last two. At v = 2 the first digit would be 255, outside the base, hence the open
        // upper limit.
        double f = (v + 2.0) / 4.0 * 255.0;
        KivPixelRGBA8 p;
        uint8_t* bytes[4] = {&p.r, &p.g, &p.b, &p.a};
        for (uint8_t* b : bytes) {
            const double whole = std::floor(f);
            *b = uint8_t(whole);
            f = (f - whole) * 255.0;
        }
        return p;
    };
    // A vector takes two pixels, one above the other: the upper holds x and the lower y. This
    // storage of 1 × 2 pixels is therefore a field with a single vector, and each position asked
    // for has to return it.
    auto single = rgba(1, 2, [&](int, int y) { return encode(y == 0 ? 0.75 : -1.25); });
    auto one = KivLinearSampler::initWithStorage(*single);
    for (double v : {-3.0, 0.0, 0.5, 7.0}) {
        const CGPoint p = one->samplePointAt(v, v * 2);
        EXPECT_NEAR(p.x, 0.75, 1e-6);
        EXPECT_NEAR(p.y, -1.25, 1e-6);
    }
    // A 2 × 2 grid: x components 0, 1 / 0, 1 and y components 0, 0 / 1, 1.
    auto grid = rgba(2, 4, [&](int x, int y) { return encode(y % 2 == 0 ? double(x) : double(y / 2)); });
    auto field = KivLinearSampler::initWithStorage(*grid);
    // Positions count vectors, not pixels, so (1, 1) is the middle of the 2 × 2 field although the
    // storage is four pixels high.
    const CGPoint mid = field->samplePointAtX(1.0, 1.0);
    EXPECT_NEAR(mid.x, 0.5, 1e-6);
    EXPECT_NEAR(mid.y, 0.5, 1e-6);
    const CGPoint corner = field->samplePointAtX(2.0, 2.0);  // clamped to the last vector
    EXPECT_NEAR(corner.x, 1.0, 1e-6);
    EXPECT_NEAR(corner.y, 1.0, 1e-6);
}

TEST_F(KivSamplerTest, LayoutAccessorsReadBackWhatTheyWrite) {
    // Format 1 keeps one byte per pixel: storing a full pixel keeps its alpha alone, and reading
    // it back gives zero colour.
    auto mono = zeroed(3, 2, 1);
    auto monoWriter = KivWriter::initWithStorage(*mono);
    monoWriter->storePixel({1, 2, 3, 200}, 2, 1);
    monoWriter->storeAlpha(9, 0, 0);
    // Rows are padded, so a write at x = 3 that was not rejected would land in the padding byte
    // checked below.
    monoWriter->storePixel({1, 2, 3, 200}, 3, 0);  // outside: ignored
    EXPECT_EQ(monoWriter->getPixelAtX(2, 1), (KivPixelRGBA8{0, 0, 0, 200}));
    EXPECT_EQ(monoWriter->getAlphaAtX(0, 0), 9);
    EXPECT_EQ(mono->data8()[3], 0);  // the padding byte of row 0

    auto rgbaBuffer = zeroed(2, 2, 5);
    auto writer = KivWriter::initWithStorage(*rgbaBuffer);
    writer->storePixelCallback({10, 20, 30, 0}, 1, 1);  // alpha 0 is stored as it is
    EXPECT_EQ(writer->getPixelAtX(1, 1), (KivPixelRGBA8{10, 20, 30, 0}));
    writer->storeAlpha(77, 1, 1);
    EXPECT_EQ(writer->getAlphaAtX(1, 1), 77);
    EXPECT_EQ(writer->getAlphaAtX(2, 1), 0);

    auto coords = zeroed(2, 2, 8);
    auto coordWriter = KivWriter::initWithStorage(*coords);
    coordWriter->storeCoordShort({-300, 1200}, 1, 0);
    EXPECT_EQ(coordWriter->getCoordShortAtX(1, 0), (KivCoordShort{-300, 1200}));
    // Outside the image a coordinate reads as (-1, -1), which differs from the pair (0, 0) that a
    // cleared pixel holds.
    EXPECT_EQ(coordWriter->getCoordShortAtX(-1, 0), (KivCoordShort{-1, -1}));

    auto counts = zeroed(3, 1, 4);
    auto countWriter = KivWriter::initWithStorage(*counts);
    countWriter->storeAlphaInt(123456789, 2, 0);
    EXPECT_EQ(countWriter->getAlphaIntAtX(2, 0), 123456789);
    EXPECT_EQ(countWriter->getAlphaIntAtX(3, 0), 0);
    EXPECT_EQ(writer->getAlphaIntAtX(0, 0), 0);  // an RGBA8 pixel holds no 32-bit count

    auto floats = zeroed(2, 1, 13);
    auto floatWriter = KivWriter::initWithStorage(*floats);
    // The format has three floats, so the fourth value, 9, is not stored and reads back as 0.
    floatWriter->storeRGBFloatPixel({0.25f, -1.5f, 3.0f, 9.0f}, 1, 0);
    EXPECT_EQ(floatWriter->getRGBPixelFloatAtX(1, 0), (std::array<float, 4>{0.25f, -1.5f, 3.0f, 0.0f}));
    EXPECT_EQ(writer->getRGBPixelFloatAtX(0, 0), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(KivSamplerTest, SixteenBitPixelsReadAsBytesAndHalfPackedOnesAreUnpacked) {
    for (bool packed : {false, true}) {
        auto storage = zeroed(2, 1, 6);
        // Set before the writer is made, so this covers a storage whose packing is settled by then
        // and says nothing about changing it later.
        storage->setHalfPacked(packed);
        auto writer = KivWriter::initWithStorage(*storage);
        writer->storePixel({255, 128, 0, 64}, 0, 0);
        const KivPixelRGBA8 back = writer->getPixelAtX(0, 0);
        EXPECT_EQ(back.r, 255) << packed;
        // A half cuts off fraction bits, so 128 / 255 can come back one step lower. 255 and 0 map
        // to 1.0 and 0.0, which halves hold exactly, and are compared without tolerance.
        EXPECT_NEAR(back.g, 128, 1) << packed;
        EXPECT_EQ(back.b, 0) << packed;
        EXPECT_NEAR(back.a, 64, 1) << packed;
        uint16_t red = 0;
        // Looks past the accessors at the raw first half, so a writer and reader that both ignored
        // the packing flag would not pass unnoticed.
        std::memcpy(&red, storage->data8(), 2);
        if (packed)
            EXPECT_NEAR(KivHalfPacking::halfUnpack(KivPixelTools::halfToFloat(red)), 1.0f, 1e-3f);
        else
            EXPECT_EQ(KivPixelTools::halfToFloat(red), 1.0f);
    }
}

// halfPack and halfUnpack work on float values, packHalf and unpackHalf on the bits of a half. The
// second pair passes through the coarser half steps, hence its wider tolerance.
TEST_F(KivSamplerTest, HalfPackingRoundTripsWithinOneStep) {
    for (int k = 0; k <= 1000; ++k) {
        const float v = float(k) / 1000.0f;
        const float h = KivHalfPacking::halfPack(v);
        // The packed number must stay in the finite range of a half; once stored as infinity, its
        // value could not be recovered.
        EXPECT_TRUE(std::isfinite(KivPixelTools::halfToFloat(KivPixelTools::floatToHalf(h))));
        EXPECT_NEAR(KivHalfPacking::halfUnpack(h), v, 1.0f / 30000.0f) << v;
        const uint16_t stored = KivHalfPacking::packHalf(KivPixelTools::floatToHalf(v));
        EXPECT_NEAR(KivPixelTools::halfToFloat(KivHalfPacking::unpackHalf(stored)), KivPixelTools::halfToFloat(KivPixelTools::floatToHalf(v)), 1.0f / 1000.0f);
    }
}

// A writer has no sampling of its own: its method throws, and its callable is left empty, so
// callers have to test it before calling.
TEST_F(KivSamplerTest, AbstractReadsRaiseAndUnlockedBuffersGiveNoSampler) {
    auto storage = rgba(2, 2, [](int, int) { return kRed; });
    auto writer = KivWriter::initWithStorage(*storage);
    EXPECT_THROW(writer->sampleAtX(0, 0), KivUnimplementedMethodError);
    try {
        KivNearestSampler::initWithStorage(*storage)->samplePointAtX(0, 0);
        // Without this line the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "no exception";
    } catch (const KivUnimplementedMethodError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("samplePointAtX:andY: in KivNearestSampler"));
    }
    EXPECT_FALSE(writer->sampleAt);

    // No allocRAM call here, so there are no pixels to read, and the factory answers with null
    // instead of throwing.
    auto plain = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    EXPECT_EQ(KivLinearSampler::initWithStorage(*plain), nullptr);
}

}  // namespace
