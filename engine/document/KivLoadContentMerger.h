#pragma once

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivLayerFileRead.h"
#include "engine/document/KivLayerFileStamp.h"
#include "engine/document/KivTransformable2.h"
#include "platform/Color.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Error;
class FileWrapper;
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
    // A copy of the buffer box-blurred before a reduction below half (the smaller
    // of the scales) with any interpolation but the nearest; none otherwise.
    std::shared_ptr<KivMipmapBuffer> prepareBufferForScalingBy(double sx, double sy, int interpolation,
                                                               KivMipmapBuffer& buffer) const;
    // A copy of the reduced buffer sharpened after such a reduction with a cubic
    // interpolation; none otherwise.
    std::shared_ptr<KivMipmapBuffer> finalizeBufferForScalingBy(double sx, double sy, int interpolation,
                                                                KivMipmapBuffer& buffer) const;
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

    // --- Transform preview ----------------------------------------------------------------------
    // Makes the transformable of a transformation for this layer.
    using TransformableClass = std::function<std::shared_ptr<KivTransformable2>(
        const std::shared_ptr<KivMergerImage>&, const std::shared_ptr<KivLoadContentMerger>&)>;
    // Attaches a new transformable "Transformable", replacing one attached
    // before; the layer shows it in place of its pixels once the graph is rebuilt.
    void startTransformingWithClass(const TransformableClass& transformableClass);
    template <class T>
    void startTransformingWithClass() {
        startTransformingWithClass([](const std::shared_ptr<KivMergerImage>& image,
                                      const std::shared_ptr<KivLoadContentMerger>& layer) {
            return std::static_pointer_cast<KivTransformable2>(KivTransformable2::initWithImage<T>(image, layer));
        });
    }
    // Drops the transformable; the layer shows its own pixels again.
    void endTransforming() override;
    // Writes the attached transformable's result into the layer; nothing without one.
    void applyTransforming() override;
    // A transformable that applied its result hands the layer its new content
    // buffer; the old one (already recorded for undo) is cleaned up.
    void replaceContentBufferAfterTransforming(std::shared_ptr<KivMipmapBuffer> buffer);
    // A commit's whole new content buffer, recorded as one undo with the
    // layer's effect values: the undo keeps the old buffer itself (no copy of
    // its tiles), since nothing writes to it once it is replaced.
    void replaceContentBufferWithUndo(std::shared_ptr<KivMipmapBuffer> buffer);
    const std::shared_ptr<KivTransformable2>& transformable() const { return transformable_; }
    // A merger that processes the layer's pixels for the length of an edit (a
    // quick adjustment): while one is set its merge node is the layer's content.
    // Setting or clearing it disconnects the old one and invalidates the graph.
    void setContentProcessor(std::shared_ptr<KivMerger> processor);
    const std::shared_ptr<KivMerger>& contentProcessor() const { return contentProcessor_; }

    // --- Filter preview --------------------------------------------------------------------------
    // Attaches a filter's preview merger "Filterable", replacing one attached
    // before; the layer shows its merge node in place of its pixels.
    void startFilteringWithFilter(std::shared_ptr<KivMerger> filterable);
    // Drops the filter's preview; the layer shows its own pixels again.
    void endFiltering();
    const std::shared_ptr<KivMerger>& filterable() const { return filterable_; }
    bool drawableNeedsLayerCopy() const;
    // Makes the drawable's copy of the layer whole again: every tile copied.
    void copyContentToDrawableIfNecessary();
    // Brings the drawable's copy up to date after a commit: only the tiles the
    // layer's commits wrote since the copy was last brought up to date, or
    // every tile when the layer changed in any other way meanwhile.
    void copyChangedContentToDrawableIfNecessary();
    // Whether the layer changed, other than by commits, since its drawable's
    // copy was last made whole. Every change of the layer's pixels, buffer or
    // tile grid marks it: changed() (which every edit that is saved calls),
    // a replaced, cleared or re-tiled content buffer; and so does a drawable
    // whose own pixels are replaced or cleared from outside.
    bool drawableCopyIsStale() const { return drawableCopyStale_; }
    void markDrawableCopyStale() { drawableCopyStale_ = true; }
    void changed() override;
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
    // The undo record of the layer's tiles at the storages' locations, before
    // they are written: a tile about to be overwritten by another storage is
    // kept itself (the layer gets a new tile there), one that is its own source
    // is copied.
    IdentifierSet copyStoragesAndGetIdentifiersWithStorages(const std::vector<std::shared_ptr<KivStorage2>>& storages);
    void doBlitStorages(const std::vector<std::shared_ptr<KivStorage2>>& storages, bool refresh);
    // A tile-undo step for the existing tiles meeting the rectangle; the caller changes them afterwards.
    void addUndoInRect(CGRect rect, const QString& title);
    void addFullBufferUndoWithTitle(const QString& title, const std::any& selData);
    void swapContentBufferUndoWithTitle(const QString& title, const std::shared_ptr<KivMipmapBuffer>& buffer,
                                        const std::any& selData);
    virtual std::any undoRedoSelData() const { return {}; }
    virtual void updateFromUndoRedoWithSelData(const std::any& selData) { (void)selData; }
    // Called after an undo or redo replaced the content buffer.
    virtual void contentDidChangeForUndo() {}
    void addFullUndo() override;
    void addFullUndoWithBuffer(const std::shared_ptr<KivMipmapBuffer>& buffer);
    // A copy of the content buffer, its tiles copied and marked for undo; kept
    // in RAM (as undo alone reads them, not uploaded), or else as textures.
    std::shared_ptr<KivMipmapBuffer> copyContentBuffer(bool inRAM = false) const;

    // --- Description and pixel file --------------------------------------------------------------
    // Read from its description ("x", "y" and the common keys) and its pixel
    // file, found through the document's package while it is read.
    void initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) override;
    // "x" and "y" (the rectangle's origin) with the common keys.
    QVariantMap dictionaryValue() override;
    // "<identifier>.bmp.lz4".
    QString layerFileName() const;
    // The package folder of the file: "Selection" for the selection mask, else "Layers".
    QString layerFolderName() const;
    // A content buffer over the bitmap at the origin united with the document
    // rectangle, anchored at the origin; the bitmap is loaded when it is one.
    std::shared_ptr<KivMipmapBuffer> createContentMipmapBufferFromBMPData(const QByteArray& data, CGPoint origin,
                                                                          CGSize imageSize, Error* error);
    // A content buffer over a bitmap of the size at the origin united with the
    // document rectangle, anchored at the origin, its tiles made.
    std::shared_ptr<KivMipmapBuffer> createContentMipmapBufferForBitmap(CGSize bmpSize, CGPoint origin, CGSize imageSize);
    // A content buffer as createContentMipmapBufferFromBMPData makes it,
    // loaded from the file's tile blocks (which it takes); null where the
    // buffer's grid does not take them (KivTiledBuffer::loadLayerFileTiles).
    std::shared_ptr<KivMipmapBuffer> createContentMipmapBufferFromTiles(KivLayerFileTiles& tiles, CGPoint origin,
                                                                        CGSize imageSize);
    // The layer's file in the package folder, decoded into tile blocks or
    // into its bitmap; neither when the file is missing (the document then
    // carries error 102 and the layer counts as changed) or cannot be decoded
    // (error 102 with the reason beneath; the file is kept as it is and
    // carried over by later saves until the layer changes).
    KivLayerFileRead readLayerFileFromURL(const QUrl& url);
    // The bitmap of the layer's file in the package wrapper, none as above.
    std::optional<QByteArray> readBMPDataFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper);
    // The file `name` of the layer's folder in the package at `documentURL`.
    QString layerFilePath(const QString& name, const QUrl& documentURL) const;
    // The file's bytes from "<package>/<folder>/<name>"; none with the read
    // error put in front of `error`'s. `stamp`, when given, receives the
    // file's stamp.
    std::optional<QByteArray> readLayerFileWithName(const QString& name, const QUrl& documentURL, Error* error,
                                                    KivLayerFileStamp* stamp = nullptr) const;
    // The child wrapper of that name in the package wrapper's layer folder; none without.
    std::shared_ptr<FileWrapper> unwrapLayerFileWithName(const QString& name,
                                                         const std::shared_ptr<FileWrapper>& wrapper) const;
    // The file content: the bitmap of the level-1 pixels in one LZ4 frame. A
    // layer whose file could not be decoded gives that file's bytes unchanged
    // for as long as it holds no pixels (also after a stroke was undone).
    std::optional<QByteArray> exportLayerData(Error* error);
    // Writes the file through a temporary file moved into place.
    [[nodiscard]] bool writeLayerToFile(const QUrl& url, Error* error);
    // Writes the layer's file at `url` when the layer changed or no previous
    // package holds it, otherwise copies it from the previous package, but
    // only while that file is still the one the document last read or wrote
    // (its stamp); a file changed on disk is written anew from memory and
    // reported to the image as changed by another program. The layer counts
    // as saved only once the package replaced the document
    // (writtenFileDidBecomeSaved).
    bool writeToURL(const QUrl& url, const QUrl* originalContentsURL, Error* error) override;
    void writtenFileDidBecomeSaved(bool saved) override;
    // "<previous package>/<folder>/<file name of url>"; empty without a previous package.
    QUrl originalLayerURLFromLayerURL(const QUrl& url, const QUrl& originalContentsURL) const;
    enum class CopyResult { Copied, ChangedOnDisk, Failed };
    // Copies the previous package's file when it still matches the stamp of
    // the document's file.
    [[nodiscard]] CopyResult copyUnchangedLayerToURL(const QUrl& url, const QUrl& originalContentsURL, Error* error);
    // What the document's file of this layer held when it was last read or
    // saved; invalid when it is not known.
    const KivLayerFileStamp& savedFileStamp() const { return savedFileStamp_; }
    void writeToFileWrapper(const std::shared_ptr<FileWrapper>& layersWrapper) override;
    [[nodiscard]] bool writeLayerToFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString& filename,
                                               Error* error);

    // --- Thumbnail -------------------------------------------------------------------------------------
    QImage thumbnailWithSize(CGSize size, double scale, const Color& bgColor) override;

protected:
    std::shared_ptr<KivMipmapBuffer> contentMipmapBuffer() const override { return contentBuffer_; }

private:
    // The load node takes the buffer; the old one is returned, not cleaned.
    std::shared_ptr<KivMipmapBuffer> replaceContentBuffer(std::shared_ptr<KivMipmapBuffer> buffer);
    void updateCanvasAfterUndo();
    // The layer's content changed under a drawable's copy of it: this layer's
    // drawable's copy is stale, and when this is a drawable, its layer's is.
    void contentChangedUnderDrawableCopy();

    NodePtr loadNode_;
    std::shared_ptr<KivMipmapBuffer> contentBuffer_;
    std::shared_ptr<KivDrawableMerger> drawable_;
    std::shared_ptr<KivTransformable2> transformable_;
    std::shared_ptr<KivMerger> contentProcessor_;
    std::shared_ptr<KivMerger> filterable_;
    QImage thumbnail_;
    bool sizeLocked_ = false;
    bool cleanedUp_ = false;
    bool drawableCopyStale_ = false;
    // The tiles commits wrote since the drawable's copy was last brought up to date.
    std::vector<CGPoint> drawableCopyStaleLocations_;
    // The file as read when it could not be decoded; written back unchanged
    // while the layer is empty.
    std::optional<QByteArray> unreadableFileData_;
    KivLayerFileStamp savedFileStamp_;
    // The file the last writeToURL put into a package that has not yet
    // replaced the document, and the change serial it was written at.
    struct WrittenFile {
        KivLayerFileStamp stamp;
        uint64_t changeSerial = 0;
    };
    std::optional<WrittenFile> writtenFile_;
};
