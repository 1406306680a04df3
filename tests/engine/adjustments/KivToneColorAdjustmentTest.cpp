// The tone and colour adjustments baked through the quick form on 8-bit
// pixels, against a plain double-precision implementation of their formulas,
// within one level; alpha is never touched.
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "tests/engine/adjustments/ToneColorReference.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using tonecolor::briCon;
using tonecolor::hueSaturation;
using tonecolor::Rgb;

// The picture is sized so that x * 4 runs from 0 to 63 * 4 = 252 and fits a byte without wrapping.
// A width above 64 would make the grey and red ramps start again from 0.
constexpr int kWidth = 64;
// The height also bounds alpha: the last row, y = 47, has 255 - 47 = 208. Rows 4 to 7 are the
// fully transparent ones.
constexpr int kHeight = 48;

using Pixels = std::vector<uint8_t>;
using Values = std::vector<std::pair<const char*, float>>;

// Greys, ramps of every hue and saturation, and varied alpha (0 included).
std::array<uint8_t, 4> picture(int x, int y) {
    // The top four rows are opaque greys in steps of 4. They give the tests pixels without any
    // hue, including the pure black at x = 0.
    if (y < 4) return {uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4), 255};
    // Green and blue wrap at 256, which mixes the hues. At x = 10, y = 20 the pixel is {40, 110,
    // 200, 235}. Rows 4 to 7 keep their colour under alpha 0, so the comparisons also cover the
    // colour bytes of fully transparent pixels.
    return {uint8_t(x * 4), uint8_t((y * 5 + x) % 256), uint8_t((x * y) % 256), uint8_t(y < 8 ? 0 : 255 - y)};
}

// Puts the picture on one active layer and drives the shared adjustment editor over it. A test
// takes the result from baked() or layerPixels() and compares it with expected(), which runs a
// formula over the same picture without touching the document.
class KivToneColorAdjustmentTest : public DocumentGraphTest {
protected:
    KivToneColorAdjustmentTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    // The base class goes first, because the layer is built on the image it provides.
    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        // The editor is a shared object that outlives a single test, so it is reset here and again
        // in TearDown. Otherwise a quick adjustment left open by one test could reach the next.
        KivAdjustmentEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto p = picture(x, y);
                // Bytes are appended row by row as RGBA, the same order expected() and the index
                // arithmetic in the tests rely on. GoogleTest builds a new fixture for each test,
                // so the vector starts empty here.
                original.insert(original.end(), p.begin(), p.end());
            }
        // The bytes are packed without padding, so a row is 64 * 4 = 256 bytes long. The load goes
        // into level 1, the same level layerPixels() reads back.
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(original.data(), 5, CGSizeMake(kWidth, kHeight),
                                                                kWidth * 4, 4, CGPointZero);
        // The layer is attached before it is activated. Starting a quick adjustment names only the
        // image, not a layer, so the active layer has to be this one.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the editor is reset and the layer released
        // while the document still exists, and only then does the base class take that down.
        KivAdjustmentEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Reads the whole layer back as packed RGBA, in the layout of original, so the two can be
    // compared directly.
    Pixels layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        // The bytes are copied out before cleanup() is called on the region; swapping the two
        // would read storage that has already been given up.
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    // The layer after the quick adjustment with these values, Ok'd.
    Pixels baked(const QString& className, const Values& values) {
        // These checks are EXPECT and not ASSERT, since GoogleTest's ASSERT macros need a function
        // returning void. That is why the null adjustment is tested by hand below, giving an empty
        // result instead of a crash.
        EXPECT_TRUE(KivAdjustmentEdit::shared().startQuickAdjustment(image, className));
        const auto adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
        EXPECT_TRUE(adjustment);
        if (!adjustment) return {};
        // Only the listed keys are set, so the others keep the adjustment's defaults; an empty
        // list tests those defaults. Switches such as "linear" are passed as the float 1 too.
        for (const auto& [key, value] : values) adjustment->properties()->setFloat(value, QString::fromUtf8(key));
        KivAdjustmentEdit::shared().applyThenEndQuickAdjustment();
        // The pixels are read between apply and undo. The undo then gives the next call the
        // untouched picture again, so many cases can run in one test without their effects adding
        // up.
        Pixels after = layerPixels();
        image->undoManager()->undo();
        return after;
    }

    // Runs a formula over the picture in doubles from 0 to 1. The formula sees straight colour and
    // never alpha, so a pixel's transparency must not change its expected colour.
    static Pixels expected(const std::function<Rgb(Rgb)>& formula) {
        Pixels pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The picture is computed again rather than read from original, which keeps this
                // function static and independent of what the layer holds.
                const auto p = picture(x, y);
                const Rgb out = formula({p[0] / 255.0, p[1] / 255.0, p[2] / 255.0});
                // Clamping comes before rounding, so formulas may leave the range. With exposure
                // +1 a byte of 100 becomes 200, while 200 would become 400 and ends at 255. Halves
                // round up: 0.5 * 255 = 127.5 gives 128.
                for (double c : out) pixels.push_back(uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255)));
                pixels.push_back(p[3]);
            }
        return pixels;
    }

    std::shared_ptr<KivLayer3> layer;
    // The bytes loaded into the layer, kept unchanged as the standard for what undo must restore.
    Pixels original;
};

// Bakes each case with its values and compares the layer with the formula. A new adjustment needs
// only another row in the table.
TEST_F(KivToneColorAdjustmentTest, QuickFormsFollowTheirFormulas) {
    struct Case {
        const char* what;
        const char* className;
        Values values;
        std::function<Rgb(Rgb)> formula;
    };
    const QString hueSat = QStringLiteral("KivHueSaturationAdjustment");
    const auto identity = [](Rgb p) { return p; };
    // Some rows check more than their formula. Multiply 2 with divide 2 must not clip in between:
    // 150 goes to 300 and back to 150, not to 255 and then 128. Posterize at 2 levels splits
    // between 127 (0.498, to 0) and 128 (0.502, to 1). Hue -180 and +180 share the reference of
    // half a turn.
    const Case cases[] = {
        {"brightness/contrast at defaults", "KivBriConAdjustment", {}, identity},
        {"curve brightness -100 (mix factor 2)", "KivBriConAdjustment", {{"brightness", -100}},
         [](Rgb p) { return briCon(p, -100, 0, false); }},
        {"curve brightness +100 is the light curve", "KivBriConAdjustment", {{"brightness", 100}},
         [](Rgb p) { return briCon(p, 100, 0, false); }},
        {"curve brightness 30, contrast 60", "KivBriConAdjustment", {{"brightness", 30}, {"contrast", 60}},
         [](Rgb p) { return briCon(p, 30, 60, false); }},
        {"curve brightness -40, contrast -80", "KivBriConAdjustment", {{"brightness", -40}, {"contrast", -80}},
         [](Rgb p) { return briCon(p, -40, -80, false); }},
        {"linear contrast 50, brightness -20", "KivBriConAdjustment",
         {{"linear", 1}, {"contrast", 50}, {"brightness", -20}}, [](Rgb p) { return briCon(p, -20, 50, true); }},
        {"linear brightness +100 is white", "KivBriConAdjustment", {{"linear", 1}, {"brightness", 100}},
         [](Rgb) { return Rgb{1, 1, 1}; }},
        {"exposure +1 doubles", "KivExposureGammaAdjustment", {{"exposure", 1}},
         [](Rgb p) { return Rgb{p[0] * 2, p[1] * 2, p[2] * 2}; }},
        {"multiply 2 and divide 2 cancel", "KivExposureGammaAdjustment", {{"multiply", 2}, {"divide", 2}}, identity},
        {"exposure -0.5, gamma 2.2, multiply 1.5", "KivExposureGammaAdjustment",
         {{"exposure", -0.5f}, {"gamma", 2.2f}, {"multiply", 1.5f}},
         [](Rgb p) { return tonecolor::exposureGamma(p, -0.5, 2.2, 1.5, 1); }},
        {"shadows/highlights at defaults", "KivShadowsHighlightsAdjustment", {}, identity},
        {"shadows +100, highlights -100", "KivShadowsHighlightsAdjustment", {{"shadows", 100}, {"highlights", -100}},
         [](Rgb p) { return tonecolor::shadowsHighlights(p, 100, -100); }},
        {"shadows -60, highlights +80", "KivShadowsHighlightsAdjustment", {{"shadows", -60}, {"highlights", 80}},
         [](Rgb p) { return tonecolor::shadowsHighlights(p, -60, 80); }},
        {"posterize at defaults: 2 levels", "KivPosterizeAdjustment", {},
         [](Rgb p) { return Rgb{p[0] >= 0.5 ? 1.0 : 0.0, p[1] >= 0.5 ? 1.0 : 0.0, p[2] >= 0.5 ? 1.0 : 0.0}; }},
        {"posterize 5 levels", "KivPosterizeAdjustment", {{"levels", 5}},
         [](Rgb p) { return tonecolor::posterize(p, 5); }},
        {"threshold at defaults: 127", "KivThresholdAdjustment", {}, [](Rgb p) { return tonecolor::threshold(p, 127); }},
        {"threshold 1", "KivThresholdAdjustment", {{"level", 1}}, [](Rgb p) { return tonecolor::threshold(p, 1); }},
        {"vibrance at its default 0 is not the identity", "KivVibranceAdjustment", {},
         [](Rgb p) { return tonecolor::vibrance(p, 0); }},
        {"vibrance -100", "KivVibranceAdjustment", {{"vibrance", -100}},
         [](Rgb p) { return tonecolor::vibrance(p, -100); }},
        {"vibrance +1 takes the skin-tone branch", "KivVibranceAdjustment", {{"vibrance", 1}},
         [](Rgb p) { return tonecolor::vibrance(p, 1); }},
        {"vibrance +100", "KivVibranceAdjustment", {{"vibrance", 100}},
         [](Rgb p) { return tonecolor::vibrance(p, 100); }},
        {"temperature +100", "KivTemperatureTintAdjustment", {{"temperature", 100}},
         [](Rgb p) { return tonecolor::temperatureTint(p, 100, 0, false); }},
        {"temperature -60, tint +100, luminosity kept", "KivTemperatureTintAdjustment",
         {{"temperature", -60}, {"tint", 100}, {"preserveLuminosity", 1}},
         [](Rgb p) { return tonecolor::temperatureTint(p, -60, 100, true); }},
        {"black and white by luminosity", "KivBlackAndWhiteAdjustment", {},
         [](Rgb p) { return tonecolor::blackAndWhite(p, 1, {}); }},
        {"black and white by lightness, red -50, cyan +80", "KivBlackAndWhiteAdjustment",
         {{"method", 2}, {"red", -50}, {"cyan", 80}},
         [](Rgb p) { return tonecolor::blackAndWhite(p, 2, {-50, 0, 0, 80, 0, 0}); }},
        {"black and white by max, yellow +60, blue -100, magenta 30", "KivBlackAndWhiteAdjustment",
         {{"method", 5}, {"yellow", 60}, {"blue", -100}, {"magenta", 30}},
         [](Rgb p) { return tonecolor::blackAndWhite(p, 5, {0, 60, 0, 0, -100, 30}); }},
        {"black and white by average, green +100", "KivBlackAndWhiteAdjustment", {{"method", 3}, {"green", 100}},
         [](Rgb p) { return tonecolor::blackAndWhite(p, 3, {0, 0, 100, 0, 0, 0}); }},
        {"black and white by min", "KivBlackAndWhiteAdjustment", {{"method", 4}},
         [](Rgb p) { return tonecolor::blackAndWhite(p, 4, {}); }},
        {"color balance at defaults", "KivColorBalanceAdjustment", {}, identity},
        {"color balance at defaults, luminosity kept", "KivColorBalanceAdjustment", {{"preserveLuminosity", 1}},
         identity},
        {"color balance midtones cyan-red +100", "KivColorBalanceAdjustment", {{"midCyanRed", 100}},
         [](Rgb p) { return tonecolor::colorBalance(p, {{}, {100, 0, 0}, {}}, false); }},
        {"color balance midtones cyan-red +100, luminosity kept", "KivColorBalanceAdjustment",
         {{"midCyanRed", 100}, {"preserveLuminosity", 1}},
         [](Rgb p) { return tonecolor::colorBalance(p, {{}, {100, 0, 0}, {}}, true); }},
        {"color balance, every slider set", "KivColorBalanceAdjustment",
         {{"shaCyanRed", 60}, {"shaMagentaGreen", -100}, {"shaYellowBlue", 35}, {"midCyanRed", -45},
          {"midMagentaGreen", 80}, {"midYellowBlue", -20}, {"higCyanRed", 100}, {"higMagentaGreen", -70},
          {"higYellowBlue", 55}, {"range", 3}},
         [](Rgb p) {
             // The three groups are shadows, midtones and highlights, each in the order cyan-red,
             // magenta-green, yellow-blue. The case also sets "range" to 3, which has no
             // counterpart in this call, so the baked result is expected not to depend on it.
             return tonecolor::colorBalance(p, {{60, -100, 35}, {-45, 80, -20}, {100, -70, 55}}, false);
         }},
        {"color balance all -100, luminosity kept", "KivColorBalanceAdjustment",
         {{"shaCyanRed", -100}, {"shaMagentaGreen", -100}, {"shaYellowBlue", -100}, {"midCyanRed", -100},
          {"midMagentaGreen", -100}, {"midYellowBlue", -100}, {"higCyanRed", -100}, {"higMagentaGreen", -100},
          {"higYellowBlue", -100}, {"preserveLuminosity", 1}},
         [](Rgb p) {
             return tonecolor::colorBalance(p, {{-100, -100, -100}, {-100, -100, -100}, {-100, -100, -100}}, true);
         }},
        {"hue/saturation at defaults", "KivHueSaturationAdjustment", {}, identity},
        {"hue +60", "KivHueSaturationAdjustment", {{"hue", 60}},
         [](Rgb p) { return hueSaturation(p, 60 / 360.0, 0, 0); }},
        {"hue -180", "KivHueSaturationAdjustment", {{"hue", -180}},
         [](Rgb p) { return hueSaturation(p, 0.5, 0, 0); }},
        {"hue +180", "KivHueSaturationAdjustment", {{"hue", 180}},
         [](Rgb p) { return hueSaturation(p, 0.5, 0, 0); }},
        {"saturation -100 is the HSL lightness", "KivHueSaturationAdjustment", {{"saturation", -100}},
         [](Rgb p) {
             // For {200, 100, 50} the grey is (50 + 200) / 2 = 125; the middle channel has no say.
             // With a braced list std::minmax returns values, not references, so nothing dangles
             // after this line.
             const auto [mn, mx] = std::minmax({p[0], p[1], p[2]});
             return Rgb{(mn + mx) / 2, (mn + mx) / 2, (mn + mx) / 2};
         }},
        {"hue -45, saturation +40, lightness -30", "KivHueSaturationAdjustment",
         {{"hue", -45}, {"saturation", 40}, {"lightness", -30}},
         [](Rgb p) { return hueSaturation(p, -45 / 360.0, 0.4, -0.3); }},
        {"lightness +100 is white", "KivHueSaturationAdjustment", {{"lightness", 100}},
         [](Rgb) { return Rgb{1, 1, 1}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the bake to show that apply adds exactly one undo step. If it added two,
        // the single undo in baked() would leave the count one higher.
        const std::size_t steps = image->undoManager()->undoCount();
        const Pixels after = baked(QString::fromUtf8(c.className), c.values);
        EXPECT_EQ(image->undoManager()->undoCount(), steps);
        // One level of difference per channel is allowed, as the adjustment and the
        // double-precision reference may round differently. The check after undo allows none.
        EXPECT_TRUE(testsupport::pixelBytesNear(after, expected(c.formula), kWidth, kHeight, 4, 1));
        EXPECT_EQ(layerPixels(), original) << "undo gives the layer back";
    }
    // Hue −180 and +180 give the same picture byte for byte.
    EXPECT_EQ(baked(hueSat, {{"hue", -180}}), baked(hueSat, {{"hue", 180}}));
}

// Colour Balance keeps black and white channels under any slider, lowers a
// channel towards cyan, magenta or yellow never below 0, and alpha stays.
TEST_F(KivToneColorAdjustmentTest, ColorBalanceKeepsBlackAndWhiteChannels) {
    // Runs all nine sliders at both ends, with and without kept luminosity, and looks only at the
    // bytes that must not move. The exact colours are covered by the table of cases above.
    const QString colorBalance = QStringLiteral("KivColorBalanceAdjustment");
    for (const float value : {100.0f, -100.0f}) {
        for (const bool preserve : {false, true}) {
            Values values{{"preserveLuminosity", preserve ? 1.0f : 0.0f}};
            for (const char* key : {"shaCyanRed", "shaMagentaGreen", "shaYellowBlue", "midCyanRed", "midMagentaGreen",
                                    "midYellowBlue", "higCyanRed", "higMagentaGreen", "higYellowBlue"})
                values.emplace_back(key, value);
            const Pixels after = baked(colorBalance, values);
            // This must stop the test on a mismatch, because the loop uses indexes of the result
            // to read original.
            ASSERT_EQ(after.size(), original.size());
            for (std::size_t i = 0; i < after.size(); ++i) {
                const bool alpha = i % 4 == 3;
                // Without the luminance rescale every 0 and 255 stays; with it, a grey that is all 0 or all 255.
                const uint8_t* pixel = &original[i - i % 4];
                // Taken from the unadjusted pixel; i - i % 4 steps back from any channel to the
                // pixel's red byte.
                const bool grey = pixel[0] == pixel[1] && pixel[1] == pixel[2];
                // At x = 0, y = 10 the pixel is {0, 50, 0, 245}. Without kept luminosity its red,
                // blue and alpha are checked; with it only alpha is, since the pixel is not grey.
                // The black at x = 0, y = 0 is checked on all four bytes either way.
                if (alpha || ((original[i] == 0 || original[i] == 255) && (!preserve || grey))) {
                    EXPECT_EQ(after[i], original[i]) << i << " " << value << " " << preserve;
                }
            }
        }
    }
}

// Black and White with a tint: the grey takes the tint colour's hue at its own
// luminosity; Reset puts the weights back but keeps the colour.
TEST_F(KivToneColorAdjustmentTest, BlackAndWhiteTintsTheGreyAndResetKeepsTheColour) {
    // The editor is driven by hand here because baked() has no room for setting a colour or
    // resetting between start and apply.
    ASSERT_TRUE(KivAdjustmentEdit::shared().startQuickAdjustment(image, QStringLiteral("KivBlackAndWhiteAdjustment")));
    const auto adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
    ASSERT_TRUE(adjustment);
    const auto brown = KivColorPresetItem::colorWithRed(0.8, 0.5, 0.2);
    adjustment->setColor(brown);
    // Tint and red are moved off their defaults first, so that the checks after the reset can tell
    // a real reset from values that were never changed.
    adjustment->properties()->setFloat(1, QStringLiteral("tint"));
    adjustment->properties()->setFloat(40, QStringLiteral("red"));
    adjustment->resetAdjustments();
    EXPECT_EQ(adjustment->properties()->floatForKey(QStringLiteral("red")), 0);
    EXPECT_FALSE(adjustment->properties()->boolForKey(QStringLiteral("tint")));
    EXPECT_EQ(adjustment->color(), brown);
    // Reset has switched the tint off, so it is switched on again; without this the kept brown
    // would not show in the pixels.
    adjustment->properties()->setFloat(1, QStringLiteral("tint"));
    // A different weight from the one set before the reset. The expected weights hold only blue at
    // -30, so a leftover red of 40 would show up as a mismatch.
    adjustment->properties()->setFloat(-30, QStringLiteral("blue"));
    KivAdjustmentEdit::shared().applyThenEndQuickAdjustment();
    const Rgb tint{0.8, 0.5, 0.2};
    EXPECT_TRUE(testsupport::pixelBytesNear(layerPixels(), expected([&](Rgb p) {
                                                // Black and white gives a grey, so its first channel
                                                // stands for all three and is what gets tinted.
                                                return tonecolor::tinted(
                                                    tonecolor::blackAndWhite(p, 1, {0, 0, 0, 0, -30, 0})[0], tint);
                                            }),
                                            kWidth, kHeight, 4, 1));
}

// The reference itself gives the worked numbers: warmed grey with its
// luminance kept, and the vibrance multipliers at the default around
// saturations 0.25 and 0.75 (before the rescale: seen on the luminance-grey
// distance of a pixel whose largest channel is unchanged by the rescale).
TEST(ToneColorReference, GivesTheWorkedNumbers) {
    // Needs no document, as it checks only the reference functions that the other tests trust. Red
    // ends at about 1.3 times green and blue at about 0.7 times, and the common scale brings the
    // luminance back to 0.5.
    const Rgb warmed = tonecolor::temperatureTint({0.5, 0.5, 0.5}, 100, 0, true);
    EXPECT_NEAR(warmed[0], 0.6237, 1e-4);
    EXPECT_NEAR(warmed[1], 0.4798, 1e-4);
    EXPECT_NEAR(warmed[2], 0.3359, 1e-4);
    // The tolerance is far tighter than above because 0.5 is exact, while the channel values are
    // written with four decimals.
    EXPECT_NEAR(tonecolor::luminance(warmed), 0.5, 1e-9);
    // Pure red under red +100 is white, under −50 black (by luminosity); orange
    // is weighted 2 by both red and yellow.
    EXPECT_GE(tonecolor::blackAndWhite({1, 0, 0}, 1, {100, 0, 0, 0, 0, 0})[0], 1.0);
    // These are bounds rather than equalities, since the reference does not have to end exactly at
    // 0 or 1; expected() clamps later.
    EXPECT_LE(tonecolor::blackAndWhite({1, 0, 0}, 1, {-50, 0, 0, 0, 0, 0})[0], 0.0);
    const double orange = tonecolor::blackAndWhite({1, 0.5, 0}, 1, {})[0];
    // A weight of 2 at +100 gives the factor 1 + 2 * 1 = 3. Orange lies halfway between red and
    // yellow, so both sliders must give the same result.
    EXPECT_NEAR(tonecolor::blackAndWhite({1, 0.5, 0}, 1, {100, 0, 0, 0, 0, 0})[0], orange * 3, 1e-9);
    EXPECT_NEAR(tonecolor::blackAndWhite({1, 0.5, 0}, 1, {0, 100, 0, 0, 0, 0})[0], orange * 3, 1e-9);
    // Colour balance: a red of 0.25 under shadows +100, one of 0.75 under
    // highlights +100, and grey 0.5 under midtones +100, with its luminance kept.
    EXPECT_NEAR(tonecolor::colorBalance({0.25, 0.25, 0.25}, {{100, 0, 0}, {}, {}}, false)[0], 0.4996, 1e-4);
    EXPECT_NEAR(tonecolor::colorBalance({0.75, 0.75, 0.75}, {{}, {}, {100, 0, 0}}, false)[0], 0.8851, 1e-4);
    EXPECT_NEAR(tonecolor::colorBalance({0.5, 0.5, 0.5}, {{}, {100, 0, 0}, {}}, false)[0], 0.75, 1e-9);
    const Rgb kept = tonecolor::colorBalance({0.5, 0.5, 0.5}, {{}, {100, 0, 0}, {}}, true);
    // Midtones +100 lift red from 0.5 to 0.75, which raises the luminance by 0.25 * 0.2125 to
    // 0.553125. Dividing 0.5 by that gives a scale of about 0.904, so red ends near 0.678 and the
    // other two near 0.452.
    const double scale = 0.5 / (0.5 + 0.25 * 0.2125);
    EXPECT_NEAR(kept[0], 0.75 * scale, 1e-9);
    EXPECT_NEAR(kept[1], 0.5 * scale, 1e-9);
    EXPECT_NEAR(tonecolor::luminance(kept), 0.5, 1e-12);
    const Rgb red = tonecolor::temperatureTint({1, 0, 0}, 100, 0, false);
    // Compared exactly: red is already at 1 and cannot rise, and the channels at 0 stay there.
    EXPECT_EQ(red, (Rgb{1, 0, 0}));
    // Below saturation 0.5 the default vibrance lowers the chroma, above it raises it, and at 0.5
    // it leaves it alone.
    for (const auto& [s, multiplier] : {std::pair{0.25, 0.91}, std::pair{0.75, 1.09}, std::pair{0.5, 1.0}}) {
        // A grey-blue of saturation s: (1 − s, 1 − s, 1), whose chroma the multiplier scales.
        const Rgb p{1 - s, 1 - s, 1};
        const Rgb out = tonecolor::vibrance(p, 0);
        const double before = p[2] - p[0], after = out[2] - out[0];
        // The multiplier moves each channel along its distance from the luminance grey, which
        // takes the top channel from 1 to mixedTop. The rescale then divides by mixedTop to bring
        // the top back to 1, and the chroma shrinks or grows with it. At s = 0.25 the chroma is
        // 0.25 * 0.91 = 0.2275 before that division; at s = 0.5 mixedTop is 1 and the chroma stays
        // 0.5.
        const double l0 = tonecolor::luminance(p), mixedTop = l0 + (1 - l0) * multiplier;
        EXPECT_NEAR(after, before * multiplier / mixedTop, 1e-4) << s;
    }
}

}  // namespace
