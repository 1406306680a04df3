/*
 * Turns a pending 3 × 3 matrix into new layer pixels when applyTransforming runs, and until then
 * feeds the matrix to the operation of the transform node. The commit sizes a destination,
 * reserves memory, optionally masks out the selected part, renders it by one of three routes, lays
 * the rest underneath and replaces the layer's buffer. The matrix is shared by the preview and the
 * commit, so both show the same placement. Buffers made on the way are temporary and are cleaned
 * up here; the layer's own buffer is only read until the replacement near the end.
 */
#include "engine/document/KivPerspectiveTrans.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivPerspectiveResampler.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTransformToolInterface.h"
#include "engine/graph/KivDistortOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

const QString kHighestQuality = QStringLiteral("highestQuality");
// Serves both as an operation parameter and as the key under which the commit stores the
// interpolation in the layer's properties.
const QString kInterpolation = QStringLiteral("interpolation");

// The length of an edge, its differences squared in single precision as the
// handles measure them.
double edgeLength(CGPoint a, CGPoint b) {
    const float dx = float(b.x - a.x);
    const float dy = float(b.y - a.y);
    return std::sqrt(double(dx * dx + dy * dy));
}

// The document rectangle of all of a tile's pixels, its trimmed part included.
CGRect wholeTileRect(const KivStorage2& tile) {
    const CGRect untrimmed = tile.untrimmedRectInDocumentSpace();
    // The size is the tile's own pixel width and height because the loops in this file run over
    // those. A read of this rectangle therefore lines up with the tile row by row and pixel by
    // pixel.
    return CGRectMake(untrimmed.origin.x, untrimmed.origin.y, tile.width(), tile.height());
}

// Runs the body for every tile of the buffer's level 1, the tile locked in RAM for
// reading and writing, with the pixels of `other` over the same rectangle.
template <class Body>
void forEachTileWith(KivMipmapBuffer& buffer, KivTiledBuffer& other, const Body& body) {
    const auto tiles = buffer.bufferInLevel(1);
    if (!tiles) return;
    tiles->updateTileDataIfNecessary();
    for (const auto& tile : tiles->allStorages()) {
        // Parts of the rectangle that `other` does not cover come back transparent, so the body
        // needs no bounds checks. A tile whose read fails is skipped and keeps what it holds.
        const auto read = getRAMStorageWithRect(other, wholeTileRect(*tile), KivEdgeModeTransparent);
        if (!read) continue;
        tile->lockInRAMToReadAndWrite();
        if (tile->data8() && read->data8()) body(*tile, *read);
        tile->unlock();
        read->cleanup();
    }
}

// The whole-pixel offset of a matrix that only moves by whole pixels; none otherwise.
std::optional<CGPoint> wholePixelOffset(const KivPerspectiveTransform& t) {
    const KivPerspectiveTransform moved = KivPerspectiveTransformMakeTranslation(t.m02, t.m12);
    // The comparison needs the whole matrix to match, so a translation combined with any scale,
    // rotation or perspective is rejected, and so is the all-zero matrix. NaN fails too, since it
    // equals nothing. For example (12, -3) gives an offset, while (12.5, 0) gives none and has to
    // be resampled.
    if (!(t == moved) || std::round(t.m02) != t.m02 || std::round(t.m12) != t.m12) return std::nullopt;
    return CGPointMake(t.m02, t.m12);
}

// The tiles of the result receive the source's pixels moved by the offset,
// exactly: no sampler takes part.
void copyMoved(KivTiledBuffer& source, CGPoint offset, KivTiledBuffer& result) {
    for (const auto& tile : result.allStorages()) {
        const CGRect rect = wholeTileRect(*tile);
        // The read goes backwards from the destination: with an offset of 10, a tile starting at x
        // = 256 reads the source from x = 246.
        const auto read = getRAMStorageWithRect(source, CGRectOffset(rect, -offset.x, -offset.y), KivEdgeModeTransparent);
        if (!read) continue;
        tile->lockInRAMToWrite();
        if (tile->data8() && read->data8()) {
            // Only the pixel bytes of a row are copied, and each side advances by its own stride,
            // because the two buffers may pad their rows differently.
            const auto bytes = static_cast<std::size_t>(tile->width()) * std::size_t(KivPixelTools::bytesPerPixel(tile->format()));
            for (int y = 0; y < tile->height(); ++y)
                std::memcpy(tile->data8() + int64_t(y) * tile->bytesPerRow(), read->data8() + int64_t(y) * read->bytesPerRow(),
                            bytes);
        }
        tile->unlock();
        read->cleanup();
    }
}

// Whether the transform can be undone and keeps every corner of the rectangle on
// the same side of the horizon.
bool canBeApplied(const KivPerspectiveTransform& m, CGRect rect) {
    const double determinant = m.m00 * (m.m11 * m.m22 - m.m12 * m.m21) - m.m01 * (m.m10 * m.m22 - m.m12 * m.m20) +
                               m.m02 * (m.m10 * m.m21 - m.m11 * m.m20);
    // A zero determinant means the matrix flattens the plane and has no inverse. The initial
    // all-zero matrix stops here.
    if (!std::isfinite(determinant) || determinant == 0) return false;
    int positive = 0, negative = 0;
    for (const CGPoint& p : {CGPointMake(CGRectGetMinX(rect), CGRectGetMinY(rect)), CGPointMake(CGRectGetMaxX(rect), CGRectGetMinY(rect)),
                             CGPointMake(CGRectGetMinX(rect), CGRectGetMaxY(rect)), CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect))}) {
        // w is linear in x and y, so if it has one sign at all four corners it keeps that sign
        // over the whole rectangle. A corner with w exactly 0 lies on the horizon and counts for
        // neither side, so three positive corners and one zero give false.
        const double w = m.m20 * p.x + m.m21 * p.y + m.m22;
        positive += w > 0;
        negative += w < 0;
    }
    return positive == 4 || negative == 4;
}

}  // namespace

KivPerspectiveTrans::~KivPerspectiveTrans() { KivPerspectiveTrans::cleanup(); }

KivOperationClassRef KivPerspectiveTrans::transformOperationClass() const {
    return KivOperationClassRef::of<KivDistortOperation>();
}

void KivPerspectiveTrans::updateOperationsParameters() {
    KivTransformable2::updateOperationsParameters();
    if (!transformNode()) return;
    const auto& operation = transformNode()->operation();
    // Without an active tool the operation keeps the interpolation it already had; the matrix is
    // passed on either way.
    if (const auto tool = KivTransformToolInterface::activeTransformTool())
        operation->setParameter(KivParameterValue(static_cast<int>(tool->transformInterpolation())), kInterpolation);
    operation->setParameter(perspectiveTransform_, QStringLiteral("perspectiveTransform"));
}

void KivPerspectiveTrans::setPerspectiveTransform(const KivPerspectiveTransform& transform) {
    // The matrix is stored before anything is marked dirty or refreshed, so whatever those steps
    // trigger already sees the new one.
    perspectiveTransform_ = transform;
    if (const auto& node = transformNode()) node->dirtyAll();
    invalidateParameters();
    if (const auto document = std::dynamic_pointer_cast<KivImage3>(image()))
        if (const auto canvas = document->canvas()) canvas->refresh();
}

std::pair<double, double> KivPerspectiveTrans::transformScale() const {
    const CGRect bounds = mergerContentBounds();
    // Written as !(x > 0) so that NaN sizes are caught along with zero and negative ones, which
    // protects the divisions below. The scale is then 1, meaning no stretch.
    if (CGRectIsNull(bounds) || !(bounds.size.width > 0) || !(bounds.size.height > 0)) return {1.0, 1.0};
    const auto map = [this](double x, double y) { return KivPerspectiveTransformApplyToPoint(perspectiveTransform_, x, y); };
    const CGPoint tl = map(CGRectGetMinX(bounds), CGRectGetMinY(bounds));
    const CGPoint tr = map(CGRectGetMaxX(bounds), CGRectGetMinY(bounds));
    const CGPoint bl = map(CGRectGetMinX(bounds), CGRectGetMaxY(bounds));
    const CGPoint br = map(CGRectGetMaxX(bounds), CGRectGetMaxY(bounds));
    // Opposite edges can differ under perspective, and the longer one decides. Bounds 200 wide
    // whose top maps to 100 and bottom to 300 give 300 / 200 = 1.5 horizontally.
    return {std::max(edgeLength(tl, tr), edgeLength(bl, br)) / bounds.size.width,
            std::max(edgeLength(tl, bl), edgeLength(tr, br)) / bounds.size.height};
}

int KivPerspectiveTrans::commitInterpolation() {
    const auto tool = KivTransformToolInterface::activeTransformTool();
    return tool ? static_cast<int>(tool->transformInterpolation()) : static_cast<int>(KivInterpolationLinear);
}

// Resets the quality flag that applyTransforming raised and shows the reason. It neither frees
// buffers nor ends the commit, so the caller must clean up its temporaries and return.
void KivPerspectiveTrans::refuse(const QString& reason) {
    if (const auto& node = transformNode()) node->operation()->setParameter(false, kHighestQuality);
    KivRequestShowAlert(QStringLiteral("Transform not applied"), reason);
}

std::shared_ptr<KivMipmapBuffer> KivPerspectiveTrans::maskedCopy(KivMipmapBuffer& source, bool inverted) const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    const auto& mask = document ? document->selectable() : nullptr;
    const auto maskTiles = mask && mask->contentBuffer() ? mask->contentBuffer()->bufferInLevel(1) : nullptr;
    const auto sourceTiles = source.bufferInLevel(1);
    // Null here means there is no mask or nothing to mask, and no copy has been made. A returned
    // copy belongs to the caller, which cleans it up.
    if (!maskTiles || !sourceTiles) return nullptr;
    auto copy = createContentMipmapBufferWithRect(source.rectInDocumentSpace(),
                                                  source.offsetToDocumentTopLeftCornerInDocumentSpace(), source.format());
    if (!copy) return nullptr;
    forEachTileWith(*copy, *sourceTiles, [&](KivStorage2& tile, KivStorage2& pixels) {
        const auto coverage = getRAMStorageWithRect(*maskTiles, wholeTileRect(tile), KivEdgeModeTransparent);
        if (!coverage || !coverage->data8()) return;
        const int step = KivPixelTools::bytesPerPixel(coverage->format());
        for (int y = 0; y < tile.height(); ++y) {
            const uint8_t* in = pixels.data8() + int64_t(y) * pixels.bytesPerRow();
            // Coverage is taken from the last byte of each mask pixel: the only byte of a one-byte
            // format, the fourth of a four-byte one.
            const uint8_t* m = coverage->data8() + int64_t(y) * coverage->bytesPerRow() + (step - 1);
            uint8_t* out = tile.data8() + int64_t(y) * tile.bytesPerRow();
            for (int x = 0; x < tile.width(); ++x, in += 4, out += 4, m += step) {
                const unsigned weight = inverted ? 255u - *m : *m;
                // Rounded multiplication by weight / 255. Alpha 200 under mask 128 gives (25600 +
                // 127) / 255 = 100, and the inverted weight 127 also gives 100, so the two copies
                // add up to the original 200 here.
                const auto alpha = static_cast<uint8_t>((in[3] * weight + 127) / 255);
                if (alpha == 0) {
                    std::memset(out, 0, 4);
                } else {
                    std::memcpy(out, in, 3);
                    out[3] = alpha;
                }
            }
        }
        coverage->cleanup();
    });
    return copy;
}

void KivPerspectiveTrans::compositeOver(KivMipmapBuffer& result, KivMipmapBuffer& rest) const {
    const auto restTiles = rest.bufferInLevel(1);
    if (!restTiles) return;
    forEachTileWith(result, *restTiles, [](KivStorage2& tile, KivStorage2& under) {
        for (int y = 0; y < tile.height(); ++y) {
            const uint8_t* u = under.data8() + int64_t(y) * under.bytesPerRow();
            uint8_t* t = tile.data8() + int64_t(y) * tile.bytesPerRow();
            for (int x = 0; x < tile.width(); ++x, u += 4, t += 4) {
                const unsigned ta = t[3];
                // An opaque moved pixel hides the rest, and a clear rest adds nothing, so the
                // result's bytes stay untouched. With the copy for ta == 0 below, this leaves only
                // real blends for the division, where outA is above zero.
                if (ta == 255 || u[3] == 0) continue;
                if (ta == 0) {
                    std::memcpy(t, u, 4);
                    continue;
                }
                // Straight colour: the moved part over the rest.
                const unsigned ua = u[3] * (255 - ta);  // in 255² units
                // Both weights are scaled by 255². Moved colour 200 at alpha 128 over an opaque
                // 100 gives ua = 32385 and outA = 65025, hence colour (6528000 + 3238500 + 32512)
                // / 65025 = 150 and alpha 255. The largest sum is about 16.6 million, which fits
                // an unsigned int.
                const unsigned outA = ta * 255 + ua;
                for (int c = 0; c < 3; ++c)
                    t[c] = static_cast<uint8_t>((t[c] * ta * 255 + u[c] * ua + outA / 2) / outA);
                t[3] = static_cast<uint8_t>((outA + 127) / 255);
            }
        }
    });
}

void KivPerspectiveTrans::applyTransforming() {
    const auto layer = merger();
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    if (!layer || !layer->contentBuffer() || !transformNode() || !document) return;
    const auto& operation = transformNode()->operation();

    const int interpolation = commitInterpolation();
    properties()->setInteger(interpolation, kInterpolation);
    // Raised before the parameters are updated and the operation is asked for its destination.
    // Each later way out lowers it again, through refuse or at the end of the commit.
    operation->setParameter(true, kHighestQuality);
    invalidateParameters();
    updateParametersIfNecessary();

    const CGRect bounds = mergerContentBounds();
    CGRect dest = CGRectIsNull(bounds) ? CGRectNull : operation->destRectFromRect(bounds);
    const auto [sx, sy] = transformScale();
    const bool split = !layer->isSelectableType() && document->hasSelection() && document->selectable() &&
                       document->selectable()->contentBuffer();
    // The unselected rest stays where it was, so the destination must also cover the old bounds.
    if (split) dest = CGRectUnion(dest, bounds);
    // A null rectangle adds nothing to a union, so an empty layer still gets the document's area.
    // In a 1000 × 800 document, content moved to x = 900 to 1300 within its height gives 1300 ×
    // 800.
    dest = CGRectUnion(dest, CGRectMake(0, 0, document->size().width, document->size().height));
    dest = clampedRectForRect(dest);

    // The destination is checked before anything of the layer changes.
    const auto& old = layer->contentBuffer();
    // For 1300 × 800 at four bytes a pixel this asks for 1,040,000 pixels and 4,160,000 bytes,
    // with 1300 as the longest side.
    const auto pixels = static_cast<uint64_t>(dest.size.width) * static_cast<uint64_t>(dest.size.height);
    const auto longest = static_cast<uint64_t>(std::max(dest.size.width, dest.size.height));
    Error error;
    if (CGRectIsEmpty(dest) ||
        !KivStorageManager::sharedInstance().reserveWorkingMemory(
            pixels, pixels * uint64_t(KivPixelTools::bytesPerPixel(old->format())), &error, longest)) {
        refuse(QStringLiteral("The transformed layer would be larger than this device can hold."));
        return;
    }

    // Only the selected part is filtered and moved; the rest keeps its bytes.
    std::shared_ptr<KivMipmapBuffer> part = split ? maskedCopy(*old, false) : nullptr;
    KivMipmapBuffer& moving = part ? *part : *old;
    // A null return means no prefiltered buffer was made, and the pixels are read from `moving`
    // directly. `source` and `moving` only refer to buffers held by `blurred`, `part` or the
    // layer, so those must not be cleaned up before rendering ends.
    const auto blurred = layer->prepareBufferForScalingBy(sx, sy, interpolation, moving);
    KivMipmapBuffer& source = blurred ? *blurred : moving;

    auto result = createContentMipmapBufferWithRect(dest, CGPointZero, old->format());
    const auto resultTiles = result ? result->bufferInLevel(1) : nullptr;
    bool rendered = false;
    if (resultTiles && source.bufferInLevel(1)) {
        // Every tile of the destination is made and rendered, not only existing ones.
        resultTiles->updateTileDataIfNecessary();
        // The routes are tried from the most exact to the most general. A whole-pixel move copies
        // bytes without loss, the resampler takes the formats and matrices it can handle, and the
        // rest goes to ::transform, the one route here that reports failure.
        if (const auto offset = wholePixelOffset(perspectiveTransform_)) {
            copyMoved(*source.bufferInLevel(1), *offset, *resultTiles);
            rendered = true;
        } else if (KivPerspectiveResampler::handles(interpolation, old->format()) &&
                   canBeApplied(perspectiveTransform_, source.rectInDocumentSpace())) {
            KivPerspectiveResampler::resample(*source.bufferInLevel(1),
                                              CGRectIsNull(bounds) ? source.rectInDocumentSpace() : bounds,
                                              perspectiveTransform_, interpolation, *resultTiles);
            rendered = true;
        } else {
            rendered = ::transform(*source.bufferInLevel(1), perspectiveTransform_, *resultTiles, interpolation, &error);
        }
    }
    if (blurred) blurred->cleanup();
    if (part) part->cleanup();
    if (!rendered) {
        // The layer still has its old buffer at this point, so dropping the unfinished result is
        // enough.
        if (result) result->cleanup();
        refuse(error ? error.localizedDescription() : QStringLiteral("The transform cannot be applied."));
        return;
    }
    // Runs before the compositing, so that only the moved part is sharpened and the rest keeps its
    // bytes. Null means the result stands as it is.
    if (auto sharpened = layer->finalizeBufferForScalingBy(sx, sy, interpolation, *result)) {
        result->cleanup();
        result = std::move(sharpened);
    }
    if (split) {
        // A duplicating move lays the whole old layer underneath. Otherwise the inverted copy
        // removes the selected part, leaving partial alpha where the selection is soft.
        const auto rest = dontCutSelectedPart() ? nullptr : maskedCopy(*old, true);
        compositeOver(*result, rest ? *rest : *old);
        if (rest) rest->cleanup();
    }

    // From here on the layer itself changes. The refusals all come earlier and `old` is no longer
    // needed, so steps that can fail or that read the old pixels belong above this line.
    prepareToReplaceContent();
    layer->replaceContentBufferWithUndo(result);
    layer->setSizeLocked(false);
    layer->trim();
    operation->setParameter(false, kHighestQuality);
    if (layer->isSelectableType()) {
        disconnectNodes();
        layer->disconnectNodes();
    }
    layer->changed();
}
