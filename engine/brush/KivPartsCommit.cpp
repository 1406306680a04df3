#include "engine/brush/KivPartsCommit.h"

#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivContentScan.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The part's whole pixels inside the buffer; null when none are.
CGRect pixelsInside(CGRect part, const KivStorage2& storage) {
    if (CGRectIsNull(part)) return CGRectNull;
    const CGRect inside = CGRectIntersection(CGRectIntegral(part), CGRectMake(0, 0, storage.width(), storage.height()));
    return CGRectIsEmpty(inside) ? CGRectNull : inside;
}

// Whether a storage can stand for the tile within a part: the same format
// (RGBA bytes or half floats, unpacked) and both a whole tile in size.
bool partsLineUp(const KivStorage2& storage, const KivStorage2& tile, int32_t tileSize) {
    const CGSize whole = CGSizeMake(tileSize, tileSize);
    return storage.format() == tile.format() &&
           (tile.format() == KivPixelFormat::RGBA8 || tile.format() == KivPixelFormat::RGBAHalf) &&
           !storage.halfPacked() && !tile.halfPacked() && !storage.isCleanedUp() && !tile.isCleanedUp() &&
           CGSizeEqualToSize(storage.size(), whole) && CGSizeEqualToSize(tile.size(), whole);
}

// Copies the rectangle (whole pixels inside the destination) from rows laid
// out as the destination's, `fromRowBytes` apart, the first of them the
// rectangle's top row, into the destination's RAM pixels.
void copyRows(const uint8_t* fromTopRow, int64_t fromRowBytes, KivStorage2& destination, CGRect inside) {
    const int64_t left = int64_t(inside.origin.x) * destination.bytesPerPixel();
    const std::size_t runBytes = std::size_t(inside.size.width) * std::size_t(destination.bytesPerPixel());
    const int32_t top = int32_t(inside.origin.y);
    for (int32_t y = 0; y < int32_t(inside.size.height); ++y)
        std::memcpy(destination.data8() + int64_t(top + y) * destination.bytesPerRow() + left,
                    fromTopRow + int64_t(y) * fromRowBytes + left, runBytes);
}

// Copies the rows (rectangles inside the part) of the source's pixels into the
// destination's RAM pixels: from the source's RAM, or read back from its
// texture. False, with nothing written, where the source holds neither.
bool copyPartIntoRAM(KivStorage2& source, KivStorage2& destination, CGRect part, const std::vector<CGRect>& rows) {
    const CGRect inside = pixelsInside(part, destination);
    if (CGRectIsNull(inside)) return true;
    const int32_t top = int32_t(inside.origin.y);
    const int32_t height = int32_t(inside.size.height);
    const auto sourceLock = KivStorage2Lock::unlessLocked(source, KivStorage2Lock::Access::Read);
    const int64_t fromRowBytes = source.bytesPerRow();
    // The part's first row: in the source's RAM, or in a band read back.
    const uint8_t* from = source.data8() ? source.data8() + int64_t(top) * fromRowBytes : nullptr;
    std::unique_ptr<uint8_t[]> band;
    if (!from) {
        if (source.plainColor() || source.isSwapped()) return false;
        band = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(height) * std::size_t(fromRowBytes));
        if (!source.copyRowsTo(top, height, band.get())) return false;
        from = band.get();
    }
    KivStorage2Lock lock(destination, KivStorage2Lock::Access::ReadAndWrite);
    lock.setWritten(inside);
    // A plain colour other than clear is made the pixels' before the part goes over it.
    if (destination.plainColor() && destination.plainColor()->alpha() != 0.0) (void)destination.layPlainColorInRAM();
    if (!destination.data8()) return false;
    for (const CGRect each : rows) {
        const CGRect piece = pixelsInside(CGRectIntersection(each, inside), destination);
        if (CGRectIsNull(piece)) continue;
        copyRows(from + int64_t(int32_t(piece.origin.y) - top) * fromRowBytes, fromRowBytes, destination, piece);
    }
    return true;
}

// For each storage holding its pixels in RAM, copies its part's rows into its
// copy (held in RAM, its other pixels already the tile's), a tile to a task of
// the worker pool: a commit's copies are then written at once rather than one
// after another on the main thread, which was a tenth of a commit at radius 16.
// The locks, which only the main thread may take, are taken before and given
// back after. Answers for each storage whether its part was copied; the rest
// are for copyPartIntoRAM, which can read a storage's texture back.
std::vector<char> copyPartsInRAM(const std::vector<std::shared_ptr<KivStorage2>>& storages,
                                 const std::vector<std::shared_ptr<KivStorage2>>& copies,
                                 const std::vector<CGRect>& parts, const std::vector<std::vector<CGRect>>& rows) {
    std::vector<char> copied(storages.size(), 0);
    std::vector<KivStorage2Lock> locks;
    std::vector<std::size_t> tiles;
    for (std::size_t i = 0; i < storages.size(); ++i) {
        KivStorage2* const source = storages[i].get();
        KivStorage2* const copy = copies[i].get();
        if (!source || !copy || !source->data8() || source->isSwapped() || !copy->data8()) continue;
        copied[i] = 1;
        const CGRect inside = pixelsInside(parts[i], *copy);
        if (CGRectIsNull(inside)) continue;
        locks.push_back(KivStorage2Lock::unlessLocked(*source, KivStorage2Lock::Access::Read));
        KivStorage2Lock written(*copy, KivStorage2Lock::Access::ReadAndWrite);
        written.setWritten(inside);
        locks.push_back(std::move(written));
        tiles.push_back(i);
    }
    dispatchApply(tiles.size(), [&](std::size_t k) {
        const std::size_t i = tiles[k];
        const int64_t rowBytes = storages[i]->bytesPerRow();
        const CGRect part = pixelsInside(parts[i], *copies[i]);
        for (const CGRect each : rows[i]) {
            const CGRect inside = pixelsInside(CGRectIntersection(each, part), *copies[i]);
            if (CGRectIsNull(inside)) continue;
            copyRows(storages[i]->data8() + int64_t(inside.origin.y) * rowBytes, rowBytes, *copies[i], inside);
        }
    });
    return copied;
}

// The bounds of the content within the given rows of a buffer (its pixels),
// as contentBoundsIn answers for each.
std::optional<CGRect> contentBoundsInRows(KivStorage2& storage, const std::vector<CGRect>& rows) {
    CGRect bounds = CGRectNull;
    for (const CGRect each : rows) {
        const std::optional<CGRect> found = KivContentScan::contentBoundsIn(storage, each);
        if (!found) return std::nullopt;
        if (!CGRectIsNull(*found)) bounds = CGRectUnion(bounds, *found);
    }
    return bounds;
}

// The bounds of the content within each tile's rows (tile pixels) of the
// tiles' copies once the rows are written. None where a pixel that showed
// within the rows of the layer's tile shows no more (it may have been what
// held the layer's bounds out that far), or where a tile's pixels are not in
// RAM. The tiles are scanned across the worker pool, each tile and its copy
// locked first on the main thread (a scan then takes no lock of its own).
std::optional<std::vector<CGRect>> contentOfGrownParts(const std::vector<std::shared_ptr<KivStorage2>>& tiles,
                                                       const std::vector<std::shared_ptr<KivStorage2>>& copies,
                                                       const std::vector<std::vector<CGRect>>& rows) {
    // Only pixels already in RAM are locked: a lock would read a texture back,
    // which the scan does not do (it answers none there).
    std::vector<KivStorage2Lock> locks;
    for (const auto* each : {&tiles, &copies})
        for (const auto& storage : *each)
            if (storage->data8() && !storage->isSwapped())
                locks.push_back(KivStorage2Lock::unlessLocked(*storage, KivStorage2Lock::Access::Read));
    std::vector<std::optional<CGRect>> before(tiles.size()), after(tiles.size());
    dispatchApply(tiles.size(), [&](std::size_t i) {
        before[i] = contentBoundsInRows(*tiles[i], rows[i]);
        if (before[i]) after[i] = contentBoundsInRows(*copies[i], rows[i]);
    });
    std::vector<CGRect> contents;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!after[i]) return std::nullopt;
        if (!CGRectIsNull(*before[i]) && (CGRectIsNull(*after[i]) || !CGRectContainsRect(*after[i], *before[i])))
            return std::nullopt;
        contents.push_back(*after[i]);
    }
    return contents;
}

}  // namespace

bool blitStorageParts(KivLoadContentMerger& layer, const std::vector<std::shared_ptr<KivStorage2>>& storages,
                      const std::vector<CGRect>& parts, const std::vector<std::vector<CGRect>>& rows) {
    const auto buffer = layer.contentBuffer();
    if (!buffer || storages.size() != parts.size() || storages.size() != rows.size()) return false;
    const auto level = buffer->bufferInLevel(1);
    // The layer's content bounds as the last scan of its tiles found them.
    const std::optional<CGRect> boundsBefore = layer.knownBufferContentBounds();
    const bool blocked = buffer->blockAutocreateStorages();
    buffer->setBlockAutocreateStorages(false);
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    for (const auto& storage : storages) {
        auto tile = storage ? level->storageAtLocation(storage->location(), true) : nullptr;
        if (!tile || tile == storage || !partsLineUp(*storage, *tile, level->tileSize()) ||
            std::find(tiles.begin(), tiles.end(), tile) != tiles.end()) {
            buffer->setBlockAutocreateStorages(blocked);
            return false;
        }
        tiles.push_back(std::move(tile));
    }
    // Each tile copied whole once, across the worker pool, then its part's rows written.
    std::vector<std::shared_ptr<KivStorage2>> copies = KivStorage2::initWithRAMStorages(tiles);
    const std::vector<char> copied = copyPartsInRAM(storages, copies, parts, rows);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (copied[i] || (copies[i] && copyPartIntoRAM(*storages[i], *copies[i], parts[i], rows[i]))) continue;
        for (const auto& copy : copies)
            if (copy) copy->cleanup();
        buffer->setBlockAutocreateStorages(blocked);
        return false;
    }
    // Only the parts' rows changed. Where all that showed in them before still
    // lies within what shows there now (paint laid over paint, never taken
    // away), the layer's content is what it was, and what the rows now hold:
    // its bounds are the bounds known before widened by the rows' content, as
    // a scan of every tile would find them.
    const std::optional<std::vector<CGRect>> contents =
        boundsBefore ? contentOfGrownParts(tiles, copies, rows) : std::nullopt;
    // The undo step keeps the layer's tiles themselves; the copies take their places.
    KivLoadContentMerger::IdentifierSet kept;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const QString name = tiles[i]->name();
        copies[i]->setName(name);
        level->addStorage(copies[i], tiles[i]->location());
        tiles[i]->setTiledBuffer({});
        tiles[i]->setForUndo(true);
        tiles[i]->setName(QStringLiteral("Undo %1").arg(name));
        kept.push_back(KivIdentifier::initWithIdentifier(tiles[i]->identifier(), true));
    }
    buffer->setBlockAutocreateStorages(blocked);
    const auto document = layer.image();
    if (const auto undoManager = document ? document->undoManager() : nullptr) {
        prepareToUndo(*undoManager);
        undoManager->registerUndoWithTarget<KivMerger>(layer.shared_from_this(), [kept](KivMerger& merger) {
            static_cast<KivLoadContentMerger&>(merger).blitStorages(kept, true);
        });
        finalizeUndoWithTitle(*undoManager, layer.blitReason(), document, std::nullopt);
    }
    layer.setBlitReason(QString());
    const auto drawable = layer.drawable();
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // Only the part changed: only it is drawn again.
        const CGPoint origin = copies[i]->untrimmedRectInDocumentSpace().origin;
        const CGRect changed = CGRectOffset(parts[i], origin.x, origin.y);
        std::vector<KivMerger::NodePtr> nodes{layer.contentNode()};
        if (drawable) {
            nodes.push_back(drawable->contentNode());
            if (const auto& aux = drawable->auxDrawable()) nodes.push_back(aux->contentNode());
        }
        for (const auto& node : nodes)
            if (node) node->dirtyRect(changed);
    }
    if (document) {
        if (layer.isSelectableType()) document->invalidateGraph();
        document->updateCanvasContent();
    }
    // What the commit wrote is all that changed under a drawable's copy of the
    // layer: the copy is not marked stale as a whole.
    layer.KivContentMerger::changed();
    if (contents) {
        CGRect bounds = *boundsBefore;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const CGRect after = (*contents)[i];
            if (CGRectIsNull(after)) {
                // As the scan would, a tile left with nothing showing becomes plain clear.
                (void)copies[i]->contentBounds();
                continue;
            }
            const CGPoint origin = copies[i]->untrimmedRectInDocumentSpace().origin;
            bounds = CGRectUnion(bounds, CGRectOffset(after, origin.x, origin.y));
        }
        layer.setBufferContentBounds(bounds);
    } else {
        layer.updateContentBounds();
    }
    if (document) document->updateLayerThumbnails();
    return true;
}

void clearStorageParts(const std::vector<std::shared_ptr<KivStorage2>>& storages,
                       const std::vector<std::vector<CGRect>>& rows) {
    std::vector<std::size_t> inRAM;
    for (std::size_t i = 0; i < storages.size(); ++i) {
        KivStorage2* const storage = storages[i].get();
        if (!storage) continue;
        if (!storage->data8() || storage->isSwapped() || i >= rows.size()) {
            clear(*storage);
            continue;
        }
        storage->setPlainColor(Color::clearColor());
        if (!rows[i].empty()) inRAM.push_back(i);
    }
    // A tile to a task: a band of rows alone is too little work to hand a worker.
    dispatchApply(inRAM.size(), [&](std::size_t k) {
        KivStorage2& storage = *storages[inRAM[k]];
        for (const CGRect each : rows[inRAM[k]]) {
            const CGRect part = pixelsInside(each, storage);
            if (CGRectIsNull(part)) continue;
            const std::size_t left = std::size_t(part.origin.x) * std::size_t(storage.bytesPerPixel());
            const std::size_t runBytes = std::size_t(part.size.width) * std::size_t(storage.bytesPerPixel());
            for (int y = int(part.origin.y); y < int(CGRectGetMaxY(part)); ++y)
                std::memset(storage.data8() + std::ptrdiff_t(y) * storage.bytesPerRow() + left, 0, runBytes);
        }
    });
}
