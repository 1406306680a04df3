#include "engine/brush/KivPaintStrokeCache.h"

#include "engine/properties/KivProperties.h"

void KivPaintStrokeCache::readBrushProperties(const KivProperties& p) {
    // Keys as literals: no text is built per lookup.
    const auto f = [&p](const QString& key) { return p.floatForKey(key); };
    const auto i = [&p](const QString& key) { return p.integerForKey(key); };
    const auto b = [&p](const QString& key) { return p.boolForKey(key); };
    jitterEnabled = b(QStringLiteral("jitterEnabled"));
    dynamicsEnabled = b(QStringLiteral("dynamicsEnabled"));
    auxFlow = f(QStringLiteral("auxFlow"));
    auxJitterAngle = f(QStringLiteral("auxJitterAngle"));
    auxScatterX = f(QStringLiteral("auxScatterX"));
    auxScatterY = f(QStringLiteral("auxScatterY"));
    jitterAngle = f(QStringLiteral("jitterAngle"));
    scatterX = f(QStringLiteral("scatterX"));
    scatterY = f(QStringLiteral("scatterY"));
    jitterSize = f(QStringLiteral("jitterSize"));
    jitterSqueeze = f(QStringLiteral("jitterSqueeze"));
    jitterFlow = f(QStringLiteral("jitterFlow"));
    jitterOpacity = f(QStringLiteral("jitterOpacity"));
    jitterFlipX = b(QStringLiteral("jitterFlipX"));
    jitterFlipY = b(QStringLiteral("jitterFlipY"));
    jitterHue = f(QStringLiteral("jitterHue"));
    jitterSaturation = f(QStringLiteral("jitterSaturation"));
    jitterLightness = f(QStringLiteral("jitterLightness"));
    dynamicColorEachStroke = f(QStringLiteral("dynamicColorEachStroke")) != 0.0f;
    jitterWithColor = f(QStringLiteral("jitterWithColor"));
    showColoredPreview = b(QStringLiteral("showColoredPreview"));
    dynamicsSizeStylus = i(QStringLiteral("dynamicsSizeStylus"));
    dynamicsSize = i(QStringLiteral("dynamicsSize"));
    dynamicsSizeFade = f(QStringLiteral("dynamicsSizeFade"));
    dynamicsMinScale = f(QStringLiteral("dynamicsMinScale"));
    dynamicsStylusTiltEffect = f(QStringLiteral("dynamicsStylusTiltEffect"));
    dynamicsFlowStylus = i(QStringLiteral("dynamicsFlowStylus"));
    dynamicsFlow = i(QStringLiteral("dynamicsFlow"));
    dynamicsFlowFade = f(QStringLiteral("dynamicsFlowFade"));
    dynamicsMinFlow = f(QStringLiteral("dynamicsMinFlow"));
    dynamicsOpacityStylus = i(QStringLiteral("dynamicsOpacityStylus"));
    dynamicsOpacity = i(QStringLiteral("dynamicsOpacity"));
    dynamicsOpacityFade = f(QStringLiteral("dynamicsOpacityFade"));
    dynamicsMinOpacity = f(QStringLiteral("dynamicsMinOpacity"));
    dynamicsMinScatter = f(QStringLiteral("dynamicsMinScatter"));
    dynamicsScatterStylus = i(QStringLiteral("dynamicsScatterStylus"));
    dynamicsScatter = i(QStringLiteral("dynamicsScatter"));
    patternBlending = int(f(QStringLiteral("patternBlending")));
    patternOpacity = f(QStringLiteral("patternOpacity"));
    dynamicsMinPatternOpacity = f(QStringLiteral("dynamicsMinPatternOpacity"));
    dynamicsPatternOpacityStylus = i(QStringLiteral("dynamicsPatternOpacityStylus"));
    dynamicsPatternOpacity = i(QStringLiteral("dynamicsPatternOpacity"));
    dynamicsAngleStylus = i(QStringLiteral("dynamicsAngleStylus"));
    dynamicsAngle = i(QStringLiteral("dynamicsAngle"));
    dynamicsColorStylus = i(QStringLiteral("dynamicsColorStylus"));
    dynamicsColor = i(QStringLiteral("dynamicsColor"));
}
