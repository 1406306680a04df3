/*
 * Keeps one tiled buffer per mipmap level and works out where each tile lies in the document. The
 * tile geometry comes from three shared values: the tile size at level 1, the document rectangle
 * and the offset of the grid's corner. Changing the rectangle or the offset only marks the
 * buffers' tile data stale; updateTileData writes the new rectangles into a tile. Once cleaned up,
 * the object accepts no more buffers.
 */
#include "engine/storage/KivMipmapBuffer.h"

#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <cmath>

namespace {

// 2^(L−1) for a level read as at least 1.
double levelScale(int32_t level) { return std::ldexp(1.0, std::max(level, 1) - 1); }

// Rounds half away from zero, as the platform's round.
double roundHalfAway(double value) { return std::round(value); }

}  // namespace

std::shared_ptr<KivMipmapBuffer> KivMipmapBuffer::createMipmapBuffer() {
    // Shared ownership from the start is required: prepareMipmapsFromLevel and attachBuffer call
    // shared_from_this().
    return std::shared_ptr<KivMipmapBuffer>(new KivMipmapBuffer());
}

KivMipmapBuffer::~KivMipmapBuffer() { cleanup(); }

// A null rectangle or a tile size below 1 passes without a count, while a NaN or infinite
// coordinate fails.
bool KivMipmapBuffer::gridIsWithinLimits(CGRect rect, CGPoint offset, int32_t tileSize) {
    if (CGRectIsNull(rect) || tileSize < 1) return true;
    const double values[] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, offset.x, offset.y};
    for (double value : values)
        if (!std::isfinite(value)) return false;
    const CGRect r = CGRectStandardize(rect);
    // Columns and rows the grid can span, with one more on each side for the offset.
    const double columns = std::ceil(r.size.width / tileSize) + 1;
    const double rows = std::ceil(r.size.height / tileSize) + 1;
    // The product is formed in doubles, so a huge rectangle cannot overflow an integer before it
    // is compared. A width of 1000 with tiles of 256 counts as ceil(3.9) + 1 = 5 columns.
    return columns * rows <= double(kMaxTilesPerLevel);
}

void KivMipmapBuffer::prepareMipmapsFromLevel(int32_t first, int32_t toLevel) {
    if (cleanedUp_) return;
    for (int32_t level = first; level <= toLevel; ++level) {
        auto buffer = KivTiledBuffer::init();
        buffer->setTileSize(tileSize_);
        buffer->setMipmapBuffer(shared_from_this());
        buffer->setLevel(level);
        buffer->setName(name_);
        buffer->setFormat(format_);
        buffers_[level] = buffer;
    }
    // The top level becomes toLevel even when it was higher before, whereas attachBuffer can only
    // raise it.
    levels_ = toLevel;
    updateBuffersTileData();
}

// Puts an existing buffer at the given level, replacing the entry there. Tile size and format are
// not set here, unlike in prepareMipmapsFromLevel, so the caller brings a buffer that already
// fits.
void KivMipmapBuffer::attachBuffer(const std::shared_ptr<KivTiledBuffer>& buffer, int32_t toLevel) {
    if (cleanedUp_ || !buffer) return;
    buffer->setMipmapBuffer(shared_from_this());
    buffer->setLevel(toLevel);
    buffer->setName(name_);
    buffers_[toLevel] = buffer;
    levels_ = std::max(levels_, toLevel);
    // Its tiles were placed by the buffer and level they had before.
    buffer->invalidateTileData();
    // Has to follow the invalidation, since the update is done only where it is necessary.
    updateBuffersTileData();
}

std::shared_ptr<KivTiledBuffer> KivMipmapBuffer::bufferInLevel(int32_t level) const {
    // Level 0 means level 1 here, as in hasBufferInLevel and tileSizeForLevel; a level without a
    // buffer gives null.
    const auto found = buffers_.find(level == 0 ? 1 : level);
    return found == buffers_.end() ? nullptr : found->second;
}

bool KivMipmapBuffer::hasBufferInLevel(int32_t level) const {
    const auto found = buffers_.find(level == 0 ? 1 : level);
    return found != buffers_.end() && found->second;
}

int32_t KivMipmapBuffer::tileSizeForLevel(int32_t level) const {
    // The side in document units, doubling with each level: with a tile size of 256, level 1 gives
    // 256, level 2 gives 512 and level 3 gives 1024.
    return int32_t(levelScale(level == 0 ? 1 : level)) * tileSize_;
}

// The full square of a grid location, even where it passes the document rectangle. With a tile
// size of 256 and an offset of (10, 20), location (2, 1) at level 2 starts at (1034, 532) and is
// 512 wide.
CGRect KivMipmapBuffer::untrimmedTileRectAtLocation(CGPoint location, int32_t inLevel) const {
    const double t = tileSizeForLevel(inLevel);
    return CGRectMake(location.x * t + offset_.x, location.y * t + offset_.y, t, t);
}

CGRect KivMipmapBuffer::trimmedTileRectAtLocation(CGPoint location, int32_t inLevel) const {
    // A tile wholly outside the document rectangle gets the null rectangle, which callers must
    // expect.
    return CGRectIntersection(untrimmedTileRectAtLocation(location, inLevel), rectInDocumentSpace_);
}

CGRect KivMipmapBuffer::textureCoordsAtLocation(CGPoint location, int32_t inLevel) const {
    const CGRect untrimmed = untrimmedTileRectAtLocation(location, inLevel);
    const CGRect trimmed = CGRectIntersection(untrimmed, rectInDocumentSpace_);
    // The null rectangle has an infinite origin, so dividing it would put infinities into the
    // coordinates.
    if (CGRectIsNull(trimmed)) return CGRectZero;
    // Fractions of the full tile: a 256-wide tile of which only the left 64 units lie inside gets
    // x 0 and width 0.25.
    return CGRectMake((trimmed.origin.x - untrimmed.origin.x) / untrimmed.size.width,
                      (trimmed.origin.y - untrimmed.origin.y) / untrimmed.size.height,
                      trimmed.size.width / untrimmed.size.width, trimmed.size.height / untrimmed.size.height);
}

void KivMipmapBuffer::updateTileData(KivStorage2& tile) const {
    const CGPoint location = tile.location();
    const int32_t level = tile.level();
    tile.setRectInDocumentSpace(trimmedTileRectAtLocation(location, level));
    tile.setUntrimmedRectInDocumentSpace(untrimmedTileRectAtLocation(location, level));
    tile.setTextureCoords(textureCoordsAtLocation(location, level));
}

// Gives the range of columns and rows covering the part of rect inside the document rectangle, as
// origin and count; null when they do not meet.
CGRect KivMipmapBuffer::gridRectForRect(CGRect rect, int32_t level) const {
    const CGRect r = CGRectIntersection(rect, rectInDocumentSpace_);
    if (CGRectIsNull(r)) return CGRectNull;
    const double t = tileSizeForLevel(level);
    const double x0 = std::floor(std::trunc(CGRectGetMinX(r) - offset_.x) / t);
    const double y0 = std::floor(std::trunc(CGRectGetMinY(r) - offset_.y) / t);
    // The fraction is cut before dividing, so an edge less than a unit into a tile does not bring
    // in that tile: with tiles of 256 and no offset, 512.6 becomes 512 and x1 is 2, while 513
    // gives 3.
    const double x1 = std::ceil(std::trunc(CGRectGetMaxX(r) - offset_.x) / t);
    const double y1 = std::ceil(std::trunc(CGRectGetMaxY(r) - offset_.y) / t);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

std::vector<CGPoint> KivMipmapBuffer::storageLocationsInRect(CGRect rect, int32_t level) const {
    std::vector<CGPoint> locations;
    const CGRect grid = gridRectForRect(rect, level);
    if (CGRectIsNull(grid)) return locations;
    // Locations come row by row, the far ends excluded. They can be negative where the rectangle
    // starts before the offset.
    for (double y = grid.origin.y; y < grid.origin.y + grid.size.height; ++y)
        for (double x = grid.origin.x; x < grid.origin.x + grid.size.width; ++x) locations.push_back(CGPointMake(x, y));
    return locations;
}

CGSize KivMipmapBuffer::sizeInPixelsForSize(CGSize size, int32_t inLevel) {
    const double scale = levelScale(inLevel == 0 ? 1 : inLevel);
    // At level 3 the scale is 4, so a width of 1002 is 250.5 and rounds to 251.
    return CGSizeMake(roundHalfAway(size.width / scale), roundHalfAway(size.height / scale));
}

CGRect KivMipmapBuffer::rectInPixelsForRect(CGRect rect, int32_t inLevel) {
    // Level 1 and below return the rectangle untouched, fractions included, while
    // sizeInPixelsForSize rounds at level 1 too.
    if (inLevel <= 1 || CGRectIsNull(rect)) return rect;
    const double factor = 1.0 / levelScale(inLevel);
    // Origin and size are rounded separately, so the far edge need not be the rounded far edge: at
    // level 2, x = 1 with width 1 stays x = 1 with width 1.
    return CGRectStandardize(CGRectMake(roundHalfAway(rect.origin.x * factor), roundHalfAway(rect.origin.y * factor),
                                        roundHalfAway(rect.size.width * factor),
                                        roundHalfAway(rect.size.height * factor)));
}

// The four tiles one level finer that cover a tile: (3, 1) is covered by (6, 2), (7, 2), (6, 3)
// and (7, 3). The ratio is 2 between neighbouring levels, so the level argument is not needed.
CGPoint KivMipmapBuffer::topLeftMipmapLocationForLocation(CGPoint location, int32_t) {
    return CGPointMake(2.0 * int(location.x), 2.0 * int(location.y));
}
CGPoint KivMipmapBuffer::topRightMipmapLocationForLocation(CGPoint location, int32_t) {
    return CGPointMake(2.0 * int(location.x) + 1, 2.0 * int(location.y));
}
CGPoint KivMipmapBuffer::bottomLeftMipmapLocationForLocation(CGPoint location, int32_t) {
    return CGPointMake(2.0 * int(location.x), 2.0 * int(location.y) + 1);
}
CGPoint KivMipmapBuffer::bottomRightMipmapLocationForLocation(CGPoint location, int32_t) {
    return CGPointMake(2.0 * int(location.x) + 1, 2.0 * int(location.y) + 1);
}

void KivMipmapBuffer::preloadStorages() {
    for (const auto& [level, buffer] : buffers_) {
        // The list is held here: a tile's question may drop the buffer's own copy.
        const auto tiles = buffer->allStorages();
        for (const auto& tile : *tiles)
            // A software renderer's loops read a plain tile as its colour: it is given a texture when drawn by GL.
            if (!(tile->plainColor() && KivGPUContext::rendersOnTheCPU())) tile->loadToVRAMForReadingAndWriting();
    }
}

void KivMipmapBuffer::updateTilesVisibility(CGRect visibleRect) {
    for (const auto& [level, buffer] : buffers_) {
        // Asking a tile its rectangle may bring the buffer's tiles up to date and
        // drop its list of them: the list is held here.
        const auto tiles = buffer->allStorages();
        // Sets the flag both ways, so tiles that have left the rectangle become invisible in the
        // same pass.
        for (const auto& tile : *tiles) tile->setVisible(CGRectIntersectsRect(tile->rectInDocumentSpace(), visibleRect));
    }
}

void KivMipmapBuffer::dirtyTilesInRect(CGRect rect) {
    for (const auto& [level, buffer] : buffers_) buffer->dirtenStoragesInRect(rect);
}

void KivMipmapBuffer::mipmapDirtyTilesInRect(CGRect rect) {
    for (const auto& [level, buffer] : buffers_) buffer->mipmapDirtenStoragesInRect(rect);
}

CGRect KivMipmapBuffer::contentBoundsInDocumentSpace() {
    CGRect bounds = CGRectNull;
    const auto levelOne = bufferInLevel(1);
    if (!levelOne) return bounds;
    // The tiles' bounds are found together, across the worker pool.
    const auto tiles = levelOne->allStorages();
    const std::vector<CGRect> contents = KivStorage2::contentBoundsOf(*tiles);
    for (std::size_t i = 0; i < tiles->size(); ++i) {
        if (CGRectIsNull(contents[i])) continue;
        const CGPoint origin = (*tiles)[i]->untrimmedRectInDocumentSpace().origin;
        // Contents are relative to the tile's full square, so the untrimmed origin is added, not
        // the trimmed one. At level 1 a pixel is one document unit and no scaling is needed:
        // contents at (10, 5) in a tile at (256, 0) land at (266, 5).
        bounds = CGRectUnion(bounds, CGRectOffset(contents[i], origin.x, origin.y));
    }
    return bounds;
}

void KivMipmapBuffer::setRectInDocumentSpace(CGRect rect) {
    rectInDocumentSpace_ = rect;
    invalidateTileData();
}

void KivMipmapBuffer::setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset) {
    offset_ = offset;
    invalidateTileData();
}

void KivMipmapBuffer::invalidateTileData() {
    for (const auto& [level, buffer] : buffers_) buffer->invalidateTileData();
}

void KivMipmapBuffer::updateBuffersTileData() {
    for (const auto& [level, buffer] : buffers_) buffer->updateTileDataIfNecessary();
    // Back to clear after the pass, so a colour set beforehand lasts for one update only.
    colorForCreatedStorages_ = Color::clearColor();
}

// May run more than once: the map is empty the second time. It also runs from the destructor,
// where shared_from_this() would throw, so nothing on this path may use it.
void KivMipmapBuffer::cleanup() {
    for (const auto& [level, buffer] : buffers_) buffer->cleanup();
    buffers_.clear();
    cleanedUp_ = true;
}

QString KivMipmapBuffer::levelName() const {
    QString levelName = name_;
    // A name such as "Layer Mipmap Buffer" becomes "Layer Buffer"; a name without those words is
    // returned unchanged.
    return levelName.replace(QStringLiteral("Mipmap Buffer"), QStringLiteral("Buffer"));
}

void KivMipmapBuffer::setName(const QString& name) {
    name_ = name;
    for (const auto& [level, buffer] : buffers_) buffer->setName(levelName());
}

QString KivMipmapBuffer::description() const {
    const CGRect r = rectInDocumentSpace_;
    QString text = QStringLiteral("MipmapBuffer name: '%1' rect: {{%2, %3}, {%4, %5}} bufs: ")
                       .arg(name_)
                       .arg(r.origin.x)
                       .arg(r.origin.y)
                       .arg(r.size.width)
                       .arg(r.size.height);
    for (const auto& [level, buffer] : buffers_) text += QStringLiteral("%1,").arg(level);
    return text;
}
