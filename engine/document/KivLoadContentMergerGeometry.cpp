// A raster layer's rectangle and size: the tiles following it, the size lock,
// and the transforms, resizes and crops that make its pixels anew.
#include "engine/document/KivLoadContentMerger.h"

#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivBoxBlurOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivSharpenOperation.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <utility>

// Keeps the drawable and its auxiliary drawable on the same rectangle as the layer. Only the
// geometry is set here; the tiles follow when updateTilesData runs, as doSetRectAndUpdateTiles
// arranges.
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

// The drawables are told before the early return, so they take on the state even when the layer
// already has it. The layer's own lockSize and unlockSize run only when the state really changes.
void KivLoadContentMerger::setSizeLocked(bool locked) {
    if (drawable_) {
        drawable_->setSizeLocked(locked);
        if (const auto& aux = drawable_->auxDrawable()) aux->setSizeLocked(locked);
    }
    if (locked == sizeLocked_) return;
    locked ? lockSize() : unlockSize();
    sizeLocked_ = locked;
}

// While the size is locked, the content buffer is barred from creating storages by itself;
// unlockSize lifts the bar. Going through setSizeLocked keeps the two calls paired and sizeLocked_
// in step with them.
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

// The buffer's tiles are brought up to date before the drawable's copy is told that the content
// beneath it changed. The drawables' own tiles are not updated here; doSetRectAndUpdateTiles does
// that afterwards.
void KivLoadContentMerger::updateTilesData() {
    if (contentBuffer_) contentBuffer_->updateBuffersTileData();
    contentChangedUnderDrawableCopy();
    KivContentMerger::updateTilesData();
}

// Fits the layer to its content and the document together, so it can shrink as well as grow.
// Content at (-30, 10, 50, 50) in a 200 × 100 document gives (-30, 0, 230, 100); a layer without
// content gets the document's rectangle.
void KivLoadContentMerger::updateSizeIfNecessary() {
    const CGRect bounds = contentBoundsInDocumentSpace();
    const CGRect target = CGRectIsNull(bounds) ? documentRect() : CGRectUnion(bounds, documentRect());
    if (!CGRectEqualToRect(target, rectInDocumentSpace()))
        setRectAndUpdateTiles(target, offsetToDocumentTopLeftCornerInDocumentSpace(), false);
}

// Changes the rectangle with undo. The undo action calls this same method with the old values, so
// running it registers the opposite step and redo works too. Drawable content registers nothing.
void KivLoadContentMerger::setRectAndUpdateTiles(CGRect rect, CGPoint offset, bool forceFullUndo) {
    const CGRect clamped = clampedRectForRect(rect);
    // Clamping can leave out part of the layer, and putting the old rectangle back would not
    // restore lost pixels, so that case needs a full undo.
    const bool full = forceFullUndo || !CGRectEqualToRect(clamped, rect);
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (undoManager && !isDrawableOrAuxDrawableContentType()) {
        prepareToUndo(*undoManager);
        undoManager->beginUndoGrouping();
        if (full) {
            addFullUndo();
        } else {
            // Copied before the change and captured by value, since the layer holds the new values
            // by the time the undo runs.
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
    // Comes after the undo registration, which has to record the state from before the change.
    doSetRectAndUpdateTiles(clamped, offset);
}

// Anchor and rectangle are set before the tiles are updated, so that the tiles are laid out for
// the new geometry. No undo is registered here, and so none by offsetBy or cropToRect through this
// call.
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

// Moves the pixels by moving their anchor along with the rectangle, which is then widened to cover
// the document. In a 200 × 100 document, a layer of the same size moved by (30, -10) gets the
// rectangle (0, -10, 230, 110).
void KivLoadContentMerger::offsetBy(CGPoint offset) {
    const CGRect rect = rectInDocumentSpace();
    const CGPoint anchor = offsetToDocumentTopLeftCornerInDocumentSpace();
    doSetRectAndUpdateTiles(CGRectUnion(CGRectOffset(rect, offset.x, offset.y), documentRect()),
                            CGPointMake(anchor.x + offset.x, anchor.y + offset.y));
    KivContentMerger::offsetBy(offset);
}

// The anchor stays, so the remaining pixels keep their place in the document. The rectangle is
// used as given, neither clamped nor joined with the document's as in the other callers.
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

// Resamples into a new buffer and swaps it in only on success, so the source is never overwritten
// while it is being read. The base class is called in either case, even when the pixels stay as
// they were.
void KivLoadContentMerger::transform(const KivPerspectiveTransform& transform, int interpolation) {
    if (contentBuffer_) {
        const CGRect rect = transformedRect(contentBuffer_->rectInDocumentSpace(), transform);
        auto buffer = bufferOver(*this, rect, CGPointMake(0, 0), contentBuffer_->format());
        if (::transform(*contentBuffer_->bufferInLevel(1), transform, *buffer->bufferInLevel(1), interpolation)) {
            // replaceContentBuffer hands back the buffer it displaced, which is cleaned up here.
            // The load node is dirtied afterwards because the pixels it stands for are new.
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
std::shared_ptr<KivMipmapBuffer> filteredContentBuffer(const KivLoadContentMerger& layer, KivMipmapBuffer& buffer,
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

// Returns a blurred copy, or null when no blur is needed and the buffer can be used directly. The
// smaller factor decides alone: scaling by 1 and 0.25 is blurred as for 0.25.
std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::prepareBufferForScalingBy(double sx, double sy,
                                                                                 int interpolation,
                                                                                 KivMipmapBuffer& buffer) const {
    const double scale = std::min(sx, sy);
    // The comparisons are negated so that a scale that is not a number also returns here instead
    // of reaching the division.
    if (interpolation == KivInterpolationNearest || !(scale < 0.5) || !(scale > 0)) return nullptr;
    // A strong reduction is blurred first, so that it does not alias.
    auto blur = KivBoxBlurOperation::createOperation();
    // The radius grows from 0 at half size, so the blur sets in without a jump: a scale of 0.25
    // gives (4 - 2) / 1.8, about 1.11, and 0.1 gives about 4.44.
    blur->setParameter(KivParameterValue((1 / scale - 2) / 1.8), KivParameterKey::radius);
    blur->setParameter(KivParameterValue(KivEdgeModeClamp), KivParameterKey::edgeMode);
    return filteredContentBuffer(*this, buffer, *blur);
}

// Uses the same scale limits as the blur, and returns null when no sharpening applies. The test
// for the cubic kinds relies on their values not being below KivInterpolationCubicSmooth.
std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::finalizeBufferForScalingBy(double sx, double sy,
                                                                                  int interpolation,
                                                                                  KivMipmapBuffer& buffer) const {
    const double scale = std::min(sx, sy);
    if (interpolation < KivInterpolationCubicSmooth || !(scale < 0.5) || !(scale > 0)) return nullptr;
    // The cubic interpolations win back the crispness the blur took.
    auto sharpen = KivSharpenOperation::createOperation();
    // Brings the 1 … 100 scale to the operation's parameter: 5 becomes 0.04, 30 becomes 0.29 and
    // 50 becomes 0.49.
    sharpen->setParameter(KivParameterValue((sharpenStrengthForInterpolation(interpolation) - 1) / 100),
                          KivParameterKey::strength);
    sharpen->setParameter(KivParameterValue(KivEdgeModeClamp), KivParameterKey::edgeMode);
    return filteredContentBuffer(*this, buffer, *sharpen);
}

// Blurs if needed, resamples, then sharpens if needed, each into a buffer of its own; the layer's
// content is replaced only at the end. An unchanged rectangle or a refused resampling returns
// before the base class is called.
void KivLoadContentMerger::resizeTo(CGSize size, int interpolation, float resolution) {
    if (!contentBuffer_) return;
    const CGRect present = contentBuffer_->rectInDocumentSpace();
    const CGRect rect = resizedRectForRect(present, size);
    if (CGRectEqualToRect(rect, present)) return;
    const double sx = size.width / present.size.width;
    const double sy = size.height / present.size.height;
    const auto blurred = prepareBufferForScalingBy(sx, sy, interpolation, *contentBuffer_);
    // This may refer to contentBuffer_ itself, so it must not be used once replaceContentBuffer
    // has run.
    const auto& source = blurred ? blurred : contentBuffer_;
    auto buffer = bufferOver(*this, rect, CGPointMake(0, 0), contentBuffer_->format());
    const bool resized = resizeToRect(*source->bufferInLevel(1), rect, *buffer->bufferInLevel(1), interpolation, true);
    // The blurred copy serves only the resampling and is released whether or not that succeeded.
    if (blurred) blurred->cleanup();
    if (!resized) {
        buffer->cleanup();
        return;
    }
    // A sharpened result takes the place of the resampled buffer, which is cleaned up before the
    // pointer is overwritten.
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

// Empties the pixels and leaves the layer's rectangle alone. The leading :: is needed because this
// member would otherwise hide the free function.
void KivLoadContentMerger::clear() {
    if (contentBuffer_) ::clear(*contentBuffer_->bufferInLevel(1));
    contentChangedUnderDrawableCopy();
}

// The request is in document space and is cut to the layer's rectangle, so the storage can cover
// less than was asked for.
std::shared_ptr<KivStorage2> KivLoadContentMerger::getContentRAMStorageInRect(CGRect rect) {
    if (!contentBuffer_) return nullptr;
    return contentBuffer_->bufferInLevel(1)->getRAMStorageWithRect(CGRectIntersection(rect, rectInDocumentSpace()));
}

// Layer space has its zero at the rectangle's corner, not at the anchor. With the rectangle
// starting at (-20, 0), the document point (0, 5) becomes (20, 5).
CGPoint KivLoadContentMerger::convertPointFromDocumentSpace(CGPoint point) const {
    const CGPoint origin = rectInDocumentSpace().origin;
    return CGPointMake(point.x - origin.x, point.y - origin.y);
}

CGRect KivLoadContentMerger::convertRectFromDocumentSpace(CGRect rect) const {
    const CGPoint origin = rectInDocumentSpace().origin;
    return CGRectOffset(rect, -origin.x, -origin.y);
}

// The inverse of convertRectFromDocumentSpace, provided the layer's rectangle has not changed in
// between; a converted rectangle kept across a resize or move no longer fits.
CGRect KivLoadContentMerger::convertRectToDocumentSpace(CGRect rect) const {
    const CGPoint origin = rectInDocumentSpace().origin;
    return CGRectOffset(rect, origin.x, origin.y);
}
