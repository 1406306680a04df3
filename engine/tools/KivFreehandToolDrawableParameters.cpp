// The settings a freehand tool hands its drawable before every path.

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivStrokeToolDrawable.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivPaintDrawable.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/properties/KivProperties.h"

namespace {

// The dynamics option value that means the dynamic is off.
constexpr int DynamicsOff = 1;

}  // namespace

// Works from the general to the particular: the settings that suit a stroke drawable of whatever
// kind go out first, then casts pick out the wet paint, clone and paint drawables for their own. A
// drawable that has no stroke drawable behind it gets nothing. Values are read from the tool and
// brush afresh on each call, so a setting changed between two paths reaches the next one.
void KivFreehandTool::updateParametersOfDrawable(KivToolDrawable& toolDrawable) {
    KivStrokeDrawable* stroke = KivStrokeToolDrawable::strokeDrawableOf(toolDrawable);
    if (!stroke) return;
    const auto& own = properties();
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    const auto brushProperties = tipped ? tipped->brushProperties() : nullptr;
    // These three readers stand in for a missing brush or missing brush properties with false, 0
    // and 0, so the setters below need no null checks of their own.
    const auto flag = [&](const QString& key) { return brushProperties && brushProperties->boolForKey(key); };
    const auto number = [&](const QString& key) { return brushProperties ? brushProperties->floatForKey(key) : 0.0f; };
    const auto choice = [&](const QString& key) { return brushProperties ? brushProperties->integerForKey(key) : 0; };
    // False when the tool has no properties at all, which is what lets the conditionals below
    // dereference own once this has returned true.
    const auto toolHas = [&](const QString& key) { return own && own->hasPropertyForKey(key); };

    stroke->setSymmetryAllowed(symmetryAllowed());
    // A tool without an opacity property paints at full opacity rather than at 0.
    stroke->setPaintOpacity(toolHas(QStringLiteral("opacity")) ? own->floatForKey(QStringLiteral("opacity")) : 1.0f);
    stroke->setVelocityBasedWetness(flag(KivBrushKey::velocityBasedWetness));

    using namespace KivBrushKey;
    if (auto* wetPaint = dynamic_cast<KivWetPaintDrawable*>(stroke)) {
        wetPaint->setPaintLoadAmount(number(paintLoadAmount));
        wetPaint->setPaintDuration(number(paintDuration));
        wetPaint->setWetness(number(wetness));
        wetPaint->setPaintAmount(number(paintAmount));
        wetPaint->setPaintAutoload(flag(paintAutoload));
        wetPaint->setBrushAutoclean(flag(brushAutoclean));
        wetPaint->setPaintPatternEnabled(flag(patternEnabled));
        wetPaint->setPatternBlending(choice(patternBlending));
        wetPaint->setPatternScale(number(patternScale));
        wetPaint->setPatternOpacity(number(patternOpacity));
        wetPaint->setPatternBrightness(number(patternBrightness));
        wetPaint->setPatternContrast(number(patternContrast));
        wetPaint->setPatternInvert(flag(patternInvert));
        wetPaint->setPatternStorage(tipped ? tipped->patternStorage() : nullptr);
    }

    if (auto* clone = dynamic_cast<KivCloneDrawable*>(stroke))
        clone->setCloneBlendMode(toolHas(QStringLiteral("blending")) ? own->integerForKey(QStringLiteral("blending")) : 1);

    // From here on only paint drawables are concerned; the others have all their settings by now.
    auto* paint = dynamic_cast<KivPaintDrawable*>(stroke);
    if (!paint) return;
    paint->setPaintBlendMode(toolHas(QStringLiteral("blending")) ? own->integerForKey(QStringLiteral("blending")) : 1);
    paint->setPaintWet(flag(wet));
    paint->setPaintDualBrush(flag(auxStampEnabled));
    paint->setPaintPatternEnabled(flag(patternEnabled));
    paint->setPaintPatternEachStroke(flag(patternEachStroke));
    paint->setPatternBlending(choice(patternBlending));
    paint->setPatternScale(number(patternScale));
    paint->setPatternOpacity(number(patternOpacity));
    paint->setPatternBrightness(number(patternBrightness));
    paint->setPatternContrast(number(patternContrast));
    paint->setPatternInvert(flag(patternInvert));
    paint->setAuxStampBlending(choice(auxBlending));

    // The enabling flag has to come first: without a brush, choice gives 0, which differs from
    // DynamicsOff and would otherwise count as a dynamic in use.
    const bool dynamics =
        flag(dynamicsEnabled) && (choice(dynamicsColorStylus) != DynamicsOff || choice(dynamicsColor) != DynamicsOff);
    // Jitter amounts count only while jitter is enabled. With jitterHue at 0.2 and jitter off, the
    // result rests on the stylus and colour dynamics alone; with jitter on, the hue by itself
    // makes it true.
    const bool colourDynamics = flag(jitterEnabled) ? number(jitterHue) > 0 || number(jitterSaturation) > 0 ||
                                                          number(jitterLightness) > 0 || number(jitterWithColor) > 0 ||
                                                          dynamics
                                                    : dynamics;
    paint->setPaintColorsDynamics(colourDynamics);
    const bool opacityVaries = choice(dynamicsOpacity) != DynamicsOff || choice(dynamicsOpacityStylus) != DynamicsOff ||
                               number(dynamicsOpacityFade) > 0;
    // True unless dynamics are on, the minimum opacity is below 1 and some opacity dynamic or fade
    // is set. A minimum of 1 leaves no room to vary, so it keeps the flag true whatever the
    // options say.
    paint->setPaintFlowPerStrokeDynamics(
        !(flag(dynamicsEnabled) && number(dynamicsMinOpacity) < 1 && opacityVaries));
    paint->setPatternStorage(tipped ? tipped->patternStorage() : nullptr);
}
