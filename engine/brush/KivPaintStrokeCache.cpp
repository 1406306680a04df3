#include "engine/brush/KivPaintStrokeCache.h"

#include "engine/brush/KivBrushKeys.h"

#include "engine/properties/KivProperties.h"

void KivPaintStrokeCache::readBrushProperties(const KivProperties& p) {
    const auto f = [&p](const QString& key) { return p.floatForKey(key); };
    const auto i = [&p](const QString& key) { return p.integerForKey(key); };
    const auto b = [&p](const QString& key) { return p.boolForKey(key); };
    jitterEnabled = b(KivBrushKey::jitterEnabled);
    dynamicsEnabled = b(KivBrushKey::dynamicsEnabled);
    auxFlow = f(KivBrushKey::auxFlow);
    auxJitterAngle = f(KivBrushKey::auxJitterAngle);
    auxScatterX = f(KivBrushKey::auxScatterX);
    auxScatterY = f(KivBrushKey::auxScatterY);
    jitterAngle = f(KivBrushKey::jitterAngle);
    scatterX = f(KivBrushKey::scatterX);
    scatterY = f(KivBrushKey::scatterY);
    jitterSize = f(KivBrushKey::jitterSize);
    jitterSqueeze = f(KivBrushKey::jitterSqueeze);
    jitterFlow = f(KivBrushKey::jitterFlow);
    jitterOpacity = f(KivBrushKey::jitterOpacity);
    jitterFlipX = b(KivBrushKey::jitterFlipX);
    jitterFlipY = b(KivBrushKey::jitterFlipY);
    jitterHue = f(KivBrushKey::jitterHue);
    jitterSaturation = f(KivBrushKey::jitterSaturation);
    jitterLightness = f(KivBrushKey::jitterLightness);
    dynamicColorEachStroke = f(KivBrushKey::dynamicColorEachStroke) != 0.0f;
    jitterWithColor = f(KivBrushKey::jitterWithColor);
    showColoredPreview = b(KivBrushKey::showColoredPreview);
    dynamicsSizeStylus = i(KivBrushKey::dynamicsSizeStylus);
    dynamicsSize = i(KivBrushKey::dynamicsSize);
    dynamicsSizeFade = f(KivBrushKey::dynamicsSizeFade);
    dynamicsMinScale = f(KivBrushKey::dynamicsMinScale);
    dynamicsStylusTiltEffect = f(KivBrushKey::dynamicsStylusTiltEffect);
    dynamicsFlowStylus = i(KivBrushKey::dynamicsFlowStylus);
    dynamicsFlow = i(KivBrushKey::dynamicsFlow);
    dynamicsFlowFade = f(KivBrushKey::dynamicsFlowFade);
    dynamicsMinFlow = f(KivBrushKey::dynamicsMinFlow);
    dynamicsOpacityStylus = i(KivBrushKey::dynamicsOpacityStylus);
    dynamicsOpacity = i(KivBrushKey::dynamicsOpacity);
    dynamicsOpacityFade = f(KivBrushKey::dynamicsOpacityFade);
    dynamicsMinOpacity = f(KivBrushKey::dynamicsMinOpacity);
    dynamicsMinScatter = f(KivBrushKey::dynamicsMinScatter);
    dynamicsScatterStylus = i(KivBrushKey::dynamicsScatterStylus);
    dynamicsScatter = i(KivBrushKey::dynamicsScatter);
    patternBlending = int(f(KivBrushKey::patternBlending));
    patternOpacity = f(KivBrushKey::patternOpacity);
    dynamicsMinPatternOpacity = f(KivBrushKey::dynamicsMinPatternOpacity);
    dynamicsPatternOpacityStylus = i(KivBrushKey::dynamicsPatternOpacityStylus);
    dynamicsPatternOpacity = i(KivBrushKey::dynamicsPatternOpacity);
    dynamicsAngleStylus = i(KivBrushKey::dynamicsAngleStylus);
    dynamicsAngle = i(KivBrushKey::dynamicsAngle);
    dynamicsColorStylus = i(KivBrushKey::dynamicsColorStylus);
    dynamicsColor = i(KivBrushKey::dynamicsColor);
}
