#include "engine/document/KivLoadContentMerger.h"

#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivBoxBlurOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivSharpenOperation.h"
#include "engine/graph/KivLoadBufferOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/UIImageAdditions.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {
// A content buffer an undo step holds: cleaned up with the step unless the step
// ran and the buffer became the layer's.
struct HeldBuffer {
    explicit HeldBuffer(std::shared_ptr<KivMipmapBuffer> held) : buffer(std::move(held)) {}
    ~HeldBuffer() {
        if (!taken && buffer) buffer->cleanup();
    }
    std::shared_ptr<KivMipmapBuffer> take() {
        taken = true;
        return buffer;
    }
    std::shared_ptr<KivMipmapBuffer> buffer;
    bool taken = false;
};
}  // namespace

// --- Creation ------------------------------------------------------------------------------------

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::contentMipmapBufferWithRect(CGRect rect, const Color& color,
                                                                                   int64_t format) const {
    auto buffer = createContentMipmapBufferWithRect(rect, rect.origin, format);
    const auto level = buffer->bufferInLevel(1);
    level->updateTileDataIfNecessary();
    if (color.alpha() != 0) fillWithColor(*level, color);
    return buffer;
}

void KivLoadContentMerger::initWithContentMipmapBuffer(const std::shared_ptr<KivMergerImage>& image,
                                                       std::shared_ptr<KivMipmapBuffer> buffer) {
    createContentNode(std::move(buffer));
    initNew(image);
    updateMipmapBufferRect();
    updateSizeIfNecessary();
}

void KivLoadContentMerger::createContentNode(std::shared_ptr<KivMipmapBuffer> buffer) {
    if (loadNode_) loadNode_->cleanup();
    loadNode_ = KivNode3::createNode();
    loadNode_->setOperation(KivLoadBufferOperation::createOperation());
    contentBuffer_ = std::move(buffer);
    loadNode_->setMipmapBuffer(contentBuffer_);
    updateLoadNodeName();
    if (firstMipmapNode()) updateMipmapBufferRect();
}

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::replaceContentBuffer(std::shared_ptr<KivMipmapBuffer> buffer) {
    auto old = contentBuffer_;
    contentBuffer_ = std::move(buffer);
    if (loadNode_) loadNode_->setMipmapBuffer(contentBuffer_);
    contentChangedUnderDrawableCopy();
    return old;
}

void KivLoadContentMerger::contentChangedUnderDrawableCopy() {
    drawableCopyStale_ = true;
    if (const auto* drawable = dynamic_cast<const KivDrawableMerger*>(this); drawable && !drawable->isAuxDrawable())
        if (const auto owner = drawable->layer()) owner->markDrawableCopyStale();
}

void KivLoadContentMerger::changed() {
    contentChangedUnderDrawableCopy();
    KivContentMerger::changed();
}

KivLoadContentMerger::~KivLoadContentMerger() {
    if (!cleanedUp_) KivLoadContentMerger::cleanup();
}

void KivLoadContentMerger::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    if (contentBuffer_) {
        contentBuffer_->cleanup();
        if (loadNode_) loadNode_->setMipmapBuffer(nullptr);
        contentBuffer_.reset();
    }
    if (drawable_) {
        drawable_->disconnectNodes();
        drawable_->cleanup();
        drawable_.reset();
    }
    if (transformable_) {
        transformable_->disconnectNodes();
        transformable_->cleanup();
        transformable_.reset();
    }
    // Its owner (the edit) cleans it up.
    if (contentProcessor_) {
        contentProcessor_->disconnectNodes();
        contentProcessor_.reset();
    }
    if (filterable_) {
        filterable_->disconnectNodes();
        filterable_->cleanup();
        filterable_.reset();
    }
    if (loadNode_) {
        loadNode_->cleanup();
        loadNode_.reset();
    }
    KivContentMerger::cleanup();
}

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::copyContentBuffer(bool inRAM) const {
    if (!contentBuffer_) return nullptr;
    auto copy = KivMipmapBuffer::createMipmapBuffer();
    copy->setRectInDocumentSpace(contentBuffer_->rectInDocumentSpace());
    copy->setOffsetToDocumentTopLeftCornerInDocumentSpace(
        contentBuffer_->offsetToDocumentTopLeftCornerInDocumentSpace());
    copy->setFormat(contentBuffer_->format());
    copy->setColorForCreatedStorages(contentBuffer_->colorForCreatedStorages());
    copy->setName(contentBuffer_->name());
    copy->prepareMipmapsFromLevel(1, 1);
    const auto into = copy->bufferInLevel(1);
    for (const auto& tile : contentBuffer_->bufferInLevel(1)->allStorages()) {
        // A plain tile given up to disk stays a colour either way.
        auto duplicate = inRAM && !(tile->isSwapped() && tile->plainColor()) ? KivStorage2::initWithRAMStorage(*tile)
                                                                              : KivStorage2::initWithStorage(*tile);
        // Copies that only undo holds may go to disk.
        duplicate->setForUndo(true);
        into->addStorage(duplicate, tile->location());
    }
    return copy;
}

KivMerger::MergerPtr KivLoadContentMerger::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const auto copy = std::static_pointer_cast<KivLoadContentMerger>(instantiate());
    copy->initWithContentMipmapBuffer(image, copyContentBuffer());
    copy->properties()->updateValuesFromProperties(*properties(), true);
    copy->setNameQuiet(name());
    if (effects()) {
        if (copy->effects()) copy->effects()->cleanup();
        copy->setEffects(effects()->copyEffects());
    }
    return copy;
}

void KivLoadContentMerger::setName(const QString& name) {
    KivContentMerger::setName(name);
    updateLoadNodeName();
}

void KivLoadContentMerger::updateLoadNodeName() {
    if (loadNode_ && hasName()) loadNode_->setName(QStringLiteral("%1 Load Content").arg(name()));
}

// --- Graph ------------------------------------------------------------------------------------------

KivMerger::NodePtr KivLoadContentMerger::realContentNode() {
    if (drawable_)
        if (const auto node = drawable_->mergeNode()) return node;
    if (transformable_)
        if (const auto node = transformable_->mergeNode()) return node;
    if (contentProcessor_)
        if (const auto node = contentProcessor_->mergeNode()) return node;
    if (filterable_)
        if (const auto node = filterable_->mergeNode()) return node;
    return firstMipmapNode();
}

void KivLoadContentMerger::connectNodes() {
    if (nodesConnected()) return;
    if (drawable_) drawable_->connectNodes();
    if (transformable_) transformable_->connectNodes();
    if (contentProcessor_) contentProcessor_->connectNodes();
    if (filterable_) filterable_->connectNodes();
    KivContentMerger::connectNodes();
}

void KivLoadContentMerger::disconnectNodes() {
    if (loadNode_) loadNode_->disconnect();
    if (drawable_) drawable_->disconnectNodes();
    if (transformable_) transformable_->disconnectNodes();
    if (contentProcessor_) contentProcessor_->disconnectNodes();
    if (filterable_) filterable_->disconnectNodes();
    KivContentMerger::disconnectNodes();
}

void KivLoadContentMerger::setContentProcessor(std::shared_ptr<KivMerger> processor) {
    if (processor == contentProcessor_) return;
    if (contentProcessor_) contentProcessor_->disconnectNodes();
    contentProcessor_ = std::move(processor);
    if (const auto document = image()) document->invalidateGraph();
}

void KivLoadContentMerger::updateParametersIfNecessary() {
    if (drawable_) {
        drawable_->updateParametersIfNecessary();
        if (const auto& aux = drawable_->auxDrawable()) aux->updateParametersIfNecessary();
    }
    if (transformable_) transformable_->updateParametersIfNecessary();
    if (contentProcessor_) contentProcessor_->updateParametersIfNecessary();
    if (filterable_) filterable_->updateParametersIfNecessary();
    KivContentMerger::updateParametersIfNecessary();
}

void KivLoadContentMerger::startTransformingWithClass(const TransformableClass& transformableClass) {
    KivContentMerger::startTransforming();
    if (transformable_) {
        transformable_->disconnectNodes();
        transformable_->cleanup();
    }
    transformable_ = transformableClass(image(), std::static_pointer_cast<KivLoadContentMerger>(shared_from_this()));
    if (transformable_) transformable_->setName(QStringLiteral("Transformable"));
    if (const auto document = image()) document->invalidateGraph();
}

void KivLoadContentMerger::endTransforming() {
    KivContentMerger::endTransforming();
    if (transformable_) {
        transformable_->disconnectNodes();
        transformable_->cleanup();
        transformable_.reset();
    }
    if (const auto document = image()) {
        document->invalidateGraph();
        document->updateGraphIfNecessary();
    }
    if (loadNode_) loadNode_->dirtyAll();
}

void KivLoadContentMerger::startFilteringWithFilter(std::shared_ptr<KivMerger> filterable) {
    if (filterable_ && filterable_ != filterable) {
        filterable_->disconnectNodes();
        filterable_->cleanup();
    }
    filterable_ = std::move(filterable);
    if (filterable_) filterable_->setName(QStringLiteral("Filterable"));
    invalidateParameters();
    if (const auto document = image()) document->invalidateGraph();
}

void KivLoadContentMerger::endFiltering() {
    if (!filterable_) return;
    filterable_->disconnectNodes();
    filterable_->cleanup();
    filterable_.reset();
    if (const auto document = image()) {
        document->invalidateGraph();
        document->updateGraphIfNecessary();
    }
    if (loadNode_) loadNode_->dirtyAll();
}

void KivLoadContentMerger::applyTransforming() {
    if (const auto transformable = transformable_) transformable->applyTransforming();
}

void KivLoadContentMerger::replaceContentBufferAfterTransforming(std::shared_ptr<KivMipmapBuffer> buffer) {
    if (!buffer) return;
    if (const auto old = replaceContentBuffer(std::move(buffer)); old && old != contentBuffer_) old->cleanup();
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
}

void KivLoadContentMerger::replaceContentBufferWithUndo(std::shared_ptr<KivMipmapBuffer> buffer) {
    if (!buffer) return;
    const auto old = replaceContentBuffer(std::move(buffer));
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
    if (!old || old == contentBuffer_) return;
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) {
        old->cleanup();
        return;
    }
    // Only undo holds the old tiles from now on: they may go to disk.
    for (const auto& tile : old->bufferInLevel(1)->allStorages()) tile->setForUndo(true);
    const auto held = std::make_shared<HeldBuffer>(old);
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [held](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).addFullUndoWithBuffer(held->take());
    });
    addEffectsValuesFullUndo();
}

void KivLoadContentMerger::prepare() {
    if (contentBuffer_) contentBuffer_->preloadStorages();
    KivContentMerger::prepare();
}

// --- Geometry and size ----------------------------------------------------------------------------

void KivLoadContentMerger::setRectInDocumentSpace(CGRect rect) {
    KivContentMerger::setRectInDocumentSpace(rect);
    if (!drawable_) return;
    drawable_->setRectInDocumentSpace(rect);
    if (const auto& aux = drawable_->auxDrawable()) aux->setRectInDocumentSpace(rect);
}

void KivLoadContentMerger::setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset) {
    KivContentMerger::setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
    if (!drawable_) return;
    drawable_->setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
    if (const auto& aux = drawable_->auxDrawable()) aux->setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
}

void KivLoadContentMerger::setSizeLocked(bool locked) {
    if (drawable_) {
        drawable_->setSizeLocked(locked);
        if (const auto& aux = drawable_->auxDrawable()) aux->setSizeLocked(locked);
    }
    if (locked == sizeLocked_) return;
    locked ? lockSize() : unlockSize();
    sizeLocked_ = locked;
}

void KivLoadContentMerger::lockSize() {
    if (contentBuffer_) contentBuffer_->setBlockAutocreateStorages(true);
    if (drawable_) {
        drawable_->lockSize();
        if (const auto& aux = drawable_->auxDrawable()) aux->lockSize();
    }
    KivContentMerger::lockSize();
}

void KivLoadContentMerger::unlockSize() {
    if (contentBuffer_) contentBuffer_->setBlockAutocreateStorages(false);
    if (drawable_) {
        drawable_->unlockSize();
        if (const auto& aux = drawable_->auxDrawable()) aux->unlockSize();
    }
    KivContentMerger::unlockSize();
}

void KivLoadContentMerger::updateTilesData() {
    if (contentBuffer_) contentBuffer_->updateBuffersTileData();
    contentChangedUnderDrawableCopy();
    KivContentMerger::updateTilesData();
}

void KivLoadContentMerger::updateSizeIfNecessary() {
    const CGRect bounds = contentBoundsInDocumentSpace();
    const CGRect target = CGRectIsNull(bounds) ? documentRect() : CGRectUnion(bounds, documentRect());
    if (!CGRectEqualToRect(target, rectInDocumentSpace()))
        setRectAndUpdateTiles(target, offsetToDocumentTopLeftCornerInDocumentSpace(), false);
}

void KivLoadContentMerger::setRectAndUpdateTiles(CGRect rect, CGPoint offset, bool forceFullUndo) {
    const CGRect clamped = clampedRectForRect(rect);
    const bool full = forceFullUndo || !CGRectEqualToRect(clamped, rect);
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (undoManager && !isDrawableOrAuxDrawableContentType()) {
        prepareToUndo(*undoManager);
        undoManager->beginUndoGrouping();
        if (full) {
            addFullUndo();
        } else {
            const CGRect presentRect = rectInDocumentSpace();
            const CGPoint presentOffset = offsetToDocumentTopLeftCornerInDocumentSpace();
            undoManager->registerUndoWithTarget<KivMerger>(
                shared_from_this(), [presentRect, presentOffset, forceFullUndo](KivMerger& merger) {
                    static_cast<KivLoadContentMerger&>(merger).setRectAndUpdateTiles(presentRect, presentOffset,
                                                                                     forceFullUndo);
                });
        }
        finalizeUndoWithTitle(*undoManager, QStringLiteral("Update Layer Size"), document, std::nullopt);
        undoManager->endUndoGrouping();
    }
    doSetRectAndUpdateTiles(clamped, offset);
}

void KivLoadContentMerger::doSetRectAndUpdateTiles(CGRect rect, CGPoint offset) {
    setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
    setRectInDocumentSpace(rect);
    updateTilesData();
    if (drawable_) {
        drawable_->updateTilesData();
        if (const auto& aux = drawable_->auxDrawable()) aux->updateTilesData();
    }
    changed();
}

void KivLoadContentMerger::offsetBy(CGPoint offset) {
    const CGRect rect = rectInDocumentSpace();
    const CGPoint anchor = offsetToDocumentTopLeftCornerInDocumentSpace();
    doSetRectAndUpdateTiles(CGRectUnion(CGRectOffset(rect, offset.x, offset.y), documentRect()),
                            CGPointMake(anchor.x + offset.x, anchor.y + offset.y));
    KivContentMerger::offsetBy(offset);
}

void KivLoadContentMerger::cropToRect(CGRect rect) {
    doSetRectAndUpdateTiles(rect, offsetToDocumentTopLeftCornerInDocumentSpace());
    KivContentMerger::cropToRect(rect);
}

namespace {
// A one-level content buffer of the layer over the rectangle, its tiles made.
std::shared_ptr<KivMipmapBuffer> bufferOver(const KivLoadContentMerger& layer, CGRect rect, CGPoint offset,
                                            int64_t format) {
    auto buffer = layer.createContentMipmapBufferWithRect(rect, offset, format);
    buffer->bufferInLevel(1)->updateTileDataIfNecessary();
    return buffer;
}
}  // namespace

void KivLoadContentMerger::transform(const KivPerspectiveTransform& transform, int interpolation) {
    if (contentBuffer_) {
        const CGRect rect = transformedRect(contentBuffer_->rectInDocumentSpace(), transform);
        auto buffer = bufferOver(*this, rect, CGPointMake(0, 0), contentBuffer_->format());
        if (::transform(*contentBuffer_->bufferInLevel(1), transform, *buffer->bufferInLevel(1), interpolation)) {
            replaceContentBuffer(buffer)->cleanup();
            updateMipmapBufferRect();
            if (loadNode_) loadNode_->dirtyAll();
        } else {
            // A transform the resampling refuses leaves the pixels as they were.
            buffer->cleanup();
        }
    }
    KivContentMerger::transform(transform, interpolation);
}

namespace {
// The level 1 of the buffer filtered by the operation (input continued by
// clamping) into a new buffer of the same rectangle and anchor; the buffer itself
// is left as it was, so no tile reads pixels another tile has already changed.
std::shared_ptr<KivMipmapBuffer> filtered(const KivLoadContentMerger& layer, KivMipmapBuffer& buffer,
                                          KivOperation2& operation) {
    auto result = bufferOver(layer, buffer.rectInDocumentSpace(), buffer.offsetToDocumentTopLeftCornerInDocumentSpace(),
                             buffer.format());
    applyOperation(operation, *buffer.bufferInLevel(1), nullptr, *result->bufferInLevel(1), KivEdgeModeClamp);
    return result;
}

// The strength of the sharpen pass after a strong reduction, by interpolation
// (cubic smooth, sharp, sharper), on the 1 … 100 scale of the sharpen filter.
double sharpenStrengthForInterpolation(int interpolation) {
    switch (interpolation) {
        case KivInterpolationCubicSmooth: return 5;
        case KivInterpolationCubicSharp: return 30;
        default: return 50;
    }
}
}  // namespace

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::prepareBufferForScalingBy(double sx, double sy,
                                                                                 int interpolation,
                                                                                 KivMipmapBuffer& buffer) const {
    const double scale = std::min(sx, sy);
    if (interpolation == KivInterpolationNearest || !(scale < 0.5) || !(scale > 0)) return nullptr;
    // A strong reduction is blurred first, so that it does not alias.
    auto blur = KivBoxBlurOperation::createOperation();
    blur->setParameter(KivParameterValue((1 / scale - 2) / 1.8), KivParameterKey::radius);
    blur->setParameter(KivParameterValue(KivEdgeModeClamp), KivParameterKey::edgeMode);
    return filtered(*this, buffer, *blur);
}

std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::finalizeBufferForScalingBy(double sx, double sy,
                                                                                  int interpolation,
                                                                                  KivMipmapBuffer& buffer) const {
    const double scale = std::min(sx, sy);
    if (interpolation < KivInterpolationCubicSmooth || !(scale < 0.5) || !(scale > 0)) return nullptr;
    // The cubic interpolations win back the crispness the blur took.
    auto sharpen = KivSharpenOperation::createOperation();
    sharpen->setParameter(KivParameterValue((sharpenStrengthForInterpolation(interpolation) - 1) / 100),
                          KivParameterKey::strength);
    sharpen->setParameter(KivParameterValue(KivEdgeModeClamp), KivParameterKey::edgeMode);
    return filtered(*this, buffer, *sharpen);
}

void KivLoadContentMerger::resizeTo(CGSize size, int interpolation, float resolution) {
    if (!contentBuffer_) return;
    const CGRect present = contentBuffer_->rectInDocumentSpace();
    const CGRect rect = resizedRectForRect(present, size);
    if (CGRectEqualToRect(rect, present)) return;
    const double sx = size.width / present.size.width;
    const double sy = size.height / present.size.height;
    const auto blurred = prepareBufferForScalingBy(sx, sy, interpolation, *contentBuffer_);
    const auto& source = blurred ? blurred : contentBuffer_;
    auto buffer = bufferOver(*this, rect, CGPointMake(0, 0), contentBuffer_->format());
    const bool resized = resizeToRect(*source->bufferInLevel(1), rect, *buffer->bufferInLevel(1), interpolation, true);
    if (blurred) blurred->cleanup();
    if (!resized) {
        buffer->cleanup();
        return;
    }
    if (auto sharpened = finalizeBufferForScalingBy(sx, sy, interpolation, *buffer)) {
        buffer->cleanup();
        buffer = std::move(sharpened);
    }
    replaceContentBuffer(buffer)->cleanup();
    updateMipmapBufferRect();
    if (loadNode_) loadNode_->dirtyAll();
    KivContentMerger::resizeTo(size, interpolation, resolution);
}

void KivLoadContentMerger::trim() {
    KivContentMerger::trim();
    if (!drawable_) return;
    drawable_->trim();
    if (const auto& aux = drawable_->auxDrawable()) aux->trim();
}

void KivLoadContentMerger::clear() {
    if (contentBuffer_) ::clear(*contentBuffer_->bufferInLevel(1));
    contentChangedUnderDrawableCopy();
}

std::shared_ptr<KivStorage2> KivLoadContentMerger::getContentRAMStorageInRect(CGRect rect) {
    if (!contentBuffer_) return nullptr;
    return contentBuffer_->bufferInLevel(1)->getRAMStorageWithRect(CGRectIntersection(rect, rectInDocumentSpace()));
}

CGPoint KivLoadContentMerger::convertPointFromDocumentSpace(CGPoint point) const {
    const CGPoint origin = rectInDocumentSpace().origin;
    return CGPointMake(point.x - origin.x, point.y - origin.y);
}

CGRect KivLoadContentMerger::convertRectFromDocumentSpace(CGRect rect) const {
    const CGPoint origin = rectInDocumentSpace().origin;
    return CGRectOffset(rect, -origin.x, -origin.y);
}

CGRect KivLoadContentMerger::convertRectToDocumentSpace(CGRect rect) const {
    const CGPoint origin = rectInDocumentSpace().origin;
    return CGRectOffset(rect, origin.x, origin.y);
}

// --- Drawable ---------------------------------------------------------------------------------------

int64_t KivLoadContentMerger::drawableFormatForMode(int mode) {
    return mode == 4 || mode == 5 || mode == 6 ? KivPixelTools::bestRGBA16bitFormat() : KivPixelFormat::RGBA8;
}

int64_t KivLoadContentMerger::auxDrawableFormatForMode(int mode) {
    if (mode == 8 || mode == 9) return KivPixelFormat::RGBA8;
    if (mode == 3 || mode == 5) return KivPixelFormat::OneComponent8;
    return 0;
}

bool KivLoadContentMerger::drawableModeNeedsLayerCopy(int mode) { return mode == 6 || mode == 7 || mode == 9; }

void KivLoadContentMerger::addDrawableWithMode(int mode, const DrawableClass& drawableClass) {
    if (mode == 1 || drawable_ || !drawableClass) return;
    const auto self = std::static_pointer_cast<KivLoadContentMerger>(shared_from_this());
    auto drawable = drawableClass(image(), self, drawableFormatForMode(mode));
    if (!drawable) return;
    drawable_ = drawable;
    drawable_->setNameQuiet(QStringLiteral("Drawable"));
    drawable_->setDrawableMode(mode);
    drawable_->setRectInDocumentSpace(rectInDocumentSpace());
    drawable_->setOffsetToDocumentTopLeftCornerInDocumentSpace(offsetToDocumentTopLeftCornerInDocumentSpace());
    drawable_->updateTilesData();
    drawable_->prepare();
    if (const int64_t auxFormat = auxDrawableFormatForMode(mode)) {
        drawable_->addAuxDrawableWithFormat(auxFormat);
        if (const auto& aux = drawable_->auxDrawable()) aux->prepare();
    }
    copyContentToDrawableIfNecessary();
    if (const auto document = image()) {
        document->invalidateGraph();
        document->updateGraphIfNecessary();
    }
}

bool KivLoadContentMerger::drawableNeedsLayerCopy() const {
    return drawable_ && drawableModeNeedsLayerCopy(drawable_->drawableMode());
}

void KivLoadContentMerger::copyContentToDrawableIfNecessary() {
    if (!drawableNeedsLayerCopy()) return;
    drawable_->copyContentFromMerger(*this);
    drawableCopyStale_ = false;
    drawableCopyStaleLocations_.clear();
}

void KivLoadContentMerger::copyChangedContentToDrawableIfNecessary() {
    if (!drawableNeedsLayerCopy()) return;
    if (drawableCopyStale_) {
        copyContentToDrawableIfNecessary();
        return;
    }
    drawable_->copyContentFromMerger(*this, &drawableCopyStaleLocations_);
    drawableCopyStaleLocations_.clear();
}

void KivLoadContentMerger::clearDrawableAndRefresh() {
    if (!drawable_) return;
    drawable_->contentWillBeReset();
    if (drawableNeedsLayerCopy()) {
        copyContentToDrawableIfNecessary();
    } else {
        drawable_->clear();
    }
    if (const auto node = drawable_->contentNode()) node->dirtyAll();
    if (const auto& aux = drawable_->auxDrawable()) {
        aux->clear();
        if (const auto node = aux->contentNode()) node->dirtyAll();
    }
    if (const auto document = image()) document->refreshCanvas();
}

void KivLoadContentMerger::deleteDrawable() {
    if (!drawable_) return;
    // A stroke whose commit is still owed is not lost with its drawable.
    drawable_->finishPendingCommit();
    if (const auto node = drawable_->contentNode()) node->dirtyAll();
    drawable_->disconnectNodes();
    drawable_->cleanup();
    drawable_.reset();
    drawableCopyStaleLocations_.clear();
    if (const auto document = image()) document->invalidateGraph();
}

// --- Pixel commit and undo ------------------------------------------------------------------------

namespace {
// Whether the source's bytes can stand for a whole tile of the destination's
// buffer as they are: both 8-bit RGBA, unpacked, a whole tile in size.
bool holdsSameBytes(const KivStorage2& source, const KivStorage2& destination, int32_t tileSize) {
    const CGSize whole = CGSizeMake(tileSize, tileSize);
    return source.format() == KivPixelFormat::RGBA8 && destination.format() == KivPixelFormat::RGBA8 &&
           !source.halfPacked() && !destination.halfPacked() && CGSizeEqualToSize(source.size(), whole) &&
           CGSizeEqualToSize(destination.size(), whole);
}

// Whether the source's half floats of a whole tile go into the destination's
// 8-bit tile.
bool narrowsIntoBytes(const KivStorage2& source, const KivStorage2& destination, int32_t tileSize) {
    const CGSize whole = CGSizeMake(tileSize, tileSize);
    return source.format() == KivPixelFormat::RGBAHalf && destination.format() == KivPixelFormat::RGBA8 &&
           !destination.halfPacked() && CGSizeEqualToSize(source.size(), whole) &&
           CGSizeEqualToSize(destination.size(), whole);
}
}  // namespace

KivLoadContentMerger::IdentifierSet KivLoadContentMerger::copyStoragesAndGetIdentifiersWithStorages(
    const std::vector<std::shared_ptr<KivStorage2>>& storages) {
    IdentifierSet identifiers;
    if (!contentBuffer_) return identifiers;
    const bool blocked = contentBuffer_->blockAutocreateStorages();
    contentBuffer_->setBlockAutocreateStorages(false);
    const auto level = contentBuffer_->bufferInLevel(1);
    const CGSize tileSize = CGSizeMake(level->tileSize(), level->tileSize());
    for (const auto& storage : storages) {
        const auto tile = level->storageAtLocation(storage->location(), true);
        if (!tile) continue;
        const QString name = tile->name();
        std::shared_ptr<KivStorage2> kept;
        if (tile == storage) {
            kept = KivStorage2::initWithStorage(*tile);
        } else {
            // The tile is about to be cleared and written whole from the storage:
            // the undo keeps the tile itself and the layer takes a new one there.
            auto fresh = KivStorage2::initWithSize(tileSize, contentBuffer_->colorForCreatedStorages(), level->format());
            fresh->setName(name);
            level->addStorage(fresh, tile->location());
            tile->setTiledBuffer({});
            kept = tile;
        }
        kept->setForUndo(true);
        kept->setName(QStringLiteral("Undo %1").arg(name));
        identifiers.push_back(KivIdentifier::initWithIdentifier(kept->identifier(), true));
    }
    contentBuffer_->setBlockAutocreateStorages(blocked);
    return identifiers;
}

void KivLoadContentMerger::blitStorages(const IdentifierSet& identifiers, bool refresh) {
    std::vector<std::shared_ptr<KivStorage2>> storages;
    for (const auto& identifier : identifiers)
        if (const auto storage = KivStorageManager::sharedInstance().storageByIdentifier(identifier->identifier()))
            storages.push_back(storage);
    const IdentifierSet copies = copyStoragesAndGetIdentifiersWithStorages(storages);
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr) {
        prepareToUndo(*undoManager);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [copies](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).blitStorages(copies, true);
        });
        finalizeUndoWithTitle(*undoManager, blitReason(), document, std::nullopt);
    }
    doBlitStorages(storages, refresh);
    setBlitReason(QString());
}

void KivLoadContentMerger::doBlitStorages(const std::vector<std::shared_ptr<KivStorage2>>& storages, bool refresh) {
    if (!contentBuffer_) return;
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    const bool replaying = undoManager && (undoManager->isUndoing() || undoManager->isRedoing());
    const bool copyWasStale = drawableCopyStale_;
    const auto level = contentBuffer_->bufferInLevel(1);
    const bool blocked = contentBuffer_->blockAutocreateStorages();
    contentBuffer_->setBlockAutocreateStorages(false);
    // Plain 8-bit pixels of a whole tile are read back once into a tile kept in
    // RAM, without a texture made, cleared and drawn into first; on a software
    // renderer, so are half floats of a whole tile held in RAM (the merges of
    // the drawables that work in half floats), narrowed by the CPU as the copy
    // program narrows them. Those copies are made together, across the worker pool.
    const bool narrows = KivGPUContext::rendersOnTheCPU();
    std::vector<std::shared_ptr<KivStorage2>> replaced(storages.size()), toCopy(storages.size()),
        toNarrow(storages.size());
    for (std::size_t i = 0; i < storages.size(); ++i) {
        const auto destination = level->storageAtLocation(storages[i]->location(), true);
        if (!destination || destination == storages[i]) continue;
        if (holdsSameBytes(*storages[i], *destination, level->tileSize()))
            toCopy[i] = storages[i];
        else if (narrows && narrowsIntoBytes(*storages[i], *destination, level->tileSize()))
            toNarrow[i] = storages[i];
        else
            continue;
        replaced[i] = destination;
    }
    std::vector<std::shared_ptr<KivStorage2>> copies = KivStorage2::initWithRAMStorages(toCopy);
    std::vector<std::shared_ptr<KivStorage2>> narrowed = ramByteCopiesOfHalves(toNarrow);
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (!copies[i]) copies[i] = std::move(narrowed[i]);
    for (std::size_t i = 0; i < storages.size(); ++i) {
        const auto& storage = storages[i];
        const CGPoint location = storage->location();
        auto destination = level->storageAtLocation(location, true);
        if (!destination) continue;
        const bool prepared = copies[i] && destination == replaced[i];
        if (destination != storage && (prepared || holdsSameBytes(*storage, *destination, level->tileSize()))) {
            // A tile another storage of the list replaced meanwhile is copied again.
            auto copy = prepared ? std::exchange(copies[i], nullptr) : KivStorage2::initWithRAMStorage(*storage);
            copy->setName(destination->name());
            level->addStorage(copy, location);
            destination->cleanup();
            destination = copy;
        } else if (destination != storage) {
            ::clear(*destination);
            (void)copyTo(*storage, *destination);
        }
        if (replaying && drawable_) {
            drawable_->contentWillBeReset();
            const auto drawn = drawable_->contentBuffer() ? drawable_->contentBuffer()->bufferInLevel(1) : nullptr;
            if (const auto tile = drawn ? drawn->storageAtLocation(location, true) : nullptr) {
                if (drawableNeedsLayerCopy()) {
                    ::clear(*tile);
                    if (tile->halfPacked())
                        copyAndPackTo(*storage, *tile);
                    else
                        (void)copyTo(*storage, *tile);
                } else {
                    ::clear(*tile);
                }
            }
        } else if (drawableNeedsLayerCopy()) {
            drawableCopyStaleLocations_.push_back(location);
        }
        const CGRect rect = destination->rectInDocumentSpace();
        std::vector<NodePtr> nodes{loadNode_};
        if (drawable_) {
            nodes.push_back(drawable_->contentNode());
            if (const auto& aux = drawable_->auxDrawable()) nodes.push_back(aux->contentNode());
        }
        for (const auto& node : nodes) {
            if (!node) continue;
            if (refresh)
                node->dirtyRect(rect);
            else
                node->dirtyUpToMipmapNodeRect(rect);
        }
    }
    for (const auto& copy : copies)
        if (copy) copy->cleanup();
    contentBuffer_->setBlockAutocreateStorages(blocked);
    if (refresh && document) {
        if (isSelectableType()) document->invalidateGraph();
        document->updateCanvasContent();
    }
    changed();
    // The tiles written are all that changed under the drawable's copy: an undo
    // or redo copied them into it above, a commit's are copied after it.
    drawableCopyStale_ = copyWasStale;
    updateContentBounds();
    if (document) document->updateLayerThumbnails();
}

void KivLoadContentMerger::addUndoInRect(CGRect rect, const QString& title) {
    IdentifierSet copies;
    if (contentBuffer_) {
        for (const auto& tile : contentBuffer_->bufferInLevel(1)->storagesInRect(rect)) {
            auto copy = KivStorage2::initWithStorage(*tile);
            copy->setForUndo(true);
            copy->setName(QStringLiteral("%1_u").arg(tile->name()));
            copies.push_back(KivIdentifier::initWithIdentifier(copy->identifier(), true));
        }
    }
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) return;
    prepareToUndo(*undoManager);
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [copies](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).blitStorages(copies, true);
    });
    finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
}

void KivLoadContentMerger::addFullBufferUndoWithTitle(const QString& title, const std::any& selData) {
    const auto copy = copyContentBuffer(true);
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!copy) return;
    if (!undoManager) {
        copy->cleanup();
        return;
    }
    prepareToUndo(*undoManager);
    const auto held = std::make_shared<HeldBuffer>(copy);
    undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [title, held, selData](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).swapContentBufferUndoWithTitle(title, held->take(), selData);
    });
    finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
}

void KivLoadContentMerger::updateCanvasAfterUndo() {
    const auto document = image();
    if (document) document->updateCanvasContent();
    changed();
    if (document) document->updateLayerThumbnails();
}

void KivLoadContentMerger::swapContentBufferUndoWithTitle(const QString& title,
                                                          const std::shared_ptr<KivMipmapBuffer>& buffer,
                                                          const std::any& selData) {
    updateSizeIfNecessary();
    const auto old = replaceContentBuffer(buffer);
    updateSizeIfNecessary();
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
    const std::any current = undoRedoSelData();
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (undoManager && (undoManager->isUndoing() || undoManager->isRedoing())) {
        updateFromUndoRedoWithSelData(selData);
        copyContentToDrawableIfNecessary();
        if (drawable_) {
            if (const auto node = drawable_->contentNode()) node->dirtyAll();
            if (const auto& aux = drawable_->auxDrawable())
                if (const auto node = aux->contentNode()) node->dirtyAll();
        }
    }
    if (undoManager) {
        prepareToUndo(*undoManager);
        const auto held = std::make_shared<HeldBuffer>(old);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [title, held, current](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).swapContentBufferUndoWithTitle(title, held->take(), current);
        });
        finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
    }
    if (isSelectableType() && document) {
        if (const auto display = document->displayNode()) display->dirtyAll();
        document->invalidateGraph();
    }
    contentDidChangeForUndo();
    updateCanvasAfterUndo();
}

void KivLoadContentMerger::addFullUndo() {
    const auto copy = copyContentBuffer();
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr; undoManager && copy) {
        const auto held = std::make_shared<HeldBuffer>(copy);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [held](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).addFullUndoWithBuffer(held->take());
        });
    } else if (copy) {
        copy->cleanup();
    }
    addEffectsValuesFullUndo();
}

void KivLoadContentMerger::addFullUndoWithBuffer(const std::shared_ptr<KivMipmapBuffer>& buffer) {
    const bool locked = sizeLocked_;
    setSizeLocked(false);
    const auto old = replaceContentBuffer(buffer);
    // A buffer kept from an edit that locked the size comes back unlocked, as the layer is now.
    if (contentBuffer_) contentBuffer_->setBlockAutocreateStorages(false);
    updateMipmapBufferRect();
    dirtyAllMipmapNodes();
    if (loadNode_) loadNode_->dirtyAll();
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr) {
        const auto held = std::make_shared<HeldBuffer>(old);
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [held](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).addFullUndoWithBuffer(held->take());
        });
    } else if (old) {
        old->cleanup();
    }
    if (isSelectableType() && document) document->invalidateGraph();
    contentDidChangeForUndo();
    copyContentToDrawableIfNecessary();
    if (drawableNeedsLayerCopy())
        if (const auto node = drawable_->contentNode()) node->dirtyAll();
    updateCanvasAfterUndo();
    updateContentBounds();
    setSizeLocked(locked);
}

// --- Thumbnail -------------------------------------------------------------------------------------

namespace {
// Halves away from zero.
double roundedAway(double value) { return std::round(value); }
}  // namespace

QImage KivLoadContentMerger::thumbnailWithSize(CGSize size, double scale, const Color& bgColor) {
    (void)bgColor;  // the thumbnail stays transparent where there is no content
    if (!thumbnail_.isNull() && !thumbnailIsInvalid()) return thumbnail_;
    const auto defaults = UserDefaults::standardUserDefaults();
    const bool square = defaults->boolForKey(QStringLiteral("MVSettingSquareLayerThumbnailsKey"));
    const bool clip = defaults->boolForKey(QStringLiteral("MVSettingClipThumbnailsToDocBoundsKey"));
    const double boxWidth = size.width * scale, boxHeight = size.height * scale;
    const CGRect document = documentRect();
    const CGRect bounds = contentBoundsInDocumentSpace();
    constexpr double kLargestFactor = 999999.9;

    if (CGRectIsNull(bounds) || !contentBuffer_) {
        if (square) {
            thumbnail_ = emptyImageWithSize(CGSizeMake(boxWidth, boxHeight));
        } else {
            double f = document.size.width / document.size.height > boxWidth / boxHeight
                           ? boxWidth / document.size.width
                           : boxHeight / document.size.height;
            f = std::min(f, kLargestFactor);
            thumbnail_ = emptyImageWithSize(CGSizeMake(document.size.width * f, document.size.height * f));
        }
        thumbnail_.setDevicePixelRatio(scale);
        setThumbnailIsInvalid(false);
        return thumbnail_;
    }

    KivProcessingManager::sharedInstance().processHighestMipmap();
    KivTiledBuffer& level1 = *contentBuffer_->bufferInLevel(1);
    const CGRect buffer = contentBuffer_->rectInDocumentSpace();
    const double bx = buffer.origin.x, by = buffer.origin.y, bw = buffer.size.width, bh = buffer.size.height;
    // Content filling the document exactly gets a thinner margin.
    const int margin = static_cast<int>(CGRectEqualToRect(bounds, document) ? scale / 2 : scale);

    // The source region in the buffer's own coordinates.
    const CGRect region = clip ? CGRectMake(-bx, -by, document.size.width, document.size.height)
                               : CGRectMake(bounds.origin.x - bx, bounds.origin.y - by, bounds.size.width,
                                            bounds.size.height);
    const double aspect = region.size.width / region.size.height;
    double b;
    if (square)  // cover the box
        b = aspect >= boxWidth / boxHeight ? boxHeight / region.size.height : boxWidth / region.size.width;
    else  // fit inside it
        b = aspect > boxWidth / boxHeight ? boxWidth / region.size.width : boxHeight / region.size.height;
    b = std::min(b, kLargestFactor);
    const double e = region.origin.x * b, f = region.origin.y * b;
    const double c = region.size.width * b, d = region.size.height * b;
    CGRect window = CGRectMake(e, f, c, d);
    if (square) {
        const double g = std::min(boxWidth / boxHeight > c / d ? c / boxWidth : d / boxHeight, kLargestFactor);
        window = CGRectMake((c - boxWidth * g) / 2 + e, (d - boxHeight * g) / 2 + f, boxWidth * g, boxHeight * g);
    }
    window = CGRectMake(roundedAway(window.origin.x), roundedAway(window.origin.y), roundedAway(window.size.width),
                        roundedAway(window.size.height));

    double reducedWidth = std::floor(b * bw + 0.0001), reducedHeight = std::floor(b * bh + 0.0001);
    if (reducedWidth == 0) reducedWidth = 1;
    if (reducedHeight == 0) reducedHeight = 1;
    CGRect placement = CGRectMake(0, 0, reducedWidth, reducedHeight);
    if (reducedHeight > 2 && margin >= 1 && reducedWidth > 2 && reducedWidth > 2 * margin &&
        reducedHeight > 2 * margin) {
        // A transparent margin of about `margin` pixels around the content.
        placement = CGRectMake(margin, margin, reducedWidth - 2 * margin, reducedHeight - 2 * margin);
        window.origin.x -= margin;
        window.origin.y -= margin;
    }

    std::shared_ptr<KivStorage2> storage;
    if (b > 1) {
        // An enlargement: the region resampled from a memory copy.
        const auto copy = level1.getRAMStorageWithRect(CGRectOffset(region, bx, by));
        if (copy) {
            storage = KivStorage2::initWithSize(window.size, Color::clearColor(), copy->format());
            resizeToSize(*copy, window.size, *storage, false, false, CGPointMake(0, 0));
            copy->cleanup();
        }
    } else {
        // A reduction of the whole buffer on the GPU, then the window cut out of it.
        storage = fastResizeToRect(level1, placement);
        if (storage) storage->cropToRect(window);
    }
    thumbnail_ = storage ? storage->getOSImageWithScale(scale) : emptyImageWithSize(CGSizeMake(boxWidth, boxHeight));
    if (storage) storage->cleanup();
    thumbnail_.setDevicePixelRatio(scale);
    setThumbnailIsInvalid(false);
    return thumbnail_;
}
