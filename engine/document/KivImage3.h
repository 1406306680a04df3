#pragma once

#include "engine/document/KivMergerImage.h"
#include "engine/document/KivLayerFileReadAhead.h"
#include "engine/document/KivTextLayerImage.h"
#include "engine/graph/KivGraphImage.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"
#include "platform/Color.h"
#include "platform/Error.h"

#include <QImage>
#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileWrapper;
class KivCanvas;
class KivMipmapBuffer;
class KivStorage2;
class KivTiledBuffer;
class KivDrawableMerger;
class KivEffectSet;
class KivPresetItem;
class KivElastifyTrans;
class KivLayer3;
class KivGradientLayer;
class KivGradientPresetItemInterface;
class KivPatternLayer;
class KivPatternPresetItemInterface;
class Color;
class KivFeaturable;
class KivContentMerger;
class KivGroupMerger;
class KivLayersGroup;
class KivGuidelines;
class KivImageSelect;
class KivLoadContentMerger;
class KivMerger;
class KivNode3;
class KivProperties;
class KivRootLayers;
class KivSelectable;
class KivStorage2;
class KivTextLayer;
struct AttributedString;
class NotificationCenter;
class UndoManager;

// The document: one layered image of a fixed pixel size with its layer tree,
// its document properties (helpers, grid, snapping, resolution, symmetry), its
// undo manager and its compositing graph, which it reconnects lazily when the
// tree changed and whose parameters it refreshes before each processing pass.
// Main thread only, except cleanup().
class KivImage3 : public KivMergerImage,
                  public KivGraphImage,
                  public KivPropertiesDelegate,
                  public KivTextLayerImage,
                  public std::enable_shared_from_this<KivImage3> {
public:
    // The user setting with the levels of undo of a new document (default 20).
    static const QString UndoStepsSettingKey;             // "MVSettingUndoStepsKey"
    static const QString LayerTreeDidChangeNotification;  // "KivLayerTreeDidChange"

    // The edits that may be open on the document, one at a time.
    struct EditState {
        bool transforming = false;
        bool elastifying = false;
        bool movingLayerPart = false;
        bool specialTransforming = false;
        bool filtering = false;
        bool quickAdjusting = false;
        bool layerAdjusting = false;
        bool layerAdjustingJustAdded = false;
        bool featuring = false;
        bool operating = false;
        bool editingLayerEffects = false;
        bool typing = false;
    };

    // A blank document of the size with an empty layer tree.
    static std::shared_ptr<KivImage3> initWithSize(CGSize size);
    // The off-screen document brush previews are painted in; it posts no tree
    // changes. A layer of grey 0.18 under an empty layer with a paint drawable.
    static std::shared_ptr<KivImage3> initForBrushPreviewWithSize(CGSize size);
    // Clears the preview document's top drawable and paints the brush's preview
    // stroke on it (with `allowHardEdge`, following the active tool's hard
    // edge); false when no painter is installed or the document has no drawable.
    bool paintBrushPreviewWithBrush(KivPresetItem& brush, bool allowHardEdge);
    // The painting tools install the painter of brush previews.
    using BrushPreviewPainter =
        std::function<bool(KivImage3& image, const std::shared_ptr<KivDrawableMerger>& drawable, KivPresetItem& brush,
                           bool allowHardEdge)>;
    static void setBrushPreviewPainter(BrushPreviewPainter painter);
    ~KivImage3() override;
    KivImage3(const KivImage3&) = delete;
    KivImage3& operator=(const KivImage3&) = delete;
    KivImage3() = default;

    // Tears the layer tree down. From another thread it is posted to the main
    // thread and runs there; the caller does not wait.
    void cleanup();
    bool isCleanedUp() const { return cleanedUp_; }


    // --- Elements ------------------------------------------------------------------------
    const std::shared_ptr<KivRootLayers>& rootLayers() const { return rootLayers_; }
    std::shared_ptr<KivProperties> properties() const override { return properties_; }
    std::shared_ptr<UndoManager> undoManager() const override { return undoManager_; }
    void setUndoManager(std::shared_ptr<UndoManager> undoManager) { undoManager_ = std::move(undoManager); }
    const std::shared_ptr<NotificationCenter>& notificationCenter() const { return center_; }
    // The canvas that shows the document; held weakly.
    std::shared_ptr<KivCanvas> canvas() const { return canvas_.lock(); }
    void setCanvas(const std::weak_ptr<KivCanvas>& canvas) { canvas_ = canvas; }
    // The selection mask, made with the document.
    const std::shared_ptr<KivSelectable>& selectable() const { return selectable_; }
    void setSelectable(std::shared_ptr<KivSelectable> selectable) { selectable_ = std::move(selectable); }
    // The selection commands.
    const std::shared_ptr<KivImageSelect>& select() const { return select_; }
    void setSelect(std::shared_ptr<KivImageSelect> select);
    const std::shared_ptr<KivMerger>& activeLayer() const { return activeLayer_; }
    bool hasActiveLayer() const { return activeLayer_ != nullptr; }
    const std::shared_ptr<KivFeaturable>& featurable() const { return featurable_; }
    // The user's guides, the guides of moving layers and the grid.
    const std::shared_ptr<KivGuidelines>& guidelines() const { return guidelines_; }
    void setGuidelines(std::shared_ptr<KivGuidelines> guidelines) { guidelines_ = std::move(guidelines); }
    EditState& editState() { return editState_; }
    const EditState& editState() const { return editState_; }

    CGSize size() const override { return size_; }
    // Stores the size and rebuilds the grid; the layers are resized by their callers.
    void setSize(CGSize size);
    bool preview() const { return preview_; }
    void setPreview(bool preview) { preview_ = preview; }
    int32_t mipmapLevel() const override { return mipmapLevel_; }
    // The display level, 1 (full size) to 4.
    void setMipmapLevel(int32_t level);
    const QVariantMap& exifData() const { return exifData_; }
    void setExifData(const QVariantMap& data) { exifData_ = data; }
    const std::any& undoObject() const { return undoObject_; }
    void setUndoObject(std::any object) { undoObject_ = std::move(object); }
    const std::optional<Error>& error() const { return error_; }
    void setError(std::optional<Error> error) { error_ = std::move(error); }
    QUrl documentURL() const override { return documentURL_; }
    void setDocumentURL(const QUrl& url) { documentURL_ = url; }
    std::shared_ptr<FileWrapper> fileWrapper() const override { return fileWrapper_; }
    std::optional<KivLayerFileRead> takeLayerFileRead(const QString& path) override;
    void setFileWrapper(std::shared_ptr<FileWrapper> wrapper) { fileWrapper_ = std::move(wrapper); }
    void addRecoverableError(const Error& error) override;
    const KivPerspectiveTransform& currentPerspectiveTransform() const { return currentPerspectiveTransform_; }
    void setCurrentPerspectiveTransform(const KivPerspectiveTransform& t) { currentPerspectiveTransform_ = t; }
    bool disableLayerTreeDidChangeNotification() const { return disableLayerTreeDidChangeNotification_; }
    void setDisableLayerTreeDidChangeNotification(bool value) { disableLayerTreeDidChangeNotification_ = value; }

    // --- What is drawn over the canvas and what points snap to ------------------------------
    bool drawGuidelines() const;
    bool drawGrid() const;
    bool drawPixelGrid() const;
    // The active tool's own "snap" when it has one, else the document's.
    bool snap() const;
    // Off while a drag must not snap to the user's guides (a new guide dragged
    // out of a ruler, layers being moved); on again when the drag ends or a tool
    // is activated.
    bool snapToGuidelines() const;
    // The grid is a target only while it is drawn.
    bool snapToGrid() const;
    bool snapToImageBounds() const;
    bool snapToImageCenter() const;
    bool snapToLayerBounds() const;
    bool snapToLayerCenter() const;
    bool snappingToGuidelinesDisabled() const { return disableSnappingToGuidelines_; }
    void disableSnappingToGuidelines() { disableSnappingToGuidelines_ = true; }
    void enableSnappingToGuidelines() { disableSnappingToGuidelines_ = false; }

    // --- Properties -----------------------------------------------------------------------
    void buildProperties();
    void buildSymmetryProperties();
    // Copies the helper, grid and snapping settings of another document.
    void updateBasicSettingsFromKivImage(const std::shared_ptr<KivImage3>& other);
    // A vertical axis through the centre (mirroring left and right).
    void resetSymmetryToHorizontal();
    // A horizontal axis through the centre.
    void resetSymmetryToVertical();
    QStringList propertiesIgnoredUndoKeys() const;
    void propertyChanged(const std::optional<QString>& key) override;

    // --- Graph ------------------------------------------------------------------------------
    void invalidateGraph() override { graphIsInvalid_ = true; }
    bool graphIsInvalid() const { return graphIsInvalid_; }
    void updateGraph();
    void updateGraphIfNecessary() override;
    void rebuildGraph();
    void updateGraphParameters();
    std::shared_ptr<KivNode3> displayNode() const override;
    // Marks the display's tiles of every level visible where they meet the part
    // of the document the canvas shows (none without a canvas).
    void updateTilesVisibility();

    // --- Layer tree queries ---------------------------------------------------------------------
    // Every list is in tree order: each group's children bottom first, a group
    // after all of its descendants, so the last entry is the topmost; the root
    // is never listed.
    using MergerList = std::vector<std::shared_ptr<KivMerger>>;
    bool hasActiveLayerTypeLayer() const { return layerTypeActiveLayer() != nullptr; }
    bool hasActiveAdjustmentLayer() const { return adjustmentTypeActiveLayer() != nullptr; }
    // The active layer when it is of the kind, else none.
    std::shared_ptr<KivLayer3> layerTypeActiveLayer() const;
    std::shared_ptr<KivMerger> textTypeActiveLayer() const;
    std::shared_ptr<KivMerger> adjustmentTypeActiveLayer() const;
    // The drawable of the active raster layer.
    std::shared_ptr<KivDrawableMerger> activeDrawable() const;
    bool hasSelectedLayers() const;
    // No touch reaches the tools while a processing pass runs.
    bool canSendTouchToActiveTool() const;
    MergerList allMergers() const;
    MergerList allLayers() const;
    MergerList allContentMergers() const;
    // The content layers; their count numbers new layers.
    MergerList allLayersAndVectors() const { return allContentMergers(); }
    MergerList allLayersAndGroupsAndAdjustments() const;
    MergerList selectedLayers() const;
    std::shared_ptr<KivMerger> lastSelectedLayer() const;
    // A selected group comes after a selected layer inside it.
    std::shared_ptr<KivMerger> topmostSelectedLayer() const;
    MergerList selectedLayersExcludingLayer(const KivMerger* layer) const override;
    MergerList selectedLayersAndGroupsAndAdjustments() const;
    QStringList selectedLayersIdentifiers() const;
    MergerList selectedRasterizableLayers() const;
    // Whether every identifier names its own layer of the tree.
    bool doLayersExistWithIdentifiers(const QStringList& identifiers) const;
    std::shared_ptr<KivMerger> mergerWithIdentifier(const QString& identifier) const;
    MergerList expandedGroups() const;
    QStringList expandedGroupsIdentifiers() const;
    MergerList reallyVisibleMergers() const;
    MergerList reallyVisibleContentMergers() const;
    MergerList enabledMergers() const;
    // The snapping targets of the move and transform tools.
    MergerList unselectedReallyVisibleContentMergers() const;
    // The list without the layers of groups that are themselves listed.
    static MergerList layersExcludingLayersInGroups(const MergerList& mergers);
    static bool groupContainsPositionLockedLayers(const KivMerger& group);
    // The selected raster content, a selected group contributing its raster layers.
    MergerList selectedLoadContentLayersInclLayersFromSelectedGroup() const;
    // The selected layers with pixels or a transform of their own, a selected
    // group contributing its descendants that have one.
    MergerList selectedTransformableLayersInclLayersFromSelectedGroup() const;
    // The selected movable layers, a selected group contributing its movable
    // descendants; empty as soon as a selected group holds a position-locked layer.
    MergerList selectedMovableLayersInclLayersFromSelectedGroup() const;
    MergerList selectedVisibleMovableLayersInclLayersFromSelectedGroup() const;
    // A selected content layer is position-locked, or any group holds one.
    bool selectedMovableLayersContainPositionLockedLayers() const;

    // --- Layer selection and the active layer ----------------------------------------------------
    // Deselects every layer, group and adjustment layer.
    void deselectLayers();
    // Makes the merger the only selected layer (none for null), expanding the
    // groups around it when asked; nothing when it is already the active layer.
    void activateMerger(const std::shared_ptr<KivMerger>& merger, bool expand = false);
    // The single selected layer becomes the active layer (none with none or
    // several selected), and the active tool's drawable moves to it.
    void updateActiveLayer() override;
    // Grows the selected raster layers and the selection mask to their content where needed.
    void updateSelectedLayerSizesIfNecessary();
    // A new RAM storage of the document's size with the composite: the whole
    // visible image, or only the selected layers without their layer effects
    // (one selected layer composited as a plain layer, even a mask). The caller
    // cleans it up. Selected layers that are all hidden are shown for it.
    // Neither the layers' flags nor the undo history keep any trace of it.
    std::shared_ptr<KivStorage2> mergedRAMStorage(bool wholeImage);
    // None of the mergers is really visible (true for none).
    static bool areAllMergersReallyHidden(const MergerList& mergers);
    // What the active adjustment layer receives: the composite of the layers
    // below it, or while a raster layer is quickly adjusted its own pixels;
    // none otherwise. The caller cleans it up.
    std::shared_ptr<KivStorage2> mergedRAMStorageForActiveAdjustmentLayer();
    // Switches off every layer from the top down to the adjustment layer (for
    // a clipping one, everything but the layer it clips), without undo.
    void enableSourceMergersForAdjustmentLayer(const std::shared_ptr<KivMerger>& adjustmentLayer);
    // Gives the active raster layer a drawable of the active tool's class and
    // mode, unless the tool paints through none.
    void addDrawableIfActiveToolNeedsIt();
    void deleteDrawableIfExists();
    // The active raster layer and the selection mask fit their rectangles to
    // their content and the document.
    void updateActiveLayerSizeIfNecessary();
    // Posts the layer-tree change unless this is a preview or it is switched off.
    void updateLayersTreeView();

    // --- Elastify (KivImage3Elastify.cpp) --------------------------------------------------------
    // While the elastify tool is active every selected raster layer, those of
    // selected groups included, carries an elastify merger with its size locked;
    // the other commands act on the active layer's merger and do nothing without one.
    void startElastifying();
    // Detaches every elastify merger without applying it and unlocks the sizes.
    void endElastifying();
    // One dab on the active layer's field; with `refresh` the preview follows.
    void elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector, int64_t mode,
                            bool refresh);
    void elastifyAddUndoStep();
    // The brush size in the active layer's pixels; 1 without an elastify merger.
    double elastifySizeInLayerPixels() const;
    void resetElastifying();
    void refreshElastifying();
    // Shows a progress alert, applies the active layer's deformation as one undo
    // step with the title, hides the alert and runs the completion.
    void applyElastifyingWithUndoTitle(const QString& title, std::function<void()> completion);
    // The applying itself, without the alert.
    void applyElastifyingNowWithUndoTitle(const QString& title);
    std::shared_ptr<KivElastifyTrans> activeElastifyTrans() const;

    // --- Transform edit and part move (KivImage3Transforming.cpp) -------------------------------
    // Whether an edit holds the document (filtering, transforming, elastifying,
    // featuring, quick or layer adjusting, typing); a part move and an operation
    // do not count. The menus and the autosaver wait while it holds.
    bool isEditingInProgress() const;
    bool isTransforming() const { return editState_.transforming; }
    bool isElastifying() const { return editState_.elastifying; }
    // Attaches a pending perspective transform to every selected raster layer,
    // those of selected groups included, with every size locked.
    void startTransforming();
    // The transform shown live on the layers of the edit.
    void setTransformablePerspectiveTransform(const KivPerspectiveTransform& transform);
    // Writes the transform into the layers of the edit and moves the selection
    // by it, as one undo step; the edit stays open.
    void applyTransformingWithUndoTitle(const QString& title);
    // Detaches the transforms of the layers the edit started with and unlocks the sizes.
    void endTransforming();
    // Every raster layer and the selection mask keep their rectangles while locked.
    void lockSize();
    void unlockSize();
    // Begins moving the selected part of the active raster layer; a duplicate
    // leaves the pixels in place and moves a copy.
    void startMovingLayerPartWithDuplicate(bool duplicate);
    // The offset shown live, rounded to whole pixels.
    void setMovingLayerPartOffset(CGPoint offset);
    // Writes the moved part and moves the selection with it as one undo step, and ends the move.
    void applyMovingLayerPartWithUndoTitle(const QString& title);

    // --- Typing edit (KivImage3Typing.cpp) --------------------------------------------------------
    static const QString TextToolEndEditingRequestNotification;  // "KivTextToolEndEditingRequest"
    bool isTyping() const override { return editState_.typing; }
    Error documentError() const override { return error_.value_or(Error()); }
    void setDocumentError(const Error& error) override { error_ = error; }
    // A text layer at the origin, named after its text, added as "Add Text Layer".
    std::shared_ptr<KivTextLayer> addTextLayerWithString(const AttributedString& string, CGPoint origin);
    // The same, becoming the active layer, and typing starts in it.
    std::shared_ptr<KivTextLayer> addTextLayerAndStartTypingWithString(const AttributedString& string,
                                                                       CGPoint origin);
    // The active text layer renders nothing while the editing view shows its text.
    void startTyping();
    void startTypingAtLocation(CGPoint location);
    // The typed text into the active text layer and the layer renamed after
    // it, as one step with the title; nothing changes for a blank text.
    void applyTypingWithUndoTitle(const QString& title);
    // Folds the typing offset into the layer's transform, renders the layer
    // again and posts the end-editing request.
    void endTyping();
    // The plain text with line feeds as spaces, cut to 20 UTF-16 units without
    // splitting a character made of two.
    static QString layerNameFromString(const AttributedString& string);

    // --- Picking layers and sampling colours (document pixels) -----------------------------------
    // A content layer is hit where its own pixel under the point has any alpha.
    // Activates the topmost really visible, movable layer hit at the point (a
    // text layer only where its text is touched), or deselects every layer.
    void activateVisibleMovableLayerAtLocation(CGPoint location);
    // The same search, text by its pixels: activates the layer when it lies in
    // the root, else its top-level group, or nothing when that group holds a
    // position-locked layer or no layer is hit.
    void activateRootGroupWithVisibleMovableLayerAtLocation(CGPoint location);
    // What the user may pick at the point, topmost first: the hit layers with
    // every group around them, and every visible adjustment layer.
    MergerList visibleMergersAtLocation(CGPoint location) const;
    // The really visible text layers whose text is touched, in tree order.
    MergerList visibleTextLayersAtLocation(CGPoint location) const;
    // The active text layer when it is touched, else the topmost touched one.
    std::shared_ptr<KivMerger> activeOrTopmostVisibleTextLayerAtLocation(CGPoint location) const;
    // The composite's colour, its tile brought up to date first; none outside the document.
    std::optional<Color> sampleColorAtPoint(CGPoint point);
    // The composite's colours of the square of the size around the point's
    // pixel (from floor − size / 2), row by row; none outside the document.
    std::vector<Color> sampleAreaAtPoint(CGPoint point, int size);
    // The active content layer's own colour, else the composite's.
    std::optional<Color> sampleColorInActiveLayerAtPoint(CGPoint point);
    // The merger's stored content (no pending stroke or transform), clear
    // where it has no tile; none outside the document or for a merger without content.
    std::optional<Color> sampleColorInMerger(const std::shared_ptr<KivMerger>& merger, CGPoint atPoint) const;

    // --- Merging layers ------------------------------------------------------------------------------
    // The isolated render: every layer's flags are stored, only the chosen ones
    // are switched on, the display renders them and everything is put back.
    // None of it reaches the undo history.
    void storeAllMergersEnabledProperty();
    void restoreAllMergersEnabledProperty();
    void storeMaskingForMergers(const MergerList& mergers);
    // Masks and clipping masks composite as plain layers until restored.
    void resetMaskingForMergers(const MergerList& mergers);
    void restoreMaskingForMergers(const MergerList& mergers);
    // Leaves only the mergers (a group with its descendants) switched on, each
    // with its stored flag or forced on, the groups around them neutral, and
    // answers the area the render must cover: the canvas and their content.
    CGRect enableForMergeWithMergers(const MergerList& mergers, bool forceEnable, bool forceDisablingEffects);
    bool canMergeDown() const;
    bool canMergeSelected() const;
    bool canMergeVisible() const;
    // Refused while no layer is visible: the result would be empty.
    bool canMergeAll() const;
    bool canMergeFlatten() const;
    bool canMergeGroup() const;
    bool areAllMaskingMergersAndParentSelectedForMaskingMerger(const std::shared_ptr<KivMerger>&) const { return true; }
    bool areAllMaskingMergersInGroupSelectedForMaskingMerger(const std::shared_ptr<KivMerger>&) const { return true; }
    // Each does nothing when its test refuses it.
    void mergeDown();
    void mergeSelected();
    // The hidden layers of a merged group are kept, below the merged layer.
    void mergeVisible();
    void mergeAll();
    // The visible image laid over white as the only layer.
    void mergeFlatten();
    void mergeGroup();
    // Renders the mergers into a new raster layer "Layer Merged N" that takes
    // the place of the last (topmost) of them, and deletes mergersToDelete, as
    // one undo step. mergersToKeep leave the deleted groups for the place just
    // below the new layer. With keepBottomSettings the last merger renders
    // with default settings and the new layer takes its settings over.
    void mergeMergers(const MergerList& mergers, const MergerList& mergersToDelete, const QString& undoTitle,
                      bool keepBottomSettings, const std::optional<Color>& opaqueColor,
                      const MergerList& mergersToKeep = {});
    // The mask layers directly over the merger rendered together into a RAM
    // storage of `bounds` (the caller cleans it up); `allDisabled` tells that
    // none of them is enabled, and they were forced on for it.
    std::shared_ptr<KivStorage2> mergedRamStorageForMasksForMerger(const std::shared_ptr<KivMerger>& merger,
                                                                   bool* allDisabled, CGRect* bounds);
    CGRect mergedBoundsForMasksForMerger(const std::shared_ptr<KivMerger>& merger, bool* allDisabled);
    // The merger's own pixels (a text, a fill, any kind) rendered alone, shown,
    // at full opacity and normal blending, without its masks and effects, into
    // a RAM storage of `bounds` (the caller cleans it up); none when nothing renders.
    std::shared_ptr<KivStorage2> ramStorageOfMergerAlone(const std::shared_ptr<KivMerger>& merger, CGRect* bounds);

    // --- Adding layers --------------------------------------------------------------------------------
    // Attaches the merger to the group at the index (clamped to the children),
    // registering its deletion as the inverse; while undoing or redoing the
    // undelete brackets register that instead.
    void addMerger(const std::shared_ptr<KivMerger>& merger, const std::shared_ptr<KivGroupMerger>& group,
                   std::size_t index);
    // The same as one undo step, the merger becoming the active layer.
    void addMerger(const std::shared_ptr<KivMerger>& merger, const std::shared_ptr<KivGroupMerger>& group,
                   std::size_t index, const QString& undoTitle);
    // At the insertion point: directly above the topmost selected layer, or on
    // top inside it when it is an expanded group; without a selection the root's
    // topmost layer is the reference, and in an empty document the root.
    void addMerger(const std::shared_ptr<KivMerger>& merger, const QString& undoTitle);
    // Names the layer "Layer N", N one more than the content layers, and adds it.
    void addLayer(const std::shared_ptr<KivLayer3>& layer, const QString& undoTitle);
    // A layer of the document's size filled with the colour.
    std::shared_ptr<KivLayer3> addLayerWithColor(const Color& color, const QString& undoTitle);
    std::shared_ptr<KivLayer3> addLayerWithColor(const Color& color);
    std::shared_ptr<KivLayer3> addEmptyLayerWithUndoTitle(const QString& undoTitle);
    std::shared_ptr<KivLayer3> addEmptyLayer();
    // A layer of the picture or bitmap with its top-left pixel at the origin.
    std::shared_ptr<KivLayer3> addLayerWithCGImage(const QImage& image, CGPoint origin, const QString& undoTitle);
    std::shared_ptr<KivLayer3> addLayerWithOSImage(const QImage& image, CGPoint origin, const QString& undoTitle);
    std::shared_ptr<KivLayer3> addLayerWithBMPData(const QByteArray& data, CGPoint origin, const QString& undoTitle);
    // Placed where centerCanvasInDocumentSpaceWithImageSize puts it.
    std::shared_ptr<KivLayer3> addLayerWithOSImage(const QImage& image, const QString& undoTitle);
    // The image file, turned upright, as a layer "Drag"; none, adding nothing,
    // when the file gives no image or the image is larger than the pixel budget.
    std::shared_ptr<KivLayer3> addLayerWithImageURL(const QUrl& url);
    // Where a pasted or imported image of the size goes: centred on the
    // selection, else on the middle of the canvas's view (of the document
    // without one), kept inside the document; an image as large as the document
    // is centred on it.
    CGPoint centerCanvasInDocumentSpaceWithImageSize(CGSize size) const;
    // A new expanded group "Group of Layers"; with `groupSelection` and several
    // layers selected, the selected layers grouped instead.
    std::shared_ptr<KivMerger> addLayersGroup(bool groupSelection);
    // Puts the mergers into a new group that takes the place of the topmost of
    // them, as one step "Group Layers"; none for an empty list.
    std::shared_ptr<KivLayersGroup> groupMergers(const MergerList& mergers);
    std::shared_ptr<KivLayersGroup> groupLayers() { return groupMergers(selectedLayers()); }

    // A gradient or pattern fill layer of a copy of the item, named and added
    // like a raster layer as the step "Add Layer".
    std::shared_ptr<KivGradientLayer> addGradientLayerWithGradient(
        const std::shared_ptr<KivGradientPresetItemInterface>& gradient);
    std::shared_ptr<KivPatternLayer> addPatternLayerWithPattern(
        const std::shared_ptr<KivPatternPresetItemInterface>& pattern);
    void addGradientLayer(const std::shared_ptr<KivGradientLayer>& layer);
    void addPatternLayer(const std::shared_ptr<KivPatternLayer>& layer);

    // --- Duplicating and pasting layers -------------------------------------------------------------
    // Copies of the selected layers directly above the last selected one, as
    // one step "Duplicate Layers"; nothing, and no step, without a selection.
    void duplicateSelectedLayers();
    // Copies of the mergers (a group's layers travel inside its copy) at the
    // index of the group, named "<name> copy", all selected, as one step
    // "Duplicate Layers" (or "Paste Layers" for a paste within the document).
    void duplicateMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                          std::size_t index, bool pasting);
    // The source's layers of those identifiers (unknown ones skipped) above this
    // document's last selected layer, or on top of the root without a selection.
    void pasteLayersWithIdentifiers(const QStringList& identifiers, const std::shared_ptr<KivImage3>& sourceImage);
    // Copies of another document's mergers, names kept, as one step "Paste Layers".
    void pasteMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group, std::size_t index);
    // Whether a top-level layer has exactly this name.
    bool checkNameIsInLayers(const QString& name) const;
    // "<name> copy", numbered to be unique among the top-level layers.
    QString copyNameForName(const QString& name) const;
    // A new document of this size, resolution and settings holding copies of the
    // selected layers at its top level (a selected group whole).
    std::shared_ptr<KivImage3> duplicateSelectedLayersToNewImage() const;

    // --- Deleting and moving layers ----------------------------------------------------------------
    // Deletes the selected layers as one step and activates the neighbour;
    // nothing, and no step, without a selection.
    void deleteSelectedLayers();
    // Deletes the mergers as one step "Delete layer" whose undo puts the very
    // same objects back; `undoGrouping` wraps the step in a group of its own.
    void deleteMergers(const MergerList& mergers, bool undoGrouping);
    // Detaches one merger, registering its re-insertion at its place.
    void deleteMerger(const std::shared_ptr<KivMerger>& merger);
    // Around the re-insertions of an undone deletion.
    void beginUndelete();
    void endUndelete();
    bool undeletingLayers() const { return undeletingLayers_; }
    // The first unselected sibling below the last of the mergers, else above
    // it, else its group (none for the root).
    std::shared_ptr<KivMerger> mergerToActivateAfterDeletingMergers(const MergerList& mergers) const;
    std::shared_ptr<KivMerger> mergerToActivateAfterDeletingSelectedLayers() const {
        return mergerToActivateAfterDeletingMergers(selectedLayers());
    }
    // A move is refused onto its own place (the last merger dropped on itself)
    // and into itself (a group into itself or one of its own groups). A null
    // group is the root.
    bool canMoveMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                        std::size_t index) const;
    bool canMoveMerger(const std::shared_ptr<KivMerger>& merger, const std::shared_ptr<KivGroupMerger>& group,
                       std::size_t index) const {
        return canMoveMergers({merger}, group, index);
    }
    bool canMoveSelectedMergersToGroup(const std::shared_ptr<KivGroupMerger>& group, std::size_t index) const {
        return canMoveMergers(selectedLayersAndGroupsAndAdjustments(), group, index);
    }
    // Moves the mergers, in their order, to the index of the group as one step
    // "Reorder Layers" (a layer inside a moved group travels with it); the index
    // counts the children before the move. False, changing nothing, for a move
    // the legality test refuses.
    [[nodiscard]] bool moveMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                                   std::size_t index);
    [[nodiscard]] bool moveMerger(const std::shared_ptr<KivMerger>& merger,
                                  const std::shared_ptr<KivGroupMerger>& group, std::size_t index) {
        return moveMergers({merger}, group, index);
    }
    [[nodiscard]] bool moveSelectedLayersToGroup(const std::shared_ptr<KivGroupMerger>& group, std::size_t index) {
        return moveMergers(selectedLayersAndGroupsAndAdjustments(), group, index);
    }
    // One merger's destination.
    struct MoveRecord {
        std::shared_ptr<KivMerger> sourceMerger;
        std::shared_ptr<KivGroupMerger> destGroupMerger;
        std::size_t insertIndex = 0;
    };
    // Performs the moves, registering the moves back as the inverse.
    void moveMergersWithMoveArray(std::vector<MoveRecord> moves);
    // The selected raster layers (those of selected groups included) drop
    // their pixels outside the document, as one step "Crop Layer".
    bool canCropSelectedLayersToImageBounds() const {
        return !selectedLoadContentLayersInclLayersFromSelectedGroup().empty();
    }
    void cropSelectedLayersToImageBounds();
    // The same layers cleared outside the selection, each fitted to what stays;
    // nothing without a selection.
    bool canCropSelectedLayersToSelection() const {
        return hasSelection() && !selectedLoadContentLayersInclLayersFromSelectedGroup().empty();
    }
    void cropSelectedLayersToSelection();

    // --- Layer state: ungrouping, visibility, locks, moves, whole-document undo -------------------
    // One merger selected and not a group, or several.
    bool canGroupLayers() const;
    // Exactly one group selected.
    bool canUngroupLayers() const;
    void ungroupLayers();
    // The children take the group's place in their order, selected, and the
    // group goes, as one step "Ungroup Layers".
    void ungroupGroup(const std::shared_ptr<KivGroupMerger>& group);
    bool canEnableLayers() const;
    bool canDisableLayers() const;
    // Each change a step of the layer's own properties.
    void enableSelectedLayers();
    void disableSelectedLayers();
    bool canRasterizeLayers() const;
    // Every selected rasterizable (text) layer becomes a raster layer in its
    // place, as one step "Rasterize".
    void rasterizeLayers();
    // The merger rendered alone into a raster layer that takes its place and
    // its settings, as one step "Rasterize". Without rasterizeEffects the
    // effects are left out of the pixels and the new layer keeps a copy of them.
    void rasterizeLayer(const std::shared_ptr<KivMerger>& merger, bool rasterizeEffects);
    bool canResetLayerTransform() const;
    // Drops the own transform of every selected text layer, as one step "Reset Transform".
    void resetLayerTransform();
    // Every raster layer's thumbnail redrawn on next use.
    void resetLayersThumbnails();
    // Every merger a layer (no group) that has the lock and is not locked (or,
    // to unlock, is locked); true for an empty list.
    bool canLockTransparencyForMergers(const MergerList& mergers) const;
    bool canUnlockTransparencyForMergers(const MergerList& mergers) const;
    bool canLockPositionForMergers(const MergerList& mergers) const;
    bool canUnlockPositionForMergers(const MergerList& mergers) const;
    bool canLockTransparencyForMerger(const std::shared_ptr<KivMerger>& merger) const { return canLockTransparencyForMergers({merger}); }
    bool canUnlockTransparencyForMerger(const std::shared_ptr<KivMerger>& merger) const {
        return canUnlockTransparencyForMergers({merger});
    }
    bool canLockPositionForMerger(const std::shared_ptr<KivMerger>& merger) const { return canLockPositionForMergers({merger}); }
    bool canUnlockPositionForMerger(const std::shared_ptr<KivMerger>& merger) const { return canUnlockPositionForMergers({merger}); }
    // The same on the selected layers; false without a selection.
    bool canLockTransparency() const;
    bool canUnlockTransparency() const;
    bool canLockPosition() const;
    bool canUnlockPosition() const;
    bool canLockUnlockTransparency() const { return canLockTransparency() || canUnlockTransparency(); }
    bool canLockUnlockPosition() const { return canLockPosition() || canUnlockPosition(); }
    void lockTransparency();
    void unlockTransparency();
    void lockPosition();
    void unlockPosition();
    void lockUnlockTransparency();
    void lockUnlockPosition();
    // The selected movable layers (those of selected groups included), then the
    // selection mask while there is a selection.
    MergerList layersToMove() const;
    MergerList visibleLayersToSnap() const;
    // Moves layersToMove by the delta from where each stood when its move
    // began; with `duplicate` the selected layers are first copied as a step
    // of its own, and the copies move.
    void changeMergersOriginsWithDelta(CGPoint delta, bool duplicate);
    struct OriginChange {
        std::shared_ptr<KivContentMerger> merger;
        CGPoint origin{};
    };
    // Puts each merger at its origin as one step "Move Layer" or "Move
    // Layers"; further moves of the same mergers right after fold into it.
    void changeMergersOriginsWithArray(const std::vector<OriginChange>& changes);
    // The brackets of a whole-document undo step "Resize Image 2": recorded,
    // inside the caller's undo group, by registerFullUndo around the full
    // records of every layer, and run only by the undo manager.
    void fullUndoStart(CGSize size);
    void fullUndoEnd(CGSize size);
    void registerFullUndoFromSize(CGSize oldSize, CGSize newSize);

    // --- Feature edits and the operation bracket ------------------------------------------------
    // Makes the feature of a feature run for the document; null when it cannot be made.
    using FeatureFactory = std::function<std::shared_ptr<KivFeaturable>(const std::shared_ptr<KivImage3>&)>;
    // The feature edit: the drawable goes, the feature host tool becomes active,
    // the feature made by `makeFeature` (named "Featurable") replaces any earlier
    // one and `featuring` is set. Nothing is featuring when no feature was made.
    void startFeatureWithClass(const FeatureFactory& makeFeature);
    // The empty feature edit: the feature host tool becomes active and `featuring` is set.
    void startNilFeature();
    // Releases the feature merger, clears `featuring` and gives the previous tool back.
    void endFeature();
    bool isFeaturing() const { return editState_.featuring; }
    // Around work on the whole tree: the graph is brought up to date before and
    // after, and the canvas content refreshed at the end.
    void startOperation();
    void endOperation();

    // --- Transforming the selected layers (Edit menu) --------------------------------------------
    // Some selected transformable layer (of a selected group too) is visible and none is position-locked.
    bool editCanTransform() const;
    // No selected transformable layer keeps to affine transforms.
    bool perspectiveTransformAllowed() const;
    // Null when none of those layers has content.
    CGRect contentBoundsOfSelectedTransformableLayersInclLayersFromSelectedGroup() const;
    // The single selected layer that keeps a transform of its own, else none.
    std::shared_ptr<KivMerger> mergerForDirectTransform() const;
    // Opens the free transform tool on the selected layers.
    void editTransform();
    // Turns or mirrors the selected layers as one step of the command's name;
    // inside an open transform edit only its handles move.
    void editTransformRotate90Right();
    void editTransformRotate90Left();
    void editTransformRotate180();
    void editTransformFlipHorizontal();
    void editTransformFlipVertical();
    void startSpecialTransform();
    void endSpecialTransformWithUndoTitle(const QString& title);

    // --- Image-wide commands (each one undo step of the whole document) ---------------------------
    bool imageCanResizeImage() const { return true; }
    bool imageCanResizeCanvas() const { return true; }
    bool imageCanTrim() const { return true; }
    bool imageCanRevealAll() const { return true; }
    bool imageCanTransform() const { return true; }
    bool imageCanCropToSelection() const { return hasSelection(); }
    // The canvas shrinks to what is not transparent (not of the top-left pixel's
    // colour, not of the bottom-right pixel's colour); nothing when nothing is
    // left or nothing would change.
    void imageTrimTransparent();
    void imageTrimTopLeft();
    void imageTrimBottomRight();
    void trimToBounds(CGRect bounds, const QString& undoTitle);
    // The canvas grows to hold every layer's content; recorded even when it already does.
    void imageRevealAll();
    // The canvas and every layer cut to the selection's bounds.
    void imageCropToSelection();
    // The composite's bounds for a trim mode (1 transparent, 2 top-left colour,
    // 3 bottom-right colour), the display brought up to date first.
    CGRect trimContentBoundsWithMode(int64_t mode);
    CGRect smartContentBounds();
    // Where the old canvas lies in the new one, 1 centre, 2 top left, 3 top
    // centre, 4 top right, 5 middle left, 6 middle right, 7 bottom left, 8 bottom
    // centre, 9 bottom right; any other value as top left.
    enum CanvasAnchor : int {
        CanvasAnchorCenter = 1,
        CanvasAnchorTopLeft = 2,
        CanvasAnchorTopCenter = 3,
        CanvasAnchorTopRight = 4,
        CanvasAnchorMiddleLeft = 5,
        CanvasAnchorMiddleRight = 6,
        CanvasAnchorBottomLeft = 7,
        CanvasAnchorBottomCenter = 8,
        CanvasAnchorBottomRight = 9,
    };
    // The offset the old canvas moves by when it is placed at the anchor of one of the new size.
    static CGPoint canvasOffsetForResize(CGSize oldSize, CGSize newSize, int anchor);
    void resizeCanvasTo(CGSize size, int anchor);
    // The canvas takes the size, every layer and the selection move by the
    // offset and, with `crop`, are cut to the new canvas.
    void resizeCanvasTo(CGSize size, CGPoint offset, bool crop, const QString& undoTitle);
    // Every layer and the selection resampled to the size; the resolution becomes
    // the document's.
    void resizeTo(CGSize size, int interpolation, int resolution);
    // The canvas turns about its centre (radians, clockwise on screen) or is
    // mirrored; the layers go with it.
    void imageTransformRotate90Right();
    void imageTransformRotate90Left();
    void imageTransformRotate180();
    void imageTransformFlipHorizontal();
    void imageTransformFlipVertical();
    void imageTransformRotate(double angle);
    // Every layer through the transform, the canvas becoming the bounds of its
    // mapped corners, moved to the origin.
    void imageTransformPerspective(const KivPerspectiveTransform& transform);
    // The symmetry guide hidden, its axis vertical through the centre.
    void hideAndResetSymmetry();
    void scaleSymmetry(CGPoint scale);
    // Sets the guide's two points, registering the old ones as the inverse.
    void udpateSymmetryP1(CGPoint p1, CGPoint p2);

    // --- Masks and clipping masks ------------------------------------------------------------------
    // No merger a mask (a clipping mask), a group or the bottom of its group,
    // and for masks no adjustment layer; true for an empty list.
    bool canEnableMaskForMergers(const MergerList& mergers) const;
    bool canEnableClippingMaskForMergers(const MergerList& mergers) const;
    // Every merger a mask or clipping mask and no group; true for an empty list.
    bool canDisableMaskOrClippingMaskForMergers(const MergerList& mergers) const;
    bool canEnableMaskForMerger(const std::shared_ptr<KivMerger>& merger) const {
        return canEnableMaskForMergers({merger});
    }
    bool canEnableClippingMaskForMerger(const std::shared_ptr<KivMerger>& merger) const {
        return canEnableClippingMaskForMergers({merger});
    }
    bool canDisableMaskOrClippingMaskForMerger(const std::shared_ptr<KivMerger>& merger) const {
        return canDisableMaskOrClippingMaskForMergers({merger});
    }
    // The same on the selected layers; false without a selection.
    bool canEnableMask() const;
    bool canEnableClippingMask() const;
    bool canDisableMaskOrClippingMask() const;
    void enableMask();
    void enableClippingMask();
    void disableMaskOrClippingMask();
    bool canMaskRevealAll() const { return true; }
    bool canMaskHideAll() const { return true; }
    bool canMaskRevealSelection() const;
    bool canMaskHideSelection() const;
    void maskRevealAll();
    void maskHideAll();
    void maskRevealSelection();
    void maskHideSelection();
    // A raster layer "Mask" acting as a mask over the canvas in the colour, or
    // grey as the selection covers (inverted: as it does not), added above the
    // selection as one step with the title.
    std::shared_ptr<KivLayer3> addMaskWithColor(const Color& color, const QString& undoTitle);
    std::shared_ptr<KivLayer3> addMaskFromSelectionWithInvert(bool invert, const QString& undoTitle);

    // --- Undo details ------------------------------------------------------------------------------
    QJsonObject undoDetails() const override;
    void updateFromUndoDetails(const std::optional<QJsonObject>& details) override;

    // --- Layer effects ---------------------------------------------------------------------------
    // The effects edit of the layer-effects panel: it opens on the active layer,
    // changes that layer's effects directly with undo registration off, and
    // records the whole edit as one step "Edit Layers Effects" when applied. It
    // stays on the layer it opened on: a change of the active layer applies it.
    bool canEditEffects() const;
    void startEditingLayerEffects();
    void applyAndFinishEditingLayerEffects() override;
    void cancelEditingLayerEffects();
    bool isEditingLayerEffects() const { return editState_.editingLayerEffects; }
    // Replaces the layer's effect set; with a title as an undo step of that name.
    void setLayerEffects(const std::shared_ptr<KivMerger>& layer, const std::shared_ptr<KivEffectSet>& effects,
                         const std::optional<QString>& undoTitle);
    bool canCopyEffects() const;
    void copyEffects();
    bool canPasteEffects() const;
    void pasteEffects();
    bool canClearEffects() const;
    void clearEffects();
    bool canEnableEffects() const;
    void enableEffects();
    bool canDisableEffects() const;
    void disableEffects();
    // Bakes the effects of the selected layers that have an enabled effect into
    // their pixels, as one step "Rasterize Effects".
    bool canRasterizeEffects() const;
    void rasterizeEffects();

    // --- Changes spread over several layers --------------------------------------------------
    void multiSetLayerProperty(const QString& key, float value,
                               const std::vector<std::shared_ptr<KivMerger>>& layers) override;
    void multiSetLayerFillEffectProperty(const QString& key, float value,
                                         const std::vector<std::shared_ptr<KivMerger>>& layers) override;
    // One entry: the property set, the key and the value to set.
    struct MultiLayerChange {
        std::shared_ptr<KivProperties> properties;
        QString key;
        float value = 0;
    };
    void addMultiLayerUndoWithArray(const std::vector<MultiLayerChange>& changes);
    bool multiLayerChangeProperty() const override { return multiLayerChangeProperty_; }
    void setMultiLayerChangeProperty(bool value) { multiLayerChangeProperty_ = value; }
    void refreshCanvas() override;
    void updateCanvasContent() override;
    void updateLayerThumbnails() override;

    // --- Description ------------------------------------------------------------------------------
    // A document read from its description: the layers read their pixel files
    // from the package folder or the package wrapper. Always a document; when
    // the description cannot be one (error 105: a size that is missing or
    // beyond the limits, a layer placed out of range, groups nested too deep)
    // it has no layer tree. A layer file that is missing or unreadable leaves
    // the layer empty and error 102 in error() and in `error`.
    static std::shared_ptr<KivImage3> initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                         Error* error);
    static std::shared_ptr<KivImage3> initWithDictionary(const QVariantMap& dictionary,
                                                         const std::shared_ptr<FileWrapper>& wrapper, Error* error);
    [[nodiscard]] bool commonInitWithDictionary(const QVariantMap& dictionary, Error* error);
    // A document from the PSD reader's dictionary: its layers, groups and
    // masks, or one layer "Background" of the merged image. None when the size
    // is missing or beyond the limits (`error` then says so).
    static std::shared_ptr<KivImage3> initWithPSDDictionary(const QVariantMap& dictionary, Error* error);
    // The pixel format of a PSD colour mode with that many channels.
    static int64_t formatFromColorModel(uint64_t colorModel, int64_t numberOfChannels);
    // Lets the storage manager turn the PSD reader's pixels into buffers; before the read.
    static void installPSDFormatSource();
    // "width", "height", "layers", "guidelines", "selection" (while something
    // is selected), "exif" (when there is any) and "properties".
    QVariantMap dictionaryValue();
    // Whether the selection mask holds any selected pixel.
    bool hasSelection() const;
    // The greatest depth of nested groups a description may have.
    static constexpr int MaximumGroupDepth = 64;

    // --- Package ------------------------------------------------------------------------------------
    // Writes every raster layer's file into "Layers" of the package folder (and
    // the selection mask's into "Selection"), copying the files of unchanged
    // layers from the previous package. Goes on after a failed layer; returns
    // false when any file failed, with the errors in `error`.
    [[nodiscard]] bool writeToURL(const QUrl& url, const QUrl& originalContentsURL, Error* error);
    [[nodiscard]] bool writeToURL(const QUrl& url, Error* error) { return writeToURL(url, QUrl(), error); }
    [[nodiscard]] bool writeToURL(const QUrl& url) { return writeToURL(url, QUrl(), nullptr); }
    // The last writeToURL found a file of the previous package changed since
    // the document last read or wrote it (another program's); that layer was
    // written from memory.
    bool foundLayerFilesChangedOnDisk() const { return layerFilesChangedOnDisk_; }
    void layerFileChangedOnDisk() override { layerFilesChangedOnDisk_ = true; }
    // The package the last writeToURL filled has replaced the document's file
    // (`saved`), or it has not and never will. Only then do the layers it
    // holds count as saved: a save that fails after the layers were written
    // leaves them changed, and the next save writes them again.
    void writtenLayerFilesDidBecomeSaved(bool saved);
    // The package's "Layers" folder, made with the folders above it; empty on failure.
    QUrl createLayersSubdirectory(const QUrl& url, Error* error);
    void writeToFileWrapper(const std::shared_ptr<FileWrapper>& packageWrapper);
    std::shared_ptr<FileWrapper> createLayersFileWrapperIfNecessary(const std::shared_ptr<FileWrapper>& packageWrapper);

    // --- Display buffer and composite images --------------------------------------------------
    // The display buffer's level (1 full size, to 4); getGLBuffer the document's own level.
    std::shared_ptr<KivTiledBuffer> getGLBufferForLevel(int32_t level) const;
    std::shared_ptr<KivTiledBuffer> getGLBuffer() const { return getGLBufferForLevel(mipmapLevel_); }
    // The canvas fits the whole document into its view.
    void scaleToFit();
    // Computes the level's out-of-date tiles now.
    void cleanDisplayBuffer() { cleanDisplayBufferInLevel(1); }
    void cleanDisplayBufferInLevel(int32_t level);
    void cleanDisplayBufferAtLocation(CGPoint location);
    // The level-1 tiles under the rectangle's corners.
    void cleanDisplayBufferInArea(CGRect area);
    void cleanDisplayBufferInAllLevels() {}
    // The full-size composite in RAM (with a platform image attached when asked);
    // the caller cleans it up.
    std::shared_ptr<KivStorage2> exportStorageWithAttachedCGImage(bool attached);
    QImage exportOSImage();
    QImage exportOSImageWithScreenScale();
    // The display level a target size is taken from: the smallest one still at
    // least the target in both directions.
    int32_t levelForTargetSize(CGSize target) const;
    // The composite fitted into the size at a scale not above `maxScale`. The
    // display buffer itself when nothing needs scaling (the caller must not
    // clean it up), else a new buffer.
    std::shared_ptr<KivMipmapBuffer> getMipmapBufferWithMaxSize(CGSize maxSize, double maxScale);
    QImage getOSImageWithMaxSize(CGSize maxSize, double maxScale);
    // The smallest display level at least as large as the size fitted, unscaled.
    QImage getUnscaledOSImageWithMinSize(CGSize minSize);
    // Exactly the size, the composite fitted inside and centred (or filling it,
    // cropped); null for an empty size.
    QImage getOSImageWithExactSize(CGSize size, double maxScale, bool fill);

    // --- Edit commands and the pasteboard ---------------------------------------------------------
    // Each command has its test, which the menus ask first; the commands do not
    // check again. Copies go to the general pasteboard as PNG and BMP.
    bool editCanCut() const;            // a raster active layer and something selected
    bool editCanCopy() const { return hasSelectedLayers(); }
    bool editCanCopyMerged() const { return true; }
    bool editCanPaste() const;          // a layer selected and an image on the pasteboard
    bool editCanClear() const { return hasActiveLayerTypeLayer(); }
    bool editCanInpaint() const;        // an enabled raster active layer and something selected
    bool editCanElastify() const;       // an enabled raster active layer
    bool editCanFill() const { return editCanElastify(); }
    bool editCanPasteWithoutFormat() const;
    void editCut();
    void editCopy() { doEditCopyMerged(false, true); }
    void editCopyUntrimmed() { doEditCopyMerged(false, false); }
    void editCopyMerged() { doEditCopyMerged(true, true); }
    void editCopyUntrimmedMerged() { doEditCopyMerged(true, false); }
    void editPaste();
    void editClear();
    void editInpaint();
    void editElastify();
    void editFill();
    void editPatternFill();
    void editFillWithWhite();
    void editFillWithBlack();
    void editFillWithGray();
    void editPasteWithoutFormat() {}
    // The selected layers' composite (or the whole image's, `merged`) inside the
    // selection, cut to the selection's bounds and, with `trim`, to its pixels,
    // written to the pasteboard; an empty copy leaves the pasteboard alone and
    // shows an alert.
    void doEditCopyMerged(bool merged, bool trim);
    // Lays the colour over the selected area of the active raster layer (all of
    // it without a selection) as one step with the title.
    void editFillWithColor(const Color& color, const QString& undoTitle);
    // The pasteboard's image: {"type": "bmp", "png" or "image", "data": its
    // bytes}; empty when it holds none.
    static QVariantMap clipoardImageDict();
    static bool clipoardContainsImage();
    static bool clipboardContainsText();
    // Read from the image's header without decoding it; zero without an image
    // or when the header tells no usable size.
    static CGSize clipoardImageSize();
    // Starts a filter by class name the way the application does (its panel,
    // its progress alert); installed by the application, none until then.
    using FilterStarter = std::function<void(const QString& filterClassName)>;
    static void setFilterStarter(FilterStarter starter);
    // Runs a filter without its panel on the image's active raster layer at
    // once (Edit > Clear and Cut, cropping to the selection); installed by the
    // filters, which this area cannot see. Without one those commands clear
    // the pixels themselves.
    using FilterRunner = std::function<void(KivImage3& image, const QString& filterClassName)>;
    static void setFilterRunner(FilterRunner runner);
    static const FilterRunner& installedFilterRunner();

    // --- Import check ---------------------------------------------------------------------------
    // Whether an image of the size fits the device's pixel budget; when it does
    // not, the "image too large" error is shown as an import alert.
    bool canImportImageWithSize(CGSize size);
    static void showAlertWithError(const Error& error, const QString& duringDocumentImport);

private:
    // The effects edit no longer hears of undo and redo.
    void stopObservingUndoAndRedo();
    // Switches on only the layers (hidden ones included, masking off), writes
    // their pending transforms and switches everything back; display refreshing
    // stays stopped for the caller to restart.
    void applyTransformingCore(const MergerList& layers);
    // The selection mask moved by the current transform, when there is a selection.
    void moveSelectionByCurrentTransform();
    // The raster layers the open transform, elastify edit or part move started with.
    std::vector<std::weak_ptr<KivLoadContentMerger>> editLayers_;
    static std::shared_ptr<KivImage3> initWithDictionaryFrom(const QVariantMap& dictionary, const QUrl& url,
                                                             const std::shared_ptr<FileWrapper>& wrapper,
                                                             Error* error);
    // The source of a scaled image: the level-1 display buffer, or a temporary
    // one-level copy of another level.
    std::shared_ptr<KivMipmapBuffer> scaledImageSourceForLevel(int32_t level, bool* temporary);
    void commonInitBeforeRootLayers();
    void commonInitAfterRootLayers();

    // Sets the display to the area, renders every tile of its full-size level
    // and answers that level.
    std::shared_ptr<KivTiledBuffer> renderDisplayInRect(CGRect bounds);
    // renderDisplayInRect copied into a new raster layer over the same area;
    // none when nothing could be rendered.
    std::shared_ptr<KivLayer3> renderLayerInRect(CGRect bounds);
    // The display back on the canvas and the stored flags back on every layer.
    void endIsolatedRender();
    // The full-size display rendered now and copied into RAM.
    std::shared_ptr<KivStorage2> displaySnapshot();
    // Whether the point's pixel lies inside the document.
    bool containsPixelAtPoint(CGPoint point) const;
    bool graphIsInvalid_ = false;
    EditState editState_;
    bool disableLayerTreeDidChangeNotification_ = false;
    bool undeletingLayers_ = false;
    std::optional<MergerList> undeletedMergers_;
    bool disableSnappingToGuidelines_ = false;
    KivPerspectiveTransform currentPerspectiveTransform_{1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool preview_ = false;
    bool multiLayerChangeProperty_ = false;
    // The effects edit: its layer, the layer's set and effects switch when it opened.
    std::weak_ptr<KivMerger> layerEffectsEditLayer_;
    std::shared_ptr<KivEffectSet> layerEffectsBak_;
    bool effectsEnabledBak_ = false;
    int32_t mipmapLevel_ = 1;
    std::shared_ptr<UndoManager> undoManager_;
    std::shared_ptr<KivProperties> properties_;
    std::shared_ptr<KivSelectable> selectable_;
    std::shared_ptr<KivImageSelect> select_;
    std::shared_ptr<KivMerger> activeLayer_;
    std::shared_ptr<KivRootLayers> rootLayers_;
    QVariantMap exifData_;
    std::shared_ptr<KivFeaturable> featurable_;
    std::shared_ptr<KivGuidelines> guidelines_;
    void setMaskingOfSelectedLayers(int64_t masking);
    std::any undoObject_;
    QUrl documentURL_;
    std::shared_ptr<FileWrapper> fileWrapper_;
    // The layer files being read ahead while the document is read from a package folder.
    std::unique_ptr<KivLayerFileReadAhead> layerFileReads_;
    std::optional<Error> error_;
    bool layerFilesChangedOnDisk_ = false;
    CGSize size_{};
    std::shared_ptr<NotificationCenter> center_;
    std::weak_ptr<KivCanvas> canvas_;
    bool cleanedUp_ = false;
};
