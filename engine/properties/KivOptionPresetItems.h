#pragma once

#include "engine/properties/KivPresetKeyNumberItem.h"

// The item classes of the fixed option lists. Each is a key-number row that
// adds only a read-only property giving the row's number under the name its
// list's owners use (`blending()` of a blend-mode row, `unit()` of a unit row).
// Rows read back from a list's group file are instances of the list's class;
// the rows a list writes when it builds its group are plain key-number items.
#define KIV_OPTION_PRESET_ITEM(Class, property)                                   \
    class Class final : public KivPresetKeyNumberItem {                           \
    public:                                                                       \
        static const KivPresetItemClass& itemClass();                             \
        const KivPresetItemClass& presetClass() const override {                  \
            return itemClass();                                                   \
        }                                                                         \
        qint32 property() const {                                                 \
            return intValue();                                                    \
        }                                                                         \
                                                                                  \
    private:                                                                      \
        Class() = default;                                                        \
        friend class KivPresetItem;                                               \
    };

#define KIV_OPTION_PRESET_ITEMS(X)                                  \
    X(KivBlendingPresetItem, blending)                              \
    X(KivLayerMaskingPresetItem, layerMasking)                      \
    X(KivInterpolationPresetItem, interpolation)                    \
    X(KivEdgeModePresetItem, edgeMode)                              \
    X(KivCoordinateChangePresetItem, coordinateChange)              \
    X(KivUnitPresetItem, unit)                                      \
    X(KivImageSizePresetItem, imageSize)                            \
    X(KivBackgroundTypePresetItem, backgroundType)                  \
    X(KivCanvasAnchorPresetItem, canvasAnchor)                      \
    X(KivOrientationTypePresetItem, orientationType)                \
    X(KivPrintPaperTypePresetItem, orientationType)                 \
    X(KivGrayscaleMethodPresetItem, grayscaleMethod)                \
    X(KivRGBAChannelPresetItem, rgbaChannel)                        \
    X(KivToneRangePresetItem, toneRange)                            \
    X(KivEffectAlgorithmPresetItem, effectAlgorithm)                \
    X(KivGlowPositionPresetItem, glowPosition)                      \
    X(KivBevelPositionPresetItem, bevelPosition)                    \
    X(KivStrokePositionPresetItem, strokePosition)                  \
    X(KivGradientShapePresetItem, gradientShape)                    \
    X(KivGradientRepeatPresetItem, gradientRepeat)                  \
    X(KivTextAlignmentPresetItem, textAlignment)                    \
    X(KivToolTypePresetItem, toolType)                              \
    X(KivStampTypePresetItem, stampType)                            \
    X(KivDrawingModePresetItem, drawingMode)                        \
    X(KivDynamicPresetItem, dynamic)                                \
    X(KivSampleSourcePresetItem, sampleSource)                      \
    X(KivFillEdgePresetItem, fillEdge)                              \
    X(KivCombinePresetItem, combineMode)                            \
    X(KivSpongeModePresetItem, spongeMode)                          \
    X(KivMoveModePresetItem, moveMode)                              \
    X(KivTransformModePresetItem, transformMode)                    \
    X(KivTransformPointPresetItem, transformPoint)                  \
    X(KivAspectRatioModePresetItem, aspectRatio)                    \
    X(KivElastifyModePresetItem, elastifyMode)                      \
    X(KivWetPaintConfigurationPresetItem, wetPaintConfiguration)    \
    X(KivToolPackPresetItem, currentTool)

KIV_OPTION_PRESET_ITEMS(KIV_OPTION_PRESET_ITEM)

namespace KivOptionPresetItems {
// The option item class of that name ("KivUnitPresetItem"), or null.
const KivPresetItemClass* itemClassNamed(const QString& name);
}  // namespace KivOptionPresetItems
