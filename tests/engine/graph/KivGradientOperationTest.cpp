#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "tests/engine/graph/GeneratorTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const Rgba kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};

struct Gradient {
    int shape = KivGradientShapeLinear;
    int repeat = KivGradientRepeatNone;
    bool invert = false;
    bool dither = false;
    double ditherSeed = 0.5;
    CGPoint point1 = CGPointMake(0, 0), point2 = CGPointMake(0, 0);
};

class KivGradientOperationTest : public GraphTest {
protected:
    // The gradient drawn into a 512 × 512 tile whose origin is at the document point.
    std::vector<uint8_t> draw(const Gradient& g, const std::vector<uint8_t>& strip, CGPoint tileOrigin) {
        const auto stripStorage = storageWithBytes(KivGradientOperation::StripWidth, 2, strip);
        const auto op = KivGradientOperation::createOperation();
        op->setParameter(g.shape, KivParameterKey::shape);
        op->setParameter(g.repeat, KivParameterKey::repeat);
        op->setParameter(g.invert, KivParameterKey::invert);
        op->setParameter(g.dither, KivParameterKey::dither);
        op->setParameter(g.ditherSeed, KivParameterKey::ditherSeed);
        op->setParameter(g.point1, KivParameterKey::point1);
        op->setParameter(g.point2, KivParameterKey::point2);
        op->setParameter(2000, KivParameterKey::imageWidth);
        op->setParameter(1500, KivParameterKey::imageHeight);
        return generatedTile(*op, stripStorage, tileOrigin);
    }

    static Rgba pixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
        const auto i = static_cast<std::size_t>((y * 512 + x) * 4);
        return {pixels[i] / 255.0, pixels[i + 1] / 255.0, pixels[i + 2] / 255.0, pixels[i + 3] / 255.0};
    }
};

// The position along the gradient of a document point, computed apart from the shader.
double referencePosition(const Gradient& g, double x, double y) {
    const double dx = g.point2.x - g.point1.x, dy = g.point2.y - g.point1.y;
    const double d = std::hypot(dx, dy);
    const double vx = dx / d, vy = dy / d, px = x - g.point1.x, py = y - g.point1.y;
    const double pi = 3.14159;
    double t = 0;
    auto turn = [&] {
        double a = std::atan2(vx, vy) - std::atan2(px, py);
        if (a < 0) a += 2 * pi;
        return a / (2 * pi);
    };
    switch (g.shape) {
    case KivGradientShapeBilinear: t = std::abs(px * vx + py * vy) / d; break;
    case KivGradientShapeRadial: t = std::hypot(px, py) / d; break;
    case KivGradientShapeSquare: {
        const double a = std::atan2(vx, vy) + pi / 4;
        const double rx = px * std::cos(a) - py * std::sin(a), ry = px * std::sin(a) + py * std::cos(a);
        t = std::max(std::abs(rx), std::abs(ry)) * 1.41421 / d;
        break;
    }
    case KivGradientShapeRadar: t = turn(); break;
    case KivGradientShapeConical: t = turn(), t = t < 0.5 ? 2 * t : 2 * (1 - t); break;
    default: t = (px * vx + py * vy) / d;
    }
    return t;
}

// The milestone case: a linear black-to-white gradient in an oblique direction,
// on a tile away from the document's origin, against the formula.
TEST_F(KivGradientOperationTest, LinearBlackToWhiteFollowsTheFormula) {
    Gradient g;
    g.point1 = CGPointMake(600.5, 100.25);
    g.point2 = CGPointMake(900, 400);
    const auto pixels = draw(g, twoStopStrip(kBlack, kWhite), CGPointMake(512, 0));
    std::vector<uint8_t> expected(pixels.size());
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const double t = std::clamp(referencePosition(g, 512 + x + 0.5, y + 0.5), 0.0, 1.0);
            const auto v = static_cast<uint8_t>(std::lround(t * 255));
            const auto i = static_cast<std::size_t>((y * 512 + x) * 4);
            expected[i] = expected[i + 1] = expected[i + 2] = v;
            expected[i + 3] = 255;
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(pixels, expected, 512, 512, 4, 1));
}

// Every shape against its formula (grey = t), away from the lines where the
// angle shapes jump from one end of the gradient to the other.
TEST_F(KivGradientOperationTest, EveryShapeFollowsItsFormula) {
    for (const int shape : {KivGradientShapeBilinear, KivGradientShapeRadial, KivGradientShapeSquare,
                            KivGradientShapeRadar, KivGradientShapeConical}) {
        SCOPED_TRACE(shape);
        Gradient g;
        g.shape = shape;
        g.repeat = KivGradientRepeatNormal;
        g.point1 = CGPointMake(256.3, 240.6);
        g.point2 = CGPointMake(356.3, 190.6);
        const auto pixels = draw(g, twoStopStrip(kBlack, kWhite), CGPointMake(0, 0));
        int compared = 0, wrong = 0;
        for (int y = 0; y < 512; y += 3)
            for (int x = 0; x < 512; x += 3) {
                double t = referencePosition(g, x + 0.5, y + 0.5);
                t -= std::floor(t);
                if (t < 0.01 || t > 0.99) continue;  // a jump of the repeat or of the angle
                ++compared;
                if (std::abs(pixelAt(pixels, x, y)[0] * 255 - t * 255) > 1.5) ++wrong;
            }
        EXPECT_GT(compared, 20000);
        EXPECT_EQ(wrong, 0);
    }
}

struct RepeatCase {
    const char* name;
    int repeat;
    bool invert;
    double at150, at50, atMinus30;  // t at 1.5, 0.5 and −0.3 of the way
};

class KivGradientRepeatTest : public KivGradientOperationTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(KivGradientRepeatTest, PositionsBeyondTheEndsRepeatAsAsked) {
    const RepeatCase& c = GetParam();
    Gradient g;
    g.repeat = c.repeat;
    g.invert = c.invert;
    g.point1 = CGPointMake(200.5, 0.5);  // pixel x is x − 200 hundredths of the way
    g.point2 = CGPointMake(300.5, 0.5);
    const auto pixels = draw(g, twoStopStrip(kBlack, kWhite), CGPointMake(0, 0));
    EXPECT_NEAR(pixelAt(pixels, 350, 0)[0], c.at150, 1.0 / 255);
    EXPECT_NEAR(pixelAt(pixels, 250, 7)[0], c.at50, 1.0 / 255);
    EXPECT_NEAR(pixelAt(pixels, 170, 0)[0], c.atMinus30, 1.0 / 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, KivGradientRepeatTest,
                         ::testing::Values(RepeatCase{"none", KivGradientRepeatNone, false, 1.0, 0.5, 0.0},
                                           RepeatCase{"normal", KivGradientRepeatNormal, false, 0.5, 0.5, 0.7},
                                           RepeatCase{"mirrored", KivGradientRepeatMirrored, false, 0.5, 0.5, 0.3},
                                           RepeatCase{"noneInverted", KivGradientRepeatNone, true, 0.0, 0.5, 1.0},
                                           RepeatCase{"mirroredInverted", KivGradientRepeatMirrored, true, 0.5, 0.5,
                                                      0.7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mirrored gradient runs back from its far handle without a seam there.
TEST_F(KivGradientOperationTest, AMirroredGradientTurnsAtTheFarHandleWithoutASeam) {
    Gradient g;
    g.repeat = KivGradientRepeatMirrored;
    g.point1 = CGPointMake(100.5, 0.5);
    g.point2 = CGPointMake(200.5, 0.5);
    const auto pixels = draw(g, twoStopStrip(kBlack, kWhite), CGPointMake(0, 0));
    EXPECT_NEAR(pixelAt(pixels, 199, 0)[0], 0.99, 1.0 / 255);
    EXPECT_NEAR(pixelAt(pixels, 200, 0)[0], 1.0, 1.0 / 255);
    EXPECT_NEAR(pixelAt(pixels, 201, 0)[0], 0.99, 1.0 / 255);
}

// Positions 0 and 1 read the strip's first and last columns exactly, not a mix
// with their neighbours.
TEST_F(KivGradientOperationTest, TheEndsReadTheFirstAndLastColumnsExactly) {
    const auto strip = stripPixels([](int i) -> Rgba {
        if (i == 0) return {1, 0, 0, 1};
        if (i == 2047) return {0, 0, 1, 1};
        return {0.5, 0.5, 0.5, 1};
    });
    Gradient g;
    g.point1 = CGPointMake(100.5, 0.5);
    g.point2 = CGPointMake(200.5, 0.5);
    const auto pixels = draw(g, strip, CGPointMake(0, 0));
    for (const int x : {0, 100}) EXPECT_EQ(pixelAt(pixels, x, 3), (Rgba{1, 0, 0, 1})) << x;
    for (const int x : {200, 511}) EXPECT_EQ(pixelAt(pixels, x, 3), (Rgba{0, 0, 1, 1})) << x;
}

// Inverted, a radial gradient has its last stop at the centre.
TEST_F(KivGradientOperationTest, AnInvertedRadialGradientHasTheLastStopAtTheCentre) {
    Gradient g;
    g.shape = KivGradientShapeRadial;
    g.invert = true;
    g.point1 = CGPointMake(256.5, 256.5);
    g.point2 = CGPointMake(356.5, 256.5);
    const auto pixels = draw(g, twoStopStrip({1, 0, 0, 1}, {0, 0, 1, 0.5}), CGPointMake(0, 0));
    const Rgba centre = pixelAt(pixels, 256, 256);
    EXPECT_NEAR(centre[2], 1.0, 1.0 / 255);
    EXPECT_NEAR(centre[3], 0.5, 1.0 / 255);
    EXPECT_NEAR(pixelAt(pixels, 500, 256)[0], 1.0, 1.0 / 255);
}

TEST_F(KivGradientOperationTest, EqualHandlesDrawNothingWhateverTheShape) {
    for (int shape = KivGradientShapeLinear; shape <= KivGradientShapeConical; ++shape) {
        Gradient g;
        g.shape = shape;
        g.point1 = g.point2 = CGPointMake(40, 40);
        const auto pixels = draw(g, twoStopStrip(kWhite, kWhite), CGPointMake(0, 0));
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size())) << shape;
    }
}

// Dithering moves each channel by at most one step, depends only on the seed
// and the place, and does move some pixels of a smooth gradient.
TEST_F(KivGradientOperationTest, DitheringIsRepeatableAndStaysWithinOneStep) {
    Gradient g;
    g.point1 = CGPointMake(0, 0);
    g.point2 = CGPointMake(5000, 0);
    const auto strip = twoStopStrip(kBlack, kWhite);
    const auto plain = draw(g, strip, CGPointMake(0, 0));
    g.dither = true;
    g.ditherSeed = 0.702567;
    const auto dithered = draw(g, strip, CGPointMake(0, 0));
    EXPECT_EQ(draw(g, strip, CGPointMake(0, 0)), dithered);
    EXPECT_TRUE(testsupport::pixelBytesNear(dithered, plain, 512, 512, 4, 1));
    EXPECT_NE(dithered, plain);
}


// Sixteen-bit entries with every low byte, so that a decode that weighs the
// two rows wrongly shows: red a ramp, green scrambled, blue falling, alpha
// scrambled otherwise.
std::array<uint16_t, 4> entryAt(int i) {
    return {static_cast<uint16_t>(std::lround(i / 2047.0 * 65535)), static_cast<uint16_t>((i * 7919 + 13) % 65536),
            static_cast<uint16_t>(65535 - i * 32), static_cast<uint16_t>(65535 - (i * 4099) % 32768)};
}

// The strip's two rows rebuild each 16-bit entry: entry / 65535 within half
// float precision, and the nearest 8-bit level.
TEST_F(KivGradientOperationTest, TheStripReadsBackAsEntryOver65535) {
    struct Case {
        int64_t format;
        double tolerance;  // in units of the channel
    };
    // Eight-bit output: the nearest level, give or take the software
    // renderer's conversion, which rounds values within a tenth of a level of
    // a half either way.
    for (const Case& c : {Case{KivPixelFormat::RGBAHalf, 1e-3}, Case{KivPixelFormat::RGBA8, 0.6 / 255}}) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> strip(static_cast<std::size_t>(KivGradientOperation::StripWidth) * 2 * 4);
        for (int i = 0; i < KivGradientOperation::StripWidth; ++i)
            for (std::size_t k = 0; k < 4; ++k) {
                strip[static_cast<std::size_t>(i) * 4 + k] = static_cast<uint8_t>(entryAt(i)[k] >> 8);
                strip[static_cast<std::size_t>(KivGradientOperation::StripWidth + i) * 4 + k] =
                    static_cast<uint8_t>(entryAt(i)[k] & 0xff);
            }
        const auto stripStorage = storageWithBytes(KivGradientOperation::StripWidth, 2, strip);
        const auto read = stripColumnsThroughOperation(stripStorage, c.format);
        stripStorage->cleanup();
        ASSERT_EQ(read.size(), std::size_t(KivGradientOperation::StripWidth));
        int wrong = 0;
        double worst = 0;
        for (int i = 0; i < KivGradientOperation::StripWidth; ++i)
            for (std::size_t k = 0; k < 4; ++k) {
                const double error = std::abs(read[static_cast<std::size_t>(i)][k] - entryAt(i)[k] / 65535.0);
                worst = std::max(worst, error);
                if (error > c.tolerance) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "worst error " << worst;
    }
}

}  // namespace
