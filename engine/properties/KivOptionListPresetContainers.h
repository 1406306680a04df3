/*
 * Generates one container class for each fixed option list from a single table of entries. An
 * entry names the class, its base container, the accessor of its rows in KivOptionLists and its
 * item class, and the generated constructor passes the last two on to
 * KivOptionListPresetContainer, which does the work. That template keeps references, which stay
 * valid because the lists are function-local statics that live until the program exits.
 * Constructing a container is also what builds its list, if nothing has asked for it before. The
 * tool-pack container at the end has no such list and is written out by hand.
 */
#pragma once

#include "engine/properties/KivOptionListPresetContainer.h"
#include "engine/properties/KivOptionPresetItems.h"

// The containers of the fixed option lists, one class a list, named after it.
// Each binds its list's rows (KivOptionLists) to its item class.
#define KIV_OPTION_LIST_CONTAINER(Class, Base, list, Item)                                    \
    class Class final : public KivOptionListPresetContainer<Base> {                           \
    public:                                                                                   \
        Class() : KivOptionListPresetContainer<Base>(KivOptionLists::list(), Item::itemClass()) {} \
    };

// The table takes the macro to apply as X, so it can be expanded in other ways than the one below.
// In each entry the third name must be an accessor of KivOptionLists and the fourth a class with a
// static itemClass(). The base container repeats the choice that the list itself records as
// Base::KeyNumber or Base::Plain; the compiler does not compare the two, so change them together.
// The same holds for the class name and the item class name, which the list stores as strings.
// Item classes may be shared: five blending lists use KivBlendingPresetItem and four dynamics
// lists KivDynamicPresetItem.
#define KIV_OPTION_LIST_CONTAINERS(X)                                                                            \
    X(KivLayerBlendingsPresetContainer, KivPresetKeyNumberContainer, layerBlendings, KivBlendingPresetItem)      \
    X(KivGroupBlendingsPresetContainer, KivPresetKeyNumberContainer, groupBlendings, KivBlendingPresetItem)      \
    X(KivBrushAutosetBlendingsPresetContainer, KivPresetKeyNumberContainer, brushAutosetBlendings,               \
      KivBlendingPresetItem)                                                                                     \
    X(KivAuxStampBlendingsPresetContainer, KivPresetKeyNumberContainer, auxStampBlendings, KivBlendingPresetItem) \
    X(KivPatternBlendingsPresetContainer, KivPresetKeyNumberContainer, patternBlendings, KivBlendingPresetItem)  \
    X(KivLayerMaskingsPresetContainer, KivPresetKeyNumberContainer, layerMaskings, KivLayerMaskingPresetItem)   \
    X(KivInterpolationsPresetContainer, KivPresetKeyNumberContainer, interpolations, KivInterpolationPresetItem) \
    X(KivEdgeModesPresetContainer, KivPresetContainer, edgeModes, KivEdgeModePresetItem)                        \
    X(KivCoordinateChangesPresetContainer, KivPresetContainer, coordinateChanges, KivCoordinateChangePresetItem) \
    X(KivUnitsPresetContainer, KivPresetKeyNumberContainer, units, KivUnitPresetItem)                           \
    X(KivImageSizesPresetContainer, KivPresetKeyNumberContainer, imageSizes, KivImageSizePresetItem)            \
    X(KivBackgroundTypesPresetContainer, KivPresetContainer, backgroundTypes, KivBackgroundTypePresetItem)      \
    X(KivCanvasAnchorsPresetContainer, KivPresetKeyNumberContainer, canvasAnchors, KivCanvasAnchorPresetItem)   \
    X(KivOrientationTypesPresetContainer, KivPresetContainer, orientationTypes, KivOrientationTypePresetItem)   \
    X(KivPrintPaperTypesPresetContainer, KivPresetContainer, printPaperTypes, KivPrintPaperTypePresetItem)      \
    X(KivGrayscaleMethodsPresetContainer, KivPresetContainer, grayscaleMethods, KivGrayscaleMethodPresetItem)   \
    X(KivRGBAChannelsPresetContainer, KivPresetContainer, rgbaChannels, KivRGBAChannelPresetItem)               \
    X(KivToneRangesPresetContainer, KivPresetContainer, toneRanges, KivToneRangePresetItem)                     \
    X(KivEffectAlgorithmsPresetContainer, KivPresetKeyNumberContainer, effectAlgorithms,                        \
      KivEffectAlgorithmPresetItem)                                                                              \
    X(KivGlowPositionsPresetContainer, KivPresetKeyNumberContainer, glowPositions, KivGlowPositionPresetItem)   \
    X(KivBevelPositionsPresetContainer, KivPresetKeyNumberContainer, bevelPositions, KivBevelPositionPresetItem) \
    X(KivStrokePositionsPresetContainer, KivPresetKeyNumberContainer, strokePositions,                          \
      KivStrokePositionPresetItem)                                                                               \
    X(KivGradientShapesPresetContainer, KivPresetKeyNumberContainer, gradientShapes, KivGradientShapePresetItem) \
    X(KivGradientRepeatsPresetContainer, KivPresetKeyNumberContainer, gradientRepeats,                          \
      KivGradientRepeatPresetItem)                                                                               \
    X(KivTextAlignmentsPresetContainer, KivPresetKeyNumberContainer, textAlignments, KivTextAlignmentPresetItem) \
    X(KivToolTypesPresetContainer, KivPresetKeyNumberContainer, toolTypes, KivToolTypePresetItem)               \
    X(KivStampTypesPresetContainer, KivPresetKeyNumberContainer, stampTypes, KivStampTypePresetItem)            \
    X(KivDrawingModesPresetContainer, KivPresetKeyNumberContainer, drawingModes, KivDrawingModePresetItem)      \
    X(KivDynamicsSizePresetContainer, KivPresetKeyNumberContainer, dynamicsSize, KivDynamicPresetItem)          \
    X(KivDynamicsSizeStylusPresetContainer, KivPresetKeyNumberContainer, dynamicsSizeStylus, KivDynamicPresetItem) \
    X(KivDynamicsAnglePresetContainer, KivPresetKeyNumberContainer, dynamicsAngle, KivDynamicPresetItem)        \
    X(KivDynamicsAngleStylusPresetContainer, KivPresetKeyNumberContainer, dynamicsAngleStylus,                  \
      KivDynamicPresetItem)                                                                                      \
    X(KivSampleSourcesPresetContainer, KivPresetKeyNumberContainer, sampleSources, KivSampleSourcePresetItem)   \
    X(KivFillEdgesPresetContainer, KivPresetKeyNumberContainer, fillEdges, KivFillEdgePresetItem)               \
    X(KivCombinesPresetContainer, KivPresetKeyNumberContainer, combines, KivCombinePresetItem)                  \
    X(KivSpongeModesPresetContainer, KivPresetContainer, spongeModes, KivSpongeModePresetItem)                  \
    X(KivMoveModesPresetContainer, KivPresetContainer, moveModes, KivMoveModePresetItem)                        \
    X(KivTransformModesPresetContainer, KivPresetKeyNumberContainer, transformModes, KivTransformModePresetItem) \
    X(KivTransformPointsPresetContainer, KivPresetKeyNumberContainer, transformPoints,                          \
      KivTransformPointPresetItem)                                                                               \
    X(KivAspectRatiosPresetContainer, KivPresetKeyNumberContainer, aspectRatios, KivAspectRatioModePresetItem)  \
    X(KivElastifyModesPresetContainer, KivPresetKeyNumberContainer, elastifyModes, KivElastifyModePresetItem)   \
    X(KivWetPaintConfigurationsPresetContainer, KivPresetKeyNumberContainer, wetPaintConfigurations,            \
      KivWetPaintConfigurationPresetItem)

// The units entry, for example, becomes a final class KivUnitsPresetContainer derived from
// KivOptionListPresetContainer<KivPresetKeyNumberContainer>, whose constructor passes
// KivOptionLists::units() and KivUnitPresetItem::itemClass().
KIV_OPTION_LIST_CONTAINERS(KIV_OPTION_LIST_CONTAINER)

// The tool-pack list: nothing creates it and the preset manager has no accessor
// for it; the packs of the tool palettes come from the tools themselves. Its
// default group has no rows.
class KivToolPacksPresetContainer final : public KivPresetKeyNumberContainer {
public:
    // With no KivOptionList behind it, this class has to answer itself what the template reads
    // from the list for the others.
    QString name() const override { return QStringLiteral("ToolPacks"); }
    // Kept equal to name(), as the template does for the generated containers.
    QString folderName() const override { return QStringLiteral("ToolPacks"); }
    KivPresetContainerType type() const override { return OptionList; }
    // Returned directly from the item class, with no registry lookup and so no fallback to the
    // base item class.
    const KivPresetItemClass& itemClass() const override { return KivToolPackPresetItem::itemClass(); }
    QString fileExtension() const override { return QStringLiteral("morvessan_toolpacks"); }
    // The group is a temporary that lives until the end of this statement, long enough for
    // saveNewGroup() to use the reference it is given.
    void createDefaultGroupAtURL(const QUrl& url) override { saveNewGroup(*emptyGroupWithURL(url)); }
};
