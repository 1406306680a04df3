#pragma once

#include "engine/properties/KivLayerEffectsPresetContainer.h"
#include "engine/properties/KivOptionListPresetContainers.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The registry of preset kinds: one container for every preset library
// (brushes, colours, gradients, stamp images, patterns, tools, layer-effect
// sets) and for every fixed option list. Everything else reaches a container
// through the accessor of the shared manager (`unitsContainer()` ...), or by
// the accessor's name (`containerWithName("unitsContainer")`). A container is
// created on the first call of its accessor and lives as long as the manager;
// the first call of `toolsContainer()` also activates the remembered or
// default tool.
//
// The libraries of the brush and preset areas install their container
// classes with `registerContainerFactory` before first use; until then a
// library is a `KivLibraryPresetContainer` with the library's names,
// extensions and imports.
//
// Main thread only, except `sharedInstance`.
class KivPresetManager {
public:
    using Factory = std::function<std::shared_ptr<KivPresetContainer>()>;
    using Completion = KivPresetContainer::Completion;

    static std::shared_ptr<KivPresetManager> sharedInstance();
    // Drops the shared manager and its containers; for tests.
    static void resetSharedInstance();

    KivPresetManager();
    KivPresetManager(const KivPresetManager&) = delete;
    KivPresetManager& operator=(const KivPresetManager&) = delete;

    // The accessors, in the order in which they are declared; `start` marks the
    // containers created at start (their position in `allContainers`), 0 the
    // others.
#define KIV_PRESET_MANAGER_CONTAINERS(X)                                                        \
    X(layerBlendingsContainer, setLayerBlendingsContainer, KivLayerBlendingsPresetContainer, 1) \
    X(groupBlendingsContainer, setGroupBlendingsContainer, KivGroupBlendingsPresetContainer, 2) \
    X(auxStampBlendingsPresetContainer, setAuxStampBlendingsPresetContainer,                    \
      KivAuxStampBlendingsPresetContainer, 3)                                                   \
    X(patternBlendingsPresetContainer, setPatternBlendingsPresetContainer,                      \
      KivPatternBlendingsPresetContainer, 4)                                                    \
    X(interpolationsContainer, setInterpolationsContainer, KivInterpolationsPresetContainer, 5) \
    X(backgroundTypesContainer, setBackgroundTypesContainer, KivBackgroundTypesPresetContainer, 0) \
    X(orientationTypesContainer, setOrientationTypesContainer, KivOrientationTypesPresetContainer, 0) \
    X(printPaperTypesContainer, setPrintPaperTypesContainer, KivPrintPaperTypesPresetContainer, 0) \
    X(unitsContainer, setUnitsContainer, KivUnitsPresetContainer, 6)                            \
    X(colorsContainer, setColorsContainer, KivPresetContainer, 7)                               \
    X(stampTypesContainer, setStampTypesContainer, KivStampTypesPresetContainer, 8)             \
    X(sampleSourcesContainer, setSampleSourcesContainer, KivSampleSourcesPresetContainer, 9)    \
    X(toolTypesContainer, setToolTypesContainer, KivToolTypesPresetContainer, 10)               \
    X(brushesContainer, setBrushesContainer, KivPresetContainer, 11)                            \
    X(toolsContainer, setToolsContainer, KivToolsPresetContainer, 12)                           \
    X(imagesContainer, setImagesContainer, KivPresetContainer, 13)                              \
    X(patternsContainer, setPatternsContainer, KivPresetContainer, 14)                          \
    X(strokePositionsContainer, setStrokePositionsContainer, KivStrokePositionsPresetContainer, 15) \
    X(glowPositionsContainer, setGlowPositionsContainer, KivGlowPositionsPresetContainer, 16)   \
    X(bevelPositionsContainer, setBevelPositionsContainer, KivBevelPositionsPresetContainer, 17) \
    X(effectAlgorithmsPresetContainer, setEffectAlgorithmsPresetContainer,                      \
      KivEffectAlgorithmsPresetContainer, 18)                                                   \
    X(layerMaskingsPresetContainer, setLayerMaskingsPresetContainer, KivLayerMaskingsPresetContainer, 0) \
    X(combinesPresetContainer, setCombinesPresetContainer, KivCombinesPresetContainer, 0)       \
    X(transformModesPresetContainer, setTransformModesPresetContainer, KivTransformModesPresetContainer, 0) \
    X(transformPointsPresetContainer, setTransformPointsPresetContainer,                        \
      KivTransformPointsPresetContainer, 0)                                                     \
    X(drawingModesPresetContainer, setDrawingModesPresetContainer, KivDrawingModesPresetContainer, 0) \
    X(canvasAnchorsPresetContainer, setCanvasAnchorsPresetContainer, KivCanvasAnchorsPresetContainer, 0) \
    X(aspectRatiosPresetContainer, setAspectRatiosPresetContainer, KivAspectRatiosPresetContainer, 0) \
    X(dynamicsSizeStylusContainer, setDynamicsSizeStylusContainer, KivDynamicsSizeStylusPresetContainer, 19) \
    X(dynamicsAngleStylusContainer, setDynamicsAngleStylusContainer,                            \
      KivDynamicsAngleStylusPresetContainer, 20)                                                \
    X(dynamicsSizeContainer, setDynamicsSizeContainer, KivDynamicsSizePresetContainer, 21)      \
    X(dynamicsAngleContainer, setDynamicsAngleContainer, KivDynamicsAnglePresetContainer, 22)   \
    X(layerEffectsPresetContainer, setLayerEffectsPresetContainer, KivLayerEffectsPresetContainer, 0) \
    X(gradientsContainer, setGradientsContainer, KivPresetContainer, 23)                        \
    X(gradientRepeatsContainer, setGradientRepeatsContainer, KivGradientRepeatsPresetContainer, 0) \
    X(gradientShapesContainer, setGradientShapesContainer, KivGradientShapesPresetContainer, 0) \
    X(wetPaintConfigurationsContainer, setWetPaintConfigurationsContainer,                      \
      KivWetPaintConfigurationsPresetContainer, 0)                                              \
    X(toneRangesContainer, setToneRangesContainer, KivToneRangesPresetContainer, 0)             \
    X(spongeModesContainer, setSpongeModesContainer, KivSpongeModesPresetContainer, 0)          \
    X(moveModesContainer, setMoveModesContainer, KivMoveModesPresetContainer, 0)                \
    X(edgeModesContainer, setEdgeModesContainer, KivEdgeModesPresetContainer, 0)                \
    X(imageSizesContainer, setImageSizesContainer, KivImageSizesPresetContainer, 0)             \
    X(brushAutosetBlendingsContainer, setBrushAutosetBlendingsContainer,                        \
      KivBrushAutosetBlendingsPresetContainer, 0)                                               \
    X(textAlignmentsPresetContainer, setTextAlignmentsPresetContainer, KivTextAlignmentsPresetContainer, 0) \
    X(fillEdgesPresetContainer, setFillEdgesPresetContainer, KivFillEdgesPresetContainer, 0)    \
    X(grayscaleMethodsPresetContainer, setGrayscaleMethodsPresetContainer,                      \
      KivGrayscaleMethodsPresetContainer, 0)                                                    \
    X(rgbaChannelsPresetContainer, setRgbaChannelsPresetContainer, KivRGBAChannelsPresetContainer, 0) \
    X(coordinateChangesPresetContainer, setCoordinateChangesPresetContainer,                    \
      KivCoordinateChangesPresetContainer, 0)                                                   \
    X(elastifyModesPresetContainer, setElastifyModesPresetContainer, KivElastifyModesPresetContainer, 0)

#define KIV_PRESET_MANAGER_ACCESSOR(accessor, setter, Class, start)              \
    std::shared_ptr<Class> accessor() {                                          \
        return std::dynamic_pointer_cast<Class>(containerForAccessor(QStringLiteral(#accessor))); \
    }                                                                            \
    void setter(const std::shared_ptr<Class>& container) {                       \
        setContainerForAccessor(QStringLiteral(#accessor), container);           \
    }
    KIV_PRESET_MANAGER_CONTAINERS(KIV_PRESET_MANAGER_ACCESSOR)
#undef KIV_PRESET_MANAGER_ACCESSOR

    // Every accessor name, in declaration order.
    static const std::vector<QString>& accessorNames();

    // The containers created at start, in their fixed order (created if need be).
    std::vector<std::shared_ptr<KivPresetContainer>> allContainers();
    void createNecessaryContainers() { allContainers(); }
    // The container of the accessor with this name, or none for any other name.
    std::shared_ptr<KivPresetContainer> containerWithName(const QString& name);
    // The container of the accessor if it exists already; never creates one.
    std::shared_ptr<KivPresetContainer> existingContainerWithName(const QString& name) const;
    // The tool list if it exists already; never creates nor activates one
    // (unlike `toolsContainer()`).
    std::shared_ptr<KivToolsPresetContainer> existingToolsContainer() const;

    // Whether some start container imports files of this name (by the lower-cased extension).
    bool isFileSupported(const QString& fileName);
    // Hands the file to the first start container that imports it. Afterwards a
    // temporary copy in the application's inbox is deleted (through the deleter
    // the document importer installs), and the completion receives the
    // container's error unchanged. A file nobody imports is left alone and the
    // completion receives an error saying so.
    void importFromURL(const QUrl& url, bool append, Completion completion);
    // Saves the current groups of the libraries that have one loaded, except
    // the tools (they save their own groups). False, with the first error, when
    // a save failed; the other libraries are saved all the same.
    [[nodiscard]] bool saveAll(Error* error = nullptr);

    // Error domain of imports no container takes.
    static const QString ErrorDomain;  // "KivPresetManagerErrorDomain"
    enum ErrorCode { UnsupportedFile = 1 };

    // Installs the container class of an accessor (before its first use). The
    // factory must make a container of the accessor's class.
    static void registerContainerFactory(const QString& accessorName, Factory factory);
    // Deletes the file when it is a temporary copy in the application's inbox.
    static void setTemporaryCopyDeleter(std::function<void(const QUrl&)> deleter);

    // The library container supplying objects of a named slot: "pattern" and
    // "patternItem" the patterns, "gradient" and "gradientItem" the gradients,
    // "imageItem" the stamp images, any name containing "color" the colours;
    // none for other names.
    std::shared_ptr<KivPresetContainer> presetContainerForObjectName(const QString& name);

private:
    std::shared_ptr<KivPresetContainer> containerForAccessor(const QString& accessor);
    void setContainerForAccessor(const QString& accessor, std::shared_ptr<KivPresetContainer> container);

    std::map<QString, std::shared_ptr<KivPresetContainer>> containers_;
};
