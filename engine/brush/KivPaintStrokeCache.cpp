#include "engine/brush/KivPaintStrokeCache.h"

#include "engine/properties/KivProperties.h"

void KivPaintStrokeCache::readBrushProperties(const KivProperties& p) {
    const auto f = [&p](const char* key) { return p.floatForKey(QString::fromLatin1(key)); };
    const auto i = [&p](const char* key) { return p.integerForKey(QString::fromLatin1(key)); };
    const auto b = [&p](const char* key) { return p.boolForKey(QString::fromLatin1(key)); };
    jitterEnabled = b("jitterEnabled");
    dynamicsEnabled = b("dynamicsEnabled");
    auxFlow = f("auxFlow");
    auxJitterAngle = f("auxJitterAngle");
    auxScatterX = f("auxScatterX");
    auxScatterY = f("auxScatterY");
    jitterAngle = f("jitterAngle");
    scatterX = f("scatterX");
    scatterY = f("scatterY");
    jitterSize = f("jitterSize");
    jitterSqueeze = f("jitterSqueeze");
    jitterFlow = f("jitterFlow");
    jitterOpacity = f("jitterOpacity");
    jitterFlipX = b("jitterFlipX");
    jitterFlipY = b("jitterFlipY");
    jitterHue = f("jitterHue");
    jitterSaturation = f("jitterSaturation");
    jitterLightness = f("jitterLightness");
    dynamicColorEachStroke = f("dynamicColorEachStroke") != 0.0f;
    jitterWithColor = f("jitterWithColor");
    showColoredPreview = b("showColoredPreview");
    dynamicsSizeStylus = i("dynamicsSizeStylus");
    dynamicsSize = i("dynamicsSize");
    dynamicsSizeFade = f("dynamicsSizeFade");
    dynamicsMinScale = f("dynamicsMinScale");
    dynamicsStylusTiltEffect = f("dynamicsStylusTiltEffect");
    dynamicsFlowStylus = i("dynamicsFlowStylus");
    dynamicsFlow = i("dynamicsFlow");
    dynamicsFlowFade = f("dynamicsFlowFade");
    dynamicsMinFlow = f("dynamicsMinFlow");
    dynamicsOpacityStylus = i("dynamicsOpacityStylus");
    dynamicsOpacity = i("dynamicsOpacity");
    dynamicsOpacityFade = f("dynamicsOpacityFade");
    dynamicsMinOpacity = f("dynamicsMinOpacity");
    dynamicsMinScatter = f("dynamicsMinScatter");
    dynamicsScatterStylus = i("dynamicsScatterStylus");
    dynamicsScatter = i("dynamicsScatter");
    patternBlending = int(f("patternBlending"));
    patternOpacity = f("patternOpacity");
    dynamicsMinPatternOpacity = f("dynamicsMinPatternOpacity");
    dynamicsPatternOpacityStylus = i("dynamicsPatternOpacityStylus");
    dynamicsPatternOpacity = i("dynamicsPatternOpacity");
    dynamicsAngleStylus = i("dynamicsAngleStylus");
    dynamicsAngle = i("dynamicsAngle");
    dynamicsColorStylus = i("dynamicsColorStylus");
    dynamicsColor = i("dynamicsColor");
}
