// The mapping of Adobe brush and tool-preset descriptors onto brushes, from
// dictionaries shaped as the readers give them.
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "tests/engine/presets/LibraryTestFixture.h"

#include <QVariantMap>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Nests a number under "Value", as measured quantities come in a descriptor. The same UnitType
// goes on diameters, angles and percentages alike, so the key a value stands under tells how it is
// read. Percentages are whole numbers: 40 for a roundness ends up as 0.4.
QVariantMap unit(double value) { return {{"Value", value}, {"UnitType", 4}}; }

// The defaults give an upright, fully round and fully hard tip with a spacing of 25 %. That
// spacing matters beyond the tip: the fade tests multiply by it.
QVariantMap computedTip(double diameter, double angle = 0, double roundness = 100, double hardness = 100,
                        double spacing = 25) {
    // Every measure goes through unit(), while counts and switches elsewhere in the descriptors
    // are plain numbers.
    return {{"Diameter", unit(diameter)},
            {"Angle", unit(angle)},
            {"Roundness", unit(roundness)},
            {"Hardness", unit(hardness)},
            {"Spacing", unit(spacing)}};
}

// Control picks what drives the parameter. In the cases below 1 is a fade, 2 ends up as stylus
// value 10, 3 as 12 for size and 13 for angle, and 0 leaves the parameter without a driver. Jitter
// and minimum are percentages; the fade is a plain number of dab steps, turned into pixels by the
// import.
QVariantMap dynamics(int control, double jitter = 0, double minimum = 0, int fade = 0) {
    return {{"Control", control}, {"Jitter", unit(jitter)}, {"Minimum", unit(minimum)}, {"FadeLength", fade}};
}

// A brush descriptor with a computed tip of diameter 40 and the given keys on top.
QVariantMap descriptor(const QVariantMap& keys) {
    // With diameter 40 and the default spacing of 25 %, two dabs lie 10 pixels apart, the step
    // length behind the fade lengths expected below.
    QVariantMap d{{"Name", "Round"}, {"ComputedBrush", computedTip(40)}};
    // Inserting replaces a value already there, so a case may also bring its own name or tip.
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) d.insert(it.key(), it.value());
    return d;
}

// A sample record of the readers: one 8-bit grey channel in a file.
QVariantMap greySample(const QString& folder, const QString& identifier, int width, int height, uint8_t value) {
    // Identifier and size make up the file name, so two samples alike in both would share one file
    // and the later would overwrite the earlier. Samples without an identifier must therefore
    // differ in size.
    const QString path = QDir(folder).filePath(QStringLiteral("sample-%1-%2x%3").arg(identifier).arg(width).arg(height));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Each row is exactly width bytes with no padding, which is what bytesPerRow states below. The
    // file is flushed and closed when the function returns, before an import reads it.
    file.write(QByteArray(width * height, char(value)));
    // The record holds only the path of the pixels, not the pixels, so the file has to stay in
    // place until the import is done.
    QVariantMap sample{{"width", width},     {"height", height},         {"containsAlpha", false},
                       {"colorModel", 1},    {"bitsPerComponent", 8},    {"bytesPerRow", width},
                       {"channelsDataPath", path}};
    // An empty identifier leaves the key out altogether, the shape the test for old files uses.
    if (!identifier.isEmpty()) sample.insert("identifier", identifier);
    return sample;
}

using Expectations = std::vector<std::pair<QString, double>>;

// One row of the mapping table. Only the listed keys are checked, so a parameter that must stay at
// its default has to be listed with that default.
struct MappingCase {
    // Shown in the failure message, the only way to tell which row of the table failed.
    const char* what;
    QVariantMap descriptor;
    // True sends the descriptor through the tool-preset entry point, false through the brush one.
    // Some keys count only in the first.
    bool tpl;
    // Switches, counts and fractions are all written as numbers, because the loop reads every key
    // with floatForKey: 1 stands for a switch that is on.
    Expectations expected;
};

// Adds nothing to the base; it gives the tests their suite name along with the base's root_ folder
// and pathIn.
class KivBrushAdobeImportTest : public LibraryTestFixture {};

// Checks the conversions of a computed tip one by one. Percentages become fractions, degrees
// become radians with the sign turned, and the largest size follows from the diameter: 50 gives
// 250, five times as much.
TEST_F(KivBrushAdobeImportTest, TheComputedTipTakesTheDescriptorsShape) {
    const auto brush = KivBrushPresetItem::initWithDictABR(
        {{"Name", "Hard"}, {"ComputedBrush", computedTip(50, 30, 40, 80, 25)}}, {});
    ASSERT_TRUE(brush);
    // The cast is a check in itself: a computed tip has to become a circle stamp and not an image
    // stamp.
    const auto tip = std::dynamic_pointer_cast<KivCircleStamp>(brush->stamp());
    ASSERT_TRUE(tip);
    const auto& shape = *tip->properties();
    EXPECT_FLOAT_EQ(shape.floatForKey("diameter"), 50);
    // The angle changes direction on import, so 30 degrees becomes −π/6. It is compared with a
    // tolerance because the stored value is a float.
    EXPECT_NEAR(shape.floatForKey("angle"), -std::numbers::pi / 6, 1e-6);
    EXPECT_FLOAT_EQ(shape.floatForKey("squeeze"), 0.4f);
    EXPECT_FLOAT_EQ(shape.floatForKey("hardness"), 0.8f);
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(KivBrushKey::spacing), 0.25f);
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(KivBrushKey::maxSize), 250);
    EXPECT_EQ(brush->name(), QStringLiteral("Hard"));

    // Two limits at once. Five times 1000 would be 5000, but the largest size stops at 4000; and a
    // descriptor without "Name" still gets one, "Brush".
    const auto big = KivBrushPresetItem::initWithDictABR({{"ComputedBrush", computedTip(1000)}}, {});
    ASSERT_TRUE(big);
    EXPECT_FLOAT_EQ(big->properties()->floatForKey(KivBrushKey::maxSize), 4000);
    EXPECT_EQ(big->name(), QStringLiteral("Brush"));
}

// Runs a table of descriptors through the import and compares the brush parameters that come out.
// All rows use the computed tip of descriptor(), so no samples are needed, and a new mapping is
// covered by adding a row.
TEST_F(KivBrushAdobeImportTest, DescriptorsMapOntoTheBrushParameters) {
    // Needed for the angle jitter row, where 100 % comes out as π, half a turn.
    const double pi = std::numbers::pi;
    // Some numbers worth following: a scatter of 200 % is 2 on one axis but 1.42 on each of two. A
    // size jitter of 50 % with a minimum diameter of 20 % gives 0.4, which is 0.5 × (1 − 0.2). A
    // fade of 10 steps is 0.25 × 40 × 10 = 100 pixels, and when opacity and flow both fade, only
    // the opacity keeps its length. A minimum counts only with a driver: flow with control 0 stays
    // at 0.1 although 50 % was given. Blending mode 31 is kept, 40 falls back to 1.
    const std::vector<MappingCase> cases = {
        {"scatter on both axes (the setters keep whole percent)",
         descriptor({{"UseScatter", 1}, {"BothAxes", 1}, {"Count", 3}, {"ScatterDynamics", dynamics(0, 200)}}),
         false,
         {{KivBrushKey::scatterX, 1.42}, {KivBrushKey::scatterY, 1.42}, {KivBrushKey::jitterCount, 3},
          {KivBrushKey::jitterEnabled, 1}, {KivBrushKey::dynamicsEnabled, 0}}},
        {"scatter on one axis", descriptor({{"UseScatter", 1}, {"BothAxes", 0}, {"ScatterDynamics", dynamics(0, 200)}}),
         false,
         {{KivBrushKey::scatterX, 0}, {KivBrushKey::scatterY, 2}}},
        {"scatter switched off", descriptor({{"Count", 5}, {"ScatterDynamics", dynamics(2, 200)}}), false,
         {{KivBrushKey::scatterY, 0}, {KivBrushKey::jitterCount, 1}, {KivBrushKey::jitterEnabled, 0}}},
        {"size on pressure",
         descriptor({{"UseTipDynamics", 1}, {"MinimumDiameter", unit(30)}, {"SizeDynamics", dynamics(2)}}), false,
         {{KivBrushKey::dynamicsSizeStylus, 10}, {KivBrushKey::dynamicsSize, 1},
          {KivBrushKey::dynamicsMinScale, 0.3}, {KivBrushKey::dynamicsEnabled, 1}}},
        {"angle jitter of 100 % is held at half a turn",
         descriptor({{"UseTipDynamics", 1}, {"AngleDynamics", dynamics(6, 100)}}), false,
         {{KivBrushKey::jitterAngle, pi}, {KivBrushKey::dynamicsAngle, 7}, {KivBrushKey::jitterEnabled, 1}}},
        {"rotation and tilt", descriptor({{"UseTipDynamics", 1}, {"SizeDynamics", dynamics(3, 50)},
                                          {"AngleDynamics", dynamics(3)}, {"MinimumDiameter", unit(20)}}),
         false,
         {{KivBrushKey::dynamicsSizeStylus, 12}, {KivBrushKey::dynamicsAngleStylus, 13},
          {KivBrushKey::jitterSize, 0.4}, {KivBrushKey::dynamicsMinScale, 0.2}}},
        {"opacity and flow fades: the opacity's only",
         descriptor({{"UsePaintDynamics", 1}, {"OpacityDynamics", dynamics(1, 0, 20, 10)},
                     {"FlowDynamics", dynamics(1, 0, 30, 10)}}),
         false,
         {{KivBrushKey::dynamicsOpacityFade, 0.25 * 40 * 10}, {KivBrushKey::dynamicsFlowFade, 0},
          {KivBrushKey::dynamicsMinOpacity, 0.2}, {KivBrushKey::dynamicsEnabled, 1}}},
        {"flow fade alone", descriptor({{"UsePaintDynamics", 1}, {"FlowDynamics", dynamics(1, 0, 30, 10)}}), false,
         {{KivBrushKey::dynamicsFlowFade, 100}, {KivBrushKey::dynamicsMinFlow, 0.3},
          {KivBrushKey::dynamicsOpacityFade, 0}}},
        {"transfer on pressure with jitter",
         descriptor({{"UsePaintDynamics", 1}, {"OpacityDynamics", dynamics(2, 40, 10)},
                     {"FlowDynamics", dynamics(0, 20, 50)}}),
         false,
         {{KivBrushKey::dynamicsOpacityStylus, 10}, {KivBrushKey::dynamicsMinOpacity, 0.1},
          {KivBrushKey::dynamicsFlowStylus, 1}, {KivBrushKey::dynamicsMinFlow, 0.1 /* its default */}, {KivBrushKey::jitterOpacity, 0.4},
          {KivBrushKey::jitterFlow, 0.2}, {KivBrushKey::jitterEnabled, 1}, {KivBrushKey::dynamicsEnabled, 1}}},
        {"colour dynamics", descriptor({{"UseColorDynamics", 1}, {"ColorDynamics", dynamics(2, 30)},
                                        {"Hue", unit(10)}, {"Saturation", unit(20)}, {"Brightness", unit(5)},
                                        {"ColorDynamicsPerTip", 1}}),
         false,
         {{KivBrushKey::dynamicsColorStylus, 10}, {KivBrushKey::jitterWithColor, 0.3}, {KivBrushKey::jitterHue, 0.1},
          {KivBrushKey::jitterSaturation, 0.2}, {KivBrushKey::jitterLightness, 0.05},
          {KivBrushKey::dynamicColorEachStroke, 1}, {KivBrushKey::dynamicsEnabled, 1}}},
        {"wet edges and airbrush", descriptor({{"WetEdges", 1}, {"Airbrush", 1}}), false,
         {{KivBrushKey::wet, 1}, {KivBrushKey::airbrush, 1}, {KivBrushKey::smudgeWithoutSpacing, 1}}},
        {"a tool preset's blending mode past the last is normal", descriptor({{"BlendingMode", "40"}}), true,
         {{KivBrushKey::autosetBlending, 1}}},
        {"a tool preset's last blending mode is kept", descriptor({{"BlendingMode", "31"}, {"Smoo", 12}}), true,
         {{KivBrushKey::autosetBlending, 31}, {KivBrushKey::smoothing, 12}}},
        {"the top-level tool options are a tool preset's only", descriptor({{"BlendingMode", "5"}, {"flow", 40}}),
         false,
         {{KivBrushKey::autosetBlending, 1}, {KivBrushKey::autosetFlow, 0}}},
        {"the brush's own tool options", descriptor({{"ToolOptions", QVariantMap{{"flow", 40}, {"Opacity", 70}}}}),
         false,
         {{KivBrushKey::autosetFlow, 0.4}, {KivBrushKey::autosetOpacity, 0.7}}},
        {"wet options", descriptor({{"mix", 20}, {"autoFill", 1}, {"wetness", 50}, {"dryness", 100}}), true,
         {{KivBrushKey::paintDuration, 1}, {KivBrushKey::paintLoadAmount, 0.2}, {KivBrushKey::paintAmount, 0.2},
          {KivBrushKey::wetness, 0.65}, {KivBrushKey::paintAutoload, 1}, {KivBrushKey::velocityBasedWetness, 0}}},
        {"pressure wetness above half (the setter keeps whole percent)", descriptor({{"Prs ", 75}}), true,
         {{KivBrushKey::wetness, 0.68}}},
        {"pressure wetness below half", descriptor({{"Prs ", 40}}), true, {{KivBrushKey::wetness, 0.4}}},
    };
    // The rows are independent: each makes its own brush, so their order doesn't matter.
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A tool preset wraps the same descriptor under "settings" beside the tool's own name; a
        // brush passes it bare. This lets one table cover both entry points.
        const auto brush = c.tpl ? KivBrushPresetItem::initWithDictTPL({{"name", "Tool"}, {"settings", c.descriptor}}, {})
                                 : KivBrushPresetItem::initWithDictABR(c.descriptor, {});
        // Ends the whole test when a row gives no brush, since the next lines would dereference
        // null; the rows after it are then not run.
        ASSERT_TRUE(brush);
        // The tolerance covers the float storage: 0.3 read back from a float is not exactly the
        // double 0.3. Each failing key is printed, and the others are still checked.
        for (const auto& [key, value] : c.expected)
            EXPECT_NEAR(brush->properties()->floatForKey(key), value, 1e-5) << qPrintable(key);
    }
}

// A descriptor gives the fade in dab steps, the brush keeps it in pixels. The factor is the
// spacing times the stamp's spacing size, so the same 25 steps make a longer fade on a larger tip.
TEST_F(KivBrushAdobeImportTest, TheSizeFadeIsALengthInPixels) {
    // The dynamics' own minimum is 0 here while MinimumDiameter is 10, so the expected 0.1 shows
    // that the smallest size is taken from MinimumDiameter.
    auto d = descriptor({{"UseTipDynamics", 1}, {"SizeDynamics", dynamics(1, 0, 0, 25)}, {"MinimumDiameter", unit(10)}});
    const auto brush = KivBrushPresetItem::initWithDictABR(d, {});
    ASSERT_TRUE(brush);
    const float spacingSize = brush->stamp()->spacingSize();
    // Asserted before the fade, because the expected length rests on it: 25 steps × 0.25 × 40 =
    // 250.
    ASSERT_FLOAT_EQ(spacingSize, 40);
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(KivBrushKey::dynamicsSizeFade), 250);
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(KivBrushKey::dynamicsMinScale), 0.1f);
    EXPECT_TRUE(brush->properties()->boolForKey(KivBrushKey::dynamicsEnabled));
}

// The descriptor inside carries the name "Round", yet the brush takes the tool's name: the outer
// one wins.
TEST_F(KivBrushAdobeImportTest, AToolPresetIsNamedByTheToolAndCleaned) {
    // A localisation key precedes the readable name here; all of it up to and including the equals
    // sign has to go, leaving "Soft Round".
    const auto brush = KivBrushPresetItem::initWithDictTPL(
        {{"name", QStringLiteral("$$$/Presets/Tools/Brush=Soft Round")}, {"settings", descriptor({})}}, {});
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->name(), QStringLiteral("Soft Round"));
    // Without "settings" there is nothing to build a tip from, and the result is null, not a
    // default brush.
    EXPECT_FALSE(KivBrushPresetItem::initWithDictTPL({{"name", "Empty"}}, {}));
}

// A value that can't be used refuses the whole brush instead of being replaced or held to a limit.
// Callers therefore have to test the returned pointer.
TEST_F(KivBrushAdobeImportTest, DescriptorsThatCannotMakeAWholeBrushGiveNone) {
    // Not a number needs its own row beside the negative diameter: every ordered comparison with
    // it is false, so a test such as "less than zero" doesn't catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The bad values sit in different places on purpose: in the tip, in the dynamics, in nested
    // tool options, in the sample lookup and in the second tip. Where the row is built with
    // descriptor(), the main tip is good, so the refusal comes from the added key alone.
    const std::vector<std::pair<const char*, QVariantMap>> cases = {
        {"no tip", {{"Name", "Nothing"}}},
        {"a negative diameter", {{"ComputedBrush", computedTip(-5)}}},
        {"a diameter that is not a number", {{"ComputedBrush", computedTip(nan)}}},
        {"an infinite jitter", descriptor({{"UseScatter", 1}, {"ScatterDynamics", dynamics(0, infinity)}})},
        {"an infinite tool option", descriptor({{"ToolOptions", QVariantMap{{"flow", -infinity}}}})},
        {"a sampled tip without its sample", {{"SampledBrush", QVariantMap{{"SampledData", "missing"}}}}},
        {"a second tip switched on without a tip", descriptor({{"DualBrush", QVariantMap{{"UseDualBrush", 1}}}})},
    };
    // Expects without stopping, so each failing row is reported by its text. The empty sample list
    // is what makes the sampled tip unfindable.
    for (const auto& [what, d] : cases) EXPECT_FALSE(KivBrushPresetItem::initWithDictABR(d, {})) << what;
}

// One descriptor exercises everything that depends on other data: a tip and a texture looked up
// among the samples, and a second tip with its own scatter, spacing and count.
TEST_F(KivBrushAdobeImportTest, SampledTipsSecondTipsAndTexturesComeFromTheSamples) {
    // The tip sample is 30 by 20 and the brush asks for 24, so the size checked below can't have
    // come from the sample by chance.
    const QVariantList samples = {greySample(root_, "tip-A", 30, 20, 200), greySample(root_, "grain", 16, 16, 90)};
    // Identifiers are matched as patterns and without regard to case: "TIP-?" finds "tip-A" and
    // "gr*" finds "grain".
    const QVariantMap d{
        {"Name", "Sampled"},
        {"SampledBrush", QVariantMap{{"SampledData", "TIP-?"}, {"Diameter", unit(24)}, {"Angle", unit(-90)},
                                     {"Roundness", unit(50)}, {"Spacing", unit(10)}}},
        {"UseTexture", 1},
        {"TextureBlock", QVariantMap{{"Identifier", "gr*"}}},
        {"TextureScale", unit(50)},
        {"TextureDepth", unit(70)},
        {"TextureBrightness", 51},
        {"TextureBlendMode", 3},
        {"DualBrush", QVariantMap{{"UseDualBrush", 1}, {"ComputedBrush", computedTip(12, 45, 30, 50, 50)},
                                  {"ScatterDynamics", dynamics(0, 141)}, {"BothAxes", 1}, {"Count", 2},
                                  {"BlendingMode", 6}}},
    };
    const auto brush = KivBrushPresetItem::initWithDictABR(d, samples);
    ASSERT_TRUE(brush);
    // A sampled tip has to arrive as an image stamp, whose size property is "size", where a circle
    // stamp has "diameter".
    const auto tip = std::dynamic_pointer_cast<KivImageStamp>(brush->stamp());
    ASSERT_TRUE(tip);
    EXPECT_FLOAT_EQ(tip->properties()->floatForKey("size"), 24);
    // The sign turns here as it does for computed tips: −90 degrees becomes +π/2.
    EXPECT_NEAR(tip->properties()->floatForKey("angle"), std::numbers::pi / 2, 1e-6);
    EXPECT_FLOAT_EQ(tip->properties()->floatForKey("squeeze"), 0.5f);
    // The limit follows the descriptor's diameter: 5 × 24 = 120.
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(KivBrushKey::maxSize), 120);

    const auto& set = *brush->properties();
    // The picture and its switch are separate: a pattern without patternEnabled, or the reverse,
    // would be a half-imported texture.
    ASSERT_TRUE(brush->pattern());
    EXPECT_TRUE(set.boolForKey(KivBrushKey::patternEnabled));
    EXPECT_FLOAT_EQ(set.floatForKey(KivBrushKey::patternScale), 0.5f);
    EXPECT_FLOAT_EQ(set.floatForKey(KivBrushKey::patternOpacity), 0.7f);
    // Brightness comes on a scale of 255 and not as a percentage: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(set.floatForKey(KivBrushKey::patternBrightness), 0.2f);
    EXPECT_EQ(set.integerForKey(KivBrushKey::patternBlending), 3);

    const auto second = std::dynamic_pointer_cast<KivCircleStamp>(brush->secondStamp());
    ASSERT_TRUE(second);
    // The second tip was described with an angle of 45 and a roundness of 30, but comes out
    // unturned and round: neither value is taken over for it.
    EXPECT_FLOAT_EQ(second->properties()->floatForKey("squeeze"), 1);
    EXPECT_FLOAT_EQ(second->properties()->floatForKey("angle"), 0);
    EXPECT_TRUE(set.boolForKey(KivBrushKey::auxStampEnabled));
    // A scatter of 141 % on both axes gives 1 on each, the same division the two-axis row of the
    // mapping table shows.
    EXPECT_FLOAT_EQ(set.floatForKey(KivBrushKey::auxScatterX), 1);
    EXPECT_FLOAT_EQ(set.floatForKey(KivBrushKey::auxScatterY), 1);
    EXPECT_EQ(set.integerForKey(KivBrushKey::auxJitterCount), 2);
    EXPECT_FLOAT_EQ(set.floatForKey(KivBrushKey::auxSpacing), 0.5f);
    EXPECT_EQ(set.integerForKey(KivBrushKey::auxBlending), 6);

    // A texture whose sample is missing leaves the texture alone; the brush is still made.
    QVariantMap withoutTexture = d;
    // Replaces the key in a copy, so d itself still names the texture that exists. Unlike a
    // missing tip sample, a missing texture is no reason to refuse the brush.
    withoutTexture.insert("TextureBlock", QVariantMap{{"Identifier", "none"}});
    const auto plain = KivBrushPresetItem::initWithDictABR(withoutTexture, samples);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->pattern());
    EXPECT_FALSE(plain->properties()->boolForKey(KivBrushKey::patternEnabled));
}

// Such a file brings samples but no description, so each usable sample becomes a brush of its own,
// and the return value counts the brushes really added.
TEST_F(KivBrushAdobeImportTest, OldFilesGiveOneBrushPerSample) {
    const auto group = KivPresetGroup::initEmptyWithURL<KivBrushesPresetGroup>(
        QUrl::fromLocalFile(pathIn("Imported.morvessan_brushes")), KivBrushPresetItem::itemClass());
    // None has an identifier, so the three differing sizes are what keeps their pixel files apart.
    QVariantList samples = {greySample(root_, "", 8, 8, 255), greySample(root_, "", 12, 6, 128),
                            greySample(root_, "", 5, 9, 40)};
    EXPECT_EQ(group->addItemsFromDictionaryABR({{"samples", samples}}), 3);
    // Without names in the file all get the default, and equal names stay as they are, with no
    // number added.
    EXPECT_EQ(presetfixtures::namesOf(*group), (QStringList{"Brush", "Brush", "Brush"}));

    // A sample whose rows are shorter than its pixels gives no brush; the others still come.
    QVariantMap lying = samples[1].toMap();
    // The sample is 12 pixels wide, so 3 bytes a row can't hold it; reading it by its width would
    // run past the data.
    lying.insert("bytesPerRow", 3);
    // toMap() returned a copy, so the changed record has to be put back into the list.
    samples[1] = lying;
    EXPECT_EQ(group->addItemsFromDictionaryABR({{"samples", samples}}), 2);

    // A description without "Brushes" gives nothing, whatever the samples.
    EXPECT_EQ(group->addItemsFromDictionaryABR({{"samples", samples}, {"description", QVariantMap{{"x", 1}}}}), 0);
    // The group kept what each call added: 3, then 2, then 0.
    EXPECT_EQ(group->count(), 5);
    group->cleanup();
}

}  // namespace
