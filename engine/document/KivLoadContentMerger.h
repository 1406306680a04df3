#pragma once

#include "engine/document/KivContentMerger.h"
#include "platform/Color.h"

#include <any>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class KivDrawableMerger;
class KivIdentifier;
class KivStorage2;

// Raster content in tiles: raster layers, the selection mask and drawables. It
// owns the content buffer (level 1 only) and the load node that feeds it into
// the mipmap chain; keeps the pixel rectangle fitted to the content and the
// document with undo; moves and crops its pixels; carries the drawable of the
// active tool and shows the layer through it; commits drawable tiles as one undo
// step and undoes pixels by tile copies or buffer swaps.
class KivLoadContentMerger : public KivContentMerger {
public:
    // What makes the drawable of a tool: the document, the layer and the format.
    using DrawableClass = std::function<std::shared_ptr<KivDrawableMerger>(
        const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivLoadContentMerger>& layer,
        int64_t format)>;
    // Identifiers of tile storages handed to a commit or held by an undo step.
    using IdentifierSet = std::vector<std::shared_ptr<KivIdentifier>>;

    // The init step of the designated initialiser: the buffer becomes the
    // content, then the layer is made and fitted to its content and the document.
    void initWithContentMipmapBuffer(const std::shared_ptr<KivMergerImage>& image,
                                     std::shared_ptr<KivMipmapBuffer> buffer);
    // A buffer over the rectangle in the format, filled with the colour when it is not clear.
    std::shared_ptr<KivMipmapBuffer> contentMipmapBufferWithRect(CGRect rect, const Color& color, int64_t format) const;
    void createContentNode(std::shared_ptr<KivMipmapBuffer> buffer);
    // A layer dropped without cleanup (a deleted layer whose undo step went) releases its pixels.
    ~KivLoadContentMerger() override;
    void cleanup() override;
    MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const override;

    bool isLoadContentType() const override { return true; }
    int transformMethod() const override { return 2; }
    bool canBeTrimmed() const override { return true; }
    void setName(const QString& name) override;
    void updateLoadNodeName();

    // --- Graph -----------------------------------------------------------------------------------
    NodePtr contentNode() override { return loadNode_; }
    // The drawable's merge node while one is attached, else the level-1 mipmap node.
    NodePtr realContentNode() override;
    void connectNodes() override;
    void disconnectNodes() override;
    void updateParametersIfNecessary() override;
    void prepare() override;
    const std::shared_ptr<KivMipmapBuffer>& contentBuffer() const { return contentBuffer_; }

    // --- Geometry and size ----------------------------------------------------------------------------
    void setRectInDocumentSpace(CGRect rect) override;
    void setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset) override;
    bool sizeLocked() const { return sizeLocked_; }
    void setSizeLocked(bool locked);
    void lockSize() override;
    void unlockSize() override;
    void updateTilesData() override;
    // Fits the rectangle to the content united with the document, with undo.
    void updateSizeIfNecessary();
    // Undoable change of the pixel rectangle ("Update Layer Size"); a rectangle
    // the clamp cuts is recorded with the whole buffer.
    void setRectAndUpdateTiles(CGRect rect, CGPoint offset, bool forceFullUndo);
    void doSetRectAndUpdateTiles(CGRect rect, CGPoint offset);
    void offsetBy(CGPoint offset) override;
    void cropToRect(CGRect rect) override;
    // Resamples the pixels through the transform into a buffer of the transformed rectangle.
    void transform(const KivPerspectiveTransform& transform, int interpolation) override;
    // Resamples the pixels to the size; reductions below half are blurred first
    // for every interpolation but the nearest.
    void resizeTo(CGSize size, int interpolation, float resolution) override;
    void trim() override;
    void clear();
    // A RAM copy of the pixels in the rectangle, clipped to the layer; the caller cleans it up.
    std::shared_ptr<KivStorage2> getContentRAMStorageInRect(CGRect rect);
    CGPoint convertPointFromDocumentSpace(CGPoint point) const;
    CGRect convertRectFromDocumentSpace(CGRect rect) const;
    CGRect convertRectToDocumentSpace(CGRect rect) const;

    // --- Drawable -----------------------------------------------------------------------------------
    // Attaches a drawable of the mode (2 to 9) unless one is attached or the mode is 1.
    void addDrawableWithMode(int mode, const DrawableClass& drawableClass);
    const std::shared_ptr<KivDrawableMerger>& drawable() const { return drawable_; }
    bool drawableNeedsLayerCopy() const;
    void copyContentToDrawableIfNecessary();
    // Abandons the drawable's pixels: a layer copy again, or clear.
    void clearDrawableAndRefresh();
    void deleteDrawable();
    // The format, aux format (0 none) and layer copy of a drawable mode.
    static int64_t drawableFormatForMode(int mode);
    static int64_t auxDrawableFormatForMode(int mode);
    static bool drawableModeNeedsLayerCopy(int mode);

    // --- Pixel commit and undo -------------------------------------------------------------------
    // Commits the storages named by the identifiers into the layer's tiles at
    // their locations as one undo step titled with the blit reason.
    void blitStorages(const IdentifierSet& identifiers, bool refresh);
    IdentifierSet copyStoragesAndGetIdentifiersWithStorages(const std::vector<std::shared_ptr<KivStorage2>>& storages);
    void doBlitStorages(const std::vector<std::shared_ptr<KivStorage2>>& storages, bool refresh);
    // A tile-undo step for the existing tiles meeting the rectangle; the caller changes them afterwards.
    void addUndoInRect(CGRect rect, const QString& title);
    void addFullBufferUndoWithTitle(const QString& title, const std::any& selData);
    void swapContentBufferUndoWithTitle(const QString& title, const std::shared_ptr<KivMipmapBuffer>& buffer,
                                        const std::any& selData);
    virtual std::any undoRedoSelData() const { return {}; }
    virtual void updateFromUndoRedoWithSelData(const std::any& selData) { (void)selData; }
    void addFullUndo() override;
    void addFullUndoWithBuffer(const std::shared_ptr<KivMipmapBuffer>& buffer);
    // A copy of the content buffer, its tiles copied and marked for undo.
    std::shared_ptr<KivMipmapBuffer> copyContentBuffer() const;

    // --- Thumbnail -------------------------------------------------------------------------------------
    QImage thumbnailWithSize(CGSize size, double scale, const Color& bgColor) override;

protected:
    std::shared_ptr<KivMipmapBuffer> contentMipmapBuffer() const override { return contentBuffer_; }

private:
    // The load node takes the buffer; the old one is returned, not cleaned.
    std::shared_ptr<KivMipmapBuffer> replaceContentBuffer(std::shared_ptr<KivMipmapBuffer> buffer);
    void updateCanvasAfterUndo();

    NodePtr loadNode_;
    std::shared_ptr<KivMipmapBuffer> contentBuffer_;
    std::shared_ptr<KivDrawableMerger> drawable_;
    QImage thumbnail_;
    bool sizeLocked_ = false;
    bool cleanedUp_ = false;
};
