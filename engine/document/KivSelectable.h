#pragma once

#include "engine/document/KivAntsPointList.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/selection/KivSelectionMask.h"

#include <QVariantMap>

#include <cstdint>
#include <memory>

class KivImageSelect;
class KivSelectionModifyProcessor;
class KivSelectionRenderer;
class KivSelectionShapeProcessor;
class KivStorage2;
class KivTiledBuffer;

// How the mask is shown.
enum KivSelectionViewMode : int32_t {
    KivSelectionViewModeNone = 0,           // outline hidden
    KivSelectionViewModeMarchingAnts = 1,   // drawn by the canvas
    KivSelectionViewModeQuickMask = 2,      // the unselected area tinted red
    KivSelectionViewModeOutsideOnly = 3,    // the composite only outside the selection
    KivSelectionViewModeInsideOnly = 4,     // the composite only inside the selection
};

// A document's selection: one 8-bit value per pixel (0 not selected, 255 fully
// selected, soft edges between) in tiles like a raster layer's, beside the
// layer tree and never part of its composite. A pixel counts as inside the
// outline at 128 or more, and the mask as having something selected when that
// outline has at least one segment.
//
// Every command records its undo step, then writes the mask through one cycle:
// lock a RAM copy of the whole mask, let a processor write it, put it back,
// dirty the mask and the display, announce the change. Deselect keeps the mask
// for Reselect until the next command that replaces it. In the quick-mask view
// modes the mask sits between the composite and the display. Main thread only.
class KivSelectable : public KivLoadContentMerger, public KivSelectionMask {
public:
    // Posted on the default centre, no object, after every change of the mask.
    static const QString Selection2ChangedNotification;  // "KivSelection2Changed"

    // An empty mask over the document rectangle.
    static std::shared_ptr<KivSelectable> initWithImage(const std::shared_ptr<KivMergerImage>& image);
    // A mask from its dictionary form; its pixels come with the document files.
    static std::shared_ptr<KivSelectable> initWithDictionary(const QVariantMap& dictionary,
                                                             const std::shared_ptr<KivMergerImage>& image);
    ~KivSelectable() override;
    void commonInit() override;
    void cleanup() override;

    bool hasEffects() const override { return false; }
    bool hasMergeNode() const override { return false; }
    bool isSelectableType() const override { return true; }
    QString description() const override;

    // --- Graph ------------------------------------------------------------------------------
    // Wired only while something is selected; in view modes 2 to 4 the view node
    // shows the composite through the mask.
    void connectNodes() override;
    void disconnectNodes() override;
    const NodePtr& viewNode() const { return viewNode_; }

    // --- Modes ------------------------------------------------------------------------------
    int64_t combineMode() const override { return combineMode_; }
    void setCombineMode(int64_t mode) { combineMode_ = mode; }
    int32_t viewMode() const { return viewMode_; }
    // Rewires the display for a new mode; the same mode changes nothing.
    void setViewMode(int32_t mode);

    // --- Commands with an undo step -----------------------------------------------------------
    void selectAll();
    void invert();
    void selectRectangle(CGRect rect);
    void selectEllipse(CGRect rect, bool hardEdges);
    void selectLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur);
    void selectPolyLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur);
    void selectMagicWandAtPoint(CGPoint point, float tolerance, bool contiguous, int64_t edge, int64_t sample);
    // Combines the alpha of a RAM storage of the document's size.
    void selectFromRAMStorage(KivStorage2& storage);
    void sharpen();
    void moveWithDelta(CGPoint delta);
    void deselect();
    void reselect();
    void expandWithRadius(int32_t radius);
    void contractWithRadius(int32_t radius);
    void smoothWithRadius(int32_t radius);
    void borderWithRadius(int32_t radius);
    void blurWithRadius(int32_t radius);

    // --- Commands without one ---------------------------------------------------------------------
    // Runs the write cycle over the mask's own pixels (after reading a document).
    void selectFromSelf();
    void selectWithCGImage(const QImage& image);
    // The undo of a selection made from nothing: records its redo, then empties the mask.
    void deselectForUndoWithSelData(const QVariantMap& selData);

    // --- Queries ----------------------------------------------------------------------------------
    bool isAnythingSelected();
    bool hasStoredSelection() const;
    std::shared_ptr<KivTiledBuffer> getTiledBuffer() const override;
    // The share of mask pixels that are not zero, 0 to 1; 0 for an empty mask.
    float percentOfSelectedPixels() const;
    KivAntsPointList getMarchingAntsForGroup(int32_t group);
    void updateMarchingAnts() { needAntsRender_ = true; }
    CGPoint marchingAntsDeltaInScreenSpace() const { return marchingAntsDeltaInScreenSpace_; }
    void setMarchingAntsDeltaInScreenSpace(CGPoint delta) { marchingAntsDeltaInScreenSpace_ = delta; }

    // --- The write cycle and the stored selection ---------------------------------------------------
    // The RAM copy of the whole mask while locked; none otherwise.
    const std::shared_ptr<KivStorage2>& storage() const override { return storage_; }
    bool lockedToWrite() const { return lockedToWrite_; }
    void lockToRead();
    void lockToWrite();
    void unlock();
    void preSelect() { lockToWrite(); }
    void postSelect();
    void finalizeChange();
    void storeSelection();
    void restoreSelection();
    void removeStoredSelection();
    void renderIfNeed();
    // Rebuilds the outline from a RAM copy of the whole mask as the command
    // leaves it, so that announcing the change does not read the tiles again.
    void renderMarchingAntsFromCopy(KivStorage2& copy) override;
    void updateAnythingSelected();
    const std::shared_ptr<KivSelectionRenderer>& selectionRenderer() const { return selectionRenderer_; }
    const std::shared_ptr<KivSelectionShapeProcessor>& selectionShapeProcessor() const {
        return selectionShapeProcessor_;
    }
    const std::shared_ptr<KivSelectionModifyProcessor>& selectionModifyProcessor() const {
        return selectionModifyProcessor_;
    }

    // --- Undo --------------------------------------------------------------------------------------
    // Records the step a command undoes: a copy of the mask while something is
    // selected, else the deselection of what the command makes.
    void addUndoWithTitle(const QString& title);
    std::any undoRedoSelData() const override;
    void updateFromUndoRedoWithSelData(const std::any& selData) override;
    void contentDidChangeForUndo() override;
    void setPerspectiveTransform(const KivPerspectiveTransform& transform);

    // --- What the processors and the outline read ---------------------------------------------------
    CGRect maskRectInDocumentSpace() const override { return rectInDocumentSpace(); }
    CGSize maskDocumentSize() const override;
    [[nodiscard]] std::shared_ptr<KivStorage2> compositeRAMStorage(bool allLayers) override;
    CGPoint convertPointFromDocumentSpaceToOpenGL(CGPoint point) const override;
    double canvasScaleFactor() const override;
    CGSize canvasOpenGLSize() const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivSelectable>(); }

private:
    // The document's selection commands, for the editing handles of the shape tools.
    std::shared_ptr<KivImageSelect> imageSelect() const;
    // A shape command: the undo step, the stored selection dropped, then the write cycle.
    template <class Write>
    void writeMask(const QString& title, const Write& write);
    template <class Modify>
    void modifyMask(const QString& title, const Modify& change);
    void clearLockedStorage();
    void changedAndAnnounced();

    int64_t combineMode_ = KivSelectionCombineModeNew;
    int32_t viewMode_ = KivSelectionViewModeMarchingAnts;
    std::shared_ptr<KivSelectionRenderer> selectionRenderer_;
    std::shared_ptr<KivSelectionShapeProcessor> selectionShapeProcessor_;
    std::shared_ptr<KivSelectionModifyProcessor> selectionModifyProcessor_;
    NodePtr viewNode_;
    std::shared_ptr<KivStorage2> storage_;
    bool lockedToWrite_ = false;
    std::shared_ptr<KivStorage2> storedStorage_;
    bool anythingSelected_ = false;
    bool needAntsRender_ = true;
    // The outline was rebuilt from the command's own copy of the mask.
    bool outlineFromCopy_ = false;
    CGPoint marchingAntsDeltaInScreenSpace_{};
    bool selectableCleanedUp_ = false;
};
