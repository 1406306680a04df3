#pragma once

#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"
#include "platform/Color.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivCanvas;
class KivGuidelines;
class KivProperties;
class KivToolDrawable;
class QObject;
class UndoManager;

// The active document as the tools reach it: its canvas (view and document
// coordinates, rotation, zoom, refreshes), its image's guidelines and its undo
// manager swap. The document controller installs the source; without one there
// is no active document, and samples keep their screen coordinates.
//
// The defaults are those of an unrotated canvas at zoom 1 whose document space
// is its view space, with no guidelines and no view.
class KivToolDocument {
public:
    using Source = std::function<std::shared_ptr<KivToolDocument>()>;

    virtual ~KivToolDocument() = default;

    // The active document, or null.
    static std::shared_ptr<KivToolDocument> active();
    static void setSource(Source source);
    // Removes the source; for tests.
    static void reset() { setSource(nullptr); }

    // Canvas -----------------------------------------------------------------------
    // A point in the canvas view's points to document pixels, and back.
    virtual CGPoint convertPointToDocumentSpace(CGPoint point) const { return point; }
    virtual CGPoint convertPointFromDocumentSpace(CGPoint point) const { return point; }
    // The canvas rotation in radians.
    virtual float canvasAngle() const { return 0.0f; }
    // Screen pixels per document pixel.
    virtual float zoom() const { return 1.0f; }
    // The view the canvas draws into, and its frame size in points.
    virtual QObject* canvasView() const { return nullptr; }
    virtual CGSize canvasViewSize() const { return CGSizeZero; }
    // Asks for the whole view to be redrawn at the next frame.
    virtual void fullRefresh() {}
    // Asks the touch controller to redraw the tool cursor when it can.
    virtual void redrawCursor() {}
    // The document's canvas, which moves the view; null when it has none.
    virtual std::shared_ptr<KivCanvas> canvas() const { return nullptr; }
    // The active document's canvas, or null.
    static std::shared_ptr<KivCanvas> activeCanvas();

    // Image --------------------------------------------------------------------------
    // The document point snapped to the guidelines when snapping applies.
    virtual CGPoint snappedLocation(CGPoint point) const { return point; }
    // The point snapped where a guideline in reach crosses the line through p1 and p2.
    virtual CGPoint snappedLocationOnLine(CGPoint point, CGPoint p1, CGPoint p2) const {
        (void)p1, (void)p2;
        return point;
    }
    // Per axis, the distance from the point to the guideline it snaps to; the
    // largest double on an axis with none in reach.
    virtual CGSize snappingDistance(CGPoint point) const;
    virtual CGSize snappingDistanceOnLine(CGPoint point, CGPoint p1, CGPoint p2) const;
    // Clears the image's flag that switches guideline snapping off.
    virtual void enableSnappingToGuidelines() {}
    // What the tools check of the image's active layer: whether it and all its
    // groups are shown, and its kind.
    struct ActiveLayer {
        bool reallyVisible = true;
        bool raster = false;
        bool text = false;
        bool adjustment = false;
    };
    // The active layer; none when no single layer is active.
    virtual std::optional<ActiveLayer> activeLayer() const { return std::nullopt; }
    // Gives the active raster layer the drawable the active tool paints
    // through, when the tool has one; then the layer calls the tool's prepare.
    virtual void addDrawableIfActiveToolNeedsIt() {}
    // The active raster layer lets go of its drawable, if it has one.
    virtual void deleteDrawableIfExists() {}
    // The drawable the active tool paints through on the active layer; none
    // while the layer has none.
    virtual std::shared_ptr<KivToolDrawable> activeDrawable() const { return nullptr; }

    // Symmetry axis and guides ------------------------------------------------------------
    // The image's own property set, which holds the symmetry axis and its
    // switches; none without an image.
    virtual std::shared_ptr<KivProperties> imageProperties() const { return nullptr; }
    // The symmetry axis back through the centre, upright or level, with two mirrors.
    virtual void resetSymmetryToHorizontal() {}
    virtual void resetSymmetryToVertical() {}
    // The guides a dragged handle lines up with: prepared before the drag,
    // shown for the handle's place as it moves, removed at its end.
    virtual void configureDynamicGuidesForHandle() {}
    virtual void updateDynamicGuidesWithRect(CGRect rect) { (void)rect; }
    virtual void resetDynamicGuides() {}
    // The document's own guidelines and the grid; none without an image.
    virtual std::shared_ptr<KivGuidelines> guidelines() const { return nullptr; }
    // Redraws the whole view at once.
    virtual void fullRefreshSynchronously() {}

    // Selection ---------------------------------------------------------------------------
    // The image's size in pixels; zero without an image.
    virtual CGSize documentSize() const { return CGSizeZero; }
    // Whether the selection mask has 128 or more at the document point.
    virtual bool isPixelSelectedAtLocation(CGPoint location) const {
        (void)location;
        return false;
    }
    virtual bool hasSelection() const { return false; }
    // The bounds of the mask's non-zero pixels in document space.
    virtual CGRect selectionContentBounds() const { return CGRectNull; }
    // The rectangle the mask covers in document space; the document's when it has none.
    virtual CGRect selectionMaskRect() const {
        return CGRectMake(0, 0, documentSize().width, documentSize().height);
    }
    // How the next shape combines with the selection: 1 new, 2 add, 3 subtract, 4 intersect.
    virtual void setSelectionCombineMode(int64_t mode) { (void)mode; }
    // The marching ants are drawn shifted by this many screen pixels.
    virtual void setMarchingAntsDeltaInScreenSpace(CGPoint delta) { (void)delta; }
    // Commands with an undo step: "Move Selection", "Select Rectangle", "Select Ellipse", "Deselect".
    virtual void moveSelectionWithDelta(CGPoint delta) { (void)delta; }
    virtual void selectRectangle(CGRect rect) { (void)rect; }
    virtual void selectEllipse(CGRect rect, bool hardEdges) { (void)rect, (void)hardEdges; }
    // "Lasso" and "Polygon Lasso": the inside of the closed polygon, feathered by the blur radius.
    virtual void selectLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
        (void)points, (void)hardEdges, (void)blur;
    }
    virtual void selectPolyLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
        (void)points, (void)hardEdges, (void)blur;
    }
    // "Magic Wand": the area around the point whose colour is within the tolerance.
    virtual void selectMagicWandAtPoint(CGPoint point, float tolerance, bool contiguous, int64_t edge, int64_t sample) {
        (void)point, (void)tolerance, (void)contiguous, (void)edge, (void)sample;
    }
    virtual void deselect() {}

    // Document -------------------------------------------------------------------------
    // Makes `manager` the document's undo manager until endUsingTempUndoManager.
    virtual void startUsingTempUndoManager(const std::shared_ptr<UndoManager>& manager) { (void)manager; }
    virtual void endUsingTempUndoManager() {}
    virtual bool isUsingTempUndoManager() const { return false; }

    // Layer modification and elastify ------------------------------------------------------
    virtual bool hasSelectedLayers() const { return false; }
    // The canvas announces that the selected layers start or stop being changed
    // live, and that its content changed.
    virtual void startLayerModification() {}
    virtual void finishLayerModification() {}
    virtual void updateCanvasContent() {}
    // The image's elastify commands: they act on the active layer's elastify
    // merger and do nothing without one.
    virtual void startElastifying() {}
    virtual void endElastifying() {}
    virtual void elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector, int64_t mode,
                                    bool refresh) {
        (void)location, (void)pressure, (void)size, (void)vector, (void)mode, (void)refresh;
    }
    virtual void elastifyAddUndoStep() {}
    // The brush size in the active layer's pixels; 1 without an elastify merger.
    virtual double elastifySizeInLayerPixels() const { return 1.0; }
    // Whether the active raster layer carries an elastify merger.
    virtual bool hasElastifyMerger() const { return false; }
    virtual void resetElastifying() {}
    virtual void refreshElastifying() {}
    // Applies the active layer's deformation as one undo step with the title,
    // then runs the completion.
    virtual void applyElastifyingWithUndoTitle(const QString& title, std::function<void()> completion) {
        (void)title;
        if (completion) completion();
    }

    // Colour picking -----------------------------------------------------------------------
    // The composite's colour at a document point; none outside the document.
    virtual std::optional<Color> sampleColorAtPoint(CGPoint point) {
        (void)point;
        return std::nullopt;
    }
    // The active layer's own colour, or the composite's when it has no pixels of its own.
    virtual std::optional<Color> sampleColorInActiveLayerAtPoint(CGPoint point) { return sampleColorAtPoint(point); }
    // The composite's colours of the size × size square around the point, row by row.
    virtual std::vector<Color> sampleAreaAtPoint(CGPoint point, int size) {
        (void)point;
        (void)size;
        return {};
    }

private:
    static Source& source();
};
