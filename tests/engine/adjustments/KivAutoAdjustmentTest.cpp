// The automatic adjustments applied at once from the menu's quick form, against
// statistics and stretches computed here in double precision: the whole
// layer, or the selected part with its statistics from inside only. Alpha
// never changes.
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;

using Pixels = std::vector<uint8_t>;
using Rgb = std::array<double, 3>;

// Ramps across x within the channels' ranges, alpha varying (0 included).
Pixels ramps(std::array<int, 3> low, std::array<int, 3> high) {
    Pixels pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                const int step = (x + int(c) * 7 + y) % kWidth;
                pixels.push_back(uint8_t(low[c] + (high[c] - low[c]) * step / (kWidth - 1)));
            }
            pixels.push_back(uint8_t(y < 4 ? 0 : 255 - y * 5));
        }
    return pixels;
}

// The value and saturation of a colour, and the colour of the same hue with others.
void hsv(const Rgb& p, double& s, double& v) {
    const auto [mn, mx] = std::minmax({p[0], p[1], p[2]});
    v = mx;
    s = mx > 0 ? (mx - mn) / mx : 0;
}
Rgb withSaturationAndValue(const Rgb& p, double s1, double v1) {
    double s = 0, v = 0;
    hsv(p, s, v);
    Rgb out{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Each component is v × (1 − s × k) for its own k of the hue.
        const double k = v > 0 && s > 0 ? (1 - p[c] / v) / s : 0;
        out[c] = v1 * (1 - s1 * k);
    }
    return out;
}

class KivAutoAdjustmentTest : public DocumentGraphTest {
protected:
    KivAutoAdjustmentTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        KivAdjustmentEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    Pixels applied(const Pixels& pixels, const char* className) {
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                              kWidth * 4, 4, CGPointZero);
        const std::size_t steps = image->undoManager()->undoCount();
        EXPECT_TRUE(KivAdjustmentEdit::shared().startQuickAdjustment(image, QString::fromUtf8(className)));
        EXPECT_FALSE(KivAdjustmentEdit::shared().isQuickAdjusting()) << "applied at once";
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    // Each pixel through the formula, alpha kept; pixels outside `inside` kept.
    static Pixels expected(const Pixels& pixels, const std::function<Rgb(Rgb)>& formula,
                           const std::function<bool(int, int)>& inside = {}) {
        Pixels out = pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (inside && !inside(x, y)) continue;
                const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                const Rgb r = formula({pixels[i] / 255.0, pixels[i + 1] / 255.0, pixels[i + 2] / 255.0});
                for (std::size_t c = 0; c < 3; ++c) out[i + c] = uint8_t(std::lround(std::clamp(r[c], 0.0, 1.0) * 255));
            }
        return out;
    }

    std::shared_ptr<KivLayer3> layer;
};

TEST_F(KivAutoAdjustmentTest, StretchesFollowTheStatistics) {
    // Auto Contrast: one map of [50, 200] onto [0, 255] for all three channels.
    const Pixels contrastIn = ramps({50, 100, 60}, {200, 150, 180});
    const Pixels contrast = applied(contrastIn, "KivAutoContrastAdjustment");
    const auto common = [](Rgb p) {
        for (double& c : p) c = (c * 255 - 50) / 150;
        return p;
    };
    EXPECT_TRUE(testsupport::pixelBytesNear(contrast, expected(contrastIn, common), kWidth, kHeight, 4, 1));
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    for (std::size_t i = 0; i < contrast.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], int(contrast[i + c]));
            high[c] = std::max(high[c], int(contrast[i + c]));
        }
    EXPECT_EQ(low, (std::array<int, 3>{0, 85, 17}));
    EXPECT_EQ(high, (std::array<int, 3>{255, 170, 221}));

    // Auto Levels: red stretched alone; green spans everything, blue one value.
    const Pixels levelsIn = ramps({50, 0, 100}, {200, 255, 100});
    const auto redOnly = [](Rgb p) {
        p[0] = (p[0] * 255 - 50) / 150;
        return p;
    };
    EXPECT_TRUE(testsupport::pixelBytesNear(applied(levelsIn, "KivAutoLevelsAdjustment"), expected(levelsIn, redOnly),
                                            kWidth, kHeight, 4, 1));

    // Auto Lightness: values from 50 to 200 onto 0 to 255, hue and saturation kept.
    const Pixels lightIn = ramps({50, 20, 10}, {200, 120, 60});
    const auto lighter = [](Rgb p) {
        double s = 0, v = 0;
        hsv(p, s, v);
        return withSaturationAndValue(p, s, (v * 255 - 50) / 150);
    };
    const Pixels light = applied(lightIn, "KivAutoLightnessAdjustment");
    EXPECT_TRUE(testsupport::pixelBytesNear(light, expected(lightIn, lighter), kWidth, kHeight, 4, 1));
    int lowest = 255, highest = 0;
    for (std::size_t i = 0; i < light.size(); i += 4) {
        const int v = std::max({light[i], light[i + 1], light[i + 2]});
        lowest = std::min(lowest, v), highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 255);

    // Auto Saturation: colourful pixels from the least saturation to full; greys stay.
    Pixels satIn = ramps({40, 90, 120}, {200, 160, 140});
    for (std::size_t i = 0; i < std::size_t(kWidth) * 4; i += 4) satIn[i] = satIn[i + 1] = satIn[i + 2] = uint8_t(i / 4 * 5);
    double sLow = 1, sHigh = 0;
    for (std::size_t i = 0; i < satIn.size(); i += 4) {
        const int mx = std::max({satIn[i], satIn[i + 1], satIn[i + 2]}), mn = std::min({satIn[i], satIn[i + 1], satIn[i + 2]});
        if (mx - mn <= 10) continue;
        const double s = std::round(255.0 * (mx - mn) / mx) / 255;
        sLow = std::min(sLow, s), sHigh = std::max(sHigh, s);
    }
    const auto saturated = [&](Rgb p) {
        double s = 0, v = 0;
        hsv(p, s, v);
        if ((std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]})) * 255 < 10.5) return p;
        return withSaturationAndValue(p, sLow + std::clamp((s - sLow) / (sHigh - sLow), 0.0, 1.0) * (1 - sLow), v);
    };
    EXPECT_TRUE(testsupport::pixelBytesNear(applied(satIn, "KivAutoSaturationAdjustment"), expected(satIn, saturated),
                                            kWidth, kHeight, 4, 1));
}

// One grey everywhere: Auto Contrast and Auto Levels change nothing; an area
// that spans 0 to 255 already is left as it is.
TEST_F(KivAutoAdjustmentTest, FlatOrFullAreasStay) {
    const Pixels grey = ramps({90, 90, 90}, {90, 90, 90});
    const Pixels full = ramps({0, 0, 0}, {255, 255, 255});
    for (const char* kind : {"KivAutoContrastAdjustment", "KivAutoLevelsAdjustment"}) {
        EXPECT_EQ(applied(grey, kind), grey) << kind;
        EXPECT_EQ(applied(full, kind), full) << kind;
    }
}

// Under a selection only the selected pixels change, by statistics of theirs
// alone: outside, red spans 0 to 255; inside only 60 to 120.
TEST_F(KivAutoAdjustmentTest, SelectionLimitsThePixelsAndTheStatistics) {
    Pixels pixels = ramps({0, 30, 30}, {255, 30, 30});
    const auto inside = [](int x, int y) { return x >= 8 && x < 40 && y >= 8 && y < 24; };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (inside(x, y)) pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 4] = uint8_t(60 + (x - 8) * 60 / 31);
    image->selectable()->selectRectangle(CGRectMake(8, 8, 32, 16));
    ASSERT_TRUE(image->hasSelection());
    const auto stretched = [](Rgb p) {
        p[0] = (p[0] * 255 - 60) / 60;
        return p;
    };
    EXPECT_TRUE(testsupport::pixelBytesNear(applied(pixels, "KivAutoLevelsAdjustment"),
                                            expected(pixels, stretched, inside), kWidth, kHeight, 4, 1));
}

}  // namespace
