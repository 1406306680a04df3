// The built-in wet, smudge and drawing brushes of the brush library: mixers,
// oils, diffusers, smudges, legacy and calligraphy brushes, round brushes,
// pencils, airbrushes, shading, charcoal and crayon brushes, pens and inking.
#include "engine/presets/KivBrushesPresetContainer.h"

#include "engine/brush/KivStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"
#include "engine/properties/KivProperties.h"

namespace {

using namespace KivBrushRecipeTable;


}  // namespace

// The dynamic variant adds pressure on the size, going down to a scale of 0.2. Without it the
// recipe does not mention dynamicsEnabled at all, so the brush keeps whatever state a new one
// starts with.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetMixerWithName(const QString& name, bool dynamics) {
    // Circle and square tips take their size under "diameter", image tips under "size"; a recipe
    // moved to another kind of tip has to change that key as well. Both paint amounts are 0 and
    // autoload is off, unlike the oils, which set a load amount.
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 200), tip("hardness", 1), f("spacing", 0.01), off("preferOpacitySlider"),
                   f("maxSize", 1000), f("autosetFlow", 1), f("autosetOpacity", 1), f("wetness", 1),
                   on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 0), off("paintAutoload"),
                   off("brushAutoclean"), f("paintDuration", 0)})
        .then(dynamics, {on("dynamicsEnabled"), f("dynamicsMinScale", 0.2), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Has the same wetness and paint settings as wetMixerWithName, but an image tip, jitter and wider
// spacing in place of the smooth round tip.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetRoughMixerWithName(const QString& name) {
    // Pressure drives the flow here, from 0 upwards, and not the size as in the dynamic mixer; the
    // variation in size comes from the jitter.
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp2.png"),
                  {tip("size", 120), f("maxSize", 1000), f("spacing", 0.3), f("autosetFlow", 1), f("autosetOpacity", 1),
                   on("jitterEnabled"), f("scatterY", 1), f("jitterSqueeze", 0.2), f("jitterSize", 0.3),
                   f("jitterAngle", k180), f("jitterFlow", 0.7), on("jitterFlipX"), on("jitterFlipY"), f("wetness", 1),
                   on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 0), off("paintAutoload"),
                   off("brushAutoclean"), f("paintDuration", 0), on("dynamicsEnabled"), f("dynamicsMinFlow", 0),
                   option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Pressure acts on three quantities with different floors: the size stays within 0.9 of its full
// scale, the opacity goes down to 0.3 and the flow down to 0.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetOilGrunge1WithName(const QString& name) {
    // A key ending in "Stylus" names a stylus source, and the same key without it a source taken
    // from the stroke. The two are separate settings, so the flow here has both: pressure and the
    // end of the stroke.
    return Recipe(Tip::Image, QStringLiteral("Circle6.png"),
                  {tip("size", 220), tip("squeeze", 1), f("spacing", 0.02), f("maxSize", 1000), f("autosetFlow", 0.8),
                   f("autosetOpacity", 1), pattern(QStringLiteral("GrungePattern4.png")), on("patternEachStroke"),
                   option("patternBlending", 5), f("patternBrightness", 0.1), f("patternContrast", -0.3),
                   on("jitterEnabled"), f("jitterAngle", 0.34906584), f("wetness", 0.5), on("velocityBasedWetness"),
                   f("paintAmount", 0), f("paintLoadAmount", 0.3), off("paintAutoload"), f("paintDuration", 0.8),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.9), f("dynamicsMinOpacity", 0.3),
                   f("dynamicsMinFlow", 0), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsFlow", kStrokeEnd)})
        .build(name);
}

// The wet argument sets the "wet" flag alone; the wetness amount is 0.2 either way. The wet group
// calls this with false and a size of 105.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetOilPaint2WithWet(bool wet, float size,
                                                                                   const QString& name) {
    // Besides a slight turn and scatter, the jitter varies hue, saturation and lightness,
    // saturation the most at 0.1 against 0.03 for the others. Pressure drives the opacity from 0,
    // while the flow depends on the end of the stroke.
    return Recipe(Tip::Image, QStringLiteral("NoiseStamp2.png"),
                  {tip("size", size), tip("squeeze", 1), flag("wet", wet), on("airbrush"), on("dynamicColorEachStroke"),
                   f("spacing", 0.05), f("maxSize", 500), f("autosetFlow", 1), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern2.png")), f("patternOpacity", 1), f("patternScale", 0.8),
                   on("patternEachStroke"), option("patternBlending", 13), on("jitterEnabled"), f("scatterX", 0),
                   f("scatterY", 0.5), f("jitterAngle", 0.17453292), f("jitterHue", 0.03), f("jitterSaturation", 0.1),
                   f("jitterLightness", 0.03), f("wetness", 0.2), on("velocityBasedWetness"), f("paintAmount", 0),
                   f("paintLoadAmount", 1), off("paintAutoload"), f("paintDuration", 0.75), on("dynamicsEnabled"),
                   f("dynamicsMinOpacity", 0), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlow", kStrokeEnd)})
        .build(name);
}

// The squeeze argument is a switch, not an amount: true gives the tip a squeeze of 0.5 and an
// angle of k90, false leaves both keys unset. "Oil Bristle" passes true and "Fine Oil Bristle"
// false.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::oilBristleWithStamp(const QString& stamp, int size,
                                                                                   bool squeeze, const QString& name) {
    // The tip steps come first and the shared settings follow, so both variants differ in their
    // tip alone. The angle has two sources, the rotation of the stylus and the initial direction
    // of the stroke.
    return Recipe(Tip::Image, stamp, {tip("size", size)})
        .then(squeeze, {tip("squeeze", 0.5), tip("angle", k90)})
        .then({f("spacing", 0), f("maxSize", 500), f("autosetFlow", 1), on("jitterEnabled"), f("jitterAngle", k3),
               f("jitterFlow", 0.05), f("wetness", 0.25), on("velocityBasedWetness"), f("paintAmount", 0),
               f("paintLoadAmount", 0.5), off("paintAutoload"), f("paintDuration", 0.8), on("dynamicsEnabled"),
               f("dynamicsMinScale", 0.2), f("dynamicsMinFlow", 0), option("dynamicsSizeStylus", kPressure),
               option("dynamicsAngleStylus", kRotation), option("dynamicsAngle", kInitialDirection),
               option("dynamicsFlowStylus", kPressure), option("dynamicsFlow", kStrokeEnd)})
        .build(name);
}

// The one scatter value is used for both axes: "Colored Diffuse" passes 2 and "Colored Fine
// Diffuse" 0.5. smudgeDiffuseWithStamp is the counterpart without paint settings and shares the
// jitter values, so compare the two when changing either.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetDiffuseWithStamp(const QString& stamp, int size,
                                                                                   float scatter, const QString& name) {
    // A full load amount with autoload on sets this apart from the oils, which turn autoload off.
    // Wetness is 0.9 and not tied to the velocity.
    return Recipe(Tip::Image, stamp,
                  {tip("size", size), f("spacing", 0.1), f("maxSize", 300), f("autosetFlow", 1), on("airbrush"),
                   on("jitterEnabled"), f("scatterX", scatter), f("scatterY", scatter), f("jitterAngle", k180),
                   f("jitterFlow", 0.8), f("jitterSize", 0.8), f("jitterSqueeze", 0.1), f("wetness", 0.9),
                   off("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 1), on("paintAutoload"),
                   f("paintDuration", 0.8), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5),
                   option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Like wetDiffuseWithStamp, this turns paintAutoload on with a load amount of 1, but with a
// shorter paint duration, 0.55 against 0.8.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetCanvasStrokesWithName(const QString& name) {
    // The tip angle follows the stroke direction throughout, where the bristle brushes use the
    // initial direction; the jitter then adds a small turn of k3. Pressure takes the size down to
    // 0.4 and the flow down to 0.1.
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp2.png"),
                  {tip("size", 160), f("spacing", 0.1), f("maxSize", 500), f("autosetFlow", 0.8), off("airbrush"),
                   pattern(QStringLiteral("FabricPattern.png")), f("patternBrightness", 0.5), f("patternOpacity", 0.2),
                   f("patternScale", 1), on("patternEachStroke"), option("patternBlending", 30), f("wetness", 0.9),
                   off("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 1), on("paintAutoload"),
                   f("paintDuration", 0.55), on("jitterEnabled"), f("scatterX", 0.05), f("scatterY", 0.05),
                   f("jitterAngle", k3), on("dynamicsEnabled"), f("dynamicsMinScale", 0.4), f("dynamicsMinFlow", 0.1),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// Has neither jitter nor dynamics settings, so pressure is given no part in it. Its paint amount
// of 0.02 is the one value above 0 among the recipes here; the load amount is 0 and autoload is
// off.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetPerfectColorizerWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("CoalStamp.png"),
                  {tip("size", 200), f("spacing", 0), f("maxSize", 500), f("autosetFlow", 0.5), off("airbrush"),
                   f("wetness", 0.8), off("velocityBasedWetness"), f("paintAmount", 0.02), f("paintLoadAmount", 0),
                   off("paintAutoload"), f("paintDuration", 0.8)})
        .build(name);
}

// A soft round smudge with fixed values; smudgeBrushWithHardness is the variant whose hardness,
// spacing, flow and wetness can be chosen.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::fastSmudgeWithName(const QString& name) {
    // The pressure settings are the same as those of airbrushPressure() further down, flow from 0
    // and opacity from 0.5, but are written out here, so a change there does not reach this brush.
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 150), tip("hardness", 0), f("spacing", 0.02), off("preferOpacitySlider"),
                   f("maxSize", 1000), f("autosetFlow", 1), f("autosetOpacity", 1), f("wetness", 0.1),
                   on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 0), off("paintAutoload"),
                   f("paintDuration", 0.75), on("dynamicsEnabled"), f("dynamicsMinFlow", 0),
                   f("dynamicsMinOpacity", 0.5), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure)})
        .build(name);
}

// The noise comes from a pattern at 0.4 opacity and not from jitter, which this recipe leaves
// unset. Despite the prefix of the method, its wetness is just 0.05 and the brush is listed in the
// smudge group.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetNoisySmudgeWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp2.png"),
                  {tip("size", 200), f("spacing", 0), f("maxSize", 500), f("autosetFlow", 0.2), off("airbrush"),
                   pattern(QStringLiteral("PerlinNoisePattern.png")), f("patternOpacity", 0.4), f("patternScale", 1),
                   on("patternEachStroke"), option("patternBlending", 30), f("wetness", 0.05),
                   on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 0), off("paintAutoload"),
                   f("paintDuration", 0.8), on("dynamicsEnabled"), f("dynamicsMinScale", 0.3),
                   option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Sets a load amount of 0.5 with autoload off, so the paint is meant to run out: the duration is
// 0.8 and the flow has the end of the stroke as its second source.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetOilWithName(const QString& name) {
    // Pressure takes the size down to 0.4 and the flow to 0.1, so a light touch still leaves a
    // mark. The angle follows the stroke, and the jitter varies it slightly.
    return Recipe(Tip::Image, QStringLiteral("Circle7.png"),
                  {tip("size", 70), f("spacing", 0.01), f("maxSize", 500), f("autosetFlow", 1), on("airbrush"),
                   pattern(QStringLiteral("PerlinStretchPattern.png")), f("patternOpacity", 1), f("patternScale", 0.5),
                   on("patternEachStroke"), option("patternBlending", 30), f("wetness", 0.25),
                   on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 0.5), off("paintAutoload"),
                   f("paintDuration", 0.8), on("jitterEnabled"), f("jitterAngle", 0.06981317), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.4), f("dynamicsMinFlow", 0.1), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsAngle", kStrokeDirection),
                   option("dynamicsFlow", kStrokeEnd)})
        .build(name);
}

// Used for the four mixers of the smudge group, which differ in stamp and size alone: 60, 70 or
// 80, well under the maximum of 300.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::smudgeMixerWithStamp(const QString& stamp, int size,
                                                                                    const QString& name) {
    // The wide scatter of 1.6 on both axes, together with a free turn of k180, is shared by the
    // four. No paint keys are set, so those keep the values of a new brush.
    return Recipe(Tip::Image, stamp,
                  {tip("size", size), f("spacing", 0.05), f("maxSize", 300), f("autosetFlow", 0.5), on("jitterEnabled"),
                   f("scatterX", 1.6), f("scatterY", 1.6), f("jitterAngle", k180), on("velocityBasedWetness"),
                   f("wetness", 0.05), on("dynamicsEnabled"), f("dynamicsMinScale", 0.3),
                   option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// The smudge counterpart of oilBristleWithStamp, with the same switch for a squeezed and turned
// tip. The wetness is an argument here, 0.04 for the fine bristle and 0.05 for the other.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::smudgeBristleWithStamp(const QString& stamp, int size,
                                                                                      bool squeeze, float wetness,
                                                                                      const QString& name) {
    // Differs from the oil bristle in having no paint settings and no stroke-end source for the
    // flow, since there is no load of paint to use up; the preset flow is also lower, 0.2 against
    // 1.
    return Recipe(Tip::Image, stamp, {tip("size", size)})
        .then(squeeze, {tip("squeeze", 0.5), tip("angle", k90)})
        .then({f("spacing", 0.01), f("maxSize", 600), f("autosetFlow", 0.2), on("jitterEnabled"), f("jitterAngle", k3),
               f("jitterFlow", 0.05), f("wetness", wetness), on("velocityBasedWetness"), on("dynamicsEnabled"),
               f("dynamicsMinScale", 0.2), f("dynamicsMinFlow", 0), option("dynamicsSizeStylus", kPressure),
               option("dynamicsAngleStylus", kRotation), option("dynamicsAngle", kInitialDirection),
               option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::smudgeWaterWithName(const QString& name) {
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 200), tip("hardness", 0.1), f("spacing", 0.05), off("preferOpacitySlider"),
                   f("maxSize", 600), f("autosetOpacity", 1), f("autosetFlow", 0.5), on("jitterEnabled"),
                   f("scatterX", 0.4), f("scatterY", 0.4), f("jitterAngle", 0.17453292), f("jitterSize", 0.1),
                   f("jitterSqueeze", 0.1), on("velocityBasedWetness"), f("wetness", 0.4), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.3), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Shares its stamps, sizes and scatter values with wetDiffuseWithStamp: the two groups pass
// "Specks5.png" with 80 and 2, and "Dots8.png" with 100 and 0.5.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::smudgeDiffuseWithStamp(const QString& stamp, int size,
                                                                                      float scatter, const QString& name) {
    // Closer spacing, 0.05 against 0.1, a lower wetness that follows the velocity, and no paint
    // keys are what separate this from the wet version.
    return Recipe(Tip::Image, stamp,
                  {tip("size", size), f("spacing", 0.05), f("maxSize", 300), f("autosetFlow", 1), on("jitterEnabled"),
                   f("scatterX", scatter), f("scatterY", scatter), f("jitterAngle", k180), f("jitterFlow", 0.8),
                   f("jitterSize", 0.8), f("jitterSqueeze", 0.1), on("velocityBasedWetness"), f("wetness", 0.4),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// A very small tip of 6 is combined with a scatter of 7 on both axes, the widest used in these
// recipes, so the marks are spread out as separate grains. Enlarging the tip would lose that
// effect.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::smudgeGrainerWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp.png"),
                  {tip("size", 6), f("spacing", 0.05), f("maxSize", 100), f("autosetFlow", 1), on("jitterEnabled"),
                   f("scatterX", 7), f("scatterY", 7), f("jitterAngle", k180), f("jitterFlow", 0.7),
                   f("jitterSize", 0.2), f("jitterSqueeze", 0.1), on("velocityBasedWetness"), f("wetness", 0.3),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// The wetness does more than set its own value: it also chooses between a large, light smudge and
// a smaller, heavier one. Hardness, spacing and flow go into the recipe as given.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::smudgeBrushWithHardness(float hardness, float spacing,
                                                                                       float flow, float wetness,
                                                                                       const QString& name) {
    // "Basic Smudge" passes 0.05 and so gets a diameter of 150, a maximum of 1000 and wetness tied
    // to the velocity; "Precise Smudge" passes 0.75 and gets 100, 400 and no such tie. A wetness
    // of exactly 0.5 counts as heavy.
    const bool light = wetness < 0.5f;
    // The preset diameter and the maximum size are chosen by the same test, so the preset stays
    // well below its limit in both cases.
    return Recipe(Tip::Circle, {},
                  {tip("diameter", light ? 150 : 100), tip("hardness", hardness), f("spacing", spacing),
                   off("preferOpacitySlider"), f("maxSize", light ? 1000 : 400), f("autosetFlow", flow),
                   f("autosetOpacity", 1), on("jitterEnabled"), f("scatterY", 0.02), f("wetness", wetness),
                   flag("velocityBasedWetness", light), on("dynamicsEnabled"), f("dynamicsMinFlow", 0),
                   option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

namespace {

// The two legacy brushes' settings after their maximum size: size and flow
// follow the pressure and thin out at both ends of the stroke.
std::vector<KivBrushRecipe::Step> legacyTaper() {
    // The floors are 0.3 for the size and 0.5 for the flow, so the stroke thins more than it
    // fades. Tip, spacing and maximum size are left to the brush that appends these steps.
    return {f("autosetFlow", 0.5), f("autosetOpacity", 1), on("dynamicsEnabled"), f("dynamicsMinScale", 0.3),
            f("dynamicsMinFlow", 0.5), option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
            option("dynamicsSize", kStrokeStartEnd), option("dynamicsFlow", kStrokeStartEnd)};
}

// The two natural pencils' settings from the jitter on: a grain pattern,
// a little scatter and flipped tips, size and flow from the pressure.
std::vector<KivBrushRecipe::Step> naturalPencilDynamics() {
    // The steps begin with the flips: the pattern, jitterEnabled, the scatter and the jitter
    // amounts come from each pencil's own list, because several of them differ between the two.
    // Size and flow share a floor of 0.25.
    return {on("jitterFlipX"), on("jitterFlipY"), on("dynamicsEnabled"), f("dynamicsMinScale", 0.25),
            f("dynamicsMinFlow", 0.25), option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
            option("dynamicsSize", kStrokeStartEnd), option("dynamicsFlow", kStrokeStartEnd)};
}

// The airbrushes' pressure: flow from nothing and opacity from half.
std::vector<KivBrushRecipe::Step> airbrushPressure() {
    // preferOpacitySlider is not part of the list, so each airbrush turns it off itself. The angle
    // sources of the shading airbrush are likewise added after these steps.
    return {on("dynamicsEnabled"), f("dynamicsMinFlow", 0), f("dynamicsMinOpacity", 0.5),
            option("dynamicsFlowStylus", kPressure), option("dynamicsOpacityStylus", kPressure)};
}

// The tilt pencils' shared ending: scatter from the tilt, size and flow from the pressure.
std::vector<KivBrushRecipe::Step> tiltPencilEnd() {
    // Names the sources alone. A recipe that appends this has to turn on dynamicsEnabled and set
    // its own floors and tilt effect first, and each of the three adds its own stroke source for
    // the flow afterwards.
    return {option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
            option("dynamicsScatterStylus", kTilt)};
}

}  // namespace

// The brush is named "Taper", not after the method, and sketching() lists it under the same label.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::legacyMorvessanBrush() {
    return Recipe(Tip::Circle, {}, {tip("diameter", 5), tip("hardness", 0.5), f("spacing", 0.2), f("maxSize", 20)})
        .then(legacyTaper())
        .build(QStringLiteral("Taper"));
}

// Uses an image tip with much closer spacing than the round one, 0.04 against 0.2; the taper is
// shared, so a change to legacyTaper() alters both brushes.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::legacyMorvessan2Brush() {
    return Recipe(Tip::Image, QStringLiteral("Legacy.png"), {tip("size", 26), f("spacing", 0.04), f("maxSize", 100)})
        .then(legacyTaper())
        .build(QStringLiteral("Legacy Morvessan 2"));
}

// The width of the line comes from the shape of the tip, a hard square with a squeeze of 0, and
// not from pressure: no dynamics are set. calligraphyArabicBrush builds on the result, so a change
// here reaches that brush too.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::calligraphyBrush() {
    return Recipe(Tip::Square, {},
                  {tip("diameter", 20), tip("hardness", 1), tip("squeeze", 0), f("spacing", 0.5),
                   on("preferOpacitySlider"), f("maxSize", 100), f("autosetFlow", 1), f("autosetOpacity", 1)})
        .build(QStringLiteral("Calligraphy"));
}

// Differs from calligraphyBrush in the angle of the tip and the name, which keeps the two in step
// in everything else.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::calligraphyArabicBrush() {
    // Each call builds a brush of its own, so the changes below do not touch the plain calligraphy
    // brush in the library.
    auto brush = calligraphyBrush();
    // The brush is already built, so the angle is written straight into the properties of its
    // stamp instead of through a recipe step. Without a stamp the angle is left out and the brush
    // is still returned.
    if (const auto stamp = brush->stamp()) stamp->properties()->setFloat(float(k90), QStringLiteral("angle"));
    // Needed because calligraphyBrush has already given the brush its own name; without it the
    // group would hold two brushes called "Calligraphy".
    brush->setName(QStringLiteral("Calligraphy Arabic"));
    return brush;
}

// The preferOpacity argument does not set preferOpacitySlider: the hardness decides that, on above
// 0.1 and off otherwise, so "Hard 10" has it on and "Soft 10" off. The argument chooses what
// pressure acts on, and counts just when dynamics is 1 or more.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::roundBrushWithSize(float size, float maxSize,
                                                                                  float hardness, float spacing,
                                                                                  int preferOpacity, float autoFlow,
                                                                                  int dynamics, const QString& prefix) {
    // The hardness is compared in double precision: 0.1f is a little above 0.1.
    Recipe recipe(Tip::Circle, {},
                  {tip("diameter", size), tip("hardness", hardness), f("spacing", spacing),
                   flag("preferOpacitySlider", double(hardness) > 0.1), f("maxSize", maxSize), f("autosetFlow", autoFlow),
                   f("autosetOpacity", 1)});
    // With dynamics 0, as in the basic group and the static pens, nothing about pressure is
    // written. 1 adds pressure on the size as well, and larger values leave the size alone.
    if (dynamics >= 1) {
        // The returned value can be dropped here and below because then changes the recipe itself,
        // which build uses at the end.
        recipe.then({on("dynamicsEnabled")});
        // The three conditions exclude one another, so at most one block of steps is added. For 0,
        // pressure drives the opacity from nothing and the flow keeps a floor of 1; "Sketch Small"
        // and "Sketch Big" use this.
        recipe.then(preferOpacity == 0, {f("dynamicsMinFlow", 1), f("dynamicsMinOpacity", 0),
                                         option("dynamicsOpacityStylus", kPressure)});
        // The mirror image of the first case: flow from nothing, opacity held at 1. The two ink
        // pens start from this and then overwrite both floors in pen().
        recipe.then(preferOpacity == 1, {f("dynamicsMinOpacity", 1), f("dynamicsMinFlow", 0),
                                         option("dynamicsFlowStylus", kPressure)});
        // Both quantities start from 0 and follow the pressure. A preferOpacity outside 0 to 2
        // matches none of the three blocks and leaves opacity and flow without a stylus source.
        recipe.then(preferOpacity == 2, {f("dynamicsMinOpacity", 0), f("dynamicsMinFlow", 0),
                                         option("dynamicsOpacityStylus", kPressure),
                                         option("dynamicsFlowStylus", kPressure)});
        // The size gets its source but no floor here; pen() sets dynamicsMinScale later for the
        // brushes that use it.
        recipe.then(dynamics == 1, {option("dynamicsSizeStylus", kPressure)});
    }
    // The cast drops the fraction, so a size of 2.5 is named as 2, and two sizes that differ after
    // the point get the same name. roundBrush in the group lists spells its label by the same
    // rule.
    return recipe.build(QStringLiteral("%1 %2").arg(prefix).arg(static_cast<int>(size)));
}

// Together with realPencilBrush5B this is one pencil in two grades; the tip, size and pattern
// image are the same, so change those in both.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::realPencilBrushHB() {
    // The harder grade has the lower flow, 0.7 against 1, and the looser grain: a scatter of 0.15
    // against 0.05 and a size jitter of 0.2 against 0.05.
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp2.png"),
                  {tip("size", 6), f("maxSize", 30), f("autosetFlow", 0.7), f("autosetOpacity", 1),
                   pattern(QStringLiteral("PerlinNoisePattern.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.15), on("patternInvert"), f("patternBrightness", -0.1),
                   f("patternContrast", -0.2), option("patternBlending", 29), on("jitterEnabled"), f("scatterX", 0),
                   f("scatterY", 0.15), f("jitterSize", 0.2), f("jitterAngle", k180)})
        .then(naturalPencilDynamics())
        .build(QStringLiteral("Natural Pencil HB"));
}

// The brush is called "Natural Pencil 3B", although the method says 5B; the label in sketching()
// follows the string passed to build.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::realPencilBrush5B() {
    // The pattern has a brightness of 0 and a contrast of -0.4, where the HB pencil has -0.1 and
    // -0.2. With the full flow and the smaller scatter this gives the denser line.
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp2.png"),
                  {tip("size", 6), f("maxSize", 30), f("autosetFlow", 1), f("autosetOpacity", 1),
                   pattern(QStringLiteral("PerlinNoisePattern.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.15), on("patternInvert"), f("patternBrightness", 0),
                   f("patternContrast", -0.4), option("patternBlending", 29), on("jitterEnabled"), f("scatterX", 0),
                   f("scatterY", 0.05), f("jitterSize", 0.05), f("jitterAngle", k180)})
        .then(naturalPencilDynamics())
        .build(QStringLiteral("Natural Pencil 3B"));
}

// Shares its stamp, its stylus sources and the tilt effect of 20 with the dull pencil; the two
// differ in the shape of the tip and in the jitter.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::sharpPencilBrush() {
    // The size floor of 0.8 keeps the line nearly even under changing pressure, so the flow, which
    // goes down to 0.05, carries most of the response.
    return Recipe(Tip::Image, QStringLiteral("Pencil2.png"),
                  {tip("size", 2), f("maxSize", 10), f("autosetFlow", 0.75), f("autosetOpacity", 1), on("jitterEnabled"),
                   f("scatterX", 0.2), f("scatterY", 0.35), f("jitterFlow", 0.3), f("jitterSize", 0.2),
                   f("jitterSqueeze", 0.3), f("jitterAngle", k180), on("jitterFlipX"), on("jitterFlipY"),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.8), f("dynamicsMinFlow", 0.05),
                   f("dynamicsMinOpacity", 0.5), f("dynamicsMinScatter", 0.5), f("dynamicsStylusTiltEffect", 20)})
        .then(tiltPencilEnd())
        .then({option("dynamicsFlow", kStrokeStartEnd)})
        .build(QStringLiteral("Sharp Pencil (Tilt)"));
}

// Made broader than the sharp pencil by a squeezed tip, a scatter of 1.5 instead of 0.35 across
// the second axis, and a size floor of 0.5 that lets pressure change the width more.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dullPencilBrush() {
    // jitterCount is written with option, the step used for whole numbers, while the amounts
    // around it use f; the sharp pencil leaves the count unset.
    return Recipe(Tip::Image, QStringLiteral("Pencil2.png"),
                  {tip("size", 3), tip("squeeze", 0.75), f("maxSize", 10), f("autosetFlow", 0.75), f("autosetOpacity", 1),
                   on("jitterEnabled"), f("scatterX", 0.5), f("scatterY", 1.5), option("jitterCount", 3),
                   f("jitterFlow", 0.25), f("jitterSize", 0.5), f("jitterSqueeze", 0.5), f("jitterAngle", k180),
                   on("jitterFlipX"), on("jitterFlipY"), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5),
                   f("dynamicsMinFlow", 0.05), f("dynamicsMinOpacity", 0.5), f("dynamicsMinScatter", 0.5),
                   f("dynamicsStylusTiltEffect", 20)})
        .then(tiltPencilEnd())
        .then({option("dynamicsFlow", kStrokeStartEnd)})
        .build(QStringLiteral("Dull Pencil (Tilt)"));
}

// Tilt drives the size here and pressure just the flow, unlike the sharp and dull pencils, where
// tilt drives the scatter. sketching() passes a pattern opacity of 0.7.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::shadingPencilWithPattern(const QString& patternName,
                                                                                        float patternOpacity,
                                                                                        const QString& name) {
    // The angle has the rotation of the stylus and the initial direction of the stroke as sources,
    // which matters because the tip is an image and not round; shadingWithPattern, with its round
    // tip, has no angle settings.
    return Recipe(Tip::Image, QStringLiteral("ShadingPencil.png"),
                  {tip("size", 15), f("spacing", 0.2), f("maxSize", 100), f("autosetFlow", 0.15), f("autosetOpacity", 1),
                   pattern(patternName), f("patternOpacity", patternOpacity), on("patternEachStroke"),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0),
                   f("dynamicsStylusTiltEffect", 5), option("dynamicsSizeStylus", kTilt),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsAngleStylus", kRotation),
                   option("dynamicsSize", kStrokeStartEnd), option("dynamicsFlow", kStrokeStartEnd),
                   option("dynamicsAngle", kInitialDirection)})
        .build(name);
}

// The preset flow of 0.1 is low, so that colour builds up over repeated passes; pressure lowers it
// further, down to nothing.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::airbrushBrush() {
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 300), tip("hardness", 0), f("spacing", 0.2), off("preferOpacitySlider"),
                   f("maxSize", 2000), f("autosetFlow", 0.1), f("autosetOpacity", 1)})
        .then(airbrushPressure())
        .build(QStringLiteral("Airbrush"));
}

// The same round tip and flow as the plain airbrush with a faint pattern on top, at 0.15 opacity.
// The values are written out in both, so a change to one has to be repeated in the other.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::noisyAirbrushBrush() {
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 300), tip("hardness", 0), f("spacing", 0.2), f("maxSize", 2000), f("autosetFlow", 0.1),
                   f("autosetOpacity", 1), off("preferOpacitySlider"), pattern(QStringLiteral("NoisePattern")),
                   f("patternOpacity", 0.15), on("patternEachStroke")})
        .then(airbrushPressure())
        .build(QStringLiteral("Noisy Airbrush"));
}

// Starts from an image tip of 600, twice the size of the other two airbrushes, with the same
// spacing, flow and maximum.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::shadingAirbrushBrush() {
    // The angle sources are added after the shared pressure steps because the round airbrushes,
    // which use those steps too, have no visible angle to turn.
    return Recipe(Tip::Image, QStringLiteral("ShadingStamp.png"),
                  {tip("size", 600), f("spacing", 0.2), f("maxSize", 2000), f("autosetFlow", 0.1), f("autosetOpacity", 1),
                   off("preferOpacitySlider")})
        .then(airbrushPressure())
        .then({option("dynamicsAngleStylus", kRotation), option("dynamicsAngle", kInitialDirection)})
        .build(QStringLiteral("Shading Airbrush"));
}

// The round counterpart of shadingPencilWithPattern, with a larger and softer tip: the same floors
// and the same split of tilt on the size and pressure on the flow, but a tilt effect of 2 instead
// of 5.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::shadingWithPattern(const QString& patternName,
                                                                                  float patternOpacity,
                                                                                  const QString& name) {
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 100), tip("hardness", 0), f("spacing", 0.25), f("maxSize", 500), f("autosetFlow", 0.1),
                   f("autosetOpacity", 1), pattern(patternName), f("patternOpacity", patternOpacity),
                   on("patternEachStroke"), on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0),
                   f("dynamicsStylusTiltEffect", 2), option("dynamicsSizeStylus", kTilt),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsSize", kStrokeStartEnd),
                   option("dynamicsFlow", kStrokeStartEnd)})
        .build(name);
}

// The two kinds of tip name their size differently, so that key is set while the tip is chosen;
// everything after it is shared. The test is isNull, so a string that is empty but not null still
// takes the image branch. "Wax Crayon" passes "Circle2.png" and gets the image tip.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::charcoalWithPattern(const QString& patternName,
                                                                                   const QString& stamp,
                                                                                   const QString& name) {
    // A null stamp name asks for a soft round tip.
    Recipe recipe = stamp.isNull() ? Recipe(Tip::Circle, {}, {tip("hardness", 0), tip("diameter", 40)})
                                   : Recipe(Tip::Image, stamp, {tip("size", 40)});
    // The squeeze is a tip setting too, but its key is the same for both kinds, so it can stand in
    // the shared part. Pressure acts on size, flow and opacity, with floors of 0.5, 0.1 and 0.1.
    return recipe
        .then({tip("squeeze", 0.7), f("spacing", 0.2), f("maxSize", 100), f("autosetFlow", 1), f("autosetOpacity", 1),
               pattern(patternName), f("patternOpacity", 1), f("patternBrightness", 0.2), option("patternBlending", 19),
               on("patternEachStroke"), on("jitterEnabled"), f("scatterY", 0.1), on("dynamicsEnabled"),
               f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0.1), f("dynamicsMinOpacity", 0.1),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsFlow", kStrokeStartEnd)})
        .build(name);
}

// Uses the stamp, squeeze and closing steps of the dull pencil at twice the size, with full flow
// and a weaker tilt effect, 5 against 20.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::pencilCrayonBrush() {
    // The flow takes the velocity as its stroke source, where the sharp and dull pencils use the
    // start and end of the stroke; that is why this step is kept out of tiltPencilEnd().
    return Recipe(Tip::Image, QStringLiteral("Pencil2.png"),
                  {tip("size", 6), tip("squeeze", 0.75), f("maxSize", 20), f("autosetFlow", 1), f("autosetOpacity", 1),
                   on("jitterEnabled"), f("scatterX", 0.3), f("scatterY", 0.7), f("jitterSize", 0.3),
                   f("jitterSqueeze", 0.3), f("jitterAngle", k180), on("jitterFlipX"), on("jitterFlipY"),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0.1),
                   f("dynamicsMinScatter", 0.5), f("dynamicsStylusTiltEffect", 5)})
        .then(tiltPencilEnd())
        .then({option("dynamicsFlow", kVelocity)})
        .build(QStringLiteral("Pencil Crayon (Tilt)"));
}

// Has the same pressure floors as charcoalWithPattern, 0.5 for the size and 0.1 for flow and
// opacity, but a fixed paper pattern and random turns of the tip in place of scatter.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::crayonBrush() {
    return Recipe(Tip::Image, QStringLiteral("Circle2.png"),
                  {tip("size", 50), f("spacing", 0.1), f("maxSize", 150), f("autosetFlow", 0.8), f("autosetOpacity", 1),
                   pattern(QStringLiteral("Paper2Pattern.png")), f("patternOpacity", 0.7), f("patternScale", 0.8),
                   on("patternEachStroke"), option("patternBlending", 22), on("jitterEnabled"), f("jitterAngle", k180),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0.1),
                   f("dynamicsMinOpacity", 0.1), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsFlow", kStrokeStartEnd)})
        .build(QStringLiteral("Crayon"));
}

namespace {

// The pens: a round brush, then their own pressure response at the velocity.
std::shared_ptr<KivBrushPresetItem> pen(const std::shared_ptr<KivBrushPresetItem>& round, double minScale,
                                        double minOpacity, double minFlow, const QString& name) {
    // The recipe is applied to a brush already built, so its steps overwrite what
    // roundBrushWithSize set: the opacity floor of 1 and the flow floor of 0 become the pen's own.
    // applyTo is also given the final name, in place of one like "Ink Pen 10".
    Recipe(Tip::Circle, {},
           {on("preferOpacitySlider"), on("dynamicsEnabled"), f("dynamicsMinScale", minScale),
            f("dynamicsMinOpacity", minOpacity), f("dynamicsMinFlow", minFlow), option("dynamicsSizeStylus", kPressure),
            option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
            option("dynamicsSize", kVelocity), option("dynamicsFlow", kVelocity)})
        .applyTo(*round, name);
    // The same object that was passed in, changed in place and not copied, so a caller must hand
    // over a brush that nothing else uses.
    return round;
}

}  // namespace

// The preferOpacity of 1 and dynamics of 1 already turn on pressure for flow and size; pen() adds
// the opacity and the velocity. Floors of 0.7 for opacity and flow keep the line strong under
// light pressure.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::inkPenBrush() {
    return pen(roundBrushWithSize(10, 50, 0.5f, 0.05f, 1, 0.3f, 1, QStringLiteral("Ink Pen")), 0.4, 0.7, 0.7,
               QStringLiteral("Pen"));
}

std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::sensitiveInkPenBrush() {
    // The prefix matches the other pen's and does not clash with it, because pen() passes its own
    // name when it applies the further settings.
    return pen(roundBrushWithSize(8, 50, 0.5f, 0.05f, 1, 0.3f, 1, QStringLiteral("Ink Pen")), 0.5, 0.1, 0.3,
               QStringLiteral("Precise Pen"));
}

// The two flags are handled differently: with jitter false the jitter keys are left out
// altogether, while dynamics is written as on or off and its other settings are stored in both
// cases.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::inkingBrushWithSqueeze(float squeeze, float size,
                                                                                      bool dynamics, bool jitter,
                                                                                      const QString& name) {
    // An exact comparison works because the callers pass the literal 1, which a float holds
    // exactly; a squeeze of 0.99 would already count as oval. "Ink" so gets a scatter of 0.2 and a
    // size floor of 0.15, "Ink Oval" with 0.25 gets 0.1 and 0.5.
    const bool round = squeeze == 1.0f;
    // This is the one recipe here that sets up a second tip: its image, its size of 20, its
    // spacing and the way it blends with the first. That size is fixed and does not follow the
    // size argument.
    return Recipe(Tip::Image, QStringLiteral("InkingStamp.png"),
                  {tip("size", size), tip("squeeze", squeeze), tip("angle", k90), f("maxSize", 100), f("spacing", 0.01),
                   f("autosetFlow", 1), f("autosetOpacity", 1), on("airbrush"),
                   KivBrushRecipe::secondImage(QStringLiteral("EmptyStamp.png")), KivBrushRecipe::secondTip("size", 20),
                   option("auxBlending", 19), f("auxSpacing", 0.1)})
        .then(jitter, {on("jitterEnabled"), f("scatterY", round ? 0.2 : 0.1), on("jitterFlipX"), on("jitterFlipY")})
        .then({flag("dynamicsEnabled", dynamics), f("dynamicsMinScale", round ? 0.15 : 0.5),
               option("dynamicsSizeStylus", kPressure), option("dynamicsSize", kVelocity),
               option("dynamicsAngleStylus", kRotation), option("dynamicsAngle", kInitialDirection)})
        .build(name);
}
