/*
 * Builds brushes through the preset library, and once through a bare recipe, then reads their
 * settings back to pin down the numbers. A brush keeps values in two places, its own properties
 * and those of its tip, so a test has to ask the right one: tipValue reads the tip, while value,
 * which comes from the fixture, is used for the brush itself. Names of pictures that could not be
 * found go to a record held by the recipe class, not by a brush, so a test that reads it depends
 * on what was built since it was last cleared. Many comparisons are exact, because rounding is
 * part of what they check.
 */
#include "engine/presets/KivBrushRecipe.h"

#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivProperties.h"
#include "tests/engine/presets/BuiltinBrushCatalogue.h"
#include "tests/engine/presets/BrushRecipeTestFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class KivBrushRecipeTest : public BrushRecipeTestFixture {
protected:
    // The brush must have a tip: stamp() is dereferenced without a check.
    static float tipValue(const std::shared_ptr<KivBrushPresetItem>& brush, const char* key) {
        return brush->stamp()->properties()->floatForKey(QString::fromLatin1(key));
    }
    // The stored values of the brush but for the keys given.
    static QVariantMap settingsWithout(const std::shared_ptr<KivBrushPresetItem>& brush, const QStringList& keys) {
        // The map is a copy, so removing keys from it leaves the brush as it was.
        QVariantMap settings = brush->properties()->dictionaryValue();
        for (const QString& key : keys) settings.remove(key);
        return settings;
    }
};

// Every recipe finds its pictures; what it enables it attaches.
TEST_F(KivBrushRecipeTest, EveryRecipeFindsItsPicturesAndAttachesWhatItEnables) {
    const auto all = builtinbrushes::catalogue();
    // The two counted sets hold 64 of the 95 entries, leaving 31 for the rest. An entry that moves
    // out of either set fails here even if the total stays the same.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const auto& e) { return e.set == builtinbrushes::Set::PaintingAndDrawing; }),
              37);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& e) { return e.set == builtinbrushes::Set::Textured; }),
              27);
    EXPECT_EQ(all.size(), 95u);
    for (const auto& entry : all) {
        const auto brush = entry.make(*library, entry.name);
        // Stops at the first null brush, since the lines below dereference it. The entry's name is
        // streamed because the whole catalogue shares these lines.
        ASSERT_TRUE(brush) << entry.name.toStdString();
        EXPECT_EQ(brush->name(), entry.name);
        ASSERT_TRUE(brush->stamp()) << entry.name.toStdString();
        // Comparing the two as booleans catches both mistakes: a pattern switched on but not
        // attached, and one attached but left switched off.
        EXPECT_EQ(bool(brush->pattern()), brush->properties()->boolForKey("patternEnabled")) << entry.name.toStdString();
        EXPECT_EQ(bool(brush->secondStamp()), brush->properties()->boolForKey("auxStampEnabled"))
            << entry.name.toStdString();
    }
    EXPECT_EQ(KivBrushRecipe::missingPictures(), QStringList()) << "every picture a recipe names is in the bundle";
}

// A missing picture never leaves an empty tip: the tip turns round at the
// same size, pattern and second tip are switched off, and the names are recorded.
TEST_F(KivBrushRecipeTest, AMissingPictureFallsBackAndIsRecorded) {
    // The pattern's name comes first and the tip's second. Both are non-empty names that lead
    // nowhere, unlike the empty tip name used further down, which asks for a round tip on purpose.
    const auto brush = library->charcoalWithPattern("NoSuchPattern.png", "NoSuchStamp.png", "Lost");
    ASSERT_TRUE(brush);
    EXPECT_TRUE(std::dynamic_pointer_cast<KivCircleStamp>(brush->stamp()));
    // A circle holds its size under "diameter", an image tip under "size", so the fallback has to
    // carry the 40 over to the other key.
    EXPECT_FLOAT_EQ(tipValue(brush, "diameter"), 40);
    EXPECT_FALSE(brush->pattern());
    EXPECT_FALSE(brush->properties()->boolForKey("patternEnabled"));
    // The list is compared in order: the tip's picture is recorded before the pattern's, although
    // the arguments come the other way round.
    EXPECT_EQ(KivBrushRecipe::missingPictures(), QStringList({"NoSuchStamp.png", "NoSuchPattern.png"}));

    // Without this the two names recorded above would still be in the list compared at the end.
    KivBrushRecipe::clearMissingPictures();
    // With the second picture missing, the size of 20 has no second tip to go to; the build still
    // has to return a brush.
    const auto inking = KivBrushRecipe(KivBrushRecipe::Tip::Circle, {},
                                       {KivBrushRecipe::secondImage("NoSuchTip.png"),
                                        KivBrushRecipe::secondTip("size", 20)})
                            .build("Lost Ink");
    EXPECT_FALSE(inking->secondStamp());
    EXPECT_FALSE(inking->properties()->boolForKey("auxStampEnabled"));
    EXPECT_EQ(KivBrushRecipe::missingPictures(), QStringList({"NoSuchTip.png"}));
}

// Values read back as listed; angles through their degree form in single precision.
TEST_F(KivBrushRecipeTest, ValuesReadBackAsListed) {
    const auto rough = library->wetRoughMixerWithName("Rough");
    EXPECT_FLOAT_EQ(tipValue(rough, "size"), 120);
    // Half a turn is the end of the jitter angle's range, which the setter keeps
    // exactly rather than putting it on the hundredth-of-a-degree grid.
    EXPECT_EQ(value(rough, "jitterAngle"), 3.1415927f);
    EXPECT_EQ(value(rough, "jitterSqueeze"), 0.2f);
    EXPECT_EQ(value(rough, "jitterFlow"), 0.7f);
    EXPECT_EQ(rough->properties()->integerForKey("dynamicsFlowStylus"), 10);
    EXPECT_TRUE(rough->properties()->boolForKey("jitterFlipY"));

    const auto bristle = library->oilBristleWithStamp("Specks4.png", 600, true, "Bristle");
    // Three degrees. 3 x pi / 180 is about 0.0523598776, and the expected number is the float just
    // below the one nearest to it, so working the angle out by another route can miss by one bit
    // and fail.
    EXPECT_EQ(value(bristle, "jitterAngle"), 0.052359875f);
    EXPECT_EQ(tipValue(bristle, "angle"), 1.5707963f);
    EXPECT_EQ(tipValue(bristle, "squeeze"), 0.5f);
    EXPECT_FLOAT_EQ(tipValue(bristle, "size"), 500) << "the maximum size lowers the larger tip";

    const auto marker = library->marker5WithName("Clean Marker");
    EXPECT_TRUE(std::dynamic_pointer_cast<KivCircleStamp>(marker->stamp()));
    EXPECT_EQ(tipValue(marker, "angle"), 1.5707963f);
    EXPECT_EQ(tipValue(marker, "squeeze"), 0.3f);
    EXPECT_EQ(tipValue(marker, "hardness"), 0.5f);
    EXPECT_EQ(marker->properties()->integerForKey("autosetBlending"), 4);

    const auto flame = library->flame2WithName("Flame");
    // 20 degrees in radians.
    EXPECT_EQ(tipValue(flame, "angle"), 0.34906584f);
    EXPECT_EQ(flame->properties()->integerForKey("smoothing"), 30);
    EXPECT_FLOAT_EQ(value(flame, "dynamicsSizeFade"), 2000);
    EXPECT_EQ(value(flame, "spacing"), 0.0f);

    const auto lines = library->linesWithName("Lines");
    ASSERT_TRUE(std::dynamic_pointer_cast<KivSquareStamp>(lines->stamp()));
    EXPECT_EQ(value(lines, "spacing"), 10.0f);
    EXPECT_EQ(tipValue(lines, "squeeze"), 0.0f);
    EXPECT_EQ(tipValue(lines, "border"), 0.0f);

    EXPECT_EQ(library->dullPencilBrush()->properties()->integerForKey("jitterCount"), 3);
    EXPECT_EQ(library->acryl4WithName("Rough Acryl")->name(), "Rough Acryl");
}

// The size of 12.7 goes two ways: rounded, it becomes the tip's diameter of 13; cut off, it gives
// the 12 that is put after the name.
TEST_F(KivBrushRecipeTest, RoundBrushesRoundTheSizeButNameItsWholePart) {
    const auto hard = library->roundBrushWithSize(12.7f, 2000, 1, 0.25f, 1, 1, 0, "Hard");
    EXPECT_EQ(tipValue(hard, "diameter"), 13.0f);
    EXPECT_EQ(hard->name(), "Hard 12");
    // The hardness lands on hundredths with ties going up. 0.125 is exact in binary, so this is a
    // true tie; rounding ties to even would give 0.12.
    EXPECT_EQ(tipValue(library->roundBrushWithSize(12.4f, 2000, 0.125f, 0.25f, 1, 1, 0, "S"), "hardness"), 0.13f);

    // 0.1 in single precision is just above 0.1 in double precision.
    EXPECT_TRUE(library->roundBrushWithSize(10, 50, 0.1f, 0.25f, 1, 1, 0, "A")->properties()->boolForKey(
        "preferOpacitySlider"));
    // The two calls differ in hardness alone, so the flag depends on it: 0.1 is enough and 0.09 is
    // not.
    EXPECT_FALSE(library->roundBrushWithSize(10, 50, 0.09f, 0.25f, 1, 1, 0, "A")->properties()->boolForKey(
        "preferOpacitySlider"));
}

TEST_F(KivBrushRecipeTest, RoundBrushDynamicsFollowTheirTable) {
    // Unset (nullopt) keys keep the defaults of a new brush.
    using Maybe = std::optional<float>;
    // One row: the two arguments that vary, then what the brush should hold.
    struct Case {
        int dynamics, preferOpacity;
        bool enabled;
        Maybe minFlow, minOpacity;
        int opacityStylus, flowStylus, sizeStylus;
    };
    const Maybe keep;
    // With dynamics on, preferOpacity picks the channel: 0 gives opacity a stylus value of 10 and
    // a minimum of 0, 1 does that for flow, 2 for both and 3 for neither. Dynamics 1 also gives
    // the size a 10, which dynamics 2 leaves at 1. With 0 or -1 the dynamics stay off, and in the
    // last row preferOpacity 2 changes nothing.
    const Case cases[] = {
        {0, 1, false, keep, keep, 1, 1, 1},  {2, 0, true, 1.0f, 0.0f, 10, 1, 1}, {1, 0, true, 1.0f, 0.0f, 10, 1, 10},
        {1, 1, true, 0.0f, 1.0f, 1, 10, 10}, {1, 2, true, 0.0f, 0.0f, 10, 10, 10}, {1, 3, true, keep, keep, 1, 1, 10},
        {-1, 2, false, keep, keep, 1, 1, 1},
    };
    // Serves as the source of the defaults, so the rows need not repeat them as numbers.
    const auto fresh = KivBrushPresetItem::initWithCircleStamp();
    for (const Case& c : cases) {
        // The rows share the same assertion lines, so a failure needs this to tell which row it
        // came from.
        SCOPED_TRACE(testing::Message() << "dynamics " << c.dynamics << " preferOpacity " << c.preferOpacity);
        const auto brush = library->roundBrushWithSize(20, 100, 1, 0.25f, c.preferOpacity, 1, c.dynamics, "R");
        const auto& p = *brush->properties();
        EXPECT_EQ(p.boolForKey("dynamicsEnabled"), c.enabled);
        // An empty optional falls through to the fresh brush's value.
        EXPECT_EQ(p.floatForKey("dynamicsMinFlow"), c.minFlow.value_or(value(fresh, "dynamicsMinFlow")));
        EXPECT_EQ(p.floatForKey("dynamicsMinOpacity"), c.minOpacity.value_or(value(fresh, "dynamicsMinOpacity")));
        EXPECT_EQ(p.integerForKey("dynamicsOpacityStylus"), c.opacityStylus);
        EXPECT_EQ(p.integerForKey("dynamicsFlowStylus"), c.flowStylus);
        EXPECT_EQ(p.integerForKey("dynamicsSizeStylus"), c.sizeStylus);
    }
}

// The pens overwrite the round brush they start from, name included.
TEST_F(KivBrushRecipeTest, ThePenEndsWithItsOwnSettings) {
    const auto pen = library->inkPenBrush();
    EXPECT_EQ(pen->name(), "Pen");
    EXPECT_EQ(tipValue(pen, "diameter"), 10.0f);
    EXPECT_EQ(tipValue(pen, "hardness"), 0.5f);
    // The pairs hold floats because the comparison is exact: 0.3 as a double does not equal 0.3 in
    // single precision.
    const std::pair<const char*, float> expected[] = {
        {"spacing", 0.05f},         {"maxSize", 50},          {"autosetFlow", 0.3f},       {"autosetOpacity", 1},
        {"dynamicsMinScale", 0.4f}, {"dynamicsMinOpacity", 0.7f}, {"dynamicsMinFlow", 0.7f}};
    for (const auto& [key, v] : expected) EXPECT_EQ(value(pen, key), v) << key;
    for (const char* key : {"dynamicsSizeStylus", "dynamicsOpacityStylus", "dynamicsFlowStylus"})
        EXPECT_EQ(pen->properties()->integerForKey(key), 10) << key;
    EXPECT_EQ(pen->properties()->integerForKey("dynamicsSize"), 2);
    EXPECT_EQ(pen->properties()->integerForKey("dynamicsFlow"), 2);
    EXPECT_TRUE(pen->properties()->boolForKey("preferOpacitySlider"));
    EXPECT_TRUE(pen->properties()->boolForKey("dynamicsEnabled"));
}

// Each block varies an argument and checks the settings that depend on it, along with some that
// must not.
TEST_F(KivBrushRecipeTest, ArgumentsChooseTheirBranches) {
    const auto fresh = KivBrushPresetItem::initWithCircleStamp();
    const auto still = library->wetMixerWithName("Mixer", false);
    EXPECT_FALSE(still->properties()->boolForKey("dynamicsEnabled"));
    EXPECT_EQ(value(still, "dynamicsMinScale"), value(fresh, "dynamicsMinScale"));
    EXPECT_EQ(still->properties()->integerForKey("dynamicsSizeStylus"), 1);

    // The fourth argument decides, and the limit of 0.5 belongs to the upper side: 0.5 gives a
    // diameter of 100 and a maximum of 400, while 0.49 gives 150, 1000 and wetness that follows
    // velocity.
    const auto half = library->smudgeBrushWithHardness(0, 0.02f, 0.3f, 0.5f, "Half");
    EXPECT_EQ(tipValue(half, "diameter"), 100.0f);
    EXPECT_EQ(value(half, "maxSize"), 400.0f);
    EXPECT_FALSE(half->properties()->boolForKey("velocityBasedWetness"));
    const auto dry = library->smudgeBrushWithHardness(0, 0.02f, 0.3f, 0.49f, "Dry");
    EXPECT_EQ(tipValue(dry, "diameter"), 150.0f);
    EXPECT_EQ(value(dry, "maxSize"), 1000.0f);
    EXPECT_TRUE(dry->properties()->boolForKey("velocityBasedWetness"));

    struct Inking {
        float squeeze;
        bool jitter;
        float scatterY, minScale;
    };
    // The scatter depends on two arguments: with jitter it is 0.2 at squeeze 1 and 0.1 at squeeze
    // 0.25, and without jitter it is 0. The minimum scale follows the squeeze alone, so the first
    // and last rows share 0.15.
    for (const Inking& c : {Inking{1, true, 0.2f, 0.15f}, Inking{0.25f, true, 0.1f, 0.5f}, Inking{1, false, 0, 0.15f}}) {
        const auto ink = library->inkingBrushWithSqueeze(c.squeeze, 20, true, c.jitter, "Ink");
        EXPECT_EQ(value(ink, "scatterY"), c.scatterY);
        EXPECT_EQ(value(ink, "dynamicsMinScale"), c.minScale);
        EXPECT_EQ(ink->properties()->boolForKey("jitterEnabled"), c.jitter);
        EXPECT_EQ(ink->properties()->boolForKey("jitterFlipX"), c.jitter);
        EXPECT_EQ(tipValue(ink, "squeeze"), c.squeeze);
        EXPECT_TRUE(std::dynamic_pointer_cast<KivImageStamp>(ink->secondStamp()));
    }
    EXPECT_FALSE(library->inkingBrushWithSqueeze(1, 15, false, true, "Static")->properties()->boolForKey("dynamicsEnabled"));

    // An empty tip name selects a circle of hardness 0.
    const auto soft = library->charcoalWithPattern("PerlinStretchPattern.png", QString(), "Soft Charcoal");
    ASSERT_TRUE(std::dynamic_pointer_cast<KivCircleStamp>(soft->stamp()));
    EXPECT_EQ(tipValue(soft, "hardness"), 0.0f);
    EXPECT_EQ(tipValue(soft, "diameter"), 40.0f);
    EXPECT_EQ(tipValue(soft, "squeeze"), 0.7f);

    const auto straight = library->calligraphyBrush(), arabic = library->calligraphyArabicBrush();
    EXPECT_EQ(tipValue(straight, "angle"), 0.0f);
    EXPECT_EQ(tipValue(arabic, "angle"), 1.5707963f);
    // The angle belongs to the tip's properties, so the brushes' own maps can be equal although
    // one tip is turned by a quarter.
    EXPECT_EQ(straight->properties()->dictionaryValue(), arabic->properties()->dictionaryValue());
    EXPECT_EQ(arabic->name(), "Calligraphy Arabic");

    EXPECT_EQ(value(library->smudgeDiffuseWithStamp("Dots8.png", 100, 0.5f, "Fine"), "wetness"), 0.4f);
    const auto dryWater = library->watercolorWithName("W", false), wetWater = library->watercolorWithName("W", true);
    EXPECT_TRUE(wetWater->properties()->boolForKey("wet"));
    EXPECT_FALSE(dryWater->properties()->boolForKey("wet"));
    // Taking "wet" out of both maps shows that the argument changes no other stored value of the
    // brush.
    EXPECT_EQ(settingsWithout(dryWater, {"wet"}), settingsWithout(wetWater, {"wet"}));
}

TEST_F(KivBrushRecipeTest, TheSecondTipsSizeGivesTheRatio) {
    EXPECT_FLOAT_EQ(value(library->coal3BrushWithName("Coal"), "auxSizeRatio"), 0.2f);
    EXPECT_FLOAT_EQ(value(library->neonWithName("Neon"), "auxSizeRatio"), 0.08f);
    // The ratio may exceed 1: here the second tip is twice the size of the main one.
    EXPECT_FLOAT_EQ(value(library->cloudsWithName("Clouds"), "auxSizeRatio"), 2.0f);
    // EXPECT_FLOAT_EQ allows four units in the last place, about 0.0000005 near 1.4. The ratio is
    // therefore held as 1.4286 itself, and an unrounded 10/7 (1.428571) would fail.
    EXPECT_FLOAT_EQ(value(library->specialInkWithName("Special"), "auxSizeRatio"), 1.4286f);
    EXPECT_FLOAT_EQ(value(library->inkingBrushWithSqueeze(1, 25, true, true, "Ink"), "auxSizeRatio"), 0.8f);
}

// Two calls give equal brushes that share no tip or pattern; the library keeps
// the pattern with the settings it had when attached.
TEST_F(KivBrushRecipeTest, EveryCallMakesItsOwnObjects) {
    const auto first = library->acryl6WithName("Color Acryl");
    // Has to be read before the second call, which attaches a pattern of its own and would replace
    // the library's data.
    const QVariantMap stored = library->storedPatternData();
    const auto second = library->acryl6WithName("Color Acryl");
    EXPECT_EQ(first->properties()->dictionaryValue(), second->properties()->dictionaryValue());
    EXPECT_EQ(first->stamp()->properties()->dictionaryValue(), second->stamp()->properties()->dictionaryValue());
    EXPECT_NE(first->stamp(), second->stamp());
    EXPECT_NE(first->secondStamp(), second->secondStamp());
    EXPECT_NE(first->pattern(), second->pattern());
    // The comparison above would also pass if just one of the two patterns were null.
    ASSERT_TRUE(first->pattern());

    EXPECT_EQ(stored.value("pattern").value<std::shared_ptr<KivPresetItem>>(), first->pattern());
    EXPECT_FLOAT_EQ(stored.value("patternScale").toFloat(), 1);
    EXPECT_FLOAT_EQ(stored.value("patternOpacity").toFloat(), 1);
    EXPECT_FALSE(stored.value("patternEachStroke").toBool());
    EXPECT_FALSE(stored.value("patternInvert").toBool());
    // The brush ends with an opacity of 0.15 while the library's copy says 1: the copy was taken
    // when the pattern was attached, and the recipe's own opacity came after. Setting the opacity
    // first would change what the library keeps.
    EXPECT_FLOAT_EQ(value(first, "patternOpacity"), 0.15f);
}

}  // namespace
