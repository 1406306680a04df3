#pragma once

#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivToolDocument.h"

#include <memory>

class KivImage3;
class KivSelectable;

// A document image as the engine's active document: the image itself is its
// properties and graph face, and this object its tool face, answering the tools
// from the image and the canvas that shows it (conversions, rotation, zoom,
// refreshes and the view come from the canvas, identities and nothing while the
// image has none; snapping, the guideline snapping switch and the active layer
// from the image). The document controller installs a source of these with
// KivActiveDocument::setSource.
class KivImageDocument : public KivActiveDocument,
                         public KivToolDocument,
                         public std::enable_shared_from_this<KivImageDocument> {
public:
    // Null for a null image.
    static std::shared_ptr<KivImageDocument> initWithImage(const std::shared_ptr<KivImage3>& image);

    const std::shared_ptr<KivImage3>& image() const { return image_; }

    std::shared_ptr<KivPropertiesImage> propertiesImage() const override;
    std::shared_ptr<KivGraphImage> graphImage() const override;
    std::shared_ptr<KivToolDocument> toolDocument() const override;

    CGPoint convertPointToDocumentSpace(CGPoint point) const override;
    CGPoint convertPointFromDocumentSpace(CGPoint point) const override;
    float canvasAngle() const override;
    float zoom() const override;
    // The canvas that shows the image: the pan, zoom and rotate tools move it.
    std::shared_ptr<KivCanvas> canvas() const override;
    CGSize canvasViewSize() const override;
    void fullRefresh() override;
    void redrawCursor() override;
    CGPoint snappedLocation(CGPoint point) const override;
    CGPoint snappedLocationOnLine(CGPoint point, CGPoint p1, CGPoint p2) const override;
    CGSize snappingDistance(CGPoint point) const override;
    CGSize snappingDistanceOnLine(CGPoint point, CGPoint p1, CGPoint p2) const override;
    void enableSnappingToGuidelines() override;
    std::optional<ActiveLayer> activeLayer() const override;
    // The active raster layer's stroke drawable, when it has one.
    std::shared_ptr<KivToolDrawable> activeDrawable() const override;
    void addDrawableIfActiveToolNeedsIt() override;
    std::shared_ptr<KivProperties> imageProperties() const override;
    void resetSymmetryToHorizontal() override;
    void resetSymmetryToVertical() override;
    void configureDynamicGuidesForHandle() override;
    void updateDynamicGuidesWithRect(CGRect rect) override;
    void resetDynamicGuides() override;
    void fullRefreshSynchronously() override;
    std::shared_ptr<KivGuidelines> guidelines() const override;
    void deleteDrawableIfExists() override;
    // The selection calls go to the image's selection element and mask; a
    // rectangle makes the mask first when the image has none.
    CGSize documentSize() const override;
    bool isPixelSelectedAtLocation(CGPoint location) const override;
    bool hasSelection() const override;
    CGRect selectionContentBounds() const override;
    CGRect selectionMaskRect() const override;
    void setSelectionCombineMode(int64_t mode) override;
    void setMarchingAntsDeltaInScreenSpace(CGPoint delta) override;
    void moveSelectionWithDelta(CGPoint delta) override;
    void selectRectangle(CGRect rect) override;
    void selectEllipse(CGRect rect, bool hardEdges) override;
    void selectLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) override;
    void selectPolyLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) override;
    void selectMagicWandAtPoint(CGPoint point, float tolerance, bool contiguous, int64_t edge, int64_t sample) override;
    void deselect() override;
    bool hasSelectedLayers() const override;
    void startLayerModification() override;
    void finishLayerModification() override;
    void updateCanvasContent() override;
    void startElastifying() override;
    void endElastifying() override;
    void elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector, int64_t mode,
                            bool refresh) override;
    void elastifyAddUndoStep() override;
    double elastifySizeInLayerPixels() const override;
    bool hasElastifyMerger() const override;
    void resetElastifying() override;
    void refreshElastifying() override;
    void applyElastifyingWithUndoTitle(const QString& title, std::function<void()> completion) override;
    std::optional<Color> sampleColorAtPoint(CGPoint point) override;
    std::optional<Color> sampleColorInActiveLayerAtPoint(CGPoint point) override;
    std::vector<Color> sampleAreaAtPoint(CGPoint point, int size) override;

private:
    explicit KivImageDocument(std::shared_ptr<KivImage3> image) : image_(std::move(image)) {}
    // The mask a shape command writes: made when missing, after the active layer
    // and the mask have grown to their content; null without an image.
    std::shared_ptr<KivSelectable> selectableForShape();

    std::shared_ptr<KivImage3> image_;
};
