// The built-in textured, ink, oil and charcoal brushes of the brush library:
// sponge, wet pen, fur, grunge, splatters, dust, paint, chalk, specks, the dry,
// rake, line and blotty inks, dry brush, wet crayon, oil paints and oil
// grunges, leaves, pencil and coal.
#include "engine/presets/KivBrushesPresetContainer.h"

#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"

namespace {

using namespace KivBrushRecipeTable;

// Blending modes of the pattern and the second tip.
constexpr int kMultiply = 4, kColorBurn = 5, kColorDodge = 10, kOverlay = 13, kHardMix = 19, kSubtract = 22,
              kLinearHeight = 29, kHeight = 30;
// Angles are in radians, named by their degrees: 15 degrees times pi / 180 gives 0.2617994. A new
// angle has to be converted the same way, since a plain 15 would be read as more than two full
// turns. k10, k90 and k180, used further down, come in through the headers.
constexpr double k4 = 0.06981317, k6 = 0.10471976, k15 = 0.2617994, k20 = 0.34906584, k70 = 1.2217305;

// Tips turned every way and flipped both ways.
std::vector<KivBrushRecipe::Step> anyTurn() {
    // These steps leave jitterEnabled alone, so each recipe that adds them switches jitter on
    // itself. A brush that needs a limited turn, or one that follows the stroke, sets jitterAngle
    // directly instead, because k180 here would swamp it.
    return {f("jitterAngle", k180), on("jitterFlipX"), on("jitterFlipY")};
}

// The start every brush of this set shares: its largest size, its spacing and full autoset opacity.
std::vector<KivBrushRecipe::Step> sizeSpacingFlow(double maxSize, double spacing, double flow) {
    // maxSize is the ceiling of the brush and not the size it starts with; the starting size is a
    // separate tip step in each recipe. Grunge 1, for example, starts at 400 and passes 1000 here.
    // All three parameters are doubles, so swapping two of them still compiles.
    return {f("maxSize", maxSize), f("spacing", spacing), f("autosetFlow", flow), f("autosetOpacity", 1)};
}

// The two coals differ in their sizes, their pattern's opacity and the second tip's scatter.
KivBrushRecipe coal(double size, double patternOpacity, double auxScatterY, double auxSize) {
    // Returns the recipe unbuilt, so that each caller adds only its name through build(). The four
    // arguments are all doubles and go to the tip size, patternOpacity, auxScatterY and the second
    // tip's size in that order; a swapped pair compiles without complaint. The maximum of 400 is
    // fixed for both coals: 5 times the size of the first (80) and 20 times that of the second
    // (20). Any other value changed here changes both brushes.
    return Recipe(Tip::Image, QStringLiteral("CoalStamp.png"),
                  {tip("size", size), f("spacing", 0.05), f("maxSize", 400), f("autosetFlow", 0.7), f("autosetOpacity", 1),
               pattern(QStringLiteral("PerlinGainedWithDust.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", patternOpacity), option("patternBlending", kSubtract),
               secondImage(QStringLiteral("Dots4.png")), secondTip("size", auxSize), option("auxBlending", kColorBurn),
               f("auxSpacing", 0.3), f("auxScatterY", auxScatterY), f("auxJitterAngle", k180), on("jitterEnabled"),
               f("jitterSize", 0.1), f("jitterAngle", k70), on("dynamicsEnabled"), f("dynamicsMinScale", 0.6),
               f("dynamicsMinFlow", 0.1), option("dynamicsSizeStylus", kPressure),
               option("dynamicsFlowStylus", kPressure)});
}

}  // namespace

// The scale acts as a switch and not as a factor: 0.2 and 0.9 give the same brush, and so do 1 and
// 5. Exactly 1 falls into the large set, because the test is strictly less than.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::spongeBrushWithScale(float scale, const QString& name) {
    // Only the choice of the two size sets depends on the scale; not a number takes the large set.
    const bool small = scale < 1;
    // The two sizes do not move in step. In the small set the second tip is larger than the main
    // one (100 against 80), in the large set it is half of it (200 against 400).
    const double size = small ? 80 : 400, secondSize = small ? 100 : 200;
    // The maximum follows the chosen size at three times its value, so it is 240 for the small
    // sponge and 1200 for the large one. Pressure drives opacity, size and scatter together; the
    // first two keep a minimum of 0.5, while scatter has a minimum of 0.
    return Recipe(Tip::Image, QStringLiteral("SpongeStamp.png"),
                  {tip("size", size), f("maxSize", 3 * size), f("spacing", 0.1), f("autosetFlow", 1),
                   f("autosetOpacity", 1), on("airbrush"), on("preferOpacitySlider"),
                   secondImage(QStringLiteral("SpongeAuxStamp.png")), secondTip("size", secondSize),
                   option("auxBlending", kColorBurn), f("auxSpacing", 0.25), f("auxJitterAngle", k180),
                   on("jitterEnabled"), f("scatterX", 0), f("scatterY", 0.2), on("dynamicsEnabled"),
                   f("dynamicsMinOpacity", 0.5), f("dynamicsMinScale", 0.5), f("dynamicsMinScatter", 0),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsScatterStylus", kPressure)})
        .build(name);
}

// Unlike most image brushes here it never switches jitter on, so its only variation comes from pen
// pressure acting on the size, with a minimum scale of 0.5.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::wetInkPenWithName(const QString& name) {
    // A circle tip has no stamp, hence the empty image name, and it is measured by diameter and
    // hardness where image tips take a size. Hardness 0 is the lowest value used for a circle in
    // these recipes, and the maximum of 200 is four times the starting diameter.
    return Recipe(Tip::Circle, {}, {tip("hardness", 0), tip("diameter", 50)})
        .then(sizeSpacingFlow(200, 0.1, 0.7))
        .then({secondImage(QStringLiteral("EmptyStamp.png")), secondTip("size", 1), option("auxBlending", kHardMix),
               f("auxSpacing", 10), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5),
               option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// The hairy look rests on many dabs: a jitterCount of 6 is combined with the tight spacing of
// 0.01. Raising the count or lowering the spacing multiplies the dabs laid along a stroke, so the
// two should be tuned together with the flow of 0.5.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::furBrushWithName(const QString& name) {
    // Colour varies in saturation and lightness by 0.25 each while the hue jitter is held at 0, so
    // the strands keep to the hue family of the paint. dynamicColorEachStroke is switched on
    // alongside, and pressure drives the colour as well as size and scatter. The scatter minimum
    // of 0 lets the strands close up under a light touch.
    return Recipe(Tip::Image, QStringLiteral("FurStamp.png"), {tip("size", 200)})
        .then(sizeSpacingFlow(1000, 0.01, 0.5))
        .then({on("jitterEnabled"), f("scatterY", 0.3), f("jitterSqueeze", 0.99), option("jitterCount", 6)})
        .then(anyTurn())
        .then({on("dynamicColorEachStroke"), f("jitterHue", 0), f("jitterSaturation", 0.25), f("jitterLightness", 0.25),
               f("jitterWithColor", 0.15), on("dynamicsEnabled"), f("dynamicsMinScale", 0.1), f("dynamicsMinScatter", 0),
               option("dynamicsSizeStylus", kPressure), option("dynamicsScatterStylus", kPressure),
               option("dynamicsColorStylus", kPressure)})
        .build(name);
}

// Pressure controls scatter and nothing else: from a minimum of 0 up to the wide scatterY of 1.5.
// Size varies through jitterSize alone, so pressing harder spreads the dabs without making them
// larger.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::grunge1WithName(const QString& name) {
    // The turn is limited to k90 and there are no flips, which is why anyTurn() is not used. Both
    // the pattern and the second tip blend with kColorBurn, so changing one of them alone alters
    // how the two textures combine.
    return Recipe(Tip::Image, QStringLiteral("SmallRectStamp.png"), {tip("size", 400)})
        .then(sizeSpacingFlow(1000, 0.1, 0.4))
        .then({pattern(QStringLiteral("FabricPattern.png")), f("patternScale", 1), off("patternEachStroke"),
               f("patternBrightness", 0.1), option("patternBlending", kColorBurn),
               secondImage(QStringLiteral("SmallRoundGrayStamp")), secondTip("size", 180),
               option("auxBlending", kColorBurn), f("auxSpacing", 0.5), f("auxJitterAngle", k180), on("jitterEnabled"),
               f("scatterY", 1.5), f("jitterSqueeze", 0.95), f("jitterSize", 0.2), f("jitterAngle", k90),
               on("dynamicsEnabled"), f("dynamicsMinScatter", 0), option("dynamicsScatterStylus", kPressure)})
        .build(name);
}

// Pressure drives the size here, where the first grunge uses it for scatter; the minimum scale of
// 0.1 leaves a wide range between a light and a heavy touch.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::grunge2WithName(const QString& name) {
    // The pattern is kept faint, with opacity and brightness of 0.05 each, and most of the texture
    // comes from the second tip, which has the same size of 100 as the main one and a larger
    // scatter (1.5 against 0.5). The tip may turn fully but is not flipped, so anyTurn() would not
    // be an equal replacement for the single k180 step.
    return Recipe(Tip::Image, QStringLiteral("MediumRectStamp.png"), {tip("size", 100)})
        .then(sizeSpacingFlow(500, 0.05, 1))
        .then({pattern(QStringLiteral("GrungePattern.png")), f("patternScale", 1), off("patternEachStroke"),
               f("patternOpacity", 0.05), f("patternBrightness", 0.05), option("patternBlending", kLinearHeight),
               secondImage(QStringLiteral("GrungeStamp.png")), secondTip("size", 100),
               option("auxBlending", kLinearHeight), f("auxSpacing", 0.2), f("auxScatterY", 1.5),
               f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterY", 0.5), f("jitterSqueeze", 0.2),
               f("jitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.1),
               option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// There is no second tip, so the irregular look has to come from the strong jitter: 0.9 for size
// and 1 for opacity, on top of a free turn and flips.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::grunge4WithName(const QString& name) {
    // The maximum of 2500 is five times the starting size. Opacity has two sources of change,
    // jitterOpacity and pen pressure; since the pressure minimum is 0, a very light touch can fade
    // out whatever the jitter picks.
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp8.png"), {tip("size", 500)})
        .then(sizeSpacingFlow(2500, 0.15, 0.8))
        .then({pattern(QStringLiteral("GrungePattern7.png")), f("patternScale", 1), off("patternEachStroke"),
               f("patternOpacity", 0.4), option("patternBlending", kColorDodge), on("jitterEnabled"),
               f("jitterSqueeze", 0.2), f("jitterSize", 0.9), f("jitterOpacity", 1)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinOpacity", 0), option("dynamicsOpacityStylus", kPressure)})
        .build(name);
}

// Flow starts at 0.1, the lowest in this set, and pressure can take it down to 0 while jitterFlow
// varies it by 0.5. The splatter therefore builds up over overlapping dabs, and raising the flow
// has a strong effect on the result.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::splatters1WithName(const QString& name) {
    // The stamp, GrungeStamp.png, is the one the second grunge uses as its second tip. Here both
    // tips are 100 in size, and both scatter, the second further (1.5 against 1), so its marks do
    // not simply sit on top of the main ones.
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp.png"), {tip("size", 100)})
        .then(sizeSpacingFlow(500, 0.2, 0.1))
        .then({pattern(QStringLiteral("GrungePattern.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", 0.5), option("patternBlending", kMultiply), secondImage(QStringLiteral("Circle3.png")),
               secondTip("size", 100), option("auxBlending", kColorDodge), f("auxSpacing", 0.3), f("auxScatterY", 1.5),
               f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterY", 1), f("jitterSqueeze", 0.5),
               f("jitterSize", 0.5), f("jitterFlow", 0.5)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinFlow", 0), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Pressure drives three values with different minimums: 0.3 for size, 0.5 for flow and 0.1 for
// opacity. A light touch mainly makes the dust fainter and smaller, while flow keeps at least half
// of its range.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dust1WithName(const QString& name) {
    // The maximum of 2048 is eight times the stamp size of 256. The pattern runs at full opacity
    // with kMultiply, so it, and not a second tip, breaks up the stamp.
    return Recipe(Tip::Image, QStringLiteral("Dust1Stamp.png"), {tip("size", 256)})
        .then(sizeSpacingFlow(2048, 0.1, 0.5))
        .then({pattern(QStringLiteral("GrungePattern.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", 1), option("patternBlending", kMultiply), on("jitterEnabled"), f("scatterY", 0.5),
               f("jitterSqueeze", 0.3), f("jitterSize", 0.3), f("jitterFlow", 0.1)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0.5),
               f("dynamicsMinOpacity", 0.1), option("dynamicsSizeStylus", kPressure),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Size barely reacts to pressure because its minimum scale is 0.8; the feel comes from flow, which
// can drop to 0, and from opacity, which stops at 0.6.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::paint1WithName(const QString& name) {
    // jitterEnabled is on for the sake of jitterFlow alone: no scatter, turn or size jitter is
    // set, so the dabs stay in line and only their strength varies. The spacing of 0.03 and flow
    // of 0.3 make the stroke out of many thin layers, and the pattern at opacity 0.04 gives a
    // slight relief.
    return Recipe(Tip::Image, QStringLiteral("Circle4SemiTransp.png"), {tip("size", 120)})
        .then(sizeSpacingFlow(500, 0.03, 0.3))
        .then({on("airbrush"), pattern(QStringLiteral("PerlinGainedWithDust.png")), f("patternScale", 1),
               on("patternEachStroke"), f("patternOpacity", 0.04), f("patternBrightness", 0.1),
               f("patternContrast", 0.1), option("patternBlending", kLinearHeight), on("jitterEnabled"),
               f("jitterFlow", 0.6), on("dynamicsEnabled"), f("dynamicsMinScale", 0.8), f("dynamicsMinFlow", 0),
               f("dynamicsMinOpacity", 0.6), option("dynamicsSizeStylus", kPressure),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Two sources act at once. Keys ending in Stylus take their value from the pen, the ones without
// it from the movement of the stroke, and size and pattern opacity are bound to both.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::chalkWithName(const QString& name) {
    // Pattern opacity uses the inverted forms of both pressure and velocity, so the grain runs
    // against the size: pressing harder enlarges the dab while it weakens the pattern. Replacing
    // only one of the inverted options would make the two sources pull against each other. The
    // minimum of 0.8 keeps that change small.
    return Recipe(Tip::Image, QStringLiteral("ChalkStamp.png"), {tip("size", 30)})
        .then(sizeSpacingFlow(200, 0.1, 1))
        .then({pattern(QStringLiteral("EmptyPattern.png")), on("patternEachStroke"), f("patternOpacity", 0.7),
               option("patternBlending", kHardMix), on("jitterEnabled"), f("jitterSqueeze", 0.2), f("jitterSize", 0.1),
               f("jitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.6), f("dynamicsMinFlow", 0.5),
               f("dynamicsMinPatternOpacity", 0.8), option("dynamicsSizeStylus", kPressure),
               option("dynamicsFlowStylus", kPressure), option("dynamicsPatternOpacityStylus", kPressureInverted),
               option("dynamicsSize", kVelocity), option("dynamicsPatternOpacity", kVelocityInverted)})
        .build(name);
}

// The caller supplies stamp and starting size, and the maximum is derived from the size: 40 gives
// 200. No dynamics are switched on, so pressure is not bound to any value and all variation comes
// from jitter, with flow varying the most at 0.7.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::specksWithStamp(const QString& stamp, float size,
                                                                               const QString& name) {
    // Five times the size, held to the top of the maximum size's range by its setter.
    return Recipe(Tip::Image, stamp, {tip("size", size)})
        .then(sizeSpacingFlow(5.0 * double(size), 0.2, 0.5))
        .then({on("jitterEnabled"), f("scatterY", 1), f("jitterSqueeze", 0.2), f("jitterSize", 0.3),
               f("jitterFlow", 0.7)})
        .then(anyTurn())
        .build(name);
}

// Pattern opacity answers to pen tilt and to stroke velocity, while pressure is left to size and
// flow. Its minimum of 0.1 against a set opacity of 0.7 gives the dry grain a wide range, and
// dynamicsStylusTiltEffect of 2 adjusts how tilt acts.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dryInk1WithName(const QString& name) {
    // jitterFlow at its 1 is the only jitter on the main tip, so the line keeps its position and
    // breaks up in strength alone. Brightness and contrast of the pattern are both lowered by 0.2,
    // which matters for kHeight, where the pattern's tones decide what shows.
    return Recipe(Tip::Image, QStringLiteral("Circle3.png"), {tip("size", 100)})
        .then(sizeSpacingFlow(500, 0.01, 1))
        .then({pattern(QStringLiteral("GrungePattern2.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", 0.7), f("patternBrightness", -0.2), f("patternContrast", -0.2),
               option("patternBlending", kHeight), secondImage(QStringLiteral("InkingAuxStamp.png")),
               secondTip("size", 100), option("auxBlending", kHardMix), f("auxSpacing", 0.1), f("auxScatterY", 0.5),
               f("auxJitterAngle", k180), on("jitterEnabled"), f("jitterFlow", 1), on("dynamicsEnabled"),
               f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0), f("dynamicsMinPatternOpacity", 0.1),
               f("dynamicsStylusTiltEffect", 2), option("dynamicsSizeStylus", kPressure),
               option("dynamicsFlowStylus", kPressure), option("dynamicsPatternOpacityStylus", kTilt),
               option("dynamicsPatternOpacity", kVelocity)})
        .build(name);
}

// The pen bindings are turned round from the first dry ink: tilt drives opacity and flow here, and
// pressure drives pattern opacity along with size. Retuning one of these inks therefore does not
// carry over to the other, although they share pattern and second stamp.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dryInk2WithName(const QString& name) {
    // Jitter is not enabled, so the dabs are regular and the variation comes from the pattern, the
    // turning second tip and the pen. An auxScatterY of 0 keeps the second tip's marks on the
    // stroke.
    return Recipe(Tip::Image, QStringLiteral("Circle5.png"), {tip("size", 110)})
        .then(sizeSpacingFlow(500, 0.01, 0.5))
        .then({pattern(QStringLiteral("GrungePattern2.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", 0.2), f("patternBrightness", 0), f("patternContrast", -0.5),
               option("patternBlending", kHeight), secondImage(QStringLiteral("InkingAuxStamp.png")),
               secondTip("size", 100), option("auxBlending", kColorDodge), f("auxSpacing", 0.3), f("auxScatterY", 0),
               f("auxJitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.6), f("dynamicsMinFlow", 0),
               f("dynamicsMinOpacity", 0.5), f("dynamicsMinPatternOpacity", 0.8), f("dynamicsStylusTiltEffect", 2),
               option("dynamicsSizeStylus", kPressure), option("dynamicsOpacityStylus", kTilt),
               option("dynamicsFlowStylus", kTilt), option("dynamicsPatternOpacityStylus", kPressure)})
        .build(name);
}

// Flow is bound twice, to pressure and to velocity, with a minimum of 0.15, so that both the force
// and the speed of a stroke change how much is laid down.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dryBrush1WithName(const QString& name) {
    // The broken look comes from the pattern at full opacity with kSubtract, which takes coverage
    // away from the stamp; there is no second tip. Pattern opacity is not bound to the pen, so the
    // texture stays equally strong through the stroke.
    return Recipe(Tip::Image, QStringLiteral("Specks4.png"), {tip("size", 150)})
        .then(sizeSpacingFlow(500, 0.01, 0.5))
        .then({pattern(QStringLiteral("GrungePattern2.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", 1), f("patternBrightness", -0.1), option("patternBlending", kSubtract),
               on("jitterEnabled"), f("jitterFlow", 0.5), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5),
               f("dynamicsMinOpacity", 0.5), f("dynamicsMinFlow", 0.15), option("dynamicsSizeStylus", kPressure),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
               option("dynamicsFlow", kVelocity)})
        .build(name);
}

// The stamp has to follow the stroke for its teeth to draw parallel lines, which is the work of
// dynamicsAngle with kStrokeDirection. The angle jitter is held to k6 for the same reason: a large
// one would smear the lines into each other.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::rakeInk1WithName(const QString& name) {
    // The second tip is less than half as large as the rake (60 against 130) and scatters widely
    // at 2, so it eats uneven gaps into the lines. Size keeps a minimum of 0.75, while flow can
    // run down to 0 under light pressure.
    return Recipe(Tip::Image, QStringLiteral("RakeStamp.png"), {tip("size", 130)})
        .then(sizeSpacingFlow(500, 0.05, 1))
        .then({secondImage(QStringLiteral("InkingAuxStamp.png")), secondTip("size", 60), option("auxBlending", kHardMix),
               f("auxSpacing", 0.1), f("auxScatterY", 2), f("auxJitterAngle", k180), on("jitterEnabled"),
               f("jitterAngle", k6), on("dynamicsEnabled"), f("dynamicsMinScale", 0.75), f("dynamicsMinFlow", 0),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
               option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// The stamp is turned a quarter by its own angle of k90, and the stroke direction is applied
// through dynamicsAngle. The two belong together: without the first, the marks would lie at a
// right angle to where they lie now.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::lineInk1WithName(const QString& name) {
    // The flips are listed by hand because anyTurn() would bring a jitterAngle of k180 with them
    // and hide the stroke direction; only k4 is wanted. Flipping varies the stamp without tilting
    // it.
    return Recipe(Tip::Image, QStringLiteral("StrokesStamp.png"), {tip("size", 130), tip("angle", k90)})
        .then(sizeSpacingFlow(500, 0.2, 1))
        .then({pattern(QStringLiteral("GrungePattern3.png")), f("patternScale", 1), on("patternEachStroke"),
               f("patternOpacity", 0.2), f("patternContrast", 0.2), option("patternBlending", kHeight),
               on("jitterEnabled"), f("scatterY", 0.3), f("jitterSize", 0.1), f("jitterSqueeze", 0.1),
               f("jitterAngle", k4), on("jitterFlipX"), on("jitterFlipY"), on("dynamicsEnabled"),
               f("dynamicsMinScale", 0.9), f("dynamicsMinPatternOpacity", 0.05), option("dynamicsSizeStylus", kPressure),
               option("dynamicsPatternOpacityStylus", kPressure), option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// Pressure and velocity both act on size and opacity, each of which has a minimum of 0.3, so the
// line never thins out fully. Scatter depends on pressure alone and can fall to 0.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::blottyInk1WithName(const QString& name) {
    // The same stamp serves the first grunge at a size of 400; here it starts at 10 with a maximum
    // of 50. The second tip has the same size but scatters five times as far (1 against 0.2),
    // which roughens the edge of so small a line.
    return Recipe(Tip::Image, QStringLiteral("SmallRectStamp.png"), {tip("size", 10)})
        .then(sizeSpacingFlow(50, 0.1, 1))
        .then({secondImage(QStringLiteral("InkingAuxStamp.png")), secondTip("size", 10), option("auxBlending", kHardMix),
               f("auxSpacing", 0.1), f("auxScatterY", 1), f("auxJitterAngle", k180), on("jitterEnabled"),
               f("scatterY", 0.2), f("jitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.3),
               f("dynamicsMinOpacity", 0.3), f("dynamicsMinScatter", 0), option("dynamicsSizeStylus", kPressure),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsScatterStylus", kPressure),
               option("dynamicsSize", kVelocity), option("dynamicsOpacity", kVelocity)})
        .build(name);
}

// The only brush here that takes no name from its caller: the name is fixed in build(). Its
// "(Tilt)" reflects dynamicsFlowStylus, which is bound to kTilt, so the two should change
// together.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::crayon2Brush() {
    // The squeeze of 0.6 makes the dab uneven in width and height, and anyTurn() then turns it at
    // random so that no direction stands out. Size follows pressure down to 0.2 and flow follows
    // tilt down to 0.1.
    return Recipe(Tip::Image, QStringLiteral("InkingAuxStamp.png"),
                  {tip("size", 20), tip("squeeze", 0.6), f("spacing", 0.15), f("maxSize", 100), f("autosetFlow", 0.8),
                   f("autosetOpacity", 1), secondImage(QStringLiteral("Specks5.png")), secondTip("size", 12),
                   option("auxBlending", kOverlay), f("auxSpacing", 0.05), f("auxScatterY", 0.1),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterX", 0.1), f("scatterY", 0.1)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.2), f("dynamicsMinFlow", 0.1),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kTilt)})
        .build(QStringLiteral("Wet Crayon (Tilt)"));
}

// Opacity and flow both have a minimum of 0 under pressure, so a light touch fades twice over,
// while the size keeps at least 0.9 and the stroke hardly narrows.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::oilPaint1WithName(const QString& name) {
    // The angle jitter is only k10, which keeps the squeezed stamp lying in nearly the same
    // direction from dab to dab, like bristles; a free turn would lose that. Spacing of 0.05 lets
    // neighbouring dabs overlap closely.
    return Recipe(Tip::Image, QStringLiteral("NoiseStamp1.png"),
                  {tip("size", 110), tip("squeeze", 0.6), f("spacing", 0.05), f("maxSize", 500), f("autosetFlow", 0.5),
                   f("autosetOpacity", 1), pattern(QStringLiteral("GrungePattern2.png")), f("patternOpacity", 1),
                   f("patternScale", 0.8), on("patternEachStroke"), f("patternContrast", 0.3),
                   option("patternBlending", kColorBurn), secondImage(QStringLiteral("EmptyStamp.png")),
                   secondTip("size", 100), option("auxBlending", kLinearHeight), f("auxSpacing", 0.1),
                   on("jitterEnabled"), f("scatterX", 0), f("scatterY", 0.05), f("jitterAngle", k10),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.9), f("dynamicsMinOpacity", 0),
                   f("dynamicsMinFlow", 0), f("dynamicsMinPatternOpacity", 0.5), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsPatternOpacityStylus", kPressure), option("dynamicsColorStylus", kPressure)})
        .build(name);
}

// Makes the wet and the dry form of one brush. Only the wet flag tells them apart: the wetness and
// paint steps are put in the recipe in both cases, so a change to them must be made with the wet
// form in mind.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::oilPaint2WithWet(bool wet, float size,
                                                                                const QString& name) {
    // The maximum is a fixed 500 and does not grow with the size passed in, unlike the specks and
    // the third oil paint, so callers should choose sizes below it. Opacity is the only value
    // bound to pressure. The colour jitter is small, at 0.03 for hue and lightness and 0.1 for
    // saturation, and goes with dynamicColorEachStroke.
    return Recipe(Tip::Image, QStringLiteral("NoiseStamp2.png"),
                  {tip("size", size), tip("squeeze", 1), flag("wet", wet), on("airbrush"), on("dynamicColorEachStroke"),
                   f("spacing", 0.05), f("maxSize", 500), f("autosetFlow", 0.5), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern2.png")), f("patternOpacity", 1), f("patternScale", 0.8),
                   on("patternEachStroke"), option("patternBlending", kOverlay),
                   secondImage(QStringLiteral("NoiseStamp1.png")), secondTip("size", 100), option("auxBlending", kOverlay),
                   f("auxSpacing", 0.1), f("auxScatterY", 0.3), on("jitterEnabled"), f("scatterX", 0), f("scatterY", 0.5),
                   f("jitterAngle", k10), f("jitterHue", 0.03), f("jitterSaturation", 0.1), f("jitterLightness", 0.03),
                   f("wetness", 0.2), on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 1),
                   off("paintAutoload"), f("paintDuration", 0.75), on("dynamicsEnabled"), f("dynamicsMinOpacity", 0),
                   option("dynamicsOpacityStylus", kPressure)})
        .build(name);
}

// Everything that is a length derives from the one size: 60 gives a maximum of 180 and a second
// tip 30 across. A new length should be scaled in the same way, or the brush changes character
// between its sizes.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::oilPaint3WithSize(float size, const QString& name) {
    // Both tips are drawn shapes, a circle and a square, so both use diameter and hardness instead
    // of an image and a size. The low flow of 0.2 together with a spacing of 0.05 builds the paint
    // up gradually. Opacity and flow can both fall to 0 with pressure.
    return Recipe(Tip::Circle, {},
                  {tip("diameter", size), tip("hardness", 0), f("spacing", 0.05), f("maxSize", 3.0 * double(size)),
                   f("autosetFlow", 0.2), f("autosetOpacity", 1), pattern(QStringLiteral("GrungePattern2.png")),
                   on("patternEachStroke"), option("patternBlending", kSubtract), secondSquare(),
                   secondTip("diameter", 0.5 * double(size)), secondTip("hardness", 0), secondTip("border", 0.3),
                   option("auxBlending", kColorBurn), f("auxSpacing", 0.05), f("auxScatterY", 0.2),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterY", 0.5), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.8), f("dynamicsMinOpacity", 0), f("dynamicsMinFlow", 0),
                   f("dynamicsMinPatternOpacity", 0.5), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsPatternOpacityStylus", kPressure)})
        .build(name);
}

// Pressure moves flow the furthest, down to 0, then opacity to 0.3, and size hardly at all with
// 0.9, so the stroke keeps its width and loses paint.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::oilGrunge1WithName(const QString& name) {
    // The second tip is larger than the main one, 400 against 220, and scatters by 1, so each of
    // its marks spans several dabs and shades them in broad patches. The turn stays within k20, as
    // the squeeze of 1 does not give the dab a free turn.
    return Recipe(Tip::Image, QStringLiteral("Circle6.png"),
                  {tip("size", 220), tip("squeeze", 1), f("spacing", 0.02), f("maxSize", 1000), f("autosetFlow", 0.8),
                   f("autosetOpacity", 1), pattern(QStringLiteral("GrungePattern4.png")), on("patternEachStroke"),
                   option("patternBlending", kColorBurn), f("patternBrightness", 0.1), f("patternContrast", -0.3),
                   secondImage(QStringLiteral("Circle7.png")), secondTip("size", 400),
                   option("auxBlending", kLinearHeight), f("auxSpacing", 0.2), f("auxScatterY", 1),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("jitterAngle", k20), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.9), f("dynamicsMinOpacity", 0.3), f("dynamicsMinFlow", 0),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Closer spacing (0.01) and a full k180 turn blend the splats into a mass, where the first oil
// grunge turns only slightly.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::oilGrunge2WithName(const QString& name) {
    // The pattern is weak at an opacity of 0.1, and pressure can take it to 0, so the texture
    // shows most where the pen presses hard. patternEachStroke is off, unlike in the other oil
    // brushes.
    return Recipe(Tip::Image, QStringLiteral("Splat.png"),
                  {tip("size", 150), tip("squeeze", 0.8), f("spacing", 0.01), f("maxSize", 500), f("autosetFlow", 0.8),
                   f("autosetOpacity", 1), pattern(QStringLiteral("GrungePattern5.png")), off("patternEachStroke"),
                   option("patternBlending", kHardMix), f("patternBrightness", 0.2), f("patternContrast", -0.2),
                   f("patternOpacity", 0.1), secondImage(QStringLiteral("Circle7.png")), secondTip("size", 150),
                   option("auxBlending", kLinearHeight), f("auxSpacing", 0.1), f("auxJitterAngle", k180),
                   on("jitterEnabled"), f("scatterY", 0.3), f("jitterAngle", k180), f("jitterFlow", 0.3),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.5), f("dynamicsMinOpacity", 0.5),
                   f("dynamicsMinFlow", 0.2), f("dynamicsMinPatternOpacity", 0), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsPatternOpacityStylus", kPressure)})
        .build(name);
}

// The caller chooses the leaf image and the rest is common to every leaf brush, so an image should
// be drawn to suit the quarter turn of k90 that is applied before it follows the stroke.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::leavesWithImage(const QString& image,
                                                                               const QString& name) {
    // Wide spacing of 0.3 and a scatterY of 1.4 keep the leaves apart as single shapes. The angle
    // jitter of k10 lets them sway around the stroke direction without losing it, and small colour
    // jitters, lightness the largest at 0.09, keep neighbours from looking identical.
    return Recipe(Tip::Image, image,
                  {tip("size", 250), tip("angle", k90), f("spacing", 0.3), f("maxSize", 1000), f("autosetFlow", 1),
                   f("autosetOpacity", 1), secondImage(QStringLiteral("NoiseStamp1.png")), secondTip("size", 250),
                   option("auxBlending", kMultiply), f("auxSpacing", 0.3), f("auxScatterY", 0.3),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterY", 1.4), f("jitterAngle", k10),
                   f("jitterSize", 0.3), f("jitterSqueeze", 0.1), f("jitterHue", 0.03), f("jitterSaturation", 0.06),
                   f("jitterLightness", 0.09), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// The angle is bound to the pen's rotation through dynamicsAngleStylus, so turning the pen turns
// the squeezed lead; the rake, line and leaf brushes use dynamicsAngle and the stroke direction
// instead.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::pencil2WithName(const QString& name) {
    // A jitterCount of 2 with scatter of 0.2 both ways gives a grainy line at a size of only 10.
    // Flow starts at 0.35 and can fall to 0 with pressure, so tone builds up by drawing over the
    // same place.
    return Recipe(Tip::Image, QStringLiteral("DiamondStamp.png"),
                  {tip("size", 10), tip("squeeze", 0.7), f("spacing", 0.02), f("maxSize", 50), f("autosetFlow", 0.35),
                   f("autosetOpacity", 1), pattern(QStringLiteral("PerlinGained2.png")), on("patternEachStroke"),
                   option("patternBlending", kHeight), f("patternContrast", -0.2), f("patternOpacity", 0.15),
                   on("jitterEnabled"), f("scatterX", 0.2), f("scatterY", 0.2), option("jitterCount", 2),
                   f("jitterAngle", k15), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5),
                   f("dynamicsMinOpacity", 0.4), f("dynamicsMinFlow", 0), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsAngleStylus", kRotation)})
        .build(name);
}

// The larger coal: its second tip, at 30, is well below the main size of 80 and scatters further
// (1.5), leaving separate specks.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::coal1BrushWithName(const QString& name) {
    return coal(80, 0.5, 1.5, 30).build(name);
}

// The smaller coal has both tips at 20, with less scatter (1) and a slightly stronger pattern
// (0.6), so the grain still shows in a narrow stroke.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::coal2BrushWithName(const QString& name) {
    return coal(20, 0.6, 1, 20).build(name);
}
