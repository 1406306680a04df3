// The built-in markers, acrylics and assorted brushes of the brush library:
// coal, neon, markers, special ink, grunge, dots, splatters, watercolour,
// acrylics, stains, flames, quads, rectangles, lines, clouds, abstracts, stroke.
#include "engine/presets/KivBrushesPresetContainer.h"

#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"

namespace {

using namespace KivBrushRecipeTable;

// Blending mode number given to autosetBlending by the five markers and to auxBlending by the
// clouds. The patternBlending values written as a plain 4 in marker2 and marker3 are not tied to
// this constant, so editing it leaves those textures as they are.
constexpr int kMultiply = 4;

// Tips turned every way and flipped both ways.
std::vector<KivBrushRecipe::Step> anyTurn() {
    // Holds only the ranges of the random turn and does not switch jitter on. Each recipe that
    // calls it puts on("jitterEnabled") in its first list, and a new caller has to do the same. It
    // adds the same three steps for every tip, so a brush that needs a small turn or a single flip
    // lists its own jitterAngle or flip steps instead, as acryl4 to acryl6 and the quads do.
    return {f("jitterAngle", k180), on("jitterFlipX"), on("jitterFlipY")};
}

// The colour shift of the shape brushes, a new colour every stroke.
std::vector<KivBrushRecipe::Step> strokeColours(double hue, double saturation, double lightness) {
    // The three amounts are ranges of random shift, not colours, and they stay small: calls in
    // this file pass 0.02 to 0.03 for hue and up to 0.09 for lightness, so strokes stay near the
    // chosen colour. As with anyTurn, jitterEnabled is left to the caller.
    return {on("dynamicColorEachStroke"), f("jitterHue", hue), f("jitterSaturation", saturation),
            f("jitterLightness", lightness)};
}

// The abstracts: a tip laid without gaps, faint at light pressure.
std::vector<KivBrushRecipe::Step> abstractStart(double maxSize, double flow) {
    // Spacing 0 puts stamps very close together, so paint builds up fast and the flow passed in
    // has to be low; the callers use 0.1 or 0.15. The response to pressure is not set here: each
    // caller adds its own dynamicsMinFlow of 0 and dynamicsFlowStylus. The tip size is also the
    // caller's, and maxSize must leave room above it, as 1500 does for a tip of 150.
    return {f("maxSize", maxSize), f("spacing", 0), f("autosetFlow", flow), f("autosetOpacity", 1)};
}

}  // namespace

// Three stylus inputs are kept apart: pressure drives size, tilt drives flow and rotation drives
// the angle. Size has a high floor of 0.7 while flow can fall to 0.1, so tilting changes the mark
// far more than pressing does. The jitterAngle of 1.2217305 is 70 degrees in radians, a partial
// turn that leaves some of the pen's rotation visible, while the second tip gets the wider k180.
// The pattern is mixed in at just 0.08, a faint grain.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::coal3BrushWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("CoalStamp.png"),
                  {tip("size", 150), f("spacing", 0.1), f("maxSize", 600), f("autosetFlow", 0.2), f("autosetOpacity", 1),
                   pattern(QStringLiteral("PerlinGainedWithDust.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.08), option("patternBlending", 30), secondImage(QStringLiteral("Dots4.png")),
                   secondTip("size", 30), option("auxBlending", 19), f("auxSpacing", 0.1), f("auxScatterY", 3),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("jitterSize", 0.1), f("jitterAngle", 1.2217305),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.7), f("dynamicsMinFlow", 0.1),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kTilt),
                   option("dynamicsAngleStylus", kRotation)})
        .build(name);
}

// A generated tip has no image, so the file name is left empty and the tip is described by
// diameter and hardness instead of size; the same holds for the second circle. Both circles have
// hardness 0 for soft edges, and the second is small, 8 against 100. Pressure moves flow alone,
// from a floor of 0.05, so a light stroke gets fainter but not thinner.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::neonWithName(const QString& name) {
    return Recipe(Tip::Circle, {},
                  {tip("hardness", 0), tip("diameter", 100), f("maxSize", 300), f("spacing", 0.3), f("autosetFlow", 0.1),
                   f("autosetOpacity", 1), secondCircle(), secondTip("hardness", 0), secondTip("diameter", 8),
                   option("auxBlending", 10), f("auxSpacing", 0.25), on("dynamicsEnabled"), f("dynamicsMinFlow", 0.05),
                   option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::marker1WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Marker1Stamp.png"),
                  {tip("size", 40), f("maxSize", 100), f("spacing", 0.1), f("autosetFlow", 0.5), f("autosetOpacity", 0.9),
                   on("airbrush"), option("autosetBlending", kMultiply), secondCircle(), secondTip("hardness", 0),
                   secondTip("diameter", 15), option("auxBlending", 5), f("auxSpacing", 0.25), f("auxJitterAngle", k180),
                   on("jitterEnabled"), f("jitterFlow", 0.2)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinFlow", 0.25), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Flow and angle are each given two sources. The Stylus keys take pressure and rotation, and the
// plain keys take velocity and initial direction. They are separate settings, so changing one does
// not change the other. Size follows tilt with a floor of 0.95, a change of at most a twentieth.
// Opacity has no stylus source, so its floor of 0.9 goes with dynamicsOpacityFade.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::marker2WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Marker2Stamp.png"),
                  {tip("size", 60), f("maxSize", 300), f("spacing", 0.05), f("autosetFlow", 1), f("autosetOpacity", 0.9),
                   on("airbrush"), option("autosetBlending", kMultiply), pattern(QStringLiteral("PerlinGained2.png")),
                   f("patternScale", 1), on("patternEachStroke"), f("patternOpacity", 0.8), f("patternContrast", 0.2),
                   option("patternBlending", 4), on("jitterEnabled"), f("jitterFlow", 0.1), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.95), f("dynamicsMinOpacity", 0.9), f("dynamicsMinFlow", 0.2),
                   f("dynamicsStylusTiltEffect", 1), option("dynamicsFlowStylus", kPressure),
                   option("dynamicsSizeStylus", kTilt), option("dynamicsAngleStylus", kRotation),
                   option("dynamicsAngle", kInitialDirection), option("dynamicsFlow", kVelocity),
                   f("dynamicsSizeFade", 50), f("dynamicsOpacityFade", 50)})
        .build(name);
}

// Differs from marker2 in that pressure and velocity also drive the pattern's opacity, down to
// 0.7, so the paper grain weakens a little with the ink. That floor means something only together
// with the two dynamicsPatternOpacity steps. Spacing is tighter, 0.02 against 0.05, and flow is
// cut from 1 to 0.3 to match, because closer stamps add up sooner.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::marker3WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Marker3Stamp.png"),
                  {tip("size", 60), f("maxSize", 300), f("spacing", 0.02), f("autosetFlow", 0.3), f("autosetOpacity", 0.9),
                   on("airbrush"), option("autosetBlending", kMultiply), pattern(QStringLiteral("PerlinGained2.png")),
                   f("patternScale", 1), on("patternEachStroke"), f("patternOpacity", 1), f("patternBrightness", -0.1),
                   f("patternContrast", 0.1), option("patternBlending", 4), on("jitterEnabled"), f("jitterFlow", 0.2),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.9), f("dynamicsMinFlow", 0.05),
                   f("dynamicsMinPatternOpacity", 0.7), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsPatternOpacityStylus", kPressure),
                   option("dynamicsAngleStylus", kRotation), option("dynamicsSize", kVelocity),
                   option("dynamicsFlow", kVelocity), option("dynamicsPatternOpacity", kVelocity),
                   option("dynamicsAngle", kInitialDirection)})
        .build(name);
}

// The tip starts half a turn round, before the rotation or initial direction sources act on the
// angle. The pattern stays at opacity 0.5 because no dynamics step drives it, unlike marker3; size
// and flow have the same floors and sources as there. The negative patternContrast flattens the
// texture, where marker2 and marker3 raise it.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::marker4WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Marker4Stamp.png"),
                  {tip("size", 60), tip("angle", k180), f("maxSize", 300), f("spacing", 0.02), f("autosetFlow", 0.4),
                   f("autosetOpacity", 0.9), on("airbrush"), option("autosetBlending", kMultiply),
                   pattern(QStringLiteral("PerlinGained2.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.5), f("patternContrast", -0.2), option("patternBlending", 22),
                   on("jitterEnabled"), f("jitterFlow", 0.2), on("dynamicsEnabled"), f("dynamicsMinScale", 0.9),
                   f("dynamicsMinFlow", 0.05), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsAngleStylus", kRotation),
                   option("dynamicsSize", kVelocity), option("dynamicsFlow", kVelocity),
                   option("dynamicsAngle", kInitialDirection)})
        .build(name);
}

// The one marker built from a generated tip, with no pattern, no jitter and no airbrush step, so
// equal pen movement gives an equal mark. The circle is squeezed to 0.3 and set at k90, which
// makes its angle matter: a plain circle would look the same however the pen was turned. Opacity
// keeps a floor of 0.3 while flow may fall to 0.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::marker5WithName(const QString& name) {
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 60), tip("hardness", 0.5), tip("squeeze", 0.3), tip("angle", k90),
                   option("autosetBlending", kMultiply), on("preferOpacitySlider"), f("maxSize", 300), f("spacing", 0.02),
                   f("autosetFlow", 0.2), f("autosetOpacity", 0.9), on("dynamicsEnabled"), f("dynamicsMinOpacity", 0.3),
                   f("dynamicsMinFlow", 0), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsAngleStylus", kRotation),
                   option("dynamicsAngle", kInitialDirection)})
        .build(name);
}

// There is no jitterEnabled step, so the main tip turns only with the pen or the initial
// direction, and the random half turns belong to the second tip alone. Pressure drives size, flow
// and pattern opacity together: a light touch gives a narrow, faint line with a floor of 0.12 on
// the texture, and full pressure brings the texture to its set opacity of 1.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::specialInkWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("SplatterStamp.png"),
                  {tip("size", 70), f("maxSize", 300), f("spacing", 0.03), f("autosetFlow", 0.1), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern2.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 1), option("patternBlending", 22), secondImage(QStringLiteral("Dots6.png")),
                   secondTip("size", 100), option("auxBlending", 29), f("auxSpacing", 0.2), f("auxJitterAngle", k180),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0),
                   f("dynamicsMinPatternOpacity", 0.12), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsPatternOpacityStylus", kPressure),
                   option("dynamicsAngleStylus", kRotation), option("dynamicsAngle", kInitialDirection)})
        .build(name);
}

// Here patternEachStroke is off, unlike the other patterned brushes in this file, so the pattern
// is not renewed per stroke. Scatter also follows pressure, down to 0, so a light stroke keeps its
// stamps near the path and a hard one spreads them. No pressure step touches size; its wide
// variation comes from jitterSize of 0.9. The second tip has the same size of 400 but scatters by
// its own aux values.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::grunge3WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("MessStamp1.png"),
                  {tip("size", 400), f("maxSize", 2000), f("spacing", 0.15), f("autosetFlow", 1), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern6.png")), f("patternScale", 2), off("patternEachStroke"),
                   f("patternOpacity", 0.18), f("patternBrightness", 0.3), f("patternContrast", 0.3),
                   option("patternBlending", 29), secondImage(QStringLiteral("MessStamp2.png")), secondTip("size", 400),
                   option("auxBlending", 3), f("auxSpacing", 0.3), f("auxScatterX", 1), f("auxScatterY", 2),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterX", 0.3), f("scatterY", 1.3),
                   f("jitterSqueeze", 0.4), f("jitterFlow", 0.3), f("jitterOpacity", 0.8), f("jitterSize", 0.9)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinFlow", 0.2), f("dynamicsMinOpacity", 0.2),
               f("dynamicsMinScatter", 0), option("dynamicsOpacityStylus", kPressure),
               option("dynamicsFlowStylus", kPressure), option("dynamicsScatterStylus", kPressure)})
        .build(name);
}

// Pressure controls size alone, so a light touch gives smaller dots at the same strength instead
// of paler ones. The random size change of 0.4 comes on top of that, and the floor of 0.1 keeps
// the dots from shrinking away altogether.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dots1WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Dots7.png"),
                  {tip("size", 300), f("maxSize", 2000), f("spacing", 0.3), f("autosetFlow", 1), f("autosetOpacity", 1),
                   on("airbrush"), on("jitterEnabled"), f("jitterSize", 0.4)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.1), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Main and second tips scatter separately, both more across the stroke than along it: 1.4 against
// 0.7 for the main tip and 1.5 against 0.5 for the second. The second tip is under a third of the
// size, 50 against 160, which mixes fine specks among larger ones. Pressure again changes size
// only.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::dots2WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Specks6.png"),
                  {tip("size", 160), f("maxSize", 2000), f("spacing", 0.5), f("autosetFlow", 1), f("autosetOpacity", 1),
                   on("airbrush"), secondImage(QStringLiteral("Specks7.png")), secondTip("size", 50),
                   option("auxBlending", 19), f("auxSpacing", 0.2), f("auxScatterX", 0.5), f("auxScatterY", 1.5),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterX", 0.7), f("scatterY", 1.4),
                   f("jitterSize", 0.4), f("jitterSqueeze", 0.1)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.2), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Both tips use the same image at the same size of 210. What keeps the second from simply
// repeating the first is its own scatter and its random turn, so those aux steps must not be
// dropped. Size, opacity and flow share a floor of 0.2 and all follow pressure, so light splatters
// are both smaller and fainter, unlike those of dots2.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::splatters2WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Stains.png"),
                  {tip("size", 210), f("maxSize", 1500), f("spacing", 0.3), f("autosetFlow", 1), f("autosetOpacity", 1),
                   on("airbrush"), secondImage(QStringLiteral("Stains.png")), secondTip("size", 210),
                   option("auxBlending", 19), f("auxSpacing", 0.3), f("auxScatterX", 0.5), f("auxScatterY", 1.5),
                   f("auxJitterAngle", k180), on("jitterEnabled"), f("scatterX", 0.2), f("scatterY", 1.4),
                   f("jitterSize", 0.3), f("jitterSqueeze", 0.1)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.2), f("dynamicsMinFlow", 0.2),
               f("dynamicsMinOpacity", 0.2), option("dynamicsSizeStylus", kPressure),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Serves two brushes with one recipe: wet is passed straight to the "wet" flag and nothing else
// depends on it, so any change to the other values alters both. Opacity is set to 0.6, leaving
// what lies beneath visible. Pressure hardly changes the size, with a floor of 0.8, but takes flow
// down to 0, so it mainly controls how much colour is laid.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::watercolorWithName(const QString& name, bool wet) {
    return Recipe(Tip::Image, QStringLiteral("Watercolor.png"),
                  {tip("size", 120), f("maxSize", 1000), f("spacing", 0.1), f("autosetFlow", 0.5),
                   f("autosetOpacity", 0.6), flag("wet", wet), on("jitterEnabled"), f("scatterX", 0.2),
                   f("scatterY", 0.5), f("jitterFlow", 0.5)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.8), f("dynamicsMinFlow", 0),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Nothing here turns the main tip, so its streaks keep one orientation, and the variety comes from
// the scattered, randomly turned second tip. That tip is larger than the main one, 200 against
// 150, and has the same tight spacing of 0.02. Pattern opacity has a high floor of 0.65, so the
// grain survives light pressure even as flow falls to 0.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::acryl1WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp2.png"),
                  {tip("size", 150), f("maxSize", 600), f("spacing", 0.02), f("autosetFlow", 0.15), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern9.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.2), f("patternBrightness", 0.4), f("patternContrast", -0.5),
                   option("patternBlending", 30), secondImage(QStringLiteral("Circle8.png")), secondTip("size", 200),
                   option("auxBlending", 5), f("auxSpacing", 0.02), f("auxScatterX", 0.1), f("auxScatterY", 0.2),
                   f("auxJitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0),
                   f("dynamicsMinOpacity", 0.3), f("dynamicsMinPatternOpacity", 0.65),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsPatternOpacityStylus", kPressure)})
        .build(name);
}

// Adds a paint supply to the pressure controls: the amount starts at 0, the load is 0.5 and
// automatic loading is off. These paint steps belong together and should be tuned as a set with
// paintDuration. The angle follows the stroke direction, so the bristle marks run along the path,
// which is why no random turn is added.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::acryl2WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("AcrylStamp.png"),
                  {tip("size", 220), f("maxSize", 1000), f("spacing", 0.02), f("autosetFlow", 0.3), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern7.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.15), f("patternBrightness", 0.1), f("patternContrast", 0.2),
                   option("patternBlending", 30), f("wetness", 0.05), on("velocityBasedWetness"), f("paintAmount", 0),
                   f("paintLoadAmount", 0.5), off("paintAutoload"), f("paintDuration", 0.8), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.9), f("dynamicsMinFlow", 0), f("dynamicsMinOpacity", 0),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// Four properties follow pressure, each with its own floor: size 0.3, flow 0, opacity 0.5 and
// pattern opacity 0.2. With flow reaching 0, the opacity floor does not guarantee a visible mark
// at the lightest touch. The angle comes from pen rotation alone, and the single random element is
// a small opacity change of 0.2.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::acryl3WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp4.png"),
                  {tip("size", 110), f("maxSize", 500), f("spacing", 0.02), f("autosetFlow", 0.2), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern7.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.5), f("patternBrightness", 0.2), option("patternBlending", 29),
                   on("jitterEnabled"), f("jitterOpacity", 0.2), on("dynamicsEnabled"), f("dynamicsMinScale", 0.3),
                   f("dynamicsMinFlow", 0), f("dynamicsMinOpacity", 0.5), f("dynamicsMinPatternOpacity", 0.2),
                   option("dynamicsSizeStylus", kPressure), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsPatternOpacityStylus", kPressure),
                   option("dynamicsAngleStylus", kRotation)})
        .build(name);
}

// The main tip's random turn is kept to k10, enough to break up repetition without losing the
// direction of the bristles, while the second tip may turn by k180. Wetness is tied to velocity as
// in acryl2, but no paint load steps are set. The pattern works at full opacity with lowered
// brightness, so it shapes this brush much more than the 0.15 used in acryl2.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::acryl4WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp5.png"),
                  {tip("size", 105), f("maxSize", 500), f("spacing", 0.02), f("autosetFlow", 0.5), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern9.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 1), f("patternBrightness", -0.2), f("patternContrast", 0.3),
                   option("patternBlending", 19), secondImage(QStringLiteral("GrungeStamp3.png")), secondTip("size", 80),
                   option("auxBlending", 5), f("auxSpacing", 0.2), f("auxScatterY", 0.3), f("auxJitterAngle", k180),
                   on("jitterEnabled"), f("jitterAngle", k10), f("wetness", 0.1), on("velocityBasedWetness"),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0),
                   f("dynamicsMinOpacity", 0.3), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Pressure drives flow and opacity but not size, so the stroke keeps its width and only gets
// weaker, with floors of 0.25 and 0.5 that stop it from vanishing. Pen rotation sets the angle,
// and the k5 jitter merely roughens it; a larger value would bury the rotation.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::acryl5WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("GrungeStamp6.png"),
                  {tip("size", 145), f("maxSize", 500), f("spacing", 0.05), f("autosetFlow", 1), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern7.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.15), f("patternBrightness", 0.2), f("patternContrast", 0.3),
                   option("patternBlending", 30), secondImage(QStringLiteral("GrungeStamp2.png")), secondTip("size", 200),
                   option("auxBlending", 29), f("auxSpacing", 0.2), f("auxScatterY", 0.5), f("auxJitterAngle", k180),
                   on("jitterEnabled"), f("jitterAngle", k5), on("dynamicsEnabled"), f("dynamicsMinFlow", 0.25),
                   f("dynamicsMinOpacity", 0.5), option("dynamicsOpacityStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsAngleStylus", kRotation)})
        .build(name);
}

// The recipe with the most parts: two tips, a pattern, colour shift, wetness and paint load. Its
// turn is limited to k5 and it flips on one axis only, because the angle follows the stroke and
// anyTurn would scatter the bristle direction. The dynamicsColorStylus step links pressure to
// colour and goes with the ranges from strokeColours. Compared with acryl2, the paint load is
// doubled to 1 and wetness raised from 0.05 to 0.2.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::acryl6WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("AcrylStamp2.png"),
                  {tip("size", 160), f("maxSize", 500), f("spacing", 0.2), f("autosetFlow", 0.3), f("autosetOpacity", 1),
                   pattern(QStringLiteral("GrungePattern7.png")), f("patternScale", 1), on("patternEachStroke"),
                   f("patternOpacity", 0.15), f("patternBrightness", 0.2), f("patternContrast", 0.3),
                   option("patternBlending", 13), secondImage(QStringLiteral("GrungeStamp3.png")), secondTip("size", 160),
                   option("auxBlending", 5), f("auxSpacing", 0.2), f("auxScatterY", 0.6), f("auxJitterAngle", k180),
                   on("jitterEnabled"), f("scatterY", 0.2), f("jitterFlow", 0.1), f("jitterAngle", k5),
                   on("jitterFlipX")})
        .then(strokeColours(0.02, 0.03, 0.04))
        .then({f("wetness", 0.2), on("velocityBasedWetness"), f("paintAmount", 0), f("paintLoadAmount", 1),
               off("paintAutoload"), f("paintDuration", 0.7), on("dynamicsEnabled"), f("dynamicsMinFlow", 0),
               f("dynamicsMinOpacity", 0.1), option("dynamicsOpacityStylus", kPressure),
               option("dynamicsFlowStylus", kPressure), option("dynamicsColorStylus", kPressure),
               option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// The wide spacing of 2 and a scatter of 4 across the stroke against 1 along it leave separate
// blots instead of a line. Since they seldom overlap, flow can be 1 without building up. Pressure
// sets only their size, down to 0.3.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::stainsWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Stain.png"),
                  {tip("size", 122), f("maxSize", 600), f("spacing", 2), f("autosetFlow", 1), f("autosetOpacity", 1),
                   on("jitterEnabled"), f("scatterX", 1), f("scatterY", 4), f("jitterSize", 0.2)})
        .then(anyTurn())
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), option("dynamicsSizeStylus", kPressure)})
        .build(name);
}

// Spacing 0 with a flow of 0.05 builds the glow from many thin layers. With ordinary compositing,
// 20 full overlaps at 0.05 cover 1 - 0.95^20, about 0.64, so even a small rise in flow makes the
// stroke solid much sooner. Pressure drives flow only; size has no stylus source, and its floor of
// 0.5 goes with dynamicsSizeFade.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::flame1WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Flame.png"),
                  {tip("size", 500), f("maxSize", 2000), f("spacing", 0), f("autosetFlow", 0.05), f("autosetOpacity", 0.9),
                   on("dynamicsEnabled"), f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0),
                   option("dynamicsFlowStylus", kPressure), f("dynamicsFlowFade", 1200), f("dynamicsSizeFade", 1200)})
        .build(name);
}

// The tip starts tilted by 0.34906584, which is 20 degrees in radians. Size and flow each take
// pressure through the Stylus key and the stroke's start and end through the plain key, so both
// have to be edited to change the taper everywhere. Their fades are both 2000 and should stay
// equal if width and strength are to fade together.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::flame2WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("ThinFlame2.png"),
                  {tip("size", 200), tip("angle", 0.34906584), f("maxSize", 1500), f("spacing", 0),
                   f("autosetFlow", 0.08), f("autosetOpacity", 0.9), option("smoothing", 30), on("dynamicsEnabled"),
                   f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0), option("dynamicsSizeStylus", kPressure),
                   option("dynamicsFlowStylus", kPressure), option("dynamicsSize", kStrokeStartEnd),
                   option("dynamicsFlow", kStrokeStartEnd), f("dynamicsFlowFade", 2000), f("dynamicsSizeFade", 2000)})
        .build(name);
}

// The flips are listed by hand because anyTurn would also add a random k180 turn, and here the
// angle is meant to follow the stroke. Most of the variety comes from jitterSqueeze of 0.95, which
// takes the shapes from nearly full to nearly flat. Pressure changes size only, from a floor of
// 0.1.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::quadsWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Quads.png"),
                  {tip("size", 512), f("maxSize", 2000), f("spacing", 0.2), f("autosetFlow", 0.5), f("autosetOpacity", 1),
                   on("jitterEnabled"), f("jitterSqueeze", 0.95), on("jitterFlipX"), on("jitterFlipY")})
        .then(strokeColours(0.02, 0.03, 0.04))
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.1), option("dynamicsSizeStylus", kPressure),
               option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// The generated square is fully described by its tip steps: hard edge, full squeeze value and no
// border. No angle source or turn is set, so the rectangles stay aligned with one another, and
// their proportions vary through jitterSqueeze. Scatter acts across the stroke only. Colour may
// shift further here than in the quads, 0.07 and 0.09 against 0.03 and 0.04 for saturation and
// lightness.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::rectsWithName(const QString& name) {
    return Recipe(Tip::Square, {},
                  {tip("diameter", 256), tip("hardness", 1), tip("squeeze", 1), tip("border", 0), f("spacing", 1),
                   f("maxSize", 2000), f("autosetFlow", 1), f("autosetOpacity", 1), off("preferOpacitySlider"),
                   on("jitterEnabled"), f("scatterY", 1), f("jitterSqueeze", 0.66), f("jitterSize", 0.2)})
        .then(strokeColours(0.02, 0.07, 0.09))
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.1), f("dynamicsMinOpacity", 0.2), f("dynamicsMinFlow", 0),
               option("dynamicsSizeStylus", kPressure), option("dynamicsOpacityStylus", kPressure),
               option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// The same square as in rectsWithName, but with squeeze 0 instead of 1 and spacing 10 instead of
// 1. There is no jitterSqueeze step, since varying it would give some of the marks a different
// width. The angle follows the stroke direction, so the marks turn with the path, and pressure
// never takes flow below 0.5.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::linesWithName(const QString& name) {
    return Recipe(Tip::Square, {},
                  {tip("diameter", 256), tip("hardness", 1), tip("squeeze", 0), tip("border", 0), f("spacing", 10),
                   f("maxSize", 2000), f("autosetFlow", 0.2), f("autosetOpacity", 1), off("preferOpacitySlider"),
                   on("jitterEnabled"), f("scatterY", 3), f("jitterSize", 0.5)})
        .then(strokeColours(0.02, 0.07, 0.09))
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.4), f("dynamicsMinFlow", 0.5),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
               option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// The second tip is the same image at twice the size, 1000 against 500, with its own random turn,
// so large soft shapes modulate the smaller ones without lining up with them. It is mixed by
// kMultiply, the mode the markers use for the whole stroke. Opacity and flow both fall to 0 with
// pressure, while size stops at 0.4, so light strokes give thin haze instead of tiny clouds.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::cloudsWithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Cloud.png"),
                  {tip("size", 500), f("maxSize", 2000), f("spacing", 0.4), f("autosetFlow", 0.5), f("autosetOpacity", 1),
                   on("jitterEnabled"), f("scatterY", 0.5), f("jitterFlow", 0.5), f("jitterSize", 0.2),
                   f("jitterSqueeze", 0.2)})
        .then(anyTurn())
        .then(strokeColours(0.03, 0.06, 0.09))
        .then({secondImage(QStringLiteral("Cloud.png")), secondTip("size", 1000), option("auxBlending", kMultiply),
               f("auxSpacing", 0.3), f("auxJitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.4),
               f("dynamicsMinFlow", 0), f("dynamicsMinOpacity", 0), option("dynamicsSizeStylus", kPressure),
               option("dynamicsFlowStylus", kPressure), option("dynamicsOpacityStylus", kPressure),
               option("dynamicsAngle", kStrokeDirection)})
        .build(name);
}

// Pressure drives size and flow through the Stylus keys, and the plain dynamicsFlow key takes the
// stroke's start and end, so the ends can fade by flow alone; size has no such plain source.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::abstract1WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Abstract1.png"), {tip("size", 150)})
        .then(abstractStart(1500, 0.15))
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
               option("dynamicsFlow", kStrokeStartEnd)})
        .build(name);
}

// Matches abstract1 in everything but the image and the flow, 0.1 against 0.15. A change to the
// pressure response of one should be made in both if they are to stay a pair.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::abstract2WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Dots8.png"), {tip("size", 150)})
        .then(abstractStart(1500, 0.1))
        .then({on("dynamicsEnabled"), f("dynamicsMinScale", 0.3), f("dynamicsMinFlow", 0),
               option("dynamicsSizeStylus", kPressure), option("dynamicsFlowStylus", kPressure),
               option("dynamicsFlow", kStrokeStartEnd)})
        .build(name);
}

// Has no size dynamics, so the stroke stays at the chosen width and pressure changes only how much
// is laid. The tip is larger than in the first two, 500, and the limit of 2500 leaves five times
// that.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::abstract3WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Dots9.png"), {tip("size", 500)})
        .then(abstractStart(2500, 0.1))
        .then({on("dynamicsEnabled"), f("dynamicsMinFlow", 0), option("dynamicsFlowStylus", kPressure),
               option("dynamicsFlow", kStrokeStartEnd)})
        .build(name);
}

// Alone among the abstracts it is wet and has no source for the stroke's start and end, so both
// opacity and flow depend on pressure, each falling to 0. Size is again left fixed.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::abstract4WithName(const QString& name) {
    return Recipe(Tip::Image, QStringLiteral("Dots10.png"), {tip("size", 333)})
        .then(abstractStart(2500, 0.15))
        .then({on("wet"), on("dynamicsEnabled"), f("dynamicsMinOpacity", 0), f("dynamicsMinFlow", 0),
               option("dynamicsOpacityStylus", kPressure), option("dynamicsFlowStylus", kPressure)})
        .build(name);
}

// Uses no stylus or velocity source at all: width and opacity change only through the two fades,
// with floors of 0.1 and 0, so pressing harder has no effect. Opacity has the smaller fade value,
// 1100 against 1200. The rough second tip is twice the diameter of the soft circle, 80 against 40,
// and its own auxFlow of 0.5 keeps it weaker than the main flow of 0.9.
std::shared_ptr<KivBrushPresetItem> KivBrushesPresetContainer::strokeWithName(const QString& name) {
    return Recipe(Tip::Circle, {},
                  {tip("diameter", 40), tip("hardness", 0), f("maxSize", 200), f("spacing", 0.15), f("autosetFlow", 0.9),
                   f("autosetOpacity", 1), secondImage(QStringLiteral("GrungeStamp7.png")), secondTip("size", 80),
                   option("auxBlending", 5), f("auxFlow", 0.5), f("auxSpacing", 0.2), f("auxScatterY", 0.6),
                   f("auxJitterAngle", k180), on("dynamicsEnabled"), f("dynamicsMinScale", 0.1),
                   f("dynamicsMinOpacity", 0), f("dynamicsOpacityFade", 1100), f("dynamicsSizeFade", 1200)})
        .build(name);
}
