#include "engine/storage/KivTiledBuffer.h"

#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivLayerFileTiles.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/NSDataLZ4.h"

#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

KivTiledBuffer::TileAreaClearer& uselessAreasClearer() {
    static KivTiledBuffer::TileAreaClearer clearer;
    return clearer;
}

// A signed integer as "+0" or "-1".
QString signedText(int32_t value) { return value < 0 ? QString::number(value) : QStringLiteral("+%1").arg(value); }

int64_t truncated(double value) { return std::isfinite(value) ? int64_t(std::trunc(value)) : 0; }

// CGRectIntersectsRect(tile, standard) for a `standard` rectangle that is
// standardized and not null, inline: it is asked of every tile of a buffer.
bool sharesArea(CGRect tile, CGRect standard) {
    if (std::isinf(tile.origin.x) || std::isinf(tile.origin.y)) return false;
    double x = tile.origin.x, y = tile.origin.y, w = tile.size.width, h = tile.size.height;
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    return std::min(x + w, standard.origin.x + standard.size.width) > std::max(x, standard.origin.x) &&
           std::min(y + h, standard.origin.y + standard.size.height) > std::max(y, standard.origin.y);
}

// Copies a w × h block of pixels between the RAM pixels of two buffers, clipped
// to both buffers so that nothing outside either is touched.
// Returns the part of `to` it wrote (x, y, width, height; an empty one for none).
std::array<int64_t, 4> copyBlock(const KivStorage2& from, int64_t fromX, int64_t fromY, KivStorage2& to, int64_t toX,
                                 int64_t toY, int64_t w, int64_t h, int32_t bytesPerPixel) {
    if (!from.data8() || !to.data8() || bytesPerPixel < 1) return {};
    if (from.bytesPerPixel() < bytesPerPixel || to.bytesPerPixel() < bytesPerPixel) return {};
    // Clip the block's left and top edges to 0 in both buffers, then its size to both.
    const int64_t skipX = std::max<int64_t>({0, -fromX, -toX});
    const int64_t skipY = std::max<int64_t>({0, -fromY, -toY});
    fromX += skipX, toX += skipX, w -= skipX;
    fromY += skipY, toY += skipY, h -= skipY;
    w = std::min({w, int64_t(from.width()) - fromX, int64_t(to.width()) - toX});
    h = std::min({h, int64_t(from.height()) - fromY, int64_t(to.height()) - toY});
    if (w <= 0 || h <= 0) return {};
    for (int64_t row = 0; row < h; ++row)
        std::memcpy(to.data8() + (toY + row) * to.bytesPerRow() + toX * bytesPerPixel,
                    from.data8() + (fromY + row) * from.bytesPerRow() + fromX * bytesPerPixel,
                    size_t(w * bytesPerPixel));
    return {toX, toY, w, h};
}

// Zeroes a block of a buffer's RAM pixels, clipped to the buffer as copyBlock
// clips; returns the block written.
std::array<int64_t, 4> clearBlock(KivStorage2& to, int64_t toX, int64_t toY, int64_t w, int64_t h,
                                  int32_t bytesPerPixel) {
    if (!to.data8() || bytesPerPixel < 1 || to.bytesPerPixel() < bytesPerPixel) return {};
    const int64_t skipX = std::max<int64_t>(0, -toX), skipY = std::max<int64_t>(0, -toY);
    toX += skipX, w -= skipX;
    toY += skipY, h -= skipY;
    w = std::min(w, int64_t(to.width()) - toX);
    h = std::min(h, int64_t(to.height()) - toY);
    if (w <= 0 || h <= 0) return {};
    for (int64_t row = 0; row < h; ++row)
        std::memset(to.data8() + (toY + row) * to.bytesPerRow() + toX * bytesPerPixel, 0, size_t(w * bytesPerPixel));
    return {toX, toY, w, h};
}

// Packs or unpacks the half floats of a block of a format-6 buffer's RAM pixels,
// where pixels move between a half-packed tile and plain RAM pixels.
void recodeHalfPackedBlock(KivStorage2& storage, const std::array<int64_t, 4>& block, bool pack) {
    const auto [x, y, w, h] = block;
    if (storage.format() != KivPixelFormat::RGBAHalf || !storage.data8() || w <= 0 || h <= 0) return;
    for (int64_t row = y; row < y + h; ++row) {
        uint8_t* start = storage.data8() + row * storage.bytesPerRow() + x * storage.bytesPerPixel();
        if (pack)
            KivHalfPacking::packHalves(start, start, w * 4);
        else
            KivHalfPacking::unpackHalves(start, start, w * 4);
    }
}

}  // namespace

std::shared_ptr<KivTiledBuffer> KivTiledBuffer::init() { return std::shared_ptr<KivTiledBuffer>(new KivTiledBuffer()); }

KivTiledBuffer::~KivTiledBuffer() { cleanup(); }

void KivTiledBuffer::setUselessAreasClearer(TileAreaClearer clearer) { uselessAreasClearer() = std::move(clearer); }

void KivTiledBuffer::clearUselessAreasOfTile(KivStorage2& tile) {
    if (const TileAreaClearer& clearer = uselessAreasClearer()) clearer(tile);
}

// --- Tiles -----------------------------------------------------------------------------

KivTiledBuffer::TileKey KivTiledBuffer::keyForLocation(CGPoint location) {
    const auto component = [](double value) {
        return int32_t(std::clamp<double>(std::isfinite(value) ? std::trunc(value) : 0.0, INT32_MIN, INT32_MAX));
    };
    return {component(location.x), component(location.y)};
}

QString KivTiledBuffer::storageKeyAtTileLocation(CGPoint location) {
    const TileKey key = keyForLocation(location);
    return QStringLiteral("%1_%2").arg(key.first).arg(key.second);
}

bool KivTiledBuffer::creationBlocked() const {
    const auto mip = mipmapBuffer_.lock();
    return mip && mip->blockAutocreateStorages();
}

std::shared_ptr<KivStorage2> KivTiledBuffer::storageAtLocation(CGPoint location, bool create) {
    const TileKey key = keyForLocation(location);
    if (const auto found = storages_.find(key); found != storages_.end()) return found->second;
    if (!create || cleanedUp_ || creationBlocked() || !containsLocation(location)) return nullptr;
    const auto mip = mipmapBuffer_.lock();
    auto tile = KivStorage2::initWithSize(CGSizeMake(tileSize_, tileSize_), mip->colorForCreatedStorages(), format_);
    tile->setName(QStringLiteral("%1 %2x%3").arg(name_, signedText(key.first), signedText(key.second)));
    addStorage(tile, location);
    return tile;
}

void KivTiledBuffer::addStorage(const std::shared_ptr<KivStorage2>& tile, CGPoint atLocation) {
    if (!tile || cleanedUp_) return;
    // The tile is this buffer's from now on: its geometry follows the buffer's
    // rectangle and anchor, and whoever shows the buffer reads it anew.
    tile->setTiledBuffer(weak_from_this());
    tile->setLocation(atLocation);
    tile->setLevel(level_);
    tile->setDirty(true);
    const TileKey key = keyForLocation(atLocation);
    // A tile off the whole locations lies outside its key's cell: rectangles then walk every tile.
    if (double(key.first) != atLocation.x || double(key.second) != atLocation.y) offGridTiles_ = true;
    storages_[key] = tile;
    dropCache();
    if (const auto mip = mipmapBuffer_.lock()) mip->updateTileData(*tile);
}

void KivTiledBuffer::deleteStorage(const std::shared_ptr<KivStorage2>& tile) {
    if (!tile) return;
    const auto found = storages_.find(keyForLocation(tile->location()));
    tile->cleanup();
    if (found != storages_.end() && found->second == tile) storages_.erase(found);
    dropCache();
}

bool KivTiledBuffer::containsLocation(CGPoint location) const {
    const auto mip = mipmapBuffer_.lock();
    if (!mip) return false;
    const CGRect trimmed = mip->trimmedTileRectAtLocation(location, level_);
    return CGRectGetWidth(trimmed) > 0 && CGRectGetHeight(trimmed) > 0;
}

KivTileList KivTiledBuffer::allStorages() {
    if (!allStoragesCached_) {
        auto all = std::make_shared<std::vector<std::shared_ptr<KivStorage2>>>();
        all->reserve(storages_.size());
        for (const auto& [key, tile] : storages_) all->push_back(tile);
        allStoragesCached_ = std::move(all);
    }
    return KivTileList(allStoragesCached_);
}

template <typename Keep>
std::vector<std::shared_ptr<KivStorage2>> KivTiledBuffer::storagesWhere(const Keep& keep) {
    std::vector<std::shared_ptr<KivStorage2>> result;
    const auto all = allStorages();
    for (const auto& tile : *all)
        if (keep(*tile)) result.push_back(tile);
    return result;
}

std::vector<std::shared_ptr<KivStorage2>> KivTiledBuffer::dirtyStorages() {
    return storagesWhere([](const KivStorage2& tile) { return tile.dirty(); });
}

std::vector<std::shared_ptr<KivStorage2>> KivTiledBuffer::visibleStorages() {
    return storagesWhere([](const KivStorage2& tile) { return tile.visible(); });
}

std::vector<std::shared_ptr<KivStorage2>> KivTiledBuffer::dirtyVisibleStorages() {
    return storagesWhere([](const KivStorage2& tile) { return tile.dirty() && tile.visible(); });
}

bool KivTiledBuffer::isAnyVisibleStorageDirty() { return !dirtyVisibleStorages().empty(); }

std::vector<std::shared_ptr<KivStorage2>> KivTiledBuffer::storagesInRect(CGRect rect) {
    std::vector<std::shared_ptr<KivStorage2>> result;
    storagesInRect(rect, result);
    return result;
}

void KivTiledBuffer::storagesInRect(CGRect rect, std::vector<std::shared_ptr<KivStorage2>>& into) {
    into.clear();
    forEachStorageInRect(rect, [&into](const std::shared_ptr<KivStorage2>& tile) { into.push_back(tile); });
}

std::shared_ptr<KivStorage2> KivTiledBuffer::storageAtPoint(CGPoint point) {
    const auto all = allStorages();
    for (const auto& tile : *all)
        if (CGRectContainsPoint(tile->rectInDocumentSpace(), point)) return tile;
    return nullptr;
}

std::optional<KivTiledBuffer::CellRange> KivTiledBuffer::cellsMeeting(CGRect standard) const {
    if (updateTileDataNeeded_ || updateStoragesNeeded_ || offGridTiles_) return std::nullopt;
    const auto mip = mipmapBuffer_.lock();
    if (!mip) return std::nullopt;
    const double side = mip->tileSizeForLevel(level_);
    const CGPoint offset = mip->offsetToDocumentTopLeftCornerInDocumentSpace();
    if (!(side > 0)) return std::nullopt;
    // The cells the rectangle's corners fall in, each corner moved out by a
    // sliver of a cell: a tile's corners are found with other sums, which may
    // round the other way on a cell's edge.
    constexpr double kSliver = 1.0 / 1024;
    const double x0 = std::floor((standard.origin.x - offset.x) / side - kSliver);
    const double y0 = std::floor((standard.origin.y - offset.y) / side - kSliver);
    const double x1 = std::floor((standard.origin.x + standard.size.width - offset.x) / side + kSliver);
    const double y1 = std::floor((standard.origin.y + standard.size.height - offset.y) / side + kSliver);
    constexpr double kLimit = 1 << 30;
    for (const double v : {x0, y0, x1, y1})
        if (!(std::abs(v) < kLimit)) return std::nullopt;
    // Columns beyond the tiles' count cost more to look up than to walk.
    if (x1 - x0 + 1 > double(storages_.size())) return std::nullopt;
    return CellRange{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
}

template <typename Visit>
void KivTiledBuffer::forEachStorageInRect(CGRect rect, const Visit& visit) {
    if (CGRectIsNull(rect)) return;
    const CGRect standard = CGRectStandardize(rect);
    if (const auto cells = cellsMeeting(standard)) {
        // The tiles of the cells the rectangle covers, in the order of the walk below.
        for (int32_t x = cells->x0; x <= cells->x1; ++x)
            for (auto at = storages_.lower_bound({x, cells->y0});
                 at != storages_.end() && at->first.first == x && at->first.second <= cells->y1; ++at)
                if (sharesArea(at->second->rectInDocumentSpace(), standard)) visit(at->second);
        return;
    }
    const auto all = allStorages();
    for (const auto& tile : *all)
        if (sharesArea(tile->rectInDocumentSpace(), standard)) visit(tile);
}

void KivTiledBuffer::dirtenStoragesInRect(CGRect rect) {
    // A tile dirty as a whole stays so whatever is joined to it.
    if (CGRectIsNull(rect) || skipsMark(wholeDirt_)) return;
    forEachStorageInRect(rect,
                         [rect](const std::shared_ptr<KivStorage2>& tile) { tile->dirtenRectInDocumentSpace(rect); });
    wholeDirt_ = learntWholeDirt(wholeDirt_, rect, false);
}

void KivTiledBuffer::mipmapDirtenStoragesInRect(CGRect rect) {
    if (CGRectIsNull(rect) || skipsMark(wholeMipmapDirt_)) return;
    forEachStorageInRect(rect,
                         [rect](const std::shared_ptr<KivStorage2>& tile) { tile->mipmapDirtenRectInDocumentSpace(rect); });
    wholeMipmapDirt_ = learntWholeDirt(wholeMipmapDirt_, rect, true);
}

bool KivTiledBuffer::skipsMark(const WholeDirt& known) {
    if (known != WholeDirt::yes) return false;
    // The walk asks the tiles their rectangles, which brings the tiles up to
    // date first (creating those a grown document needs, deleting and clearing
    // around those it lost): a skipped walk must do the same. Clearing may
    // clean a tile, which it reports.
    if (!storages_.empty() && (updateTileDataNeeded_ || updateStoragesNeeded_)) (void)updateTileDataIfNecessary();
    return known == WholeDirt::yes;
}

KivTiledBuffer::WholeDirt KivTiledBuffer::learntWholeDirt(WholeDirt known, CGRect marked, bool mipmap) {
    // Looked at once while unknown, and after a mark of all of it (which may have made every tile whole).
    if (known == WholeDirt::no && !CGRectIsInfinite(marked)) return known;
    for (const auto& [key, tile] : storages_) {
        // A tile reports its cleaning to its own buffer only: one that reports
        // elsewhere (given to another buffer while still held here) never counts.
        const bool whole = tile->mipmapDirty() && CGRectIsInfinite(tile->mipmapDirtyRectInDocumentSpace()) &&
                           (mipmap || (tile->dirty() && CGRectIsInfinite(tile->dirtyRectInDocumentSpace()))) &&
                           tile->tiledBuffer().lock().get() == static_cast<const KivStorageOwner*>(this);
        if (!whole) return WholeDirt::no;
    }
    return WholeDirt::yes;
}

void KivTiledBuffer::tileDirtWasCleaned(bool mipmap) {
    wholeDirt_ = WholeDirt::no;
    if (mipmap) wholeMipmapDirt_ = WholeDirt::no;
}

bool KivTiledBuffer::containsHalfPacked() {
    return !storagesWhere([](const KivStorage2& tile) { return tile.halfPacked(); }).empty();
}

CGRect KivTiledBuffer::gridRect() const {
    const auto mip = mipmapBuffer_.lock();
    return mip ? mip->gridRectForRect(mip->rectInDocumentSpace(), level_) : CGRectNull;
}

CGRect KivTiledBuffer::gridRectForPixelsRect(CGRect rect) const {
    const auto mip = mipmapBuffer_.lock();
    return mip ? mip->gridRectForRect(rect, 1) : CGRectNull;
}

std::vector<CGPoint> KivTiledBuffer::storagesLocationsInPixelsRect(CGRect rect) const {
    const auto mip = mipmapBuffer_.lock();
    return mip ? mip->storageLocationsInRect(rect, 1) : std::vector<CGPoint>{};
}

int32_t KivTiledBuffer::tileSizeInDocumentSpace() const {
    const auto mip = mipmapBuffer_.lock();
    return mip ? mip->tileSizeForLevel(level_) : 0;
}

// --- Tile geometry maintenance -----------------------------------------------------------

void KivTiledBuffer::invalidateTileData() {
    updateTileDataNeeded_ = true;
    updateStoragesNeeded_ = true;
    for (const auto& [key, tile] : storages_) tile->markTileDataStale();
}

bool KivTiledBuffer::updateTileDataIfNecessary() {
    const auto mip = mipmapBuffer_.lock();
    if (!mip) return false;  // a detached copy keeps the geometry its tiles were given
    if (updateTileDataNeeded_) {
        // Cleared first: the tile geometry getters used below call back in here.
        updateTileDataNeeded_ = false;
        const auto all = allStorages();
        for (const auto& tile : *all) mip->updateTileData(*tile);
    }
    if (updateStoragesNeeded_ && !mip->blockAutocreateStorages()) {
        updateStoragesNeeded_ = false;
        createMissingTiles();
        destroyUselessTiles();
        clearUselessStoragesAreas();
    }
    return !updateTileDataNeeded_ && !updateStoragesNeeded_;
}

void KivTiledBuffer::createMissingTiles() {
    const CGRect grid = gridRect();
    if (CGRectIsNull(grid)) return;
    // A grid beyond the limits (a rectangle from a broken file) gets its tiles on
    // demand only, never millions at once.
    if (grid.size.width * grid.size.height > double(KivMipmapBuffer::kMaxTilesPerLevel)) return;
    for (double y = grid.origin.y; y < grid.origin.y + grid.size.height; ++y)
        for (double x = grid.origin.x; x < grid.origin.x + grid.size.width; ++x) storageAtLocation(CGPointMake(x, y));
}

void KivTiledBuffer::destroyUselessTiles() {
    for (const auto& tile : storagesWhere([](const KivStorage2& tile) { return !tile.isVisible(); }))
        deleteStorage(tile);
}

void KivTiledBuffer::clearUselessStoragesAreas() {
    const TileAreaClearer& clearer = uselessAreasClearer();
    if (!clearer) return;
    const auto all = allStorages();
    for (const auto& tile : *all) clearer(*tile);
}

void KivTiledBuffer::cleanup() {
    for (const auto& [key, tile] : storages_) tile->cleanup();
    storages_.clear();
    dropCache();
    for (auto* scratch : {&fillStorage_, &edgeVerticalStorage_, &edgeHorizontalStorage_}) {
        if (*scratch) (*scratch)->cleanup();
        scratch->reset();
    }
    fillStorageColor_.reset();
    cleanedUp_ = true;
}

// --- Names and level -----------------------------------------------------------------------

void KivTiledBuffer::setName(const QString& name) {
    name_ = name;
    for (const auto& [key, tile] : storages_) {
        const TileKey at = keyForLocation(tile->location());
        tile->setName(QStringLiteral("%1 l%2 #loc#%3x%4").arg(name).arg(level_).arg(signedText(at.first), signedText(at.second)));
    }
}

void KivTiledBuffer::setLevel(int32_t level) {
    level_ = level;
    for (const auto& [key, tile] : storages_) tile->setLevel(level);
}

bool KivTiledBuffer::dontSwapHighestMipmap() const {
    const auto mip = mipmapBuffer_.lock();
    return mip && mip->dontSwapHighestMipmap();
}

QString KivTiledBuffer::description() const {
    QString text = QStringLiteral("TiledBuffer name: '%1' level: '%2'").arg(name_).arg(level_);
    if (mipmapBuffer_.lock()) {
        const CGRect grid = gridRect();
        text += QStringLiteral(" grid: {{%1, %2}, {%3, %4}}")
                    .arg(grid.origin.x)
                    .arg(grid.origin.y)
                    .arg(grid.size.width)
                    .arg(grid.size.height);
    }
    return text + QStringLiteral(" storages: %1").arg(storages_.size());
}

// --- Regions ---------------------------------------------------------------------------------

std::shared_ptr<KivStorage2> KivTiledBuffer::getRAMStorageWithRect(CGRect rect) {
    // Clipped to the document, or for a detached copy to the tiles it holds.
    const auto mip = mipmapBuffer_.lock();
    CGRect bounds = mip ? mip->rectInDocumentSpace() : CGRectNull;
    if (!mip)
        for (const auto& [key, tile] : storages_) bounds = CGRectUnion(bounds, tile->rectInDocumentSpace());
    CGRect clipped = CGRectIntersection(rect, bounds);
    if (CGRectIsNull(clipped)) clipped = CGRectZero;
    const CGRect pixelRect = KivMipmapBuffer::rectInPixelsForRect(clipped, level_);
    const CGSize size = level_ <= 1 ? clipped.size : KivMipmapBuffer::sizeInPixelsForSize(clipped.size, level_);

    auto result = KivStorage2::initWithSize(size, Color::clearColor(), format_);
    result->setName(QStringLiteral("RAM Storage"));
    // The tiles are written over fresh memory; only what no tile wrote is cleared.
    // Should any part be left (a missing tile, a failed copy, row padding), the
    // whole buffer is cleared and written again.
    const auto fillFromTiles = [&] {
        int64_t covered = 0;
        for (const auto& tile : storagesInRect(clipped)) {
            const CGRect tileRect = tile->untrimmedRectInPixels();
            const CGRect inter = CGRectIntersection(tileRect, pixelRect);
            if (CGRectIsNull(inter) || inter.size.height < 1) continue;
            const int64_t toX = truncated(inter.origin.x - pixelRect.origin.x);
            const int64_t toY = truncated(inter.origin.y - pixelRect.origin.y);
            const int64_t w = truncated(inter.size.width), h = truncated(inter.size.height);
            std::array<int64_t, 4> written{};
            if (tile->isEmpty()) {
                written = clearBlock(*result, toX, toY, w, h, result->bytesPerPixel());  // its area stays zero
            } else {
                const KivStorage2Lock lock(*tile, KivStorage2Lock::Access::Read);
                written = copyBlock(*tile, truncated(inter.origin.x - tileRect.origin.x),
                                    truncated(inter.origin.y - tileRect.origin.y), *result, toX, toY, w, h,
                                    result->bytesPerPixel());
                // The RAM buffer holds plain pixels, whatever the tile's GPU encoding.
                if (tile->halfPacked()) recodeHalfPackedBlock(*result, written, false);
            }
            covered += written[2] * written[3];
        }
        return covered;
    };
    result->allocRAMForOverwrite();
    if (uint8_t* bytes = result->data8()) {
        const int64_t rowBytes = int64_t(result->width()) * result->bytesPerPixel();
        const int64_t whole = int64_t(result->width()) * result->height();
        if (rowBytes != result->bytesPerRow() || fillFromTiles() != whole) {
            std::memset(bytes, 0, size_t(result->height()) * size_t(result->bytesPerRow()));
            (void)fillFromTiles();
        }
    }
    result->setPlainColor(std::nullopt);
    return result;
}

std::shared_ptr<KivStorage2> KivTiledBuffer::exportToRAMStorage() { return getRAMStorageWithRect(CGRectInfinite); }

std::shared_ptr<KivStorage2> KivTiledBuffer::exportWithAttachedCGImage() {
    auto whole = exportToRAMStorage();
    whole->attachCGImage();
    return whole;
}

QImage KivTiledBuffer::getOSImageWithScale(double scale) {
    const auto whole = exportToRAMStorage();
    QImage image = whole->getOSImageWithScale(scale);
    whole->cleanup();
    return image;
}

void KivTiledBuffer::ramCopyWithInput(KivStorage2& tile, KivStorage2& output) {
    const KivStorage2Lock lock(tile, KivStorage2Lock::Access::Read);
    const CGRect inter = CGRectIntersection(tile.rectInDocumentSpace(), output.rectInDocumentSpace());
    if (!CGRectIsNull(inter)) {
        const CGPoint tileOrigin = tile.untrimmedRectInDocumentSpace().origin;
        const CGPoint outputOrigin = output.untrimmedRectInDocumentSpace().origin;
        const auto written =
            copyBlock(tile, truncated(inter.origin.x - tileOrigin.x), truncated(inter.origin.y - tileOrigin.y), output,
                      truncated(inter.origin.x - outputOrigin.x), truncated(inter.origin.y - outputOrigin.y),
                      truncated(inter.size.width), truncated(inter.size.height), tile.bytesPerPixel());
        // The output keeps its own encoding, whatever the tile's.
        if (tile.halfPacked() != output.halfPacked()) recodeHalfPackedBlock(output, written, output.halfPacked());
    }
}

void KivTiledBuffer::applyRAMStorage(KivStorage2& storage, CGRect withRect) {
    const auto mip = mipmapBuffer_.lock();
    const CGRect clipped = mip ? CGRectIntersection(withRect, mip->rectInDocumentSpace()) : withRect;
    if (CGRectIsNull(clipped)) return;
    const auto storageLock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::Read);
    for (const auto& tile : storagesInRect(clipped)) {
        const CGRect tileRect = tile->untrimmedRectInDocumentSpace();
        // A tile wholly replaced is not read first; one written in part is
        // asked whether it is still clear over that part alone.
        const CGRect inter = CGRectIntersection(tileRect, clipped);
        const bool whole = CGRectContainsRect(clipped, tileRect) && tile->isFullyVisible();
        // Written over every pixel, its block is not cleared first either.
        const bool everyPixel = whole && truncated(inter.size.width) == tile->width() &&
                                truncated(inter.size.height) == tile->height();
        KivStorage2Lock lock(*tile, everyPixel ? KivStorage2Lock::Access::Overwrite
                                    : whole    ? KivStorage2Lock::Access::Write
                                               : KivStorage2Lock::Access::ReadAndWrite);
        if (!whole && !CGRectIsNull(inter)) lock.setWritten(CGRectOffset(inter, -tileRect.origin.x, -tileRect.origin.y));
        if (!CGRectIsNull(inter)) {
            const auto written = copyBlock(
                storage, truncated(inter.origin.x - clipped.origin.x), truncated(inter.origin.y - clipped.origin.y),
                *tile, truncated(inter.origin.x - tileRect.origin.x), truncated(inter.origin.y - tileRect.origin.y),
                truncated(inter.size.width), truncated(inter.size.height), tile->bytesPerPixel());
            // A source that fell short leaves the rest of an uncleared block clear, as a cleared one would be.
            if (everyPixel && written[2] * written[3] != int64_t(tile->width()) * tile->height() && tile->data8()) {
                std::memset(tile->data8(), 0, tile->sizeInBytes());
                (void)copyBlock(storage, truncated(inter.origin.x - clipped.origin.x),
                                truncated(inter.origin.y - clipped.origin.y), *tile, 0, 0, tile->width(),
                                tile->height(), tile->bytesPerPixel());
            }
            if (tile->halfPacked() != storage.halfPacked()) recodeHalfPackedBlock(*tile, written, tile->halfPacked());
        }
    }
}

void KivTiledBuffer::loadRawBytes(const uint8_t* bytes, int64_t, CGSize size, int64_t bytesPerRow,
                                  int32_t bytesPerPixel, CGPoint origin) {
    const auto mip = mipmapBuffer_.lock();
    if (!mip) return;
    int64_t width = truncated(size.width), height = truncated(size.height);
    if (!bytes || width <= 0 || height <= 0 || bytesPerPixel < 1) width = height = 0;
    const CGRect grid = gridRect();
    if (CGRectIsNull(grid)) return;
    // Every location of the grid, wherever the grid starts: tiles above or left of
    // the offset are rewritten like the others.
    for (double y = grid.origin.y; y < grid.origin.y + grid.size.height; ++y)
        for (double x = grid.origin.x; x < grid.origin.x + grid.size.width; ++x) {
            const auto tile = storageAtLocation(CGPointMake(x, y));
            if (!tile) continue;
            loadRawBytesIntoTile(*tile, mip->untrimmedTileRectAtLocation(CGPointMake(x, y), 1).origin, bytes, width,
                                 height, bytesPerRow, bytesPerPixel, origin);
        }
}

bool KivTiledBuffer::keepsLoadedTileInRAM(KivStorage2& tile) {
    // Where the renderer runs on the CPU a layer tile keeps its pixels in RAM,
    // where the CPU loops and the compositor read them: a texture made now
    // would have the driver clear fresh memory and take a second copy of every
    // pixel, only for the first composite to read it back. A draw that needs
    // the texture makes it then (KivStorage2::loadToVRAMForWriting).
    return KivGPUContext::rendersOnTheCPU() && !tile.isAux() && tile.format() == KivPixelFormat::RGBA8;
}

void KivTiledBuffer::loadRawBytesIntoTile(KivStorage2& tile, CGPoint tileOrigin, const uint8_t* bytes, int64_t width,
                                          int64_t height, int64_t bytesPerRow, int32_t bytesPerPixel, CGPoint origin) {
    const bool keptInRAM = keepsLoadedTileInRAM(tile) && tile.keepInRAMForOverwrite() && tile.data8();
    // Every row is written whole below, cleared where the source does not reach.
    std::optional<KivStorage2Lock> lock;
    if (!keptInRAM) lock.emplace(tile, KivStorage2Lock::Access::Overwrite);
    uint8_t* pixels = tile.data8();
    if (pixels) {
        const int64_t P = tile.bytesPerPixel();
        const int64_t p = bytesPerPixel;
        const int64_t tileWidth = tile.width(), tileHeight = tile.height();
        // Source column and row of the tile's pixel (0, 0).
        const int64_t sx0 = truncated(tileOrigin.x) - truncated(origin.x);
        const int64_t sy0 = truncated(tileOrigin.y) - truncated(origin.y);
        // The tile columns the source covers.
        const int64_t cBegin = std::clamp<int64_t>(-sx0, 0, tileWidth);
        const int64_t cEnd = std::clamp<int64_t>(width - sx0, cBegin, tileWidth);
        for (int64_t k = 0; k < tileHeight; ++k) {
            uint8_t* row = pixels + k * tile.bytesPerRow();
            const int64_t sy = sy0 + k;
            if (sy < 0 || sy >= height || cBegin == cEnd) {
                std::memset(row, 0, size_t(tile.bytesPerRow()));
                continue;
            }
            std::memset(row, 0, size_t(cBegin * P));
            std::memset(row + cEnd * P, 0, size_t((tileWidth - cEnd) * P));
            const uint8_t* source = bytes + sy * bytesPerRow + (sx0 + cBegin) * p;
            uint8_t* target = row + cBegin * P;
            const int64_t count = cEnd - cBegin;
            if (p == P) {
                std::memcpy(target, source, size_t(count * P));
            } else if (p == 1 && P == 4) {
                for (int64_t c = 0; c < count; ++c, target += 4) {
                    target[0] = target[1] = target[2] = source[c];
                    target[3] = 255;
                }
            } else {
                const int64_t n = std::min(p, P);
                for (int64_t c = 0; c < count; ++c) {
                    std::memcpy(target + c * P, source + c * p, size_t(n));
                    if (n < P) std::memset(target + c * P + n, 0, size_t(P - n));
                }
            }
        }
    }
    tile.updatePlainColor();
    // The unlock marks a locked tile changed; one kept in RAM is marked here.
    if (keptInRAM) tile.setDirty(true);
}

void KivTiledBuffer::loadStorage(KivStorage2* storage, CGPoint atOrigin) {
    if (!storage) {
        loadRawBytes(nullptr, format_, CGSizeZero, 0, 1, atOrigin);
        return;
    }
    const auto lock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::Read);
    loadRawBytes(storage->data8(), storage->format(), storage->size(), storage->bytesPerRow(), storage->bytesPerPixel(),
                 atOrigin);
}

void KivTiledBuffer::loadCGImage(const QImage& image, int64_t demultiply, CGPoint origin) {
    format_ = KivPixelFormat::RGBA8;  // tiles already present are not converted: callers use a new buffer
    if (image.isNull()) {
        loadRawBytes(nullptr, format_, CGSizeZero, 0, 4, origin);
        return;
    }
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    const QImage::Format drawFormat = grey ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
    const int bytesPerPixel = grey ? 1 : 4;
    KivStorageManager::sharedInstance().freeMemory(2 * uint64_t(image.width()) * uint64_t(image.height()) *
                                                   uint64_t(bytesPerPixel));
    QImage bitmap(image.size(), drawFormat);
    if (bitmap.isNull()) return;
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), image);
    }
    loadRawBytes(bitmap.constBits(), format_, CGSizeMake(bitmap.width(), bitmap.height()), bitmap.bytesPerLine(),
                 bytesPerPixel, origin);
    if (demultiply == 1 || (demultiply == 0 && !grey && image.hasAlphaChannel())) removePremultiplication();
}

void KivTiledBuffer::removePremultiplication() {
    const auto all = allStorages();
    for (const auto& tile : *all) tile->removePremultiplication();
}

Color KivTiledBuffer::colorAtLocation(CGPoint point) {
    const double x = std::floor(point.x), y = std::floor(point.y);
    const auto tile = storageAtPoint(CGPointMake(x + 0.5, y + 0.5));
    if (!tile) return Color::clearColor();
    const CGPoint origin = tile->untrimmedRectInDocumentSpace().origin;
    return tile->colorAtLocation(CGPointMake(x - std::trunc(origin.x), y - std::trunc(origin.y)))
        .value_or(Color::clearColor());
}

bool KivTiledBuffer::isOpaque() {
    const auto mip = mipmapBuffer_.lock();
    if (mip) {
        // The document rectangle's corner pixels first: one that is not opaque answers at once.
        const CGRect r = CGRectStandardize(mip->rectInDocumentSpace());
        const double x0 = r.origin.x, y0 = r.origin.y;
        const double x1 = x0 + std::trunc(r.size.width) - 1, y1 = y0 + std::trunc(r.size.height) - 1;
        for (const CGPoint corner : {CGPointMake(x0, y0), CGPointMake(x1, y0), CGPointMake(x0, y1), CGPointMake(x1, y1)})
            if (colorAtLocation(corner).alpha() < 1.0) return false;
    }
    const auto whole = exportToRAMStorage();
    const bool opaque = whole->isOpaque();
    whole->cleanup();
    return opaque;
}

namespace {

template <typename Query>
CGRect onWholeBuffer(KivTiledBuffer& buffer, const Query& query) {
    const auto whole = buffer.exportToRAMStorage();
    const CGRect result = query(*whole);
    whole->cleanup();
    return result;
}

}  // namespace

CGRect KivTiledBuffer::contentBounds() {
    return onWholeBuffer(*this, [](KivStorage2& whole) { return whole.contentBounds(); });
}

CGRect KivTiledBuffer::smartContentBounds() {
    return onWholeBuffer(*this, [](KivStorage2& whole) { return whole.smartContentBounds(); });
}

CGRect KivTiledBuffer::trimContentBoundsWithMode(int64_t mode) {
    return onWholeBuffer(*this, [mode](KivStorage2& whole) { return whole.trimContentBoundsWithMode(mode); });
}

// --- Bitmap form --------------------------------------------------------------------------------

namespace {

// Where a tile's pixels go in the bitmap: w × h pixels from tile column tx, row
// ty to image column ix, row iy (image rows counted from the top).
struct BitmapPiece {
    std::shared_ptr<KivStorage2> tile;
    int64_t tx, ty, ix, iy, w, h;
};

}  // namespace

bool KivTiledBuffer::bitmapLayout(BitmapLayout& layout, Error* error) {
    const auto mip = mipmapBuffer_.lock();
    if (!mip) {
        return Error::fill(error, Error::errorWithDomain(KivBMPErrorDomain, KivBMPErrorBadSize,
                                                         QStringLiteral("A detached tiled buffer has no document rectangle.")));
    }
    layout.image = mip->rectInDocumentSpace();
    layout.pixelRect = KivMipmapBuffer::rectInPixelsForRect(layout.image, level_);
    const CGSize size = level_ <= 1 ? layout.image.size : KivMipmapBuffer::sizeInPixelsForSize(layout.image.size, level_);
    layout.width = std::max<int64_t>(truncated(size.width), 0);
    layout.height = std::max<int64_t>(truncated(size.height), 0);
    return true;
}

// The tiles with pixels in the bitmap and where they go; empty tiles and tiles of
// another pixel size stay zero. Clipped to the tile and the image, so that
// nothing outside either is touched.
static std::vector<BitmapPiece> bitmapPieces(const std::vector<std::shared_ptr<KivStorage2>>& tiles,
                                             const KivTiledBuffer::BitmapLayout& layout, int64_t P) {
    std::vector<BitmapPiece> pieces;
    for (const auto& tile : tiles) {
        if (tile->isEmpty() || tile->bytesPerPixel() != P) continue;
        const CGRect tileRect = tile->untrimmedRectInPixels();
        const CGRect inter = CGRectIntersection(tileRect, layout.pixelRect);
        if (CGRectIsNull(inter) || inter.size.height < 1) continue;
        BitmapPiece piece{tile, 0, 0, 0, 0, 0, 0};
        piece.tx = std::max<int64_t>(0, truncated(inter.origin.x - tileRect.origin.x));
        piece.ty = std::max<int64_t>(0, truncated(inter.origin.y - tileRect.origin.y));
        piece.ix = std::max<int64_t>(0, truncated(inter.origin.x - layout.pixelRect.origin.x));
        piece.iy = std::max<int64_t>(0, truncated(inter.origin.y - layout.pixelRect.origin.y));
        piece.w = std::max<int64_t>(0, std::min({truncated(inter.size.width), int64_t(tile->width()) - piece.tx,
                                                 layout.width - piece.ix}));
        piece.h = std::min({truncated(inter.size.height), int64_t(tile->height()) - piece.ty, layout.height - piece.iy});
        if (piece.h > 0) pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Copies image row y of a piece (locked in RAM) into a bitmap row.
static void copyPieceRow(const BitmapPiece& piece, int64_t y, int64_t P, uint8_t* row) {
    if (!piece.tile->data8() || y < piece.iy || y >= piece.iy + piece.h) return;
    std::memcpy(row + piece.ix * P, piece.tile->data8() + (piece.ty + y - piece.iy) * piece.tile->bytesPerRow() + piece.tx * P,
                size_t(piece.w * P));
}

QByteArray KivTiledBuffer::BMPData(Error* error) {
    BitmapLayout layout;
    if (!bitmapLayout(layout, error)) return {};
    QByteArray data = bmpBlankData(format_, quint64(layout.width), quint64(layout.height), error);
    if (data.isEmpty()) return data;
    KivBMPInfo info;
    bmpInfoFromData(data, &info);
    auto* out = reinterpret_cast<uint8_t*>(data.data());
    const int64_t P = info.bytesPerPixel;
    for (const BitmapPiece& piece : bitmapPieces(storagesInRect(layout.image), layout, P)) {
        const KivStorage2Lock lock(*piece.tile, KivStorage2Lock::Access::Read);
        for (int64_t y = piece.iy; y < piece.iy + piece.h; ++y) copyPieceRow(piece, y, P, out + bmpRowOffset(info, quint64(y)));
    }
    return data;
}

std::optional<QByteArray> KivTiledBuffer::layerFileData(Error* error) {
    BitmapLayout layout;
    if (!bitmapLayout(layout, error)) return std::nullopt;
    if (!bmpLayoutIsAllowed(format_, quint64(layout.width), quint64(layout.height), error)) return std::nullopt;
    const QByteArray head = bmpHeadForFormat(format_, quint64(layout.width), quint64(layout.height));
    const int64_t P = bmpBytesPerPixelForFormat(format_);
    const int64_t headLength = bmpPixelOffsetForFormat(format_);
    const int64_t S = bmpBytesPerRowForFormat(format_, quint64(layout.width));
    const int64_t length = headLength + S * layout.height;

    // The stored rows run bottom-up, so the tiles are needed from the bottom band
    // up: each is locked when its lowest row is reached and unlocked after its top
    // row, so only about one band of tiles is in RAM at a time.
    std::vector<BitmapPiece> pieces = bitmapPieces(storagesInRect(layout.image), layout, P);
    std::sort(pieces.begin(), pieces.end(), [](const BitmapPiece& a, const BitmapPiece& b) {
        return a.iy + a.h > b.iy + b.h;
    });
    std::vector<const BitmapPiece*> locked;
    std::size_t nextPiece = 0;
    const auto unlockAll = qScopeGuard([&] {
        for (const BitmapPiece* piece : locked) piece->tile->unlock();
    });
    const auto makeRow = [&](int64_t y, uint8_t* row) {
        while (nextPiece < pieces.size() && pieces[nextPiece].iy + pieces[nextPiece].h > y) {
            pieces[nextPiece].tile->lockInRAMToRead();
            locked.push_back(&pieces[nextPiece++]);
        }
        std::memset(row, 0, size_t(S));
        for (const BitmapPiece* piece : locked) copyPieceRow(*piece, y, P, row);
        std::erase_if(locked, [y](const BitmapPiece* piece) {
            if (piece->iy < y) return false;
            piece->tile->unlock();
            return true;
        });
    };

    // A row that straddles two chunks is made once, into `pending`.
    std::vector<uint8_t> pending(static_cast<size_t>(S));
    int64_t pendingRow = -1;
    return compressLZ4(length, [&](qsizetype offset, char* chunk, qsizetype size) {
        auto* out = reinterpret_cast<uint8_t*>(chunk);
        int64_t at = offset;
        const int64_t end = offset + size;
        if (at < headLength) {
            const int64_t n = std::min(end, headLength) - at;
            std::memcpy(out, head.constData() + at, size_t(n));
            out += n;
            at += n;
        }
        while (at < end) {
            const int64_t stored = (at - headLength) / S;
            const int64_t within = (at - headLength) % S;
            const int64_t y = layout.height - 1 - stored;
            if (within == 0 && end - at >= S) {
                makeRow(y, out);
                out += S;
                at += S;
                continue;
            }
            if (pendingRow != stored) {
                makeRow(y, pending.data());
                pendingRow = stored;
            }
            const int64_t n = std::min(S - within, end - at);
            std::memcpy(out, pending.data() + within, size_t(n));
            out += n;
            at += n;
        }
        return true;
    });
}

bool KivTiledBuffer::loadBMPData(const QByteArray& data, CGPoint atOrigin, Error* error) {
    const auto mip = mipmapBuffer_.lock();
    if (!mip || !std::isfinite(atOrigin.x) || !std::isfinite(atOrigin.y) ||
        !KivMipmapBuffer::gridIsWithinLimits(mip->rectInDocumentSpace(),
                                             mip->offsetToDocumentTopLeftCornerInDocumentSpace(), tileSize_)) {
        return Error::fill(error, Error::errorWithDomain(KivBMPErrorDomain, KivBMPErrorBadSize,
                                                         QStringLiteral("The layer lies beyond the size limits.")));
    }
    KivBMPInfo info;
    Error readError;
    if (!bmpInfoFromData(data, &info, &readError)) {
        loadRawBytes(nullptr, format_, CGSizeZero, 0, 1, atOrigin);  // the layer loads empty
        return Error::fill(error, readError);
    }
    // The stored rows run bottom-up: start at the top image row and step backwards.
    const auto* top = reinterpret_cast<const uint8_t*>(data.constData()) + bmpRowOffset(info, 0);
    loadRawBytes(top, info.format, CGSizeMake(info.width, info.height), -info.bytesPerRow, info.bytesPerPixel, atOrigin);
    return true;
}

bool KivTiledBuffer::loadLayerFileTiles(KivLayerFileTiles& tiles, CGPoint atOrigin) {
    const auto mip = mipmapBuffer_.lock();
    const int32_t side = tiles.side();
    if (!mip || level_ != 1 || tileSize_ != side || mip->tileSizeForLevel(1) != side ||
        !std::isfinite(atOrigin.x) || !std::isfinite(atOrigin.y) ||
        mip->offsetToDocumentTopLeftCornerInDocumentSpace().x != std::trunc(atOrigin.x) ||
        mip->offsetToDocumentTopLeftCornerInDocumentSpace().y != std::trunc(atOrigin.y) ||
        !KivMipmapBuffer::gridIsWithinLimits(mip->rectInDocumentSpace(),
                                             mip->offsetToDocumentTopLeftCornerInDocumentSpace(), tileSize_))
        return false;
    const CGRect grid = gridRect();
    if (CGRectIsNull(grid)) return true;
    const int32_t p = tiles.bytesPerPixel();
    // The grid starts at the origin: the tile at location (x, y) is block (x, y).
    for (double y = grid.origin.y; y < grid.origin.y + grid.size.height; ++y)
        for (double x = grid.origin.x; x < grid.origin.x + grid.size.width; ++x) {
            const auto tile = storageAtLocation(CGPointMake(x, y));
            if (!tile) continue;
            const auto column = int32_t(x), row = int32_t(y);
            KivStorage2::PixelBlock* pixels = tiles.block(column, row);
            if (pixels && *pixels && tile->bytesPerPixel() == p && keepsLoadedTileInRAM(*tile) &&
                tile->keepInRAMWithPixels(*pixels, tiles.blockShows(column, row))) {
                tile->setDirty(true);
                continue;
            }
            // A tile of another pixel size or kept in a texture copies the
            // block's pixels, if any are left: past the bitmap's edges it is
            // cleared as loadRawBytes clears it, whatever the block's padding
            // would become in the tile's format.
            const uint8_t* block = pixels ? pixels->get() : nullptr;
            const int64_t w = block ? std::min<int64_t>(side, tiles.width() - int64_t(column) * side) : 0;
            const int64_t h = block ? std::min<int64_t>(side, tiles.height() - int64_t(row) * side) : 0;
            const CGPoint blockOrigin = CGPointMake(std::trunc(atOrigin.x) + double(column) * side,
                                                    std::trunc(atOrigin.y) + double(row) * side);
            loadRawBytesIntoTile(*tile, mip->untrimmedTileRectAtLocation(CGPointMake(x, y), 1).origin, block, w, h,
                                 int64_t(side) * p, p, blockOrigin);
        }
    return true;
}

QByteArray KivTiledBuffer::BMPDataOLD(Error* error) {
    const auto whole = exportToRAMStorage();
    QByteArray data = ::BMPData(*whole, error);
    whole->cleanup();
    return data;
}
