// The gradient's lookup table, its strip and its images.
#include "engine/presets/KivGradientPresetItem.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "platform/MainScreen.h"
#include "tests/engine/graph/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Gradient = std::shared_ptr<KivGradientPresetItem>;
// The table's ends lie exactly on positions 0 and 1, so entry i stands for position i / kLast, not
// i / kLutCount.
constexpr int kLast = KivGradientPresetItem::kLutCount - 1;

// A stop's midpoint shapes the span that leads up to it from the stop before, which is why
// blackToWhite puts its midpoint on the white stop.
std::shared_ptr<KivGradientColorStop> colourStop(double position, double r, double g, double b, float midPoint = 0.5f) {
    auto stop = std::make_shared<KivGradientColorStop>(position, KivColorPresetItem::colorWithRed(r, g, b));
    stop->setMidPoint(midPoint);
    return stop;
}

std::shared_ptr<KivGradientOpacityStop> opacityStop(double position, double opacity, float midPoint = 0.5f) {
    auto stop = std::make_shared<KivGradientOpacityStop>(position, opacity);
    stop->setMidPoint(midPoint);
    return stop;
}

// The smooth switch is a float property holding 1 or 0. It is set in both cases, so no test
// depends on what a new gradient starts with.
Gradient gradientWith(const KivGradientPresetItem::OpacityStops& opacities,
                      const KivGradientPresetItem::ColorStops& colours, bool smooth) {
    const Gradient gradient = KivGradientPresetItem::initWithOpacityStops(opacities, colours);
    gradient->properties()->setFloat(smooth ? 1.0f : 0.0f, QStringLiteral("smooth"));
    return gradient;
}

Gradient blackToWhite(float whiteMidPoint, bool smooth) {
    return gradientWith({opacityStop(0, 1), opacityStop(1, 1)},
                        {colourStop(0, 0, 0, 0), colourStop(1, 1, 1, 1, whiteMidPoint)}, smooth);
}

// Gives the nearest 16-bit level of a value from 0 to 1. Halves go up: 0.5 is 32767.5 and becomes
// 32768. A value above 1 would not fit in quint16.
quint16 level(double value) { return quint16(std::lround(value * 65535)); }

class KivGradientLookupStripTest : public ::testing::Test {
protected:
    // At a scale of 1 a point is a pixel, so the image test can expect as many columns as the
    // width it asks for. The override outlives a single test, so TearDown has to take it off
    // again.
    void SetUp() override { MainScreen::setScaleOverride(1.0); }
    void TearDown() override { MainScreen::setScaleOverride(std::nullopt); }
};

TEST_F(KivGradientLookupStripTest, BlackToWhiteLinearHoldsTheExactRamp) {
    const Gradient gradient = blackToWhite(0.5f, false);
    gradient->updateLut();
    ASSERT_EQ(gradient->lut().size(), std::size_t(KivGradientPresetItem::kLutCount));
    // With 2048 entries one step is 65535 / 2047, about 32.015 levels: entry 1 is 32, and entry
    // 1024 is 32783.51, rounded to 32784. The comparison has no tolerance, so each entry must be
    // rounded to the nearest level.
    for (int i = 0; i <= kLast; ++i) {
        const auto& e = gradient->lut()[std::size_t(i)];
        const quint16 expected = level(i / double(kLast));
        ASSERT_EQ(e, (KivGradientPresetItem::Entry{expected, expected, expected, 65535})) << i;
    }
}

// The white stop's midpoint puts the half-way grey there, in either evaluation,
// and with "smooth" on an opacity midpoint moves the half-way opacity alike.
TEST_F(KivGradientLookupStripTest, AMidpointMovesTheHalfWayPoint) {
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        const Gradient gradient = blackToWhite(0.25f, smooth);
        // In the linear case the bend at 0.25 falls between entries 511 and 512. Interpolating
        // across it misses the half-way level by about 8, well within the 40 allowed.
        EXPECT_NEAR(gradient->pixelShortAtPosition(0.25)[0], 32767.5, 40);
        // The two evaluations agree at the midpoint but need not agree between it and the stops,
        // so the values below hold for the linear one only.
        if (smooth) continue;
        // Linear on either side of the midpoint: 0.2 of 0.25 and 0.05 of the remaining 0.75.
        EXPECT_NEAR(gradient->pixelShortAtPosition(0.2)[0], 0.4 * 65535, 40);
        EXPECT_NEAR(gradient->pixelShortAtPosition(0.3)[0], (0.5 + 0.5 * 0.05 / 0.75) * 65535, 40);
    }
    // Both lists have the same positions, values and midpoints, so opacity and red must come out
    // identical in every entry, without tolerance.
    const Gradient both = gradientWith({opacityStop(0, 0), opacityStop(1, 1, 0.3f)},
                                       {colourStop(0, 0, 0, 0), colourStop(1, 1, 1, 1, 0.3f)}, true);
    both->updateLut();
    for (const auto& e : both->lut()) ASSERT_EQ(e[3], e[0]);
    EXPECT_NEAR(both->pixelShortAtPosition(0.3)[3], 32767.5, 40);
}

// A single stop has no span to interpolate, so its position (0.4 or 0.7 here) must not matter. The
// opacity 0.6 is level 39321 throughout.
TEST_F(KivGradientLookupStripTest, OneStopOfEachGivesOneColourEverywhere) {
    for (const bool smooth : {false, true}) {
        const Gradient gradient = gradientWith({opacityStop(0.4, 0.6)}, {colourStop(0.7, 0.2, 0.4, 0.8)}, smooth);
        gradient->updateLut();
        for (const auto& e : gradient->lut()) ASSERT_EQ(e, gradient->lut().front()) << smooth;
        EXPECT_EQ(gradient->lut().front()[3], level(0.6));
    }
}

TEST_F(KivGradientLookupStripTest, BeyondTheOuterStopsTheEndValuesHold) {
    const Gradient gradient = gradientWith({opacityStop(0.2, 0.25), opacityStop(0.8, 1)},
                                           {colourStop(0.2, 1, 0, 0), colourStop(0.8, 0, 0, 1)}, false);
    gradient->updateLut();
    const auto& lut = gradient->lut();
    // Positions 0.2 and 0.8 are 409.4 and 1637.6 in entries, so entries 0 to 409 must hold the
    // first stop and entries from 1638 on the last. Those between are not checked here.
    for (int i = 0; i <= kLast; ++i) {
        const double t = i / double(kLast);
        if (t <= 0.2) {
            ASSERT_EQ(lut[std::size_t(i)], (KivGradientPresetItem::Entry{65535, 0, 0, level(0.25)})) << i;
        }
        if (t >= 0.8) {
            ASSERT_EQ(lut[std::size_t(i)], (KivGradientPresetItem::Entry{0, 0, 65535, 65535})) << i;
        }
    }
}

TEST_F(KivGradientLookupStripTest, TwoStopsAtOnePlaceMakeAHardStep) {
    const Gradient gradient =
        gradientWith({opacityStop(0, 1), opacityStop(1, 1)},
                     {colourStop(0, 1, 0, 0), colourStop(0.17f, 1, 0, 0), colourStop(0.17f, 0, 0, 1), colourStop(1, 0, 0, 1)},
                     false);
    gradient->updateLut();
    // The step lies at 0.17 * 2047 = 347.99, so entry 347 is the last red one and entry 348 the
    // first blue one. No entry falls on the step itself, and no mixture of the two colours may
    // appear.
    const int before = int(std::floor(0.17f * kLast));
    EXPECT_EQ(gradient->lut()[std::size_t(before)], (KivGradientPresetItem::Entry{65535, 0, 0, 65535}));
    EXPECT_EQ(gradient->lut()[std::size_t(before + 1)], (KivGradientPresetItem::Entry{0, 0, 65535, 65535}));
}

TEST_F(KivGradientLookupStripTest, TwoOpacityStopsAtEachEndMakeBothEndsTransparent) {
    const Gradient gradient = gradientWith({opacityStop(0, 0), opacityStop(0, 1), opacityStop(1, 1), opacityStop(1, 0)},
                                           {colourStop(0, 1, 1, 1)}, false);
    // Entries 0 and kLast fall exactly on a pair of stops and must take the outer stop's opacity,
    // while their direct neighbours are already fully opaque. The order within each pair therefore
    // decides the result.
    gradient->updateLut();
    for (int i = 0; i <= kLast; ++i)
        ASSERT_EQ(gradient->lut()[std::size_t(i)][3], i == 0 || i == kLast ? 0 : 65535) << i;
}

TEST_F(KivGradientLookupStripTest, WithoutStopsTheRampIsBlackAndTransparent) {
    // A colour stop whose colour is null counts as no colour at all, and an empty opacity list
    // gives opacity 0 rather than full opacity.
    const Gradient gradient = gradientWith({}, {std::make_shared<KivGradientColorStop>(0.5, nullptr)}, false);
    gradient->updateLut();
    for (const auto& e : gradient->lut()) ASSERT_EQ(e, (KivGradientPresetItem::Entry{0, 0, 0, 0}));
}

TEST_F(KivGradientLookupStripTest, TheStripsTwoRowsRebuildEveryEntry) {
    const Gradient gradient = gradientWith({opacityStop(0, 0.1), opacityStop(1, 0.9)},
                                           {colourStop(0, 0.1, 0.9, 0.3), colourStop(0.6, 0.7, 0.2, 1)}, true);
    const auto strip = gradient->storage();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->size().width, 2048);
    EXPECT_EQ(strip->size().height, 2);
    strip->lockInRAMToRead();
    // The strip's bytes are read only between lockInRAMToRead and unlock. The second row is found
    // through bytesPerRow, since a row may be longer than its pixels.
    const uint8_t* high = strip->data8();
    const uint8_t* low = strip->data8() + strip->bytesPerRow();
    // The first row holds the high bytes and the second the low bytes of the same entry: 32784 is
    // stored as 128 and 16, and 128 * 256 + 16 gives it back.
    for (int i = 0; i <= kLast; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(high[i * 4 + c] * 256 + low[i * 4 + c], gradient->lut()[std::size_t(i)][std::size_t(c)]) << i;
    strip->unlock();

    // Asked again without a change: the same strip as it was; after an edit the
    // same object with the new ramp.
    EXPECT_EQ(gradient->storage(), strip);
    EXPECT_FALSE(gradient->invalidateTexture());
    gradient->addColorStopAtPosition(1.0f, KivColorPresetItem::blackColor());
    EXPECT_TRUE(gradient->invalidateTexture());
    EXPECT_EQ(gradient->storage(), strip);
    strip->lockInRAMToRead();
    // The new black stop at 1 now ends the ramp, so the last entry's red is 0. Before the edit the
    // stop at 0.6 held its red of 0.7 up to the end.
    EXPECT_EQ(strip->data8()[kLast * 4], 0);
    strip->unlock();
}

TEST_F(KivGradientLookupStripTest, ReadingBetweenEntriesInterpolatesAndOutsideClamps) {
    const Gradient gradient = blackToWhite(0.5f, false);
    // Position 0.5 is entry 1023.5, half-way between 32751 and 32784. Their mean of 32767.5 is
    // rounded up.
    EXPECT_EQ(gradient->pixelShortAtPosition(0.5)[0], 32768);
    EXPECT_EQ(gradient->pixelShortAtPosition(-0.5), gradient->pixelShortAtPosition(0));
    EXPECT_EQ(gradient->pixelShortAtPosition(3), gradient->pixelShortAtPosition(1));
    EXPECT_EQ(gradient->pixelShortAtPosition(1)[0], 65535);
    // Level 32768 corresponds to 127.502 of 255, which gives the byte 128.
    EXPECT_EQ(gradient->pixelByteAtPosition(0.5), (std::array<quint8, 4>{128, 128, 128, 255}));
}

TEST_F(KivGradientLookupStripTest, ImagesShowTheRampByColumn) {
    const Gradient gradient = gradientWith({opacityStop(0, 0), opacityStop(1, 1)},
                                           {colourStop(0, 1, 0, 0), colourStop(1, 0, 0, 1)}, false);
    // A single column has no distance to spread the ramp over, so it must show position 0, where
    // the opacity is 0.
    const QImage narrow = gradient->imageWithSize(CGSizeMake(1, 3), false, std::nullopt)
                              .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(narrow.width(), 1);
    EXPECT_EQ(qAlpha(narrow.pixel(0, 2)), 0);
    // A colour passed in replaces the ramp: even the last column, where the gradient is opaque
    // blue, has to be green.
    const QImage opaque = gradient->imageWithSize(CGSizeMake(5, 2), true, Color::colorWithRed(0, 1, 0, 1))
                              .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(opaque.width(), 5);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(opaque.pixel(x, 1), qRgba(0, 255, 0, 255)) << x;
    // Three columns sample positions 0, 0.5 and 1. With the flag set and no colour the opacity
    // stops are ignored, so the first column is opaque red although its opacity is 0.
    const QImage ramp = gradient->imageWithSize(CGSizeMake(3, 1), true, std::nullopt)
                            .convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(ramp.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(ramp.pixel(1, 0), qRgba(128, 0, 128, 255));
    EXPECT_EQ(ramp.pixel(2, 0), qRgba(0, 0, 255, 255));
}


class KivGradientStripOnTheGPUTest : public GraphTest {};

// The gradient operation paints what the table holds: entry / 65535 within
// half-float precision, and the nearest 8-bit level give or take the software
// renderer's rounding of values a tenth of a level from a half.
TEST_F(KivGradientStripOnTheGPUTest, TheOperationPaintsTheTable) {
    const Gradient gradient = gradientWith({opacityStop(0, 0.2), opacityStop(0.7, 1, 0.3f), opacityStop(1, 0.6)},
                                           {colourStop(0, 0.1, 0.8, 0.3), colourStop(0.4, 1, 0.2, 0.5, 0.7f),
                                            colourStop(1, 0.05, 0.3, 1)},
                                           true);
    const auto strip = gradient->storage();
    ASSERT_TRUE(strip);
    // Half floats just below 1 are 2^-11 apart, about 0.0005, so 1e-3 allows two such steps. For 8
    // bits, 0.6 / 255 is about 0.0024.
    for (const auto& [format, tolerance] : {std::pair<int64_t, double>{KivPixelFormat::RGBAHalf, 1e-3},
                                            std::pair<int64_t, double>{KivPixelFormat::RGBA8, 0.6 / 255}}) {
        SCOPED_TRACE(format);
        const auto read = stripColumnsThroughOperation(strip, format);
        ASSERT_EQ(read.size(), std::size_t(KivGradientPresetItem::kLutCount));
        // Counting the mismatches gives one failure for each format instead of up to 8192
        // messages, one for each channel of each entry.
        int wrong = 0;
        for (int i = 0; i <= kLast; ++i)
            for (std::size_t k = 0; k < 4; ++k)
                if (std::abs(read[std::size_t(i)][k] - gradient->lut()[std::size_t(i)][k] / 65535.0) > tolerance) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    gradient->cleanup();
}

}  // namespace
