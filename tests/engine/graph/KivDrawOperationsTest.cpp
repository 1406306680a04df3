/*
 * Paints dabs, finalize passes, kernel filters and wet paint onto small tiles and compares what is
 * read back with models worked out in doubles. A typical test turns straight-alpha pixels into
 * half-float storages, binds them with the tip to an operation, runs it through drawOver or a
 * direct process call, and checks the result after rounding to bytes. Models of successive dabs
 * feed on their own previous values, not on the readback. Operations keep their settings between
 * process calls, which several tests rely on when they change a single input. The tests release
 * the storages they make with cleanup.
 */
#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"
#include "engine/graph/KivDrawFinalizeOperation.h"
#include "engine/graph/KivDrawGLMonoOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivDrawWetColorFetchOperation.h"
#include "engine/graph/KivDrawWetColorOperation.h"
#include "engine/graph/KivDrawWetMonoFetchOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivWetFetchOperation.h"
#include "engine/graph/KivWetOperation.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <QtCore/qfloat16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Straight = std::array<double, 4>;

// The dab and finalize operations on single small tiles, against the formulas
// computed on the CPU.
class KivDrawOperationsTest : public GraphTest {
protected:
    // Sixteen columns let a byte ramp in steps of 17 reach 255 exactly in the last one.
    static constexpr int kSide = 16;

    // Packs straight (not premultiplied) RGBA as four half floats, 8 bytes a pixel: channel c of
    // pixel i starts at byte (i * 4 + c) * 2. The height is the pixel count divided by the width,
    // so the count must be a whole multiple of the width.
    static std::shared_ptr<KivStorage2> halfStorage(const std::vector<Straight>& pixels, int width) {
        std::vector<uint8_t> bytes(pixels.size() * 8);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                // Narrowing to half rounds the value, so a test that wants exact equality has to
                // compare with the input read back rather than with the doubles it started from.
                const qfloat16 value(float(pixels[i][c]));
                std::memcpy(bytes.data() + (i * 4 + c) * 2, &value, 2);
            }
        auto storage = storageWithPixels(width, int(pixels.size()) / width, KivPixelFormat::RGBAHalf, bytes, true);
        // The rectangle has the same size as the pixels, so one document unit is one pixel, with
        // the origin at 0, 0.
        storage->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, width, double(pixels.size()) / width));
        return storage;
    }
    // One byte a pixel, used for tips, patterns and curves; as above, the height follows from the
    // number of values.
    static std::shared_ptr<KivStorage2> monoStorage(const std::vector<uint8_t>& values, int width) {
        return storageWithPixels(width, int(values.size()) / width, KivPixelFormat::OneComponent8, values, true);
    }
    // Undoes halfStorage: value i of the flat readback is channel i % 4 of pixel i / 4, so value 6
    // is the blue of pixel 1.
    static std::vector<Straight> straightOf(KivStorage2& storage) {
        const std::vector<uint16_t> halves = halvesOf(storage);
        std::vector<Straight> pixels(halves.size() / 4);
        for (std::size_t i = 0; i < halves.size(); ++i) {
            qfloat16 value;
            std::memcpy(static_cast<void*>(&value), &halves[i], 2);
            pixels[i / 4][i % 4] = double(float(value));
        }
        return pixels;
    }
    // Rounds to the nearest 8-bit level after clamping, so 0.5 becomes 128 and anything above 1
    // becomes 255. Without the clamp an overshooting half float would wrap in the cast to a byte.
    static std::vector<uint8_t> bytesOf(const std::vector<Straight>& pixels) {
        std::vector<uint8_t> bytes;
        for (const auto& p : pixels)
            for (double v : p) bytes.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        return bytes;
    }
    // Both sides are quantised before they are compared, so differences far below a 255th part
    // mostly vanish, and values outside 0 to 1 count as the nearer bound.
    static ::testing::AssertionResult near(const std::vector<Straight>& actual, const std::vector<Straight>& expected,
                                           int width) {
        return testsupport::pixelBytesNear(bytesOf(actual), bytesOf(expected), width,
                                           int(actual.size()) / width, 4, 1);
    }

    // Runs the operation over the whole output, reading input 1 from a copy of
    // the output unless it draws in place.
    static void drawOver(KivOperation2& op, const std::shared_ptr<KivStorage2>& output, bool inPlace) {
        // Stays empty when drawing in place, which is how the cleanup at the end knows whether
        // there is a copy to release.
        std::shared_ptr<KivStorage2> copy;
        if (inPlace) {
            op.setInputStorage1(output);
        } else {
            // Taken anew at each call, so a second dab reads the result of the first. It has the
            // output's size and format, which keeps the pixels at the same positions in both.
            copy = clearStorage(output->width(), output->height(), output->format());
            (void)copyTo(*output, *copy);
            op.setInputStorage1(copy);
        }
        // Equal input and output rectangles map the pixels one to one, which the models depend on
        // when they use the same index for both.
        const CGRect whole = CGRectMake(0, 0, output->width(), output->height());
        op.setOutputStorage(output);
        op.setInputRect(whole);
        op.setOutputRect(whole);
        op.process();
        // The operation reads the copy while it processes, so the release has to come after that
        // call.
        if (copy) copy->cleanup();
    }

    // A tip whose coverage rises from 0 on the left to 1 on the right.
    static std::vector<uint8_t> rampTip() {
        // Column x holds x * 17, from 0 up to 15 * 17 = 255, so both no coverage and full coverage
        // occur; the rows are alike.
        std::vector<uint8_t> tip(kSide * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) tip[std::size_t(y * kSide + x)] = uint8_t(x * 17);
        return tip;
    }
};

// fetch picks the operation class and also makes the dab draw in place. A maxAlpha of 1 means no
// cap; a smaller value is the alpha that dabs approach.
struct DabCase {
    const char* name;
    bool fetch;
    double maxAlpha;
    // The operation's CPU loops instead of its program.
    bool cpu = false;
};

class KivDrawMonoTest : public KivDrawOperationsTest, public ::testing::WithParamInterface<DabCase> {};

// Red dabs over a clear top half and a bottom half of blue at alpha 0.8: the
// alpha builds up to its cap, never lowers a higher alpha, and the colour moves
// toward red by the share of the new coverage.
TEST_P(KivDrawMonoTest, DabsAccumulateUnderTheirCap) {
    const DabCase& dab = GetParam();
    // Only the GPU form of the fetch operation needs framebuffer reads; its CPU loops run on
    // devices without them.
    if (dab.fetch && !dab.cpu && !KivGPUContext::deviceSupportsFramebufferReads())
        GTEST_SKIP() << "no framebuffer reads";
    std::vector<Straight> pixels(kSide * kSide, Straight{0, 0, 0, 0});
    // Alpha 0.8 lies above the 0.5 cap of the capped cases, which is what shows that a cap does
    // not pull existing paint down.
    for (int i = kSide * kSide / 2; i < kSide * kSide; ++i) pixels[std::size_t(i)] = {0.2, 0.4, 1.0, 0.8};
    const auto output = halfStorage(pixels, kSide);
    const auto tipValues = rampTip();
    const auto tip = monoStorage(tipValues, kSide);
    std::shared_ptr<KivOperation2> op;
    if (dab.fetch)
        op = KivDrawMonoFetchOperation::createOperation();
    else
        op = KivDrawMonoOperation::createOperation();
    op->setForceCPUProcessing(dab.cpu);
    op->setInputStorage2(tip);
    op->setInputAlpha(0.6f);
    op->setMaxAlpha(float(dab.maxAlpha));
    op->setInputColorPixel({1, 0, 0, 1});
    op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
    // The model is advanced together with the tile, four dabs in a row, so an error in the
    // accumulation adds up instead of being hidden by a fresh start.
    for (int n = 0; n < 4; ++n) {
        drawOver(*op, output, dab.fetch);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            Straight& p = pixels[i];
            // Coverage is the tip value times the input alpha: 0 in column 0 and 0.6 in column 15.
            const double t = tipValues[i] / 255.0 * 0.6;
            // Source-over alpha without the cap. With t = 0.6 a clear pixel gets 0.6 and the blue
            // half gets 0.8 + 0.2 * 0.6 = 0.92.
            double A = p[3] + (1 - p[3]) * t;
            // The fetch variants are expected to scale this alpha up by one part in 2048, which
            // can pass 1; the minimum in the uncapped alpha below brings it back.
            if (dab.fetch) A = std::max(p[3], A) * (1 + 1.0 / 2048);
            // With a cap, alpha moves by t toward the larger of the cap and its present value. At
            // t = 0.6 and cap 0.5 a clear pixel goes 0.3, 0.42, 0.468, 0.4872, while a pixel at
            // 0.8 has itself as target and stays.
            const double alpha = dab.maxAlpha < 1 ? p[3] + (std::max(dab.maxAlpha, p[3]) - p[3]) * t : std::min(A, 1.0);
            // The share is t over the uncapped A even when a cap applies. On blue, 0.6 / 0.92 =
            // 0.652 takes red from 0.2 to about 0.72. On a clear pixel the first dab's share is 1,
            // or just under it for fetch, so the paint colour replaces the old one. Where alpha is
            // 0 the colour is simply red, which also avoids 0 / 0.
            for (std::size_t c = 0; c < 3; ++c) p[c] = alpha > 0 ? p[c] + ((c == 0 ? 1.0 : 0.0) - p[c]) * t / A : (c == 0);
            p[3] = alpha;
        }
    }
    const auto drawn = straightOf(*output);
    EXPECT_TRUE(near(drawn, pixels, kSide));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // These checks restate the rules apart from the model, with room for half-float rounding:
        // the clear half stays at or under the cap.
        if (dab.maxAlpha < 1 && i < drawn.size() / 2) {
            EXPECT_LE(drawn[i][3], 0.5 + 1e-3) << i;
        }
        if (i >= drawn.size() / 2) {
            EXPECT_GE(drawn[i][3], 0.8 - 1e-3) << i;
        }
        // Column 0 never receives coverage and is left out by the alpha test. The tolerance also
        // covers the fetch variants' first share of 2048 / 2049, which leaves red slightly short
        // of 1.
        if (i < drawn.size() / 2 && drawn[i][3] > 0) {
            EXPECT_NEAR(drawn[i][0], 1.0, 1e-3) << i;
        }
    }
    tip->cleanup();
    output->cleanup();
}

INSTANTIATE_TEST_SUITE_P(Variants, KivDrawMonoTest,
                         ::testing::Values(DabCase{"Copy", false, 1.0}, DabCase{"CopyCapped", false, 0.5},
                                           DabCase{"Fetch", true, 1.0}, DabCase{"FetchCapped", true, 0.5},
                                           DabCase{"CopyCPU", false, 1.0, true},
                                           DabCase{"CopyCappedCPU", false, 0.5, true},
                                           DabCase{"FetchCPU", true, 1.0, true},
                                           DabCase{"FetchCappedCPU", true, 0.5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KivDrawOperationsTest, APatternModulatesCoverageAndWidthZeroSwitchesItOff) {
    // A fully covering tip at input alpha 1 leaves the pattern as the only thing that can lower
    // the drawn alpha.
    const auto tip = monoStorage(std::vector<uint8_t>(kSide * kSide, 255), kSide);
    // A 4 × 4 period inside a one-pixel border.
    std::vector<uint8_t> patternValues(36, 0);
    // Values start at 40 * 2 - 50 = 30 and rise with x + y; the last one, 270, wraps to 14 in a
    // byte. The expectation reads the same bytes, so the wrap makes no difference to it.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) patternValues[std::size_t(y * 6 + x)] = uint8_t(40 * (x + y) - 50);
    const auto pattern = monoStorage(patternValues, 6);
    // Draws one dab on a fresh clear tile. Only the pattern width and the processing path vary
    // between calls; the readback comes before the cleanup because the output is gone afterwards.
    const auto draw = [&](int width, bool cpu) {
        const auto output = halfStorage(std::vector<Straight>(kSide * kSide, Straight{0, 0, 0, 0}), kSide);
        auto op = KivDrawMonoOperation::createOperation();
        op->setForceCPUProcessing(cpu);
        op->setInputStorage2(tip);
        op->setAuxStorage(pattern);
        op->setInputAlpha(1.0f);
        op->setPatternOpacity(0.75f);
        op->setInputColorPixel({0, 0, 1, 1});
        op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
        op->setParameter(KivParameterValue(width), KivParameterKey::patternWidth);
        op->setParameter(KivParameterValue(6), KivParameterKey::patternHeight);
        op->setParameter(KivParameterValue(1.0), KivParameterKey::patternScale);
        op->setParameter(KivParameterValue(4), KivParameterKey::patternBlending);
        drawOver(*op, output, false);
        auto drawn = straightOf(*output);
        output->cleanup();
        return drawn;
    };
    std::vector<Straight> expected(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The modulo repeats the 4-pixel period and the + 1 steps over the border, so tile
            // column 5 reads pattern column 2. Width and height are nevertheless passed as 6,
            // border included.
            const double v = patternValues[std::size_t((y % 4 + 1) * 6 + x % 4 + 1)] / 255.0;
            // Opacity 0.75 fades the pattern toward full coverage: for the byte 30, v is 0.118 and
            // alpha is 1 - 0.882 * 0.75 = 0.338.
            expected[std::size_t(y * kSide + x)] = {0, 0, 1, 1 - (1 - v) * 0.75};
        }
    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "CPU" : "GPU");
        EXPECT_TRUE(near(draw(6, cpu), expected, kSide));
        // The pattern stays bound here; a width of 0 alone must give plain full coverage.
        EXPECT_TRUE(near(draw(0, cpu), std::vector<Straight>(kSide * kSide, Straight{0, 0, 1, 1}), kSide));
    }
    tip->cleanup();
    pattern->cleanup();
}

// A dab placed by its corners turned a quarter turn: the tip's columns run
// down the tile, so its left-to-right ramp becomes a top-to-bottom one.
TEST_F(KivDrawOperationsTest, ADabPlacedByItsCornersIsDrawnTurned) {
    const auto tipValues = rampTip();
    const auto tip = monoStorage(tipValues, kSide);
    std::vector<Straight> expected(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) expected[std::size_t(y * kSide + x)] = {1, 0, 0, y * 17 / 255.0};
    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "CPU" : "GPU");
        const auto output = halfStorage(std::vector<Straight>(kSide * kSide, Straight{0, 0, 0, 0}), kSide);
        auto op = KivDrawMonoOperation::createOperation();
        op->setForceCPUProcessing(cpu);
        op->setInputStorage2(tip);
        op->setInputAlpha(1.0f);
        op->setInputColorPixel({1, 0, 0, 1});
        op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
        const double side = kSide;
        // The first and third points lie at y = 0, where the tip's empty left column is expected,
        // and the second and fourth at y = 16, where its full right column belongs.
        op->setInputPoints(std::array<CGPoint, 4>{CGPointMake(side, 0), CGPointMake(side, side), CGPointMake(0, 0),
                                                  CGPointMake(0, side)});
        drawOver(*op, output, false);
        EXPECT_TRUE(near(straightOf(*output), expected, kSide));
        output->cleanup();
    }
    tip->cleanup();
}

TEST(KivDrawShadersTest, PatternContrastBecomesASlope) {
    const std::vector<std::pair<double, double>> cases = {{-0.5, 0.5}, {0, 1}, {0.5, 2.41421}, {-1, 0}};
    for (const auto& [contrast, slope] : cases)
        EXPECT_NEAR(KivDrawShaders::patternContrastSlant(contrast), slope, 1e-4) << contrast;
    // At full contrast the slope is very steep, so it is held to a lower bound instead of a value.
    EXPECT_GT(KivDrawShaders::patternContrastSlant(1), 700000);
}

// The finalize pass paints the stroke in the input colour and dithers its
// coverage to whole 8-bit levels, never by more than one level.
class KivDrawFinalizeTest : public KivDrawOperationsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KivDrawFinalizeTest, FinalizeDithersCoverageWithinOneLevel) {
    // Odd pixels hold fractional levels, such as 1.37 / 256 for pixel 1. Even ones alternate
    // between 0 and 1 as i % 4 is 0 or 2.
    std::vector<Straight> stroke;
    // Coverages between levels, and the two whole levels half floats hold exactly.
    for (int i = 0; i < 256; ++i) stroke.push_back({1, 0, 0, i % 2 ? (i + 0.37) / 256.0 : (i % 4 ? 1.0 : 0.0)});
    const auto input = halfStorage(stroke, 16);
    const auto output = clearStorage(16, 16, KivPixelFormat::RGBAHalf);
    auto op = KivDrawFinalizeOperation::createOperation();
    op->setOnTheCPU(GetParam());
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->setInputRect(CGRectMake(0, 0, 16, 16));
    op->setOutputRect(CGRectMake(0, 0, 16, 16));
    // The stroke is red and the input colour green, so the green channel tells whether the colour
    // was replaced.
    op->setInputColorPixel({0, 1, 0, 1});
    op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
    op->setDitherStrength(255);
    op->process();
    const auto drawn = straightOf(*output);
    // Read back from the input so that the comparisons start from the half floats the operation
    // saw, which the exact check on even pixels needs.
    const auto stored = straightOf(*input);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i][1], 1.0, 1e-3);
        EXPECT_LE(std::abs(drawn[i][3] - stored[i][3]), 1 / 255.0 + 1e-3) << i;
        // Whole levels stay, the rest lands on a whole level.
        const double level = drawn[i][3] * 255;
        // A half float between 0.5 and 1 is off by at most 1 / 4096, about 0.06 of a level, so a
        // quarter of a level separates rounding from a value that missed its level.
        EXPECT_NEAR(level, std::round(level), 0.25) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(drawn[i][3], stored[i][3]) << i;
        }
    }

    // Wet paint reads the final alpha off the wet curve.
    std::vector<uint8_t> curve(256);
    // The curve scales by 0.6: entry 255 is 153, and the integer division truncates the entries
    // between.
    for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = uint8_t(i * 153 / 255);
    const auto wet = monoStorage(curve, 256);
    op->setAuxStorage2(wet);
    // Dithering is turned off so that alpha can be compared directly with the curve. Output,
    // rectangles and colour carry over from the first pass, whose pixels have already been read
    // because this pass overwrites them.
    op->setDitherStrength(0);
    op->setParameter(KivParameterValue(1), KivParameterKey::wet);
    // Full coverage must read the curve's last entry, 153 / 255 = 0.6.
    const auto full = halfStorage(std::vector<Straight>(256, Straight{1, 0, 0, 1}), 16);
    op->setInputStorage1(full);
    op->process();
    for (const auto& p : straightOf(*output)) EXPECT_NEAR(p[3], 0.6, 1.5 / 255);
    for (const auto& s : {input, output, wet, full}) s->cleanup();
}

INSTANTIATE_TEST_SUITE_P(Paths, KivDrawFinalizeTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CPU" : "GPU"); });

TEST_F(KivDrawOperationsTest, TheSecondTipCombinesByItsBlending) {
    // c is the main tip's coverage, s the second tip's (byte 77, about 0.302), and m a small floor
    // that keeps the divisors below above zero: for s = 0 in blending 5 and for s = 1 in blending
    // 10.
    const double c = 0.6, s = 77 / 255.0, m = 6 / 255.0;
    // Pairs of blending number and expected coverage. Several reach a bound: 5 gives 1 - 0.4 /
    // 0.318, below 0 and so 0, and 30 gives 1.8 - 0.302, held to 1. Blending 10 gives 0.6 / 0.705
    // = 0.851. 99 expects the same product as 4.
    const std::vector<std::pair<int, double>> cases = {
        {3, std::min(s, c)}, {4, s * c}, {5, std::max(0.0, 1 - (1 - c) / (m + (1 - m) * s))},
        {6, std::max(0.0, s + c - 1)}, {19, std::clamp((c + 0.7 * (s - 1)) / 0.3, 0.0, 1.0)},
        {13, 1 - 2 * (1 - c) * (1 - s)}, {10, std::min(1.0, c / (1 - s * (1 - m)))},
        {29, std::clamp(std::max(2 * c * (1 - s), 2 * c - s), 0.0, 1.0)}, {30, std::clamp(3 * c - s, 0.0, 1.0)},
        {99, c * s}};
    const auto mainTip = halfStorage(std::vector<Straight>(16, Straight{0, 0, 0, c}), 4);
    const auto second = monoStorage(std::vector<uint8_t>(16, 77), 4);
    const auto output = clearStorage(4, 4, KivPixelFormat::RGBAHalf);
    auto op = KivDrawFinalizeDoubleBrushOperation::createOperation();
    op->setInputStorage1(mainTip);
    op->setInputStorage2(second);
    op->setOutputStorage(output);
    op->setInputRect(CGRectMake(0, 0, 4, 4));
    op->setOutputRect(CGRectMake(0, 0, 4, 4));
    // The output is not cleared between blendings, so the expected values hold only if a pass
    // replaces the previous result.
    for (const auto& [blending, expected] : cases) {
        op->setParameter(KivParameterValue(blending), KivParameterKey::blending);
        op->process();
        // Pixel 5 is column 1, row 1, away from the tile's edges; the inputs are uniform, so one
        // pixel stands for the tile.
        EXPECT_NEAR(straightOf(*output)[5][3], expected, 1.0 / 255) << blending;
    }
    for (const auto& storage : {mainTip, second, output}) storage->cleanup();
}

// The blended operations accumulate coverage without reading the tile: two
// half-coverage dabs give three quarters.
TEST_F(KivDrawOperationsTest, BlendedDabsAccumulateCoverage) {
    const auto tip = monoStorage(std::vector<uint8_t>(16, 255), 4);
    const auto rgba = halfStorage(std::vector<Straight>(16, Straight{0, 0, 0, 0}), 4);
    const auto mono = monoStorage(std::vector<uint8_t>(16, 0), 4);
    // The same dabs go to an RGBA target, where coverage is read from alpha, and to a one-channel
    // target, where it is the value itself.
    const std::vector<std::pair<std::shared_ptr<KivOperation2>, std::shared_ptr<KivStorage2>>> cases = {
        {KivDrawGLMonoOperation::createOperation(), rgba}, {KivDrawGLOneComponentOperation::createOperation(), mono}};
    for (const auto& [op, target] : cases) {
        op->setInputStorage2(tip);
        op->setInputAlpha(0.5f);
        op->setOutputStorage(target);
        op->setInputRect(CGRectMake(0, 0, 4, 4));
        op->setOutputRect(CGRectMake(0, 0, 4, 4));
        // No input 1 is bound and no copy is made between the dabs: the first gives 0.5 and the
        // second 0.5 + 0.5 * 0.5 = 0.75, or 191 as a byte.
        for (int n = 0; n < 2; ++n) op->process();
    }
    EXPECT_NEAR(straightOf(*rgba)[0][3], 0.75, 1.0 / 255);
    EXPECT_NEAR(pixelsOf(*mono)[0], 191, 1);
    for (const auto& storage : {tip, rgba, mono}) storage->cleanup();
}

// A blurOrSharpen of 1 sharpens and 0 blurs. fetchClass picks the other operation class, which is
// held to the same expected pixels.
struct FilterCase {
    const char* name;
    int blurOrSharpen;
    double flow;
    bool fetchClass;
};

class KivDrawBlurSharpenTest : public KivDrawOperationsTest, public ::testing::WithParamInterface<FilterCase> {};

// The 3 × 3 kernel over premultiplied pixels, its centre weight set by the flow,
// mixed in by the tip's coverage.
TEST_P(KivDrawBlurSharpenTest, TheKernelFollowsTheFlow) {
    const FilterCase& filter = GetParam();
    const int side = 8;
    std::vector<Straight> source;
    for (int i = 0; i < side * side; ++i)
        source.push_back({(i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, (i * 13 % 256) / 255.0, 0.25 + (i % 4) / 4.0});
    const auto input = halfStorage(source, side);
    const auto output = clearStorage(side, side, KivPixelFormat::RGBAHalf);
    // Full coverage makes the filtered pixel replace the old one entirely, so the kernel can be
    // compared without a mix.
    const auto tip = monoStorage(std::vector<uint8_t>(side * side, 255), side);
    std::shared_ptr<KivOperation2> op;
    if (filter.fetchClass)
        op = KivDrawBlurSharpenFetchOperation::createOperation();
    else
        op = KivDrawBlurSharpenOperation::createOperation();
    // A 3 × 3 kernel reads one pixel beyond its target on each side, so the source rectangle
    // starts at -1 and is 512 + 2 wide.
    EXPECT_TRUE(CGRectEqualToRect(op->sourceRectFromRect(CGRectMake(0, 0, 512, 512), 1), CGRectMake(-1, -1, 514, 514)));
    op->setInputStorage1(input);
    op->setInputStorage2(tip);
    op->setOutputStorage(output);
    op->setInputRect(CGRectMake(0, 0, side, side));
    op->setOutputRect(CGRectMake(0, 0, side, side));
    op->setInputAlpha(float(filter.flow));
    op->setParameter(KivParameterValue(filter.blurOrSharpen), KivParameterKey::blurOrSharpen);
    op->process();
    const auto stored = straightOf(*input);
    // Blurring takes the centre weight from 64 at no flow to 0.25 at full flow, sharpening from
    // -512 to -64. Even at flow 0 a blur gives its centre 64 / 72, not 1. Half-flow sharpening has
    // w = -288 and a sum of -280, so the centre counts 1.029 and a neighbour -0.0036. The sum w +
    // 8 does not reach 0 over either range.
    const double w = filter.blurOrSharpen == 1 ? -512 + filter.flow * (-64 + 512) : 64 + filter.flow * (0.25 - 64);
    std::vector<Straight> expected(stored.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Straight sum{0, 0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Neighbours outside the tile repeat the edge pixel, so the corner pixel
                    // enters its own sum four times, with a total weight of w + 3.
                    const Straight& p = stored[std::size_t(std::clamp(y + dy, 0, side - 1) * side +
                                                           std::clamp(x + dx, 0, side - 1))];
                    const double weight = dx == 0 && dy == 0 ? w : 1;
                    // Colours are weighted by their alpha so that faint neighbours tint the result
                    // less; dividing by the resulting alpha below makes them straight again.
                    for (std::size_t c = 0; c < 3; ++c) sum[c] += weight * p[c] * p[3];
                    sum[3] += weight * p[3];
                }
            Straight& e = expected[std::size_t(y * side + x)];
            const double alpha = std::clamp(sum[3] / (w + 8), 0.0, 1.0);
            // Sharpening can push colours outside 0 to 1, hence the clamp, and a result without
            // alpha gets black instead of a division by zero.
            for (std::size_t c = 0; c < 3; ++c) e[c] = alpha > 0 ? std::clamp(sum[c] / (w + 8) / alpha, 0.0, 1.0) : 0;
            e[3] = alpha;
        }
    EXPECT_TRUE(near(straightOf(*output), expected, side));
    for (const auto& storage : {input, output, tip}) storage->cleanup();
}

INSTANTIATE_TEST_SUITE_P(Modes, KivDrawBlurSharpenTest,
                         ::testing::Values(FilterCase{"BlurNoFlow", 0, 0.0, false}, FilterCase{"BlurFull", 0, 1.0, false},
                                           FilterCase{"SharpenHalf", 1, 0.5, false},
                                           FilterCase{"BlurFetchClass", 0, 0.5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// --- Wet paint ------------------------------------------------------------------------------------

// One wet dab on the CPU: the wet content w mixed into the destination b by the
// coverage t, then the paint colour deposited by the load (a negative load
// smudges in the mono family).
Straight wetDabReference(const Straight& b, const Straight& w, double t, double load, const Straight& paint, bool mono) {
    // Without coverage nothing changes, not even where the paint load is positive.
    if (t <= 0) return b;
    Straight out{};
    double A;
    // Both formulas below reduce to this plain mix when the two alphas are 1.
    if (b[3] == 1 && w[3] == 1) {
        A = 1;
        for (std::size_t c = 0; c < 3; ++c) out[c] = b[c] + (w[c] - b[c]) * t;
    } else if (mono && load < 0) {
        // Smudging interpolates alpha, so it can also fall: opaque canvas under empty wet content
        // at t = 0.8 drops to 0.2. Nearly empty wet content keeps the canvas colour; otherwise
        // w[3] and t are positive, so A is too.
        A = b[3] * (1 - t) + w[3] * t;
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = w[3] <= 0.001 ? b[c] : (b[c] * b[3] * (1 - t) + w[c] * w[3] * t) / A;
    } else {
        // Painting is source-over with coverage w[3] * t, which never lowers alpha. With both
        // alphas 0.5 and t = 0.8, A is 0.5 + 0.5 * 0.4 = 0.7 and the colour moves by 0.4 / 0.7 =
        // 0.57.
        A = b[3] + (1 - b[3]) * w[3] * t;
        for (std::size_t c = 0; c < 3; ++c) out[c] = A > 0 ? b[c] + (w[c] - b[c]) * w[3] * t / A : w[c];
    }
    if (load > 0) {
        // The deposit is a second source-over on top of the mix. Load 0.7 at t = 0.8 deposits
        // 0.56; on an empty pixel F is also 0.56, the share is 1 and the paint colour comes
        // through pure. A load of 0 or less skips this step.
        const double deposit = t * load, F = A + (1 - A) * deposit;
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = F > 0.0001 ? out[c] + (paint[c] - out[c]) * deposit / F : paint[c];
        A = F;
    }
    out[3] = A;
    return out;
}

// Destination and wet content pixels of every kind: opaque, partly and fully transparent.
std::vector<Straight> wetTestPixels(int seed, int side) {
    std::vector<Straight> pixels;
    for (int i = 0; i < side * side; ++i) {
        const int k = i * 7 + seed * 13;
        // One row in four is opaque throughout, at a position shifted by the seed; elsewhere alpha
        // steps through 0, 0.25, 0.5, 0.75 and 1. Different seeds therefore pair different alphas
        // at the same index.
        const double alpha = (i / side + seed) % 4 == 0 ? 1.0 : ((k % 5) / 4.0);
        pixels.push_back({(k % 11) / 10.0, (k % 7) / 6.0, (k % 3) / 2.0, alpha});
    }
    return pixels;
}

// load is the paint deposited for each unit of coverage; below 0 it selects smudging in the mono
// family. fetch draws in place and needs framebuffer reads.
struct WetDabCase {
    const char* name;
    bool mono;
    bool fetch;
    double load;
};

class KivDrawWetTest : public KivDrawOperationsTest, public ::testing::WithParamInterface<WetDabCase> {};

// A wet dab over every kind of pixel against the formula on the CPU; where the
// tip's coverage is 0 the drawn-through-a-copy variants leave the destination
// bit for bit, and smudging never brings in the paint colour.
TEST_P(KivDrawWetTest, ADabMixesTheWetContentAndDepositsOnlyPaintItCarries) {
    const WetDabCase& dab = GetParam();
    if (dab.fetch && !KivGPUContext::deviceSupportsFramebufferReads()) GTEST_SKIP() << "no framebuffer reads";
    const auto destination = wetTestPixels(0, kSide);
    const auto wetPixels = wetTestPixels(1, kSide);
    const auto output = halfStorage(destination, kSide);
    // Kept as raw half floats before drawing, since the check on uncovered pixels compares bits
    // rather than rounded levels.
    const auto before = halvesOf(*output);
    const auto wet = halfStorage(wetPixels, kSide);
    const auto tipValues = rampTip();
    const auto tip = monoStorage(tipValues, kSide);
    std::shared_ptr<KivOperation2> op;
    // One arm of each choice is converted to the base pointer so that both arms have a common
    // type.
    if (dab.mono)
        op = dab.fetch ? std::shared_ptr<KivOperation2>(KivDrawWetMonoFetchOperation::createOperation())
                       : KivDrawWetMonoOperation::createOperation();
    else
        op = dab.fetch ? std::shared_ptr<KivOperation2>(KivDrawWetColorFetchOperation::createOperation())
                       : KivDrawWetColorOperation::createOperation();
    // The two families bind their sources the other way round: mono takes the tip as input 2 and
    // the wet content as auxiliary 2, colour the reverse.
    op->setInputStorage2(dab.mono ? tip : wet);
    op->setAuxStorage2(dab.mono ? wet : tip);
    // Nearest sampling keeps neighbouring wet pixels from blending, so pixel i of the model needs
    // only pixel i of the wet content.
    op->setFiltering(GL_NEAREST);
    op->setInputAlpha(0.8f);
    // The second input alpha carries the load, negative values included, while the first one
    // scales the tip's coverage.
    op->setInputAlpha2(float(dab.load));
    op->setInputColorPixel({1, 0, 0, 1});
    op->setParameter(KivParameterValue(1.0f), KivParameterKey::wetScaleX);
    op->setParameter(KivParameterValue(1.0f), KivParameterKey::wetScaleY);
    drawOver(*op, output, dab.fetch);
    // The fetch variants leave the output half-packed, so its raw halves are not plain channels;
    // the copy below turns them into a form straightOf can read.
    EXPECT_EQ(output->halfPacked(), dab.fetch);
    // The packed result read back plain.
    const auto plain = clearStorage(kSide, kSide, KivPixelFormat::RGBAHalf);
    (void)copyTo(*output, *plain);

    std::vector<Straight> expected;
    for (std::size_t i = 0; i < destination.size(); ++i)
        expected.push_back(wetDabReference(destination[i], wetPixels[i], tipValues[i] / 255.0 * 0.8, dab.load,
                                           {1, 0, 0, 1}, dab.mono));
    const auto drawn = straightOf(*plain);
    EXPECT_TRUE(near(drawn, expected, kSide));
    if (!dab.fetch) {
        const auto after = halvesOf(*output);
        for (int y = 0; y < kSide; ++y)
            for (std::size_t c = 0; c < 4; ++c) {
                // This is the first pixel of row y, where the ramp tip is 0.
                const std::size_t at = std::size_t(y * kSide) * 4 + c;
                EXPECT_EQ(after[at], before[at]) << "row " << y;
            }
    }
    if (dab.load < 0)
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (destination[i][3] == 0 && wetPixels[i][3] == 0) {
                EXPECT_NEAR(drawn[i][3], 0.0, 1e-3) << i;
            }
    for (const auto& storage : {output, wet, tip, plain}) storage->cleanup();
}

INSTANTIATE_TEST_SUITE_P(Variants, KivDrawWetTest,
                         ::testing::Values(WetDabCase{"MonoPaint", true, false, 0.7},
                                           WetDabCase{"MonoSmudge", true, false, -1},
                                           WetDabCase{"MonoNoLoad", true, false, 0},
                                           WetDabCase{"ColorPaint", false, false, 0.7},
                                           WetDabCase{"MonoFetchPaint", true, true, 0.7},
                                           WetDabCase{"MonoFetchSmudge", true, true, -1},
                                           WetDabCase{"ColorFetchPaint", false, true, 0.4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The paint on the brush picks up the canvas by one minus the wetness: a
// transparent brush takes the canvas, a transparent canvas thins the paint.
TEST_F(KivDrawOperationsTest, TheWetContentPicksUpTheCanvasByOneMinusTheWetness) {
    const auto brush = wetTestPixels(2, kSide);
    const auto canvas = wetTestPixels(3, kSide);
    for (const bool fetch : {false, true}) {
        // Skips just the fetch half, so the variant drawn through a copy is tested on any device.
        if (fetch && !KivGPUContext::deviceSupportsFramebufferReads()) continue;
        for (const double alpha : {0.0, 0.35, 1.0}) {
            // Made anew for each alpha because the operation overwrites the wet content.
            const auto wet = halfStorage(brush, kSide);
            const auto under = halfStorage(canvas, kSide);
            std::shared_ptr<KivOperation2> op;
            if (fetch)
                op = KivWetFetchOperation::createOperation();
            else
                op = KivWetOperation::createOperation();
            op->setFiltering(GL_NEAREST);
            op->setParameter(KivParameterValue(alpha), KivParameterKey::inputAlpha);
            // The canvas is input 2; the wet content is both the output and, through drawOver,
            // input 1.
            op->setInputStorage2(under);
            drawOver(*op, wet, fetch);
            const auto plain = clearStorage(kSide, kSide, KivPixelFormat::RGBAHalf);
            (void)copyTo(*wet, *plain);
            std::vector<Straight> expected;
            for (std::size_t i = 0; i < brush.size(); ++i) {
                const Straight& b = brush[i];
                const Straight& s = canvas[i];
                Straight r = b;
                if (b[3] == 0) {
                    // An empty brush has no colour of its own to keep, so the canvas colour comes
                    // over whole and its alpha is scaled: 0.5 at 0.35 gives 0.175.
                    r = {s[0], s[1], s[2], s[3] * alpha};
                } else if (s[3] == 0) {
                    // An empty canvas lends no colour, so the brush only thins: 0.5 at 0.35 leaves
                    // 0.325.
                    r[3] = b[3] * (1 - alpha);
                } else if (b[3] == 1 && s[3] == 1) {
                    for (std::size_t c = 0; c < 3; ++c) r[c] = b[c] + (s[c] - b[c]) * alpha;
                } else {
                    // The general mix weights colours by alpha. Brush 0.5 and canvas 1 at 0.35
                    // give A = 0.325 + 0.35 = 0.675, of which the canvas supplies 0.35 / 0.675 =
                    // 0.52 of the colour.
                    const double A = b[3] * (1 - alpha) + s[3] * alpha;
                    if (A > 0.0001) {
                        for (std::size_t c = 0; c < 3; ++c) r[c] = (b[c] * b[3] * (1 - alpha) + s[c] * s[3] * alpha) / A;
                        r[3] = A;
                    }
                }
                expected.push_back(r);
            }
            // Fully transparent results may take any colour.
            auto drawn = straightOf(*plain);
            // An expected alpha of 0 arises from an empty brush at pickup 0 or an empty canvas at
            // pickup 1. The drawn alpha must be near 0 as well before the pixel is replaced, so
            // paint left behind by mistake still fails.
            for (std::size_t i = 0; i < drawn.size(); ++i)
                if (expected[i][3] == 0 && drawn[i][3] < 1e-3) drawn[i] = expected[i];
            EXPECT_TRUE(near(drawn, expected, kSide)) << "fetch " << fetch << " alpha " << alpha;
            for (const auto& storage : {wet, under, plain}) storage->cleanup();
        }
    }
}
