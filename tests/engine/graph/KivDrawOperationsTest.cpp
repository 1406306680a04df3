#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"
#include "engine/graph/KivDrawFinalizeOperation.h"
#include "engine/graph/KivDrawGLMonoOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Operations.h"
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
    static constexpr int kSide = 16;

    static std::shared_ptr<KivStorage2> halfStorage(const std::vector<Straight>& pixels, int width) {
        std::vector<uint8_t> bytes(pixels.size() * 8);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) {
                const qfloat16 value(float(pixels[i][c]));
                std::memcpy(bytes.data() + (i * 4 + c) * 2, &value, 2);
            }
        auto storage = storageWithPixels(width, int(pixels.size()) / width, KivPixelFormat::RGBAHalf, bytes, true);
        storage->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, width, double(pixels.size()) / width));
        return storage;
    }
    static std::shared_ptr<KivStorage2> monoStorage(const std::vector<uint8_t>& values, int width) {
        return storageWithPixels(width, int(values.size()) / width, KivPixelFormat::OneComponent8, values, true);
    }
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
    static std::vector<uint8_t> bytesOf(const std::vector<Straight>& pixels) {
        std::vector<uint8_t> bytes;
        for (const auto& p : pixels)
            for (double v : p) bytes.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        return bytes;
    }
    static ::testing::AssertionResult near(const std::vector<Straight>& actual, const std::vector<Straight>& expected,
                                           int width) {
        return testsupport::pixelBytesNear(bytesOf(actual), bytesOf(expected), width,
                                           int(actual.size()) / width, 4, 1);
    }

    // Runs the operation over the whole output, reading input 1 from a copy of
    // the output unless it draws in place.
    static void drawOver(KivOperation2& op, const std::shared_ptr<KivStorage2>& output, bool inPlace) {
        std::shared_ptr<KivStorage2> copy;
        if (inPlace) {
            op.setInputStorage1(output);
        } else {
            copy = clearStorage(output->width(), output->height(), output->format());
            (void)copyTo(*output, *copy);
            op.setInputStorage1(copy);
        }
        const CGRect whole = CGRectMake(0, 0, output->width(), output->height());
        op.setOutputStorage(output);
        op.setInputRect(whole);
        op.setOutputRect(whole);
        op.process();
        if (copy) copy->cleanup();
    }

    // A tip whose coverage rises from 0 on the left to 1 on the right.
    static std::vector<uint8_t> rampTip() {
        std::vector<uint8_t> tip(kSide * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) tip[std::size_t(y * kSide + x)] = uint8_t(x * 17);
        return tip;
    }
};

struct DabCase {
    const char* name;
    bool fetch;
    double maxAlpha;
};

class KivDrawMonoTest : public KivDrawOperationsTest, public ::testing::WithParamInterface<DabCase> {};

// Red dabs over a clear top half and a bottom half of blue at alpha 0.8: the
// alpha builds up to its cap, never lowers a higher alpha, and the colour moves
// toward red by the share of the new coverage.
TEST_P(KivDrawMonoTest, DabsAccumulateUnderTheirCap) {
    const DabCase& dab = GetParam();
    if (dab.fetch && !KivGPUContext::deviceSupportsFramebufferReads()) GTEST_SKIP() << "no framebuffer reads";
    std::vector<Straight> pixels(kSide * kSide, Straight{0, 0, 0, 0});
    for (int i = kSide * kSide / 2; i < kSide * kSide; ++i) pixels[std::size_t(i)] = {0.2, 0.4, 1.0, 0.8};
    const auto output = halfStorage(pixels, kSide);
    const auto tipValues = rampTip();
    const auto tip = monoStorage(tipValues, kSide);
    std::shared_ptr<KivOperation2> op;
    if (dab.fetch)
        op = KivDrawMonoFetchOperation::createOperation();
    else
        op = KivDrawMonoOperation::createOperation();
    op->setInputStorage2(tip);
    op->setInputAlpha(0.6f);
    op->setMaxAlpha(float(dab.maxAlpha));
    op->setInputColorPixel({1, 0, 0, 1});
    op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
    for (int n = 0; n < 4; ++n) {
        drawOver(*op, output, dab.fetch);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            Straight& p = pixels[i];
            const double t = tipValues[i] / 255.0 * 0.6;
            double A = p[3] + (1 - p[3]) * t;
            if (dab.fetch) A = std::max(p[3], A) * (1 + 1.0 / 2048);
            const double alpha = dab.maxAlpha < 1 ? p[3] + (std::max(dab.maxAlpha, p[3]) - p[3]) * t : std::min(A, 1.0);
            for (std::size_t c = 0; c < 3; ++c) p[c] = alpha > 0 ? p[c] + ((c == 0 ? 1.0 : 0.0) - p[c]) * t / A : (c == 0);
            p[3] = alpha;
        }
    }
    const auto drawn = straightOf(*output);
    EXPECT_TRUE(near(drawn, pixels, kSide));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (dab.maxAlpha < 1 && i < drawn.size() / 2) {
            EXPECT_LE(drawn[i][3], 0.5 + 1e-3) << i;
        }
        if (i >= drawn.size() / 2) {
            EXPECT_GE(drawn[i][3], 0.8 - 1e-3) << i;
        }
        if (i < drawn.size() / 2 && drawn[i][3] > 0) {
            EXPECT_NEAR(drawn[i][0], 1.0, 1e-3) << i;
        }
    }
    tip->cleanup();
    output->cleanup();
}

INSTANTIATE_TEST_SUITE_P(Variants, KivDrawMonoTest,
                         ::testing::Values(DabCase{"Copy", false, 1.0}, DabCase{"CopyCapped", false, 0.5},
                                           DabCase{"Fetch", true, 1.0}, DabCase{"FetchCapped", true, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KivDrawOperationsTest, APatternModulatesCoverageAndWidthZeroSwitchesItOff) {
    const auto tip = monoStorage(std::vector<uint8_t>(kSide * kSide, 255), kSide);
    // A 4 × 4 period inside a one-pixel border.
    std::vector<uint8_t> patternValues(36, 0);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) patternValues[std::size_t(y * 6 + x)] = uint8_t(40 * (x + y) - 50);
    const auto pattern = monoStorage(patternValues, 6);
    const auto draw = [&](int width) {
        const auto output = halfStorage(std::vector<Straight>(kSide * kSide, Straight{0, 0, 0, 0}), kSide);
        auto op = KivDrawMonoOperation::createOperation();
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
            const double v = patternValues[std::size_t((y % 4 + 1) * 6 + x % 4 + 1)] / 255.0;
            expected[std::size_t(y * kSide + x)] = {0, 0, 1, 1 - (1 - v) * 0.75};
        }
    EXPECT_TRUE(near(draw(6), expected, kSide));
    EXPECT_TRUE(near(draw(0), std::vector<Straight>(kSide * kSide, Straight{0, 0, 1, 1}), kSide));
    tip->cleanup();
    pattern->cleanup();
}

TEST(KivDrawShadersTest, PatternContrastBecomesASlope) {
    const std::vector<std::pair<double, double>> cases = {{-0.5, 0.5}, {0, 1}, {0.5, 2.41421}, {-1, 0}};
    for (const auto& [contrast, slope] : cases)
        EXPECT_NEAR(KivDrawShaders::patternContrastSlant(contrast), slope, 1e-4) << contrast;
    EXPECT_GT(KivDrawShaders::patternContrastSlant(1), 700000);
}

// The finalize pass paints the stroke in the input colour and dithers its
// coverage to whole 8-bit levels, never by more than one level.
TEST_F(KivDrawOperationsTest, FinalizeDithersCoverageWithinOneLevel) {
    std::vector<Straight> stroke;
    // Coverages between levels, and the two whole levels half floats hold exactly.
    for (int i = 0; i < 256; ++i) stroke.push_back({1, 0, 0, i % 2 ? (i + 0.37) / 256.0 : (i % 4 ? 1.0 : 0.0)});
    const auto input = halfStorage(stroke, 16);
    const auto output = clearStorage(16, 16, KivPixelFormat::RGBAHalf);
    auto op = KivDrawFinalizeOperation::createOperation();
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->setInputRect(CGRectMake(0, 0, 16, 16));
    op->setOutputRect(CGRectMake(0, 0, 16, 16));
    op->setInputColorPixel({0, 1, 0, 1});
    op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
    op->setDitherStrength(255);
    op->process();
    const auto drawn = straightOf(*output);
    const auto stored = straightOf(*input);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i][1], 1.0, 1e-3);
        EXPECT_LE(std::abs(drawn[i][3] - stored[i][3]), 1 / 255.0 + 1e-3) << i;
        // Whole levels stay, the rest lands on a whole level.
        const double level = drawn[i][3] * 255;
        EXPECT_NEAR(level, std::round(level), 0.25) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(drawn[i][3], stored[i][3]) << i;
        }
    }

    // Wet paint reads the final alpha off the wet curve.
    std::vector<uint8_t> curve(256);
    for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = uint8_t(i * 153 / 255);
    const auto wet = monoStorage(curve, 256);
    op->setAuxStorage2(wet);
    op->setDitherStrength(0);
    op->setParameter(KivParameterValue(1), KivParameterKey::wet);
    const auto full = halfStorage(std::vector<Straight>(256, Straight{1, 0, 0, 1}), 16);
    op->setInputStorage1(full);
    op->process();
    for (const auto& p : straightOf(*output)) EXPECT_NEAR(p[3], 0.6, 1.5 / 255);
    for (const auto& s : {input, output, wet, full}) s->cleanup();
}

TEST_F(KivDrawOperationsTest, TheSecondTipCombinesByItsBlending) {
    const double c = 0.6, s = 77 / 255.0, m = 6 / 255.0;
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
    for (const auto& [blending, expected] : cases) {
        op->setParameter(KivParameterValue(blending), KivParameterKey::blending);
        op->process();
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
    const std::vector<std::pair<std::shared_ptr<KivOperation2>, std::shared_ptr<KivStorage2>>> cases = {
        {KivDrawGLMonoOperation::createOperation(), rgba}, {KivDrawGLOneComponentOperation::createOperation(), mono}};
    for (const auto& [op, target] : cases) {
        op->setInputStorage2(tip);
        op->setInputAlpha(0.5f);
        op->setOutputStorage(target);
        op->setInputRect(CGRectMake(0, 0, 4, 4));
        op->setOutputRect(CGRectMake(0, 0, 4, 4));
        for (int n = 0; n < 2; ++n) op->process();
    }
    EXPECT_NEAR(straightOf(*rgba)[0][3], 0.75, 1.0 / 255);
    EXPECT_NEAR(pixelsOf(*mono)[0], 191, 1);
    for (const auto& storage : {tip, rgba, mono}) storage->cleanup();
}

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
    const auto tip = monoStorage(std::vector<uint8_t>(side * side, 255), side);
    std::shared_ptr<KivOperation2> op;
    if (filter.fetchClass)
        op = KivDrawBlurSharpenFetchOperation::createOperation();
    else
        op = KivDrawBlurSharpenOperation::createOperation();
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
    const double w = filter.blurOrSharpen == 1 ? -512 + filter.flow * (-64 + 512) : 64 + filter.flow * (0.25 - 64);
    std::vector<Straight> expected(stored.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Straight sum{0, 0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Straight& p = stored[std::size_t(std::clamp(y + dy, 0, side - 1) * side +
                                                           std::clamp(x + dx, 0, side - 1))];
                    const double weight = dx == 0 && dy == 0 ? w : 1;
                    for (std::size_t c = 0; c < 3; ++c) sum[c] += weight * p[c] * p[3];
                    sum[3] += weight * p[3];
                }
            Straight& e = expected[std::size_t(y * side + x)];
            const double alpha = std::clamp(sum[3] / (w + 8), 0.0, 1.0);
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
