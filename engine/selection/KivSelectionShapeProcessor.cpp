/*
 * Changes a selection's 8-bit mask in RAM: it fills, inverts, hardens or shifts the mask, or
 * merges a new shape into it under the mask's combine mode. A shape goes through one path: the old
 * mask is cleared in New mode, the shape is drawn straight into the mask, and in the other modes
 * it is drawn into a scratch plane of the same size and merged pixel by pixel. The magic wand
 * follows the same path, but works on a document-sized composite first and shifts its result into
 * mask coordinates. Clearing must come before drawing, since in New mode both touch the same
 * bytes.
 */
#include "engine/selection/KivSelectionShapeProcessor.h"

#include "engine/selection/KivSelectionMask.h"
#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "engine/graph/KivRenderEllipseCGOperation.h"
#include "engine/graph/KivRenderPolygonCGOperation.h"
#include "engine/graph/KivRenderRectangleCGOperation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/CGBlendMode.h"
#include "platform/Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The plane is a view that owns nothing, so it is usable only while the storage keeps its RAM
// copy.
KivMaskPlane planeOf(KivStorage2& storage) {
    return {storage.data8(), storage.width(), storage.height(), storage.bytesPerRow()};
}

// A cleared RAM copy of the storage's size and format.
std::shared_ptr<KivStorage2> clearedLike(KivStorage2& storage, const QString& name) {
    // The same size and format as the source let the merge pair pixels by equal x and y, with no
    // offset between scratch and mask.
    auto scratch = KivStorage2::initWithSize(CGSizeMake(storage.width(), storage.height()), Color::clearColor(),
                                             storage.format());
    scratch->setName(name);
    scratch->allocRAM();
    if (scratch->data8()) std::memset(scratch->data8(), 0, size_t(scratch->height()) * size_t(scratch->bytesPerRow()));
    return scratch;
}
// Copies the one-byte plane `from` into `to` with its top-left pixel at (x, y)
// of `to`, leaving out whatever falls outside `to`.
void placeAt(KivStorage2& from, KivStorage2& to, double x, double y) {
    // The offset may be negative, which skips the start of the source. With x = -3, a source 10
    // wide and a target 5 wide, x0 is 0 and x1 is min(5, 7) = 5, so target columns 0 to 4 take
    // source columns 3 to 7. Both storages need RAM copies; the caller checks that.
    const int64_t left = static_cast<int64_t>(x), top = static_cast<int64_t>(y);
    const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(to.width(), left + from.width());
    const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(to.height(), top + from.height());
    // Without overlap x1 - x0 is zero or negative, and a negative count cast to size_t would
    // become a huge copy. Rows need no such test because their loop simply does not run.
    if (x1 <= x0) return;
    for (int64_t ty = y0; ty < y1; ++ty)
        std::memcpy(to.data8() + ty * to.bytesPerRow() + x0, from.data8() + (ty - top) * from.bytesPerRow() + (x0 - left),
                    size_t(x1 - x0));
}
}  // namespace

std::shared_ptr<KivSelectionShapeProcessor> KivSelectionShapeProcessor::initWithSelection(
    const std::shared_ptr<KivSelectionMask>& selection) {
    auto processor = std::make_shared<KivSelectionShapeProcessor>();
    processor->selection_ = selection;
    return processor;
}

// Gives null when there is no mask, no storage or no RAM bytes, so one test in the callers covers
// all three cases. The pointer is borrowed: the storage stays owned elsewhere and must not be
// released through it.
KivStorage2* KivSelectionShapeProcessor::maskStorage() const {
    const auto mask = selection();
    const auto& storage = mask ? mask->storage() : nullptr;
    return storage && storage->data8() ? storage.get() : nullptr;
}

// Without a mask the mode reads as New; the methods that write pixels still stop, because
// maskStorage() is null then.
int64_t KivSelectionShapeProcessor::combineMode() const {
    const auto mask = selection();
    return mask ? mask->combineMode() : KivSelectionCombineModeNew;
}

// The changed rectangle is in mask coordinates, so it starts at (0, 0) whatever the mask's place
// in the document; only the size is taken from there. A null rectangle becomes the zero one.
void KivSelectionShapeProcessor::setWholeMaskChanged() {
    const auto mask = selection();
    const CGRect rect = mask ? mask->maskRectInDocumentSpace() : CGRectNull;
    changedRect_ = CGRectIsNull(rect) ? CGRectZero : CGRectMake(0, 0, rect.size.width, rect.size.height);
}

// Only New discards the old selection; the other modes need the old values for the merge. The row
// padding is cleared along with the pixels.
void KivSelectionShapeProcessor::preProcess() {
    if (combineMode() != KivSelectionCombineModeNew) return;
    if (KivStorage2* storage = maskStorage())
        std::memset(storage->data8(), 0, size_t(storage->height()) * size_t(storage->bytesPerRow()));
}

void KivSelectionShapeProcessor::postProcess() {
    if (combineMode() == KivSelectionCombineModeIntersect) cleanExceptRect(changedRect_);
}

// The edges are cut to whole numbers and the far ones are exclusive. A rectangle from x = 2.7 with
// width 3.5 ends at 6.2, giving minX 2 and maxX 6, so columns 2 to 5 survive.
void KivSelectionShapeProcessor::cleanExceptRect(CGRect rect) {
    KivStorage2* storage = maskStorage();
    if (!storage) return;
    const KivMaskPlane plane = planeOf(*storage);
    const auto minX = static_cast<int32_t>(CGRectGetMinX(rect)), maxX = static_cast<int32_t>(CGRectGetMaxX(rect));
    const auto minY = static_cast<int32_t>(CGRectGetMinY(rect)), maxY = static_cast<int32_t>(CGRectGetMaxY(rect));
    for (int32_t y = 0; y < plane.height; ++y) {
        uint8_t* row = plane.row(y);
        for (int32_t x = 0; x < plane.width; ++x)
            if (y < minY || y >= maxY || x < minX || x >= maxX) row[x] = 0;
    }
}

// Merges the shape's alpha into the mask in place, matching both at their top-left pixels. With m
// = 100 in the mask and n = 80 in the shape, New gives 80, Add 180, Subtract 20 and Intersect 80.
void KivSelectionShapeProcessor::postProcessWithStorage(KivStorage2& shape) {
    KivStorage2* storage = maskStorage();
    if (storage) {
        const auto lock = KivStorage2Lock::unlessLocked(shape, KivStorage2Lock::Access::Read);
        const KivMaskPlane mask = planeOf(*storage);
        const int64_t mode = combineMode();
        // At least 1, so that the alpha offset cannot become -1 and read before the pixel.
        const int32_t shapeBytes = std::max(shape.bytesPerPixel(), 1);
        // The shape's alpha: the last byte of its pixels (the only one of a mask).
        const int32_t alphaOffset = shapeBytes - 1;
        for (int32_t y = 0; y < mask.height; ++y) {
            uint8_t* row = mask.row(y);
            const uint8_t* from = y < shape.height() && shape.data8()
                                      ? shape.data8() + static_cast<int64_t>(y) * shape.bytesPerRow()
                                      : nullptr;
            for (int32_t x = 0; x < mask.width; ++x) {
                // Mask pixels beyond the shape count as 0 in it: New and Intersect therefore clear
                // them, while Add and Subtract leave them as they were. The values are held as int
                // so that a sum above 255 or a difference below 0 can be clamped before it goes
                // back into a byte.
                const int n = from && x < shape.width() ? from[x * shapeBytes + alphaOffset] : 0;
                const int m = row[x];
                int value = n;
                if (mode == KivSelectionCombineModeAdd) value = std::min(m + n, 255);
                else if (mode == KivSelectionCombineModeSubtract) value = std::max(m - n, 0);
                else if (mode == KivSelectionCombineModeIntersect) value = std::min(m, n);
                row[x] = static_cast<uint8_t>(value);
            }
        }
    }
    setWholeMaskChanged();
}

// Selects the document's area, not the whole mask: parts of the mask outside the document end up
// 0, whatever the combine mode.
void KivSelectionShapeProcessor::processAll() {
    KivStorage2* storage = maskStorage();
    const auto mask = selection();
    if (storage && mask) {
        const KivMaskPlane plane = planeOf(*storage);
        std::memset(plane.data, 0, size_t(plane.height) * size_t(plane.bytesPerRow));
        const CGRect rect = mask->maskRectInDocumentSpace();
        const CGSize size = mask->maskDocumentSize();
        // The document's pixels in mask coordinates, clipped to the mask.
        const auto x0 = std::max<int64_t>(0, -static_cast<int64_t>(std::floor(rect.origin.x)));
        // With an origin of -10.5 the floor is -11, so the document starts at mask pixel 11; a
        // document 100 wide then ends at 111, or at the mask's edge if that comes first. A
        // positive origin of 20 starts at 0 and ends at 80.
        const auto y0 = std::max<int64_t>(0, -static_cast<int64_t>(std::floor(rect.origin.y)));
        const auto x1 = std::min<int64_t>(plane.width, static_cast<int64_t>(size.width - std::floor(rect.origin.x)));
        const auto y1 = std::min<int64_t>(plane.height, static_cast<int64_t>(size.height - std::floor(rect.origin.y)));
        for (int64_t y = y0; y < y1; ++y)
            if (x1 > x0) std::memset(plane.row(static_cast<int32_t>(y)) + x0, 255, size_t(x1 - x0));
    }
    setWholeMaskChanged();
}

void KivSelectionShapeProcessor::processInvert() {
    if (KivStorage2* storage = maskStorage()) KivInvertMask(planeOf(*storage));
    setWholeMaskChanged();
}

// Removes soft edges by raising every nonzero value to 255, so even a pixel of value 1 becomes
// fully selected. Zero stays zero.
void KivSelectionShapeProcessor::processSharpen() {
    if (KivStorage2* storage = maskStorage()) {
        const KivMaskPlane plane = planeOf(*storage);
        for (int32_t y = 0; y < plane.height; ++y)
            for (uint8_t *p = plane.row(y), *end = p + plane.width; p < end; ++p)
                if (*p != 0) *p = 255;
    }
    setWholeMaskChanged();
}

// Shifts the mask inside its own buffer. What moves past an edge is lost, and the uncovered strip
// becomes 0.
void KivSelectionShapeProcessor::processMoveWithDelta(CGPoint delta) {
    if (KivStorage2* storage = maskStorage()) {
        const KivMaskPlane plane = planeOf(*storage);
        // Halves round away from zero: 2.5 moves by 3 and -2.5 by -3.
        const auto dx = static_cast<int64_t>(std::round(delta.x)), dy = static_cast<int64_t>(std::round(delta.y));
        // Rows and columns are visited so that every source is read before it is overwritten.
        for (int64_t i = 0; i < plane.height; ++i) {
            const int64_t y = dy >= 0 ? plane.height - 1 - i : i;
            uint8_t* row = plane.row(static_cast<int32_t>(y));
            const int64_t sy = y - dy;
            const uint8_t* from = sy >= 0 && sy < plane.height ? plane.row(static_cast<int32_t>(sy)) : nullptr;
            for (int64_t j = 0; j < plane.width; ++j) {
                // When dy is 0 source and target are the same row, so the direction matters here
                // too. With dx = 2 and width 5, x runs 4, 3, 2 and reads 2, 1, 0, then 1 and 0 are
                // cleared. Going upwards, x = 4 would read column 2 after it had been replaced.
                const int64_t x = dx >= 0 ? plane.width - 1 - j : j;
                const int64_t sx = x - dx;
                row[x] = from && sx >= 0 && sx < plane.width ? from[sx] : 0;
            }
        }
    }
    setWholeMaskChanged();
}

void KivSelectionShapeProcessor::processFromStorage(KivStorage2& storage) {
    preProcess();
    postProcessWithStorage(storage);
}

// The callback draws in mask coordinates into a target that is already cleared, either the mask
// itself or the scratch. Without a mask storage it is not called at all.
template <class Draw>
void KivSelectionShapeProcessor::processShape(const Draw& draw) {
    preProcess();
    KivStorage2* storage = maskStorage();
    if (!storage) return;
    const bool combines = combineMode() != KivSelectionCombineModeNew;
    const auto scratch = combines ? clearedLike(*storage, QStringLiteral("Select Storage")) : nullptr;
    KivStorage2& target = combines ? *scratch : *storage;
    draw(target);
    if (combines) {
        // The merge has to read the scratch before its cleanup; in New mode the drawing is already
        // in the mask and nothing is left to merge.
        postProcessWithStorage(target);
        scratch->cleanup();
    }
}

namespace {
// Runs a render operation into the whole target with the copy blend mode.
void render(KivOperation2& operation, const QString& name, KivStorage2& target) {
    operation.setName(name);
    // Copy replaces the target's pixels instead of blending with them.
    operation.setParameter(KivParameterValue(static_cast<int>(kCGBlendModeCopy)), QStringLiteral("CGBlendMode"));
    const CGRect whole = CGRectMake(0, 0, target.width(), target.height());
    // shared_from_this() requires a target owned by a shared_ptr; a storage on the stack would not
    // do. The reference is dropped again after processing.
    operation.setOutputStorage(target.shared_from_this());
    operation.setInputRect(whole);
    operation.setOutputRect(whole);
    operation.process();
    operation.setOutputStorage(nullptr);
}
}  // namespace

void KivSelectionShapeProcessor::processRectangle(CGRect rect) {
    processShape([&](KivStorage2& target) {
        auto operation = KivRenderRectangleCGOperation::createOperation();
        operation->setParameter(KivParameterValue(rect), QStringLiteral("rect"));
        render(*operation, QStringLiteral("Render Rectangle Operation"), target);
    });
}

void KivSelectionShapeProcessor::processEllipse(CGRect rect, bool hardEdges) {
    processShape([&](KivStorage2& target) {
        auto operation = KivRenderEllipseCGOperation::createOperation();
        operation->setParameter(KivParameterValue(rect), QStringLiteral("rect"));
        operation->setParameter(KivParameterValue(hardEdges), QStringLiteral("hardEdges"));
        render(*operation, QStringLiteral("Render Ellipse Operation"), target);
    });
}

void KivSelectionShapeProcessor::processPolygon(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
    processShape([&](KivStorage2& target) {
        auto operation = KivRenderPolygonCGOperation::createOperation();
        operation->setParameter(KivParameterValue(points), QStringLiteral("points"));
        operation->setParameter(KivParameterValue(hardEdges), QStringLiteral("hardEdges"));
        render(*operation, QStringLiteral("Render Polygon Operation"), target);
        // The blur runs before the merge, so it softens the new polygon only and not the older
        // selection around it. In New mode the target is the mask, which holds nothing but the
        // polygon by then. The radius is cut to a whole number, 2.9 to 2.
        if (blur > 0) blurWithRadius(static_cast<int32_t>(blur), target);
    });
}

void KivSelectionShapeProcessor::blurWithRadius(int32_t radius, KivStorage2& storage) {
    const auto lock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::ReadAndWrite);
    if (storage.data8()) KivBlurMask(planeOf(storage), radius, true);
}

void KivSelectionShapeProcessor::processMagicWand(CGPoint point, bool hasActiveLayer, float tolerance,
                                                  bool contiguous, int64_t edge, int64_t sample) {
    // Must be decided before preProcess(), so that the early return below leaves the mask
    // untouched.
    const int64_t mode = combineMode();
    if (!hasActiveLayer) {
        // Without a layer there is nothing to pick from: taking pixels away from
        // the selection or keeping only their common part leaves it as it is.
        if (mode == KivSelectionCombineModeSubtract || mode == KivSelectionCombineModeIntersect) return;
        // New and Add both end with the whole document selected.
        processAll();
        return;
    }
    const auto mask = selection();
    preProcess();
    KivStorage2* storage = maskStorage();
    const auto composite = mask && storage ? mask->compositeRAMStorage(sample == 2) : nullptr;
    // The composite has the document's size and origin; the mask may start
    // elsewhere and be larger, so the seed is taken to document coordinates.
    const CGPoint origin = mask ? mask->maskRectInDocumentSpace().origin : CGPointMake(0, 0);
    // With a mask origin of -10.5, floored to -11, a click at mask x = 15 is document x = 4. The
    // result is moved back by the same floored amount, so both conversions must keep the same
    // rounding.
    const CGPoint seed = CGPointMake(point.x + std::floor(origin.x), point.y + std::floor(origin.y));
    const auto seedColor = composite ? composite->colorAtLocation(seed) : std::nullopt;
    // A seed color exists only if the composite does, and that in turn needs both the mask and its
    // storage; the code below relies on this when it dereferences them unchecked. In New mode the
    // mask was emptied by preProcess() and stays empty here.
    if (!seedColor) {
        if (composite) composite->cleanup();
        postProcess();
        return;
    }
    // The working planes have the composite's size, so the fill runs in document coordinates, the
    // same ones as the seed.
    const CGSize size = CGSizeMake(composite->width(), composite->height());
    auto prepared = KivStorage2::initWithSize(size, Color::clearColor(), KivPixelFormat::OneComponent8);
    prepared->setName(QStringLiteral("Prepared Fill Storage"));
    prepared->allocRAM();
    auto filled = KivStorage2::initWithSize(size, Color::clearColor(), KivPixelFormat::OneComponent8);
    filled->setName(QStringLiteral("Magic Wand Fill Storage"));
    filled->allocRAM();
    if (prepared->data8() && filled->data8()) {
        auto prepare = KivPrepareToBucketFillOperation::createOperation();
        prepare->setParameter(*seedColor, KivParameterKey::seedColor);
        prepare->setInputStorage1(composite);
        prepare->setOutputStorage(prepared);
        prepare->process();
        prepare->setInputStorage1(nullptr);
        prepare->setOutputStorage(nullptr);
    }
    // From here on only the prepared plane is read, so the composite's memory is given up before
    // the fill starts.
    composite->cleanup();
    if (prepared->data8() && filled->data8()) {
        // Starts from an empty plane, so that pixels the fill does not write count as unselected.
        std::memset(filled->data8(), 0, size_t(filled->height()) * size_t(filled->bytesPerRow()));
        auto fill = KivBucketFillOperation::createOperation();
        fill->setParameter(static_cast<double>(tolerance), KivParameterKey::tolerance);
        fill->setParameter(seed.x, KivParameterKey::seedX);
        fill->setParameter(seed.y, KivParameterKey::seedY);
        fill->setParameter(contiguous, KivParameterKey::contiguous);
        fill->setParameter(static_cast<int>(edge), KivParameterKey::edge);
        fill->setInputStorage1(prepared);
        fill->setOutputStorage(filled);
        fill->process();
        fill->setInputStorage1(nullptr);
        fill->setOutputStorage(nullptr);
    }
    prepared->cleanup();
    const bool combines = mode != KivSelectionCombineModeNew;
    const auto scratch = combines ? clearedLike(*storage, QStringLiteral("Magic Wand Storage")) : nullptr;
    KivStorage2& target = combines ? *scratch : *storage;
    // Continuing the example, the offset is 11, so document x = 4 lands on mask x = 15 again. Mask
    // pixels outside the document keep the 0 that the target was cleared to, and parts of the fill
    // outside the mask are cut off.
    if (filled->data8() && target.data8()) placeAt(*filled, target, -std::floor(origin.x), -std::floor(origin.y));
    filled->cleanup();
    if (combines) {
        postProcessWithStorage(target);
        scratch->cleanup();
    }
}
