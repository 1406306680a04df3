#pragma once

#include <QString>

// The keyed parameters of a brush. The keys are a file format: a brush's JSON
// stores its saved parameters under them, the built-in recipes and the brush
// imports set them, and the brush engine and the tools read them by key.
// Percentages are stored as fractions (1 = 100 %), angles in radians, sizes in
// pixels, choices as option numbers and switches as 0 or 1.
namespace KivBrushKey {
// Tip, spacing and drawing.
inline const QString stampType = QStringLiteral("stampType");  // not saved
inline const QString spacing = QStringLiteral("spacing");
inline const QString smoothing = QStringLiteral("smoothing");
inline const QString drawingMode = QStringLiteral("drawingMode");
inline const QString preferOpacitySlider = QStringLiteral("preferOpacitySlider");
inline const QString airbrush = QStringLiteral("airbrush");
inline const QString maxSize = QStringLiteral("maxSize");
inline const QString smudgeWithoutSpacing = QStringLiteral("smudgeWithoutSpacing");
inline const QString showColoredPreview = QStringLiteral("showColoredPreview");  // not saved
// Autoset (what a tool takes on when the brush is chosen).
inline const QString autosetFlow = QStringLiteral("autosetFlow");
inline const QString autosetOpacity = QStringLiteral("autosetOpacity");
inline const QString autosetBlending = QStringLiteral("autosetBlending");
// Second tip.
inline const QString auxSpacing = QStringLiteral("auxSpacing");
inline const QString auxKeepSizeRatio = QStringLiteral("auxKeepSizeRatio");
inline const QString auxSizeRatio = QStringLiteral("auxSizeRatio");
inline const QString auxBlending = QStringLiteral("auxBlending");
inline const QString auxFlow = QStringLiteral("auxFlow");
inline const QString auxScatterX = QStringLiteral("auxScatterX");
inline const QString auxScatterY = QStringLiteral("auxScatterY");
inline const QString auxJitterCount = QStringLiteral("auxJitterCount");
inline const QString auxJitterAngle = QStringLiteral("auxJitterAngle");
inline const QString auxStampEnabled = QStringLiteral("auxStampEnabled");
// Texture and wet edges.
inline const QString patternEnabled = QStringLiteral("patternEnabled");
inline const QString patternInvert = QStringLiteral("patternInvert");
inline const QString patternScale = QStringLiteral("patternScale");
inline const QString patternBlending = QStringLiteral("patternBlending");
inline const QString patternOpacity = QStringLiteral("patternOpacity");
inline const QString patternBrightness = QStringLiteral("patternBrightness");
inline const QString patternContrast = QStringLiteral("patternContrast");
inline const QString wet = QStringLiteral("wet");
inline const QString patternEachStroke = QStringLiteral("patternEachStroke");
// Jitter and colour variation.
inline const QString jitterEnabled = QStringLiteral("jitterEnabled");
inline const QString scatterX = QStringLiteral("scatterX");
inline const QString scatterY = QStringLiteral("scatterY");
inline const QString jitterCount = QStringLiteral("jitterCount");
inline const QString jitterAngle = QStringLiteral("jitterAngle");
inline const QString jitterOpacity = QStringLiteral("jitterOpacity");
inline const QString jitterFlow = QStringLiteral("jitterFlow");
inline const QString jitterSize = QStringLiteral("jitterSize");
inline const QString jitterSqueeze = QStringLiteral("jitterSqueeze");
inline const QString jitterFlipX = QStringLiteral("jitterFlipX");
inline const QString jitterFlipY = QStringLiteral("jitterFlipY");
inline const QString dynamicColorEachStroke = QStringLiteral("dynamicColorEachStroke");
inline const QString jitterWithColor = QStringLiteral("jitterWithColor");
inline const QString jitterHue = QStringLiteral("jitterHue");
inline const QString jitterSaturation = QStringLiteral("jitterSaturation");
inline const QString jitterLightness = QStringLiteral("jitterLightness");
// Wet paint.
inline const QString wetness = QStringLiteral("wetness");
inline const QString paintAmount = QStringLiteral("paintAmount");
inline const QString velocityBasedWetness = QStringLiteral("velocityBasedWetness");
inline const QString paintLoadAmount = QStringLiteral("paintLoadAmount");
inline const QString paintAutoload = QStringLiteral("paintAutoload");
inline const QString brushAutoclean = QStringLiteral("brushAutoclean");
inline const QString paintDuration = QStringLiteral("paintDuration");
// Dynamics.
inline const QString dynamicsEnabled = QStringLiteral("dynamicsEnabled");
inline const QString dynamicsMinScale = QStringLiteral("dynamicsMinScale");
inline const QString dynamicsMinScatter = QStringLiteral("dynamicsMinScatter");
inline const QString dynamicsMinPatternOpacity = QStringLiteral("dynamicsMinPatternOpacity");
inline const QString dynamicsStylusTiltEffect = QStringLiteral("dynamicsStylusTiltEffect");
inline const QString dynamicsMinFlow = QStringLiteral("dynamicsMinFlow");
inline const QString dynamicsMinOpacity = QStringLiteral("dynamicsMinOpacity");
inline const QString dynamicsSizeStylus = QStringLiteral("dynamicsSizeStylus");
inline const QString dynamicsOpacityStylus = QStringLiteral("dynamicsOpacityStylus");
inline const QString dynamicsFlowStylus = QStringLiteral("dynamicsFlowStylus");
inline const QString dynamicsAngleStylus = QStringLiteral("dynamicsAngleStylus");
inline const QString dynamicsScatterStylus = QStringLiteral("dynamicsScatterStylus");
inline const QString dynamicsPatternOpacityStylus = QStringLiteral("dynamicsPatternOpacityStylus");
inline const QString dynamicsColorStylus = QStringLiteral("dynamicsColorStylus");
inline const QString dynamicsSize = QStringLiteral("dynamicsSize");
inline const QString dynamicsOpacity = QStringLiteral("dynamicsOpacity");
inline const QString dynamicsFlow = QStringLiteral("dynamicsFlow");
inline const QString dynamicsAngle = QStringLiteral("dynamicsAngle");
inline const QString dynamicsScatter = QStringLiteral("dynamicsScatter");
inline const QString dynamicsPatternOpacity = QStringLiteral("dynamicsPatternOpacity");
inline const QString dynamicsColor = QStringLiteral("dynamicsColor");
inline const QString dynamicsSizeFade = QStringLiteral("dynamicsSizeFade");
inline const QString dynamicsOpacityFade = QStringLiteral("dynamicsOpacityFade");
inline const QString dynamicsFlowFade = QStringLiteral("dynamicsFlowFade");
}  // namespace KivBrushKey

// The dynamics sources the "dynamics…" option keys hold are KivDynamicsMode
// (engine/brush/KivPaintStroke.h).

// The shape modes of the freehand tools: the values of "drawingMode".
enum KivDrawingMode : int {
    KivDrawingModeFreehand = 1,
    KivDrawingModeLine = 2,
    KivDrawingModeRectangle = 3,
    KivDrawingModeEllipse = 4,
    KivDrawingModePolygon = 5,
};

// "autosetBlending" at this value leaves the tool's blending alone.
constexpr int KivBrushAutosetBlendingDisabled = 31;
