/*
 * Distorts a layer through a field of vectors that brush dabs paint and the transform operation
 * reads together with a copy of the layer's pixels. The storages are made on first request: the
 * field as a working pair plus a snapshot for undo, the source copy for the GPU or in RAM. A dab
 * copies the field to the second storage and paints from there back into the first. An undo step
 * is recorded after the change, because the snapshot still holds the field from before it.
 * Applying renders the distorted layer into a new buffer, which then replaces the layer's content.
 */
#include "engine/document/KivElastifyTrans.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivElastifyToolInterface.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/graph/KivElastifyOperation.h"
#include "engine/graph/KivElastifyPaintOperation.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kHighestQuality = QStringLiteral("highestQuality");
const QString kVectorsSize = QStringLiteral("vectorsSize");
const QString kElastifyScale = QStringLiteral("elastifyScale");

// Vectors per layer pixel, and the most per side.
constexpr double kVectorsPerPixel = 0.25;
// At a quarter vector per pixel this cap takes effect once the longer side of the layer passes
// about 4000 pixels.
constexpr double kMaxVectors = 1000.0;

std::shared_ptr<KivImage3> documentOf(const KivMerger& merger) {
    return std::dynamic_pointer_cast<KivImage3>(merger.image());
}

}  // namespace

// Runs the same cleanup as an explicit call; the cleanedUp_ flag makes the second run do nothing.
KivElastifyTrans::~KivElastifyTrans() { KivElastifyTrans::cleanup(); }

void KivElastifyTrans::commonInit() {
    KivTransformable2::commonInit();
    paintOperation_ = KivElastifyPaintOperation::createOperation();
}

KivOperationClassRef KivElastifyTrans::transformOperationClass() const {
    return KivOperationClassRef::of<KivElastifyOperation>();
}

void KivElastifyTrans::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    for (auto* storage : {&vectorsStorage1_, &vectorsStorage2_, &vectorsStorageForUndo_, &sourceStorage_,
                          &ramSourceStorage_})
        if (*storage) {
            (*storage)->cleanup();
            storage->reset();
        }
    // The last dab or reset handed the field storages to this operation, so they are taken out of
    // it once they have been cleaned up.
    if (paintOperation_) {
        paintOperation_->setInputStorage1(nullptr);
        paintOperation_->setOutputStorage(nullptr);
    }
    KivTransformable2::cleanup();
}

// --- Geometry ---------------------------------------------------------------------------------------

CGRect KivElastifyTrans::layerRect() const {
    return merger() ? merger()->rectInDocumentSpace() : CGRectZero;
}

// Both sides shrink by one factor, so the field keeps the layer's proportions until the minimum
// applies. A layer of 8000 by 2000 pixels asks for 2000 by 500 vectors, is scaled by 0.5 and gets
// 1000 by 250. A layer of 1 by 1 rounds to no vectors at all and gets 2 by 2.
CGSize KivElastifyTrans::vectorsSizeForLayerSize(CGSize size) {
    // In floating point throughout: a layer a few pixels thin has no vectors on a
    // side before the minimum applies, and must not divide by that zero.
    const double a = std::round(size.width * kVectorsPerPixel);
    const double b = std::round(size.height * kVectorsPerPixel);
    const double longer = std::max(a, b);
    const double scale = longer > 0 ? std::min(kMaxVectors / longer, 1.0) : 1.0;
    // The upper limit is applied again after rounding up, since a product a hair above 1000 would
    // otherwise become 1001.
    const auto side = [scale](double vectors) { return std::min(std::max(std::ceil(vectors * scale), 2.0), kMaxVectors); };
    return CGSizeMake(side(a), side(b));
}

// Fits the layer into one texture without enlarging it. With a limit of 8192, a layer of 16384 by
// 100 pixels is halved to 8192 by 50; an empty side still gets one pixel.
CGSize KivElastifyTrans::sourceSizeForLayerSize(CGSize size, int maxTextureSize) {
    const double m = maxTextureSize;
    const double longer = std::max(size.width, size.height);
    const double scale = longer > 0 ? std::min(m / longer, 1.0) : 1.0;
    const auto side = [scale, m](double pixels) { return std::min(std::max(std::ceil(pixels * scale), 1.0), m); };
    return CGSizeMake(side(size.width), side(size.height));
}

CGSize KivElastifyTrans::vectorsSize() const { return vectorsSizeForLayerSize(layerRect().size); }

CGSize KivElastifyTrans::sourceSize() const {
    return sourceSizeForLayerSize(layerRect().size, KivGPUContext::maxTextureSize());
}

// Vectors per layer pixel across the width, divided by the longer side. For a layer of 1000 by 500
// pixels that is 250 / 1000 / 1000 = 0.00025. The negated comparisons also turn away NaN, and
// without a merger the zero rectangle leads to 0.
double KivElastifyTrans::elastifyScale() const {
    const CGSize size = layerRect().size;
    const double longer = std::max(size.width, size.height);
    if (!(size.width > 0) || !(longer > 0)) return 0.0;
    return double(float(vectorsSize().width / size.width / longer));
}

// The tool gives its brush as a fraction of the longer side: 0.1 on a layer of 2000 by 1000 is 200
// pixels. With no active elastify tool the size is a fixed 10.
double KivElastifyTrans::elastifySizeInLayerPixels() const {
    const auto tool = KivElastifyToolInterface::activeElastifyTool();
    if (!tool) return 10.0;
    const CGSize size = layerRect().size;
    return double(float(std::max(size.width, size.height) * tool->elastifySizeForCurrentMode()));
}

// --- Storages -------------------------------------------------------------------------------------------

std::shared_ptr<KivStorage2> KivElastifyTrans::newFieldStorage(const QString& name) const {
    // Each vector takes two pixels, one above the other, hence the doubled height: 250 by 125
    // vectors need a storage of 250 by 250 pixels.
    const CGSize vectors = vectorsSize();
    auto storage = KivStorage2::initWithSize(CGSizeMake(vectors.width, 2 * vectors.height), std::nullopt,
                                             KivPixelFormat::RGBA8);
    storage->setName(name);
    storage->allocVRAM();
    return storage;
}

// Makes all three storages together on first use, sized for the layer's rectangle at that moment.
// vectorsStorage1_ has to be assigned before resetVectors() runs, because that method calls back
// here while it is null. The snapshot is taken last, so the first undo step leads back to the
// reset field.
std::shared_ptr<KivStorage2> KivElastifyTrans::vectorsStorage() {
    if (!vectorsStorage1_) {
        vectorsStorage1_ = newFieldStorage(QStringLiteral("Elastify Vectors 1"));
        vectorsStorage2_ = newFieldStorage(QStringLiteral("Elastify Vectors 2"));
        vectorsStorageForUndo_ = newFieldStorage(QStringLiteral("Elastify Vectors For Undo"));
        resetVectors();
        udpateVectorsStorageForUndo();
    }
    return vectorsStorage1_;
}

std::shared_ptr<KivTiledBuffer> KivElastifyTrans::layerTiles() const {
    const auto& layer = merger();
    return layer && layer->contentBuffer() ? layer->contentBuffer()->bufferInLevel(1) : nullptr;
}

std::shared_ptr<KivStorage2> KivElastifyTrans::sourceStorage() {
    // The tiles are fetched only while no copy exists, so null here means either that the copy is
    // ready or that the layer has no content; the member is the right answer to both. A failed
    // copy is tried again on the next call.
    const auto tiles = sourceStorage_ ? nullptr : layerTiles();
    if (!tiles) return sourceStorage_;
    const CGRect rect = layerRect();
    const CGSize size = sourceSize();
    // Equal sizes mean the layer fits the texture limit and its pixels are copied one to one.
    // Otherwise, which includes a fractional size that was rounded up, the tiles are resampled to
    // the source size.
    if (CGSizeEqualToSize(size, rect.size)) {
        auto destination = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::RGBA8);
        sourceStorage_ = getVRAMStorageWithRect(*tiles, rect, destination, KivEdgeModeClamp);
    } else {
        sourceStorage_ = fastResizeToRect(*tiles, CGRectMake(0, 0, size.width, size.height));
    }
    if (sourceStorage_) sourceStorage_->setName(QStringLiteral("Elastify Source"));
    return sourceStorage_;
}

// The counterpart of sourceStorage() for processing off the GPU. It takes the whole content at
// full size, as no texture limit applies, and carries its document rectangle along.
std::shared_ptr<KivStorage2> KivElastifyTrans::ramSourceStorage() {
    const auto tiles = ramSourceStorage_ ? nullptr : layerTiles();
    if (!tiles) return ramSourceStorage_;
    ramSourceStorage_ = tiles->getRAMStorageWithRect(CGRectInfinite);
    if (ramSourceStorage_) {
        ramSourceStorage_->setRectInPixels(merger()->contentBuffer()->rectInDocumentSpace());
        ramSourceStorage_->setName(QStringLiteral("Elastify RAM Source"));
    }
    return ramSourceStorage_;
}

// --- Parameters ---------------------------------------------------------------------------------------------

void KivElastifyTrans::updateOperationsParameters() {
    KivTransformable2::updateOperationsParameters();
    const auto tool = KivElastifyToolInterface::activeElastifyTool();
    // Without the active tool there are no sampling settings to pass on, so the operation keeps
    // the elastify values it was last given.
    if (!tool || !transformNode()) return;
    const auto& operation = transformNode()->operation();
    const CGRect rect = layerRect();
    operation->setParameter(KivParameterValue(static_cast<int>(tool->elastifyInterpolation())),
                            QStringLiteral("interpolation"));
    operation->setParameter(rect.origin.x, QStringLiteral("layerOriginX"));
    operation->setParameter(rect.origin.y, QStringLiteral("layerOriginY"));
    operation->setParameter(rect.size.width, QStringLiteral("layerWidth"));
    operation->setParameter(rect.size.height, QStringLiteral("layerHeight"));
    operation->setParameter(float(elastifyScale()), kElastifyScale);
    operation->setParameter(tool->elastifyClampedEdges(), QStringLiteral("clampedEdges"));
    operation->setParameter(vectorsSize(), kVectorsSize);
    const auto vectors = vectorsStorage();
    operation->setAuxStorage(vectors);
    // Field and source have to suit the processor that runs the operation: the GPU gets the
    // size-limited copy, while the other path moves the field to RAM first and reads the full-size
    // RAM copy.
    if (operation->allowGPUProcessing()) {
        operation->setAuxStorage2(sourceStorage());
    } else {
        vectors->moveToRAM();
        operation->setAuxStorage2(ramSourceStorage());
    }
}

// --- Dabs -----------------------------------------------------------------------------------------------------

void KivElastifyTrans::elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector,
                                          int64_t mode) {
    const auto current = vectorsStorage();
    if (!current || !paintOperation_) return;
    // The dab reads the second storage and writes the first, so it does not read vectors it has
    // already changed. If the copy fails the dab is dropped and the field stays as it was.
    if (!copyTo(*current, *vectorsStorage2_)) return;
    const CGRect rect = layerRect();
    const CGSize vectors = vectorsSize();
    // Factors from layer pixels to vectors, one per side because each side is rounded on its own.
    // On a layer of 1000 by 500 at origin (100, 50) both are 0.25, and a dab at (300, 150) lands
    // on vector (50, 25).
    const double t = vectors.width / rect.size.width;
    const double u = vectors.height / rect.size.height;
    KivOperation2& op = *paintOperation_;
    op.setInputStorage1(vectorsStorage2_);
    op.setOutputStorage(current);
    op.setParameter(CGPointMake(t * (location.x - rect.origin.x), u * (location.y - rect.origin.y)),
                    QStringLiteral("paintLocation"));
    op.setParameter(vector, QStringLiteral("paintDirection"));
    op.setParameter(static_cast<int>(mode), QStringLiteral("paintMode"));
    op.setParameter(pressure, QStringLiteral("paintPressure"));
    op.setParameter(float(t * size), QStringLiteral("paintSize"));
    op.setParameter(float(elastifyScale()), kElastifyScale);
    op.setParameter(vector.x <= 0 ? 1 : 0, QStringLiteral("smoothDirection"));
    op.setParameter(false, QStringLiteral("resetOnly"));
    op.setParameter(vectors, kVectorsSize);
    // The dab's square in vectors, then in the field's pixel rows (two per vector
    // row), grown by a vector so that every vector within the radius is drawn.
    const CGRect square = CGRectIntegral(CGRectMake(location.x - rect.origin.x - size / 2.0,
                                                    location.y - rect.origin.y - size / 2.0, size, size));
    const CGRect field = CGRectMake(0, 0, vectors.width, 2 * vectors.height);
    // With both factors at 0.25, a dab of size 40 centred 200 across and 100 down in the layer
    // covers the square (180, 80, 40, 40). In the field that is (45, 40, 10, 20), and one more
    // vector around it gives (44, 38, 12, 24). The vertical margin is 2 because a vector is two
    // rows high. Clipping keeps dabs at the layer's edge inside the storage.
    const CGRect drawn = CGRectIntersection(
        CGRectIntegral(CGRectInset(CGRectMake(t * square.origin.x, 2 * u * square.origin.y, t * square.size.width,
                                              2 * u * square.size.height),
                                   -1, -2)),
        field);
    // A dab wholly beside the layer touches no vector, so the field is left unchanged.
    if (CGRectIsNull(drawn) || CGRectIsEmpty(drawn)) return;
    op.setInputRect(drawn);
    op.setOutputRect(field);
    op.process();
}

// --- Undo, reset and refresh -------------------------------------------------------------------------------------

std::shared_ptr<KivIdentifier> KivElastifyTrans::undoCopyOfStorage(KivStorage2& storage, const QString& nameFormat) {
    // Callers get the identifier of the copy, by which undoWithIdentifier() finds it in the
    // storage manager later. Null means the copy failed, and then no step may be registered. The
    // index only keeps the names of the copies apart.
    auto copy = KivStorage2::initWithStorage(storage);
    if (!copy) return nullptr;
    copy->setName(nameFormat.arg(undoStepIndex_));
    copy->setForUndo(true);
    ++undoStepIndex_;
    return KivIdentifier::initWithIdentifier(copy->identifier(), true);
}

void KivElastifyTrans::udpateVectorsStorageForUndo() {
    if (vectorsStorage1_ && vectorsStorageForUndo_) (void)copyTo(*vectorsStorage1_, *vectorsStorageForUndo_);
}

// To be called after a stroke: the step stores the snapshot, which is the field before that
// stroke, and then moves the snapshot on. After strokes A and B, the step for B holds the field as
// A left it.
void KivElastifyTrans::addUndoStep() {
    const auto tool = KivElastifyToolInterface::activeElastifyTool();
    const auto undoManager = tool ? tool->elastifyUndoManager() : nullptr;
    // The call to vectorsStorage() also makes the snapshot storage, which is dereferenced just
    // below.
    if (!undoManager || !vectorsStorage()) return;
    const auto identifier = undoCopyOfStorage(*vectorsStorageForUndo_, QStringLiteral("Elastify Undo A %1"));
    if (!identifier) return;
    // The weak pointer keeps the undo history from holding this object alive; a step that outlives
    // it does nothing. shared_from_this() needs the object to be owned by a shared pointer.
    undoManager->registerUndo([weak = std::weak_ptr<KivElastifyTrans>(
                                   std::static_pointer_cast<KivElastifyTrans>(shared_from_this())),
                               identifier] {
        if (const auto self = weak.lock()) self->undoWithIdentifier(identifier);
    });
    udpateVectorsStorageForUndo();
}

// Serves undo and redo alike, since each run registers the opposite step under the copy it has
// just made. It does nothing unless the elastify tool is active and offers an undo manager.
void KivElastifyTrans::undoWithIdentifier(const std::shared_ptr<KivIdentifier>& identifier) {
    const auto tool = KivElastifyToolInterface::activeElastifyTool();
    const auto undoManager = tool ? tool->elastifyUndoManager() : nullptr;
    if (!undoManager || !identifier || cleanedUp_) return;
    const auto stored = KivStorageManager::sharedInstance().storageByIdentifier(identifier->identifier());
    const auto current = vectorsStorage();
    if (!stored || !current) return;
    // Copied before the stored field overwrites the current one; if this fails, nothing is
    // changed, as the present state could not be brought back.
    const auto redo = undoCopyOfStorage(*current, QStringLiteral("Elastify Undo B %1"));
    if (!redo) return;
    (void)copyTo(*stored, *current);
    // Brings the snapshot in line with the restored field, so that the next stroke's step leads
    // back to this state.
    udpateVectorsStorageForUndo();
    undoManager->registerUndo([weak = std::weak_ptr<KivElastifyTrans>(
                                   std::static_pointer_cast<KivElastifyTrans>(shared_from_this())),
                               redo] {
        if (const auto self = weak.lock()) self->undoWithIdentifier(redo);
    });
    refresh();
    if (const auto document = documentOf(*this)) document->updateCanvasContent();
}

// The step comes after the reset because it stores the snapshot, which still holds the field from
// before. Undo therefore brings the old distortion back.
void KivElastifyTrans::reset() {
    resetVectors();
    refresh();
    addUndoStep();
}

void KivElastifyTrans::resetVectors() {
    // Making the storages runs this method a second time with vectorsStorage1_ set, and that inner
    // call does the reset.
    if (!vectorsStorage1_) {
        (void)vectorsStorage();  // made empty
        return;
    }
    const CGRect field = CGRectMake(0, 0, vectorsStorage1_->size().width, vectorsStorage1_->size().height);
    KivOperation2& op = *paintOperation_;
    op.setParameter(vectorsSize(), kVectorsSize);
    op.setParameter(true, QStringLiteral("resetOnly"));
    // Nothing is read: the field is written over in place.
    op.setInputStorage1(nullptr);
    // Only the first storage needs resetting, as the second is overwritten from it before each
    // dab.
    op.setOutputStorage(vectorsStorage1_);
    op.setInputRect(field);
    op.setOutputRect(field);
    op.process();
    op.setParameter(false, QStringLiteral("resetOnly"));
}

// Parameters and content node are marked as changed first, so that the synchronous canvas refresh
// at the end draws the new field.
void KivElastifyTrans::refresh() {
    invalidateParameters();
    if (const auto& layer = merger())
        if (const auto node = layer->contentNode()) node->dirtyAll();
    if (const auto document = documentOf(*this))
        if (const auto canvas = document->canvas()) canvas->fullRefreshSynchronously();
}

// --- Applying ---------------------------------------------------------------------------------------------------

void KivElastifyTrans::applyTransforming() {
    const auto layer = merger();
    if (!layer || !layer->contentBuffer() || !transformNode()) return;
    KivTransformable2::applyTransforming();
    const auto& operation = transformNode()->operation();
    // Set before the parameters are updated and the tiles rendered, and cleared again at the end
    // even if no buffer could be made.
    operation->setParameter(true, kHighestQuality);
    updateOperationsParameters();

    // The tree is wired with this merger in it before its output is rendered.
    if (const auto document = image()) document->updateGraphIfNecessary();
    const auto& old = layer->contentBuffer();
    // The result covers the same document rectangle in the same pixel format as the content it
    // replaces.
    const auto buffer = createContentMipmapBufferWithRect(old->rectInDocumentSpace(), CGPointZero, old->format());
    const NodePtr merge = mergeNode();
    if (merge && buffer) {
        // A buffer the merge node still holds is cleaned up before the new one takes its place.
        if (const auto& previous = merge->mipmapBuffer()) previous->cleanup();
        merge->setMipmapBuffer(buffer);
        // Every tile of the new buffer is rendered, not only those a change dirtied.
        merge->dirtyAll();
        updateParametersIfNecessary();
        if (const auto tiles = buffer->bufferInLevel(1)) {
            tiles->updateTileDataIfNecessary();
            // Asking for each tile of level 1 makes the processor render it into the new buffer.
            // The returned storages are not used here, so each is unlocked at once.
            auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
            for (const auto& tile : tiles->allStorages())
                KivGraphProcessor::auxUnlockOperationStorage(
                    processor.getCleanStorageWithNode(merge, tile->location(), 1));
        }
        // The node gives up the buffer before the layer takes it as content, so later rendering
        // through this node does not write into the layer.
        merge->setMipmapBuffer(nullptr);
        layer->replaceContentBufferAfterTransforming(buffer);
    }
    operation->setParameter(false, kHighestQuality);
    layer->changed();
}
