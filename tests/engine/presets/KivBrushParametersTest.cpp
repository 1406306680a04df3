/*
 * Checks the parameters that declareBrushParameters adds to a property set: their defaults, which
 * of them are saved, how loaded values are limited and rounded, and how values are shown. Each
 * test starts from a set of its own made by brushParameters, so values loaded in one do not reach
 * another. The option lists are the exception, as they belong to the shared preset manager and are
 * compared with the manager's own objects. Floats are compared exactly, so the expected numbers
 * are written as the code's rounding leaves them.
 */
#include "engine/presets/KivBrushParameters.h"

#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::shared_ptr<KivProperties> brushParameters() {
    auto set = KivProperties::properties();
    declareBrushParameters(*set);
    return set;
}

TEST(KivBrushParameters, ANewSetHoldsTheDefaultsAndSaves76Keys) {
    const auto set = brushParameters();
    // Of the 78 declared parameters two are left out of the saved dictionary, stampType and
    // showColoredPreview, which gives 76. A new parameter changes the first number, and the second
    // as well if it is saved.
    EXPECT_EQ(set->allProperties().size(), 78u);
    const QVariantMap saved = set->dictionaryValue();
    EXPECT_EQ(saved.size(), 76);
    EXPECT_FALSE(saved.contains("stampType"));
    EXPECT_FALSE(saved.contains("showColoredPreview"));

    // Every default that is not 0, read back through the saved dictionary.
    const std::map<QString, float> nonZero = {
        {"stampType", 1},          {"spacing", 0.25f},          {"drawingMode", 1},
        {"autosetBlending", 1},    {"maxSize", 4000},           {"auxSpacing", 0.25f},
        {"auxKeepSizeRatio", 1},   {"auxBlending", 4},          {"auxFlow", 1},
        {"auxJitterCount", 1},     {"patternScale", 1},         {"patternBlending", 4},
        {"patternOpacity", 1},     {"jitterCount", 1},          {"dynamicColorEachStroke", 1},
        {"wetness", 0.2f},         {"paintAmount", 0.25f},      {"velocityBasedWetness", 1},
        {"paintLoadAmount", 0.25f}, {"brushAutoclean", 1},      {"paintDuration", 0.8f},
        {"dynamicsMinScale", 0.1f}, {"dynamicsMinPatternOpacity", 0.1f}, {"dynamicsStylusTiltEffect", 1},
        {"dynamicsMinFlow", 0.1f}, {"dynamicsMinOpacity", 1},   {"dynamicsSizeStylus", 1},
        {"dynamicsOpacityStylus", 1}, {"dynamicsFlowStylus", 1}, {"dynamicsAngleStylus", 1},
        {"dynamicsScatterStylus", 1}, {"dynamicsPatternOpacityStylus", 1}, {"dynamicsColorStylus", 1},
        {"dynamicsSize", 1},       {"dynamicsOpacity", 1},      {"dynamicsFlow", 1},
        {"dynamicsAngle", 1},      {"dynamicsScatter", 1},      {"dynamicsPatternOpacity", 1},
        {"dynamicsColor", 1},
    };
    // The loop goes over the declared parameters and not the saved ones, which is why stampType
    // has a row in the table. A key without a row is expected to be 0, so a new parameter with
    // another default needs one.
    for (const auto& [key, p] : set->allProperties()) {
        const auto it = nonZero.find(key);
        const float expected = it == nonZero.end() ? 0.0f : it->second;
        // Value and default are checked separately, because a fresh set has to start out at its
        // defaults.
        EXPECT_EQ(p->value(), expected) << key.toStdString();
        EXPECT_EQ(p->defaultValue(), expected) << key.toStdString();
        EXPECT_FALSE(p->title().isEmpty()) << key.toStdString();
    }
}

TEST(KivBrushParameters, LoadedValuesAreClampedAndRoundedInShownUnits) {
    const auto set = brushParameters();
    set->updateValuesFromDictionary({{"spacing", 20},
                                     {"maxSize", 0},
                                     {"patternBrightness", -3},
                                     {"airbrush", 0.5},
                                     {"wet", 0.4},
                                     {"dynamicsAngle", 7.6},
                                     {"autosetBlending", 12.6},
                                     {"dynamicsSizeStylus", 5},
                                     {"jitterSize", 0.123},
                                     {"auxSizeRatio", 0.123456},
                                     {"jitterAngle", 3.1415927},
                                     {"auxJitterAngle", 1.5707964},
                                     {"dynamicsSizeFade", 12.4},
                                     {"noSuchKey", 3}},
                                    false, QString(), true);
    // Limits come first to mind, as when spacing 20 becomes 10, but rounding follows the shown
    // unit. Spacing is shown in whole percent, while auxSizeRatio is shown in ten-thousandths, so
    // 0.123456 becomes 0.1235. Switches round at one half: 0.5 turns airbrush on and 0.4 leaves
    // wet off.
    struct Expect {
        const char* key;
        float value;
    };
    for (const Expect& e : {Expect{"spacing", 10},
                            {"maxSize", 1},
                            {"patternBrightness", -1},
                            {"airbrush", 1},
                            {"wet", 0},
                            {"dynamicsAngle", 8},
                            {"autosetBlending", 13},
                            {"dynamicsSizeStylus", 5},  // inside the range, though not in the list
                            {"jitterSize", 0.12f},
                            {"auxSizeRatio", 0.1235f},
                            {"jitterAngle", 3.1415927f},  // the limit is kept, though between two shown values
                            {"auxJitterAngle", 1.5707963f},
                            {"dynamicsSizeFade", 12}})
        EXPECT_EQ(set->floatForKey(QLatin1String(e.key)), e.value) << e.key;
    // The typed getters must agree with the rounded float: 0.5 was loaded and reads as true, 12.6
    // reads as 13.
    EXPECT_TRUE(set->boolForKey("airbrush"));
    EXPECT_EQ(set->integerForKey("autosetBlending"), 13);
    // Loading does not declare parameters, so an unknown key in a stored brush is dropped.
    EXPECT_FALSE(set->hasPropertyForKey("noSuchKey"));
}

TEST(KivBrushParameters, ShowsEachValueInItsOwnUnits) {
    const auto set = brushParameters();
    struct Expect {
        const char* key;
        double value;
        const char* shown;
    };
    // The value is handed to displayValue directly, so what the set holds plays no part. Angles
    // are kept in radians and shown in degrees, so 1.5707964 reads as 90.00, and a ratio of 0.5
    // times 10000 reads as 5000.
    for (const Expect& e : {Expect{"spacing", 0.25, "25 %"},
                            {"jitterAngle", 1.5707964, "90.00 \u00B0"},
                            {"maxSize", 120, "120 px"},
                            {"auxSizeRatio", 0.5, "5000"},
                            {"smoothing", 7, "7"}})
        EXPECT_EQ(set->propertyForKey(QLatin1String(e.key))->displayValue(e.value), QString::fromUtf8(e.shown))
            << e.key;

    const auto spacing = set->propertyForKey("spacing");
    EXPECT_EQ(spacing->disabledString(), "1 Pixel");
    EXPECT_EQ(spacing->curvatureType(), 4);
    const auto maxSize = set->propertyForKey("maxSize");
    EXPECT_EQ(maxSize->curvatureType(), 1);
    EXPECT_EQ(maxSize->unitType(), KivUnitTypeLength);
    EXPECT_EQ(maxSize->toolTipName(), "Max Brush Size");
    // The step is 5 degrees in radians, 5 × π / 180 = 0.08726646.
    EXPECT_EQ(set->propertyForKey("jitterAngle")->incrementStep(), 0.08726646f);
    EXPECT_EQ(set->propertyForKey("auxFlow")->incrementStep(), 0.05f);

    // Options name their list; the list is the preset manager's own.
    const auto manager = KivPresetManager::sharedInstance();
    EXPECT_EQ(set->propertyForKey("auxBlending")->dataObj(), manager->auxStampBlendingsPresetContainer());
    // The colour parameter uses the stylus list named for size, so a change to that list reaches
    // this parameter too.
    EXPECT_EQ(set->propertyForKey("dynamicsColorStylus")->dataObj(), manager->dynamicsSizeStylusContainer());
    EXPECT_EQ(set->propertyForKey("dynamicsAngle")->dataObj(), manager->dynamicsAngleContainer());
    EXPECT_EQ(set->propertyForKey("stampType")->dataObj(), manager->stampTypesContainer());
}

}  // namespace
