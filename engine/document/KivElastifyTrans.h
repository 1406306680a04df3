#pragma once

#include "engine/document/KivTransformable2.h"
#include "platform/CGPoint.h"
#include "platform/CGSize.h"

#include <cstdint>
#include <memory>

class KivIdentifier;
class KivOperation2;
class KivStorage2;
class KivTiledBuffer;

// The elastify state of one raster layer while the elastify tool is active: a
// transformable whose transform node warps the layer by a field of displacement
// vectors (one vector per 4 × 4 layer pixels, at most 1000 per side). Dabs
// rewrite the field around them on the GPU; the preview is the transform node's
// output, clipped to the selection when there is one; applying renders the
// warped layer into new tiles as one document undo step. The strokes' own undo
// history lives on the elastify tool's temporary undo manager, as whole copies
// of the field. Main thread only.
class KivElastifyTrans : public KivTransformable2 {
public:
    ~KivElastifyTrans() override;

    void cleanup() override;
    bool clipToSelection() const override { return true; }
    KivOperationClassRef transformOperationClass() const override;
    void updateOperationsParameters() override;
    // Renders the warped layer into a new content buffer of the layer's
    // rectangle, after recording the old one for undo.
    void applyTransforming() override;

    // --- Geometry -----------------------------------------------------------------------------------
    // The field of a layer of that size: a quarter of its sides, rounded, scaled
    // down so that the longer one has at most 1000 vectors, at least 2 per side.
    static CGSize vectorsSizeForLayerSize(CGSize size);
    // The source texture of a layer of that size: the layer's size, scaled down so
    // that the longer side fits the largest texture.
    static CGSize sourceSizeForLayerSize(CGSize size, int maxTextureSize);
    CGSize vectorsSize() const;
    CGSize sourceSize() const;
    // The displacement a dab adds, per vector and layer pixel of the longer side.
    double elastifyScale() const;
    // The elastify tool's brush size in layer pixels (10 without that tool active).
    double elastifySizeInLayerPixels() const;

    // --- Storages (made on first use) ------------------------------------------------------------------
    // The current field, made empty.
    std::shared_ptr<KivStorage2> vectorsStorage();
    // The layer's pixels as one texture, scaled down when larger than a texture can be.
    std::shared_ptr<KivStorage2> sourceStorage();
    // The layer's pixels as one RAM buffer placed at the layer's rectangle.
    std::shared_ptr<KivStorage2> ramSourceStorage();
    const std::shared_ptr<KivStorage2>& vectorsStorageForUndo() const { return vectorsStorageForUndo_; }

    // --- Dabs ----------------------------------------------------------------------------------------------
    // One dab at a document location: its pressure, its diameter in document
    // pixels, the stroke vector and the mode (KivElastifyMode). The preview
    // follows at the next refresh.
    void elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector, int64_t mode);

    // --- Undo, reset and refresh ------------------------------------------------------------------------
    // Records the field as it was at the previous step on the elastify tool's
    // undo manager (nothing without the tool) and remembers the current one.
    void addUndoStep();
    void udpateVectorsStorageForUndo();
    // Brings back the field stored under the identifier, registering the way back.
    void undoWithIdentifier(const std::shared_ptr<KivIdentifier>& identifier);
    // Empties the field as one undoable step.
    void reset();
    // The preview shows the current field.
    void refresh();
    void resetVectors();

    const std::shared_ptr<KivOperation2>& paintOperation() const { return paintOperation_; }
    int32_t undoStepIndex() const { return undoStepIndex_; }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivElastifyTrans>(); }
    void commonInit() override;

private:
    CGRect layerRect() const;
    // The layer's full-size tiles; none without a layer or content.
    std::shared_ptr<KivTiledBuffer> layerTiles() const;
    std::shared_ptr<KivStorage2> newFieldStorage(const QString& name) const;
    // A copy of the storage owned by the undo history, named with the next index.
    std::shared_ptr<KivIdentifier> undoCopyOfStorage(KivStorage2& storage, const QString& nameFormat);

    std::shared_ptr<KivOperation2> paintOperation_;
    std::shared_ptr<KivStorage2> vectorsStorage1_;
    std::shared_ptr<KivStorage2> vectorsStorage2_;
    std::shared_ptr<KivStorage2> vectorsStorageForUndo_;
    std::shared_ptr<KivStorage2> sourceStorage_;
    std::shared_ptr<KivStorage2> ramSourceStorage_;
    int32_t undoStepIndex_ = 0;
    bool cleanedUp_ = false;
};
