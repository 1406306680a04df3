// The textured, ink, oil and charcoal brushes: the recipes whose arguments
// choose sizes, the second tips' size ratios and what attaching a pattern
// leaves in the library.
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivProperties.h"
#include "tests/engine/presets/BrushRecipeTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using Brush = std::shared_ptr<KivBrushPresetItem>;

class KivTexturedBrushRecipeTest : public BrushRecipeTestFixture {
protected:
    void TearDown() override {
        // Runs after every test and before the base class tears down, so a recipe that names a
        // picture which cannot be found fails the test even if no expectation mentions that
        // picture.
        EXPECT_EQ(KivBrushRecipe::missingPictures(), QStringList());
        BrushRecipeTestFixture::TearDown();
    }

    // Reads from the tip's own properties. The inherited value() takes the brush instead, and the
    // two must not be mixed up: a tip's size lives here, the maximum size and the ratio in the
    // brush.
    static float tipValue(const std::shared_ptr<KivStamp>& stamp, const char* key) {
        return stamp->properties()->floatForKey(QString::fromLatin1(key));
    }
};

// The scale only picks one of two size sets; not a number takes the large one.
TEST_F(KivTexturedBrushRecipeTest, TheSpongesScalePicksOneOfTwoSizeSets) {
    struct Case {
        float scale, size, maxSize, secondSize, ratio;
    };
    // The ratio is the second size over the first: 100/80 = 1.25 and 200/400 = 0.5. The switch
    // lies at 1, with 0.999 still small. Every comparison with not-a-number is false, so turning a
    // check for "below 1" into one for "at least 1" would send that row to the small set.
    const Case cases[] = {{0.5f, 80, 240, 100, 1.25f},
                          {1, 400, 1200, 200, 0.5f},
                          {0.999f, 80, 240, 100, 1.25f},
                          {std::numeric_limits<float>::quiet_NaN(), 400, 1200, 200, 0.5f},
                          {7, 400, 1200, 200, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        const Brush sponge = library->spongeBrushWithScale(c.scale, "Sponge");
        ASSERT_TRUE(std::dynamic_pointer_cast<KivImageStamp>(sponge->stamp()));
        ASSERT_TRUE(sponge->secondStamp());
        EXPECT_EQ(tipValue(sponge->stamp(), "size"), c.size);
        EXPECT_EQ(value(sponge, "maxSize"), c.maxSize);
        EXPECT_EQ(tipValue(sponge->secondStamp(), "size"), c.secondSize);
        EXPECT_FLOAT_EQ(value(sponge, "auxSizeRatio"), c.ratio);
        EXPECT_EQ(sponge->name(), "Sponge");
    }
}

// Five times the size, held at the top of the maximum size's range.
TEST_F(KivTexturedBrushRecipeTest, SpecksTakeFiveTimesTheirSizeAsMaximum) {
    // 256 × 5 = 1280 stays below the top, 800 × 5 = 4000 meets it exactly, and 1000 × 5 = 5000 is
    // cut to 4000.
    for (const auto& [size, maxSize] : {std::pair{256.0f, 1280.0f}, std::pair{800.0f, 4000.0f}, std::pair{1000.0f, 4000.0f}}) {
        const Brush specks = library->specksWithStamp("Specks3.png", size, "Specks");
        EXPECT_EQ(value(specks, "maxSize"), maxSize) << size;
        // The size is below the maximum in all three rows, so the tip keeps the requested size
        // even where the maximum was cut.
        EXPECT_EQ(tipValue(specks->stamp(), "size"), std::min(size, maxSize)) << size;
    }
}

TEST_F(KivTexturedBrushRecipeTest, TheSquareAquarelScalesItsSecondTipWithItsSize) {
    // Two sizes are needed to tell a scaled value from a fixed one: 100 gives a maximum of 300 and
    // a second tip of 50, while 300 gives 900 and 150. The ratio stays at 0.5 for both.
    for (const float size : {100.0f, 300.0f}) {
        SCOPED_TRACE(size);
        const Brush aquarel = library->oilPaint3WithSize(size, "Aquarel");
        ASSERT_TRUE(std::dynamic_pointer_cast<KivCircleStamp>(aquarel->stamp()));
        const auto square = std::dynamic_pointer_cast<KivSquareStamp>(aquarel->secondStamp());
        ASSERT_TRUE(square);
        EXPECT_EQ(tipValue(aquarel->stamp(), "diameter"), size);
        EXPECT_EQ(tipValue(aquarel->stamp(), "hardness"), 0.0f);
        EXPECT_EQ(value(aquarel, "maxSize"), 3 * size);
        EXPECT_EQ(tipValue(square, "diameter"), size / 2);
        EXPECT_EQ(tipValue(square, "hardness"), 0.0f);
        EXPECT_EQ(tipValue(square, "border"), 0.3f);
        EXPECT_FLOAT_EQ(value(aquarel, "auxSizeRatio"), 0.5f);
    }
}

TEST_F(KivTexturedBrushRecipeTest, TheOilPaintsWetSwitchIsItsOnlyDifference) {
    const Brush dry = library->oilPaint2WithWet(false, 105, "Oil"), wet = library->oilPaint2WithWet(true, 105, "Oil");
    EXPECT_FALSE(dry->properties()->boolForKey("wet"));
    EXPECT_TRUE(wet->properties()->boolForKey("wet"));
    // The switch is removed from both copies of the settings and the rest compared as a whole, so
    // any other setting that came to depend on it would show up without being listed here.
    QVariantMap drySettings = dry->properties()->dictionaryValue(), wetSettings = wet->properties()->dictionaryValue();
    drySettings.remove("wet");
    wetSettings.remove("wet");
    EXPECT_EQ(drySettings, wetSettings);
    // Both ratios fit a second tip of 100 whatever the size argument: 100/105 is 0.9524 to four
    // decimals, and 100/125 is 0.8.
    EXPECT_FLOAT_EQ(value(dry, "auxSizeRatio"), 0.9524f);
    EXPECT_FLOAT_EQ(value(library->oilPaint2WithWet(true, 125, "Wet Oil"), "auxSizeRatio"), 0.8f);
}

// The second tip's size over the main tip's, kept to four decimals.
TEST_F(KivTexturedBrushRecipeTest, TheSecondTipsSizeGivesTheRatio) {
    using C = KivBrushesPresetContainer;
    // The expected values are the rounded ones. 0.9091 stands where 10/11 = 0.90909… would be, and
    // the float comparison is tight enough to reject the unrounded quotient. The ratio may exceed
    // 1, as 1.8182 shows, when the second tip is the larger one.
    const std::pair<std::function<Brush(C&)>, float> cases[] = {
        {[](C& c) { return c.wetInkPenWithName("Wet Pen"); }, 0.02f},
        {[](C& c) { return c.grunge1WithName("Grunge"); }, 0.45f},
        {[](C& c) { return c.dryInk2WithName("Dry Ink 2"); }, 0.9091f},
        {[](C& c) { return c.oilPaint1WithName("Oil"); }, 0.9091f},
        {[](C& c) { return c.rakeInk1WithName("Rake"); }, 0.4615f},
        {[](C& c) { return c.crayon2Brush(); }, 0.6f},
        {[](C& c) { return c.oilGrunge1WithName("Oil Grunge"); }, 1.8182f},
        {[](C& c) { return c.coal1BrushWithName("Thick Coal"); }, 0.375f},
        {[](C& c) { return c.grunge2WithName("Hollowed"); }, 1},
        {[](C& c) { return c.splatters1WithName("Splatters"); }, 1},
        {[](C& c) { return c.dryInk1WithName("Dry Ink 1"); }, 1},
        {[](C& c) { return c.blottyInk1WithName("Old Ink"); }, 1},
        {[](C& c) { return c.oilGrunge2WithName("Wet Aquarel"); }, 1},
        {[](C& c) { return c.leavesWithImage("Leaves.png", "Leaves"); }, 1},
        {[](C& c) { return c.coal2BrushWithName("Thin Coal"); }, 1},
    };
    for (const auto& [make, ratio] : cases) {
        const Brush brush = make(*library);
        SCOPED_TRACE(brush->name().toStdString());
        // A brush without a second tip ends the test here, and the trace above names the recipe
        // that caused it.
        ASSERT_TRUE(brush->secondStamp());
        // The tip and its switch are separate, so a recipe has to set both.
        EXPECT_TRUE(brush->properties()->boolForKey("auxStampEnabled"));
        EXPECT_FLOAT_EQ(value(brush, "auxSizeRatio"), ratio);
    }
}

TEST_F(KivTexturedBrushRecipeTest, ValuesReadBackAsListed) {
    const Brush crayon = library->crayon2Brush();
    EXPECT_EQ(crayon->name(), "Wet Crayon (Tilt)");
    // Most numbers here are compared exactly, so a value that was rounded, clamped or converted on
    // its way through the properties fails.
    EXPECT_EQ(tipValue(crayon->stamp(), "squeeze"), 0.6f);
    EXPECT_EQ(crayon->properties()->integerForKey("dynamicsFlowStylus"), 12);

    const Brush pen = library->wetInkPenWithName("Wet Pen");
    EXPECT_EQ(value(pen, "auxSpacing"), 10.0f) << "the top of its range";
    EXPECT_EQ(tipValue(pen->stamp(), "diameter"), 50.0f);

    const Brush lines = library->lineInk1WithName("Lines Ink");
    // 1.5707963 equals 90 degrees in radians, and the jitter of 0.06981317 below equals 4 degrees.
    // The coal brush's 1.2217305 equals 70 degrees.
    EXPECT_EQ(tipValue(lines->stamp(), "angle"), 1.5707963f);
    EXPECT_EQ(value(lines, "jitterAngle"), 0.06981317f);
    EXPECT_EQ(lines->properties()->integerForKey("dynamicsAngle"), 7);

    const Brush chalk = library->chalkWithName("Chalk");
    // The key with the Stylus ending and the one without are independent settings, and the chalk
    // gives them different values.
    EXPECT_EQ(chalk->properties()->integerForKey("dynamicsPatternOpacityStylus"), 11);
    EXPECT_EQ(chalk->properties()->integerForKey("dynamicsPatternOpacity"), 3);
    EXPECT_EQ(value(library->dryInk1WithName("Dry Ink"), "dynamicsStylusTiltEffect"), 2.0f);
    EXPECT_EQ(library->furBrushWithName("Fur")->properties()->integerForKey("jitterCount"), 6);
    EXPECT_EQ(value(library->furBrushWithName("Fur"), "jitterWithColor"), 0.15f);
    EXPECT_EQ(value(library->dryBrush1WithName("Dry"), "patternBrightness"), -0.1f);
    EXPECT_EQ(value(library->coal1BrushWithName("Coal"), "jitterAngle"), 1.2217305f);
    EXPECT_EQ(library->pencil2WithName("Pencil")->properties()->integerForKey("dynamicsAngleStylus"), 13);
}

// Attaching the pattern records it with the pattern settings of a new brush:
// the values the recipe sets afterwards are not in the record.
TEST_F(KivTexturedBrushRecipeTest, TheStoredPatternDataHoldTheSettingsOfTheMomentOfAttaching) {
    using C = KivBrushesPresetContainer;
    const std::function<Brush(C&)> makers[] = {[](C& c) { return c.grunge1WithName("Grunge"); },
                                               [](C& c) { return c.dryInk1WithName("Dry Ink"); },
                                               [](C& c) { return c.oilPaint2WithWet(true, 125, "Oil"); }};
    for (const auto& make : makers) {
        const Brush brush = make(*library);
        SCOPED_TRACE(brush->name().toStdString());
        ASSERT_TRUE(brush->pattern());
        // Read directly after each brush is made, because the same library serves all the makers
        // and its record has to belong to the brush just built.
        const QVariantMap stored = library->storedPatternData();
        // The record refers to the very object the brush holds, not to an equal copy.
        EXPECT_EQ(stored.value("pattern").value<std::shared_ptr<KivPresetItem>>(), brush->pattern());
        EXPECT_FLOAT_EQ(stored.value("patternScale").toFloat(), 1);
        EXPECT_FLOAT_EQ(stored.value("patternOpacity").toFloat(), 1);
        EXPECT_FALSE(stored.value("patternEachStroke").toBool());
        EXPECT_FALSE(stored.value("patternInvert").toBool());
    }
    const Brush dryInk = library->dryInk1WithName("Dry Ink");
    // The same recipe passed through the loop above, where the record said opacity 1 and no
    // pattern for each stroke. The brush itself ends with 0.7 and true, so a recipe that set these
    // values before attaching the pattern would change the record.
    EXPECT_EQ(value(dryInk, "patternOpacity"), 0.7f);
    EXPECT_TRUE(dryInk->properties()->boolForKey("patternEachStroke"));
}

// Equal arguments give equal settings but separate objects. Were a tip or pattern shared between
// calls, editing one brush would change the other.
TEST_F(KivTexturedBrushRecipeTest, EveryCallMakesItsOwnTipsAndPattern) {
    const Brush first = library->oilPaint3WithSize(100, "Aquarel"), second = library->oilPaint3WithSize(100, "Aquarel");
    EXPECT_EQ(first->properties()->dictionaryValue(), second->properties()->dictionaryValue());
    EXPECT_EQ(first->secondStamp()->properties()->dictionaryValue(), second->secondStamp()->properties()->dictionaryValue());
    EXPECT_NE(first->stamp(), second->stamp());
    EXPECT_NE(first->secondStamp(), second->secondStamp());
    EXPECT_NE(first->pattern(), second->pattern());
}

}  // namespace
