#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBrushBlendLoops.h"
#include "engine/graph/KivCloneMaskOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivTileRetiler.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <array>
#include <cmath>
#include <string>

namespace {

constexpr int kWidth = 16, kHeight = 4;

// The 8-bit source and coverage of pixel (x, y), each channel over 255: every
// alpha from clear to opaque meets a spread of coverages.
std::array<int, 4> sourceLevels(int x, int y) { return {x * 16, 255 - x * 13, y * 60, (x * 17 + y * 40) % 256}; }
int coverageLevel(int x, int y) { return (x * 31 + y * 7 + 3) % 256; }

// Bytes of a picture whose pixel (x, y) has the levels, in the format (half floats of level / 255).
std::vector<uint8_t> encoded(int64_t format, const std::function<std::array<int, 4>(int, int)>& levels) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (const int level : levels(x, y)) {
                if (format == KivPixelFormat::RGBA8) {
                    bytes.push_back(uint8_t(level));
                    continue;
                }
                const uint16_t half = KivHalfFloats::narrow(float(level) / 255.0f);
                bytes.push_back(uint8_t(half & 0xff));
                bytes.push_back(uint8_t(half >> 8));
            }
    return bytes;
}

// Channel i of a picture in the format, in 0…1.
double channel(int64_t format, const std::vector<uint8_t>& bytes, std::size_t i) {
    if (format == KivPixelFormat::RGBA8) return bytes[i] / 255.0;
    return KivHalfFloats::widen(uint16_t(bytes[i * 2] | (bytes[i * 2 + 1] << 8)));
}

struct MaskCase {
    const char* name;
    int64_t source, coverage, output;
    bool texturesIn;
};

class KivCloneMaskOperationTest : public GraphTest, public ::testing::WithParamInterface<MaskCase> {};

// The program and the loops both give the source's colour with its alpha times
// the coverage times the opacity, as worked out here: within a level of an
// 8-bit output (half a level of rounding each way), within 1/1000 of a
// half-float one. The loops change only the clip; the program is scissored to it.
TEST_P(KivCloneMaskOperationTest, BothPathsMaskTheSourceAsTheReference) {
    const MaskCase& c = GetParam();
    constexpr float kOpacity = 0.8f;
    const CGRect clip = CGRectMake(1, 1, 13, 2);
    for (const bool onTheCPU : {false, true}) {
        SCOPED_TRACE(onTheCPU ? "CPU loops" : "program");
        auto source = storageWithPixels(kWidth, kHeight, c.source, encoded(c.source, sourceLevels), c.texturesIn);
        auto coverage = storageWithPixels(kWidth, kHeight, c.coverage, encoded(c.coverage, [](int x, int y) {
                                              return std::array<int, 4>{0, 0, 0, coverageLevel(x, y)};
                                          }),
                                          c.texturesIn);
        const std::vector<uint8_t> untouched = encoded(c.output, [](int, int) { return std::array<int, 4>{9, 9, 9, 9}; });
        auto output = storageWithPixels(kWidth, kHeight, c.output, untouched, c.texturesIn);
        auto op = KivCloneMaskOperation::createOperation();
        op->setOnTheCPU(onTheCPU);
        op->setParameter(KivParameterValue(kOpacity), KivParameterKey::inputAlpha);
        op->setInputStorage1(source);
        op->setInputStorage2(coverage);
        op->setOutputStorage(output);
        op->setInputRect(CGRectMake(0, 0, kWidth, kHeight));
        op->setOutputRect(CGRectMake(0, 0, kWidth, kHeight));
        op->setDrawClip(clip);
        op->process();
        const std::vector<uint8_t> result = pixelsOf(*output);
        const double tolerance = c.output == KivPixelFormat::RGBA8 ? 1.0 / 255.0 + 1e-6 : 1e-3;
        double largest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = CGRectContainsPoint(clip, CGPointMake(x + 0.5, y + 0.5));
                const auto s = sourceLevels(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    const std::size_t i = std::size_t((y * kWidth + x) * 4 + ch);
                    const double want = !inside ? channel(c.output, untouched, i)
                                        : ch < 3 ? s[std::size_t(ch)] / 255.0
                                                 : s[3] / 255.0 * (coverageLevel(x, y) / 255.0) * kOpacity;
                    largest = std::max(largest, std::abs(channel(c.output, result, i) - want));
                }
            }
        EXPECT_LE(largest, tolerance);
        for (const auto& each : {source, coverage, output}) each->cleanup();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KivCloneMaskOperationTest,
    ::testing::Values(MaskCase{"BytesOverHalfCoverageIntoBytes", KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf,
                               KivPixelFormat::RGBA8, false},
                      MaskCase{"BytesFromTextures", KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf,
                               KivPixelFormat::RGBA8, true},
                      MaskCase{"HalvesIntoHalves", KivPixelFormat::RGBAHalf, KivPixelFormat::RGBAHalf,
                               KivPixelFormat::RGBAHalf, false},
                      MaskCase{"BytesWithByteCoverageIntoHalves", KivPixelFormat::RGBA8, KivPixelFormat::RGBA8,
                               KivPixelFormat::RGBAHalf, true},
                      MaskCase{"BytesThroughout", KivPixelFormat::RGBA8, KivPixelFormat::RGBA8, KivPixelFormat::RGBA8,
                               false}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// The blend loops read bytes and half floats alike: from bottoms and tops of
// the same levels in either format they give the same tops within the half
// floats' rounding, write only the rectangle asked for, and keep the top's
// alpha; over a clear bottom the top keeps its own colour. Dissolve draws a
// top of coverage 0.98 or more whole and one of none not at all.
TEST(KivBrushBlendLoopsTest, BytesAndHalfFloatsBlendAlikeInsideTheRectangleOnly) {
    const auto bottomLevels = [](int x, int y) {
        return std::array<int, 4>{(x * 37 + y * 11) % 256, 255 - x * 15, (y * 70 + x) % 256, x < 4 ? 0 : 255};
    };
    const auto tops = [](int64_t format) { return encoded(format, sourceLevels); };
    const auto run = [&](int blending, int64_t bottomFormat, int64_t topFormat) {
        const auto bottom = encoded(bottomFormat, bottomLevels);
        const auto top = tops(topFormat);
        std::vector<uint8_t> out = encoded(KivPixelFormat::RGBAHalf, [](int, int) { return std::array<int, 4>{9, 9, 9, 9}; });
        const auto target = [](const std::vector<uint8_t>& bytes, int64_t format) {
            const int perPixel = format == KivPixelFormat::RGBA8 ? 4 : 8;
            return KivDabRasterizer::Target{const_cast<uint8_t*>(bytes.data()), kWidth, kHeight, kWidth * perPixel, format};
        };
        const auto into = target(out, KivPixelFormat::RGBAHalf);
        if (blending == KivBlendingDissolve)
            KivBrushBlendLoops::dissolve({}, target(top, topFormat), into, 1, 15, 1, 4);
        else
            KivBrushBlendLoops::blend(blending, target(bottom, bottomFormat), target(top, topFormat), into, 1, 15, 1, 4);
        return out;
    };
    for (const int blending : {KivBlendingMultiply, KivBlendingColorBurn, KivBlendingHue, KivBlendingDissolve}) {
        SCOPED_TRACE(testing::Message() << "blend mode " << blending);
        const auto bytes = run(blending, KivPixelFormat::RGBA8, KivPixelFormat::RGBA8);
        const auto halves = run(blending, KivPixelFormat::RGBAHalf, KivPixelFormat::RGBAHalf);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= 1 && x < 15 && y >= 1;
                const auto s = sourceLevels(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    const std::size_t i = std::size_t((y * kWidth + x) * 4 + ch);
                    const double got = channel(KivPixelFormat::RGBAHalf, bytes, i);
                    EXPECT_NEAR(channel(KivPixelFormat::RGBAHalf, halves, i), got, 2e-3) << x << ", " << y << " " << ch;
                    if (!inside) {
                        EXPECT_NEAR(got, 9 / 255.0, 1e-3) << x << ", " << y;
                    } else if (blending == KivBlendingDissolve && ch == 3) {
                        if (s[3] >= 250 || s[3] == 0) {
                            EXPECT_EQ(got, s[3] == 0 ? 0.0 : 1.0) << x << ", " << y;
                        }
                    } else if (ch == 3 || blending == KivBlendingDissolve || bottomLevels(x, y)[3] == 0) {
                        EXPECT_NEAR(got, s[std::size_t(ch)] / 255.0, 1e-3) << x << ", " << y << " " << ch;
                    }
                }
            }
    }
}

// Given the merge's dither strength, Dissolve moves each drawn pixel's alpha
// by less than half a level of it, up at some pixels and down at others (the
// program's noise), and leaves the pixels it does not draw at none; the colour
// is the top's.
TEST(KivBrushBlendLoopsTest, DissolveDithersOnlyTheAlphaOfThePixelsItDraws) {
    const auto opaque = encoded(KivPixelFormat::RGBA8, [](int x, int y) {
        auto levels = sourceLevels(x, y);
        levels[3] = x % 3 == 0 ? 0 : 255;
        return levels;
    });
    std::vector<uint8_t> out(std::size_t(kWidth * kHeight * 8));
    const KivDabRasterizer::Target top{const_cast<uint8_t*>(opaque.data()), kWidth, kHeight, kWidth * 4,
                                       KivPixelFormat::RGBA8};
    const KivDabRasterizer::Target into{out.data(), kWidth, kHeight, kWidth * 8, KivPixelFormat::RGBAHalf};
    KivBrushBlendLoops::Dissolve pass;
    pass.ditherStrength = 8;
    KivBrushBlendLoops::dissolve(pass, top, into, 0, kWidth, 0, kHeight);
    int above = 0, below = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t at = std::size_t(y * kWidth + x) * 4;
            const double alpha = channel(KivPixelFormat::RGBAHalf, out, at + 3);
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(channel(KivPixelFormat::RGBAHalf, out, at + c), sourceLevels(x, y)[c] / 255.0, 1e-3);
            if (x % 3 == 0) {
                EXPECT_EQ(alpha, 0.0) << x << ", " << y;
                continue;
            }
            EXPECT_LE(std::abs(alpha - 1.0), 0.5 / 8 + 1e-3) << x << ", " << y;
            above += alpha > 1.0;
            below += alpha < 1.0;
        }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

class KivTileRetilerTest : public GraphTest {
protected:
    static constexpr int kSide = 8;

    // A tile of the side holding the document's pixels from (left, top) on,
    // placed a part of a pixel further.
    static std::shared_ptr<KivStorage2> tileAt(int left, int top, CGPoint part, bool texture) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (const int level : documentLevels(left + x, top + y)) bytes.push_back(uint8_t(level));
        auto tile = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bytes, texture);
        tile->setUntrimmedRectInDocumentSpace(CGRectMake(left + part.x, top + part.y, kSide, kSide));
        return tile;
    }
    static std::array<int, 4> documentLevels(int x, int y) {
        return {(x * 29 + 100) % 256, (y * 23 + 100) % 256, (x * y + 7) % 256, 200};
    }
};

// Three tiles off the grid, one of them plain, and a missing fourth: the
// output holds each tile's pixels where it lies and is clear where none does,
// exactly; tiles off by parts of a pixel land on the nearest whole pixel, as
// the draw samples them; through a clip the rest keeps its pixels. A tile half
// a pixel off is left to the program, the output untouched.
TEST_F(KivTileRetilerTest, CopiesTheTilesOntoTheGridExactly) {
    const CGPoint origin = CGPointMake(16, 32);
    for (const CGPoint part : {CGPointMake(0, 0), CGPointMake(0.3, -0.4)}) {
        SCOPED_TRACE(testing::Message() << "moved by " << part.x << ", " << part.y);
        auto plain = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), Color::colorWithRed(1, 0, 0, 1),
                                               KivPixelFormat::RGBA8);
        plain->setUntrimmedRectInDocumentSpace(CGRectMake(13 + part.x, 35 + part.y, kSide, kSide));
        const std::array<std::shared_ptr<KivStorage2>, 4> tiles{tileAt(13, 27, part, true),
                                                                tileAt(21, 27, part, false), plain, nullptr};
        auto output = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8,
                                        std::vector<uint8_t>(kSide * kSide * 4, 77), false);
        ASSERT_TRUE(KivTileRetiler::retile(tiles, *output, origin));
        std::vector<uint8_t> expected;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int dx = int(origin.x) + x, dy = int(origin.y) + y;
                std::array<int, 4> levels{0, 0, 0, 0};
                if (dy < 35)
                    levels = documentLevels(dx, dy);
                else if (dx < 21)
                    levels = {255, 0, 0, 255};
                for (const int level : levels) expected.push_back(uint8_t(level));
            }
        EXPECT_EQ(pixelsOf(*output), expected);

        // Through a clip, only the clip's pixels are written.
        auto clipped = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8,
                                         std::vector<uint8_t>(kSide * kSide * 4, 77), false);
        const CGRect clip = CGRectMake(2, 1, 5, 4);
        ASSERT_TRUE(KivTileRetiler::retile(tiles, *clipped, origin, clip));
        std::vector<uint8_t> partly = expected;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (!CGRectContainsPoint(clip, CGPointMake(x + 0.5, y + 0.5)))
                    for (int c = 0; c < 4; ++c) partly[std::size_t((y * kSide + x) * 4 + c)] = 77;
        EXPECT_EQ(pixelsOf(*clipped), partly);
        clipped->cleanup();

        const auto before = pixelsOf(*output);
        const std::array<std::shared_ptr<KivStorage2>, 4> off{tileAt(13, 27, CGPointMake(0.5, 0), false), nullptr,
                                                              nullptr, nullptr};
        EXPECT_FALSE(KivTileRetiler::retile(off, *output, origin));
        EXPECT_EQ(pixelsOf(*output), before);
        for (const auto& tile : {tiles[0], tiles[1], tiles[2], off[0], output}) tile->cleanup();
    }
}

}  // namespace
