// The pixel buffer's place in its tiled buffer and document, the parts of it
// marked dirty, and what it tells of itself.
#include "engine/storage/KivStorage2.h"

#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/GLES.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- Geometry ------------------------------------------------------------------

void KivStorage2::setTiledBuffer(std::weak_ptr<KivStorageOwner> owner) {
    // The buffer left may still hold the tile, but hears of its cleaning no more.
    if (const auto left = tiledBuffer_.lock(); left && left != owner.lock()) left->tileDirtWasCleaned(true);
    tiledBuffer_ = std::move(owner);
    // Marking the tile data stale makes the next geometry getter ask the new owner; without a live
    // owner there is none to ask and the geometry stands.
    tileDataStale_.store(!tiledBuffer_.expired(), std::memory_order_relaxed);
}

void KivStorage2::updateTileDataIfStale() const {
    // The geometry getters come through here, so a clear flag ends the call without locking the
    // weak pointer. If the owner's update returns false the flag stays set and the next getter
    // asks again.
    if (!tileDataStale_.load(std::memory_order_relaxed)) return;
    const auto owner = tiledBuffer_.lock();
    // An owner gone never comes back: the geometry stays what it was given.
    if (!owner || owner->updateTileDataIfNecessary()) tileDataStale_.store(false, std::memory_order_relaxed);
}

CGRect KivStorage2::rectInDocumentSpace() const {
    updateTileDataIfStale();
    return rectInDocumentSpace_;
}

void KivStorage2::setRectInDocumentSpace(CGRect rect) {
    rectInDocumentSpace_ = rect;
    // The pixel rectangle is derived with level_ as it stands now, so level_ has to be right
    // before this call.
    rectInPixels_ = KivMipmapBuffer::rectInPixelsForRect(rect, level_);
}

CGRect KivStorage2::untrimmedRectInDocumentSpace() const {
    updateTileDataIfStale();
    return untrimmedRectInDocumentSpace_;
}

void KivStorage2::setUntrimmedRectInDocumentSpace(CGRect rect) {
    untrimmedRectInDocumentSpace_ = rect;
    untrimmedRectInPixels_ = KivMipmapBuffer::rectInPixelsForRect(rect, level_);
}

CGRect KivStorage2::textureCoords() const {
    updateTileDataIfStale();
    return textureCoords_;
}

bool KivStorage2::isFullyVisible() const { return textureCoords() == CGRectMake(0, 0, 1, 1); }

CGRect KivStorage2::drawnPixels() const {
    const CGRect whole = CGRectMake(0, 0, width(), height());
    if (!trimsDrawsToContent()) return whole;
    // The first pixel whose centre lies at or past the coordinate.
    const auto edge = [](double unit, int side) { return std::ceil(unit * side - 0.5); };
    const CGRect coords = textureCoords();
    // Both ends follow the same rule, the far one excluded, so areas sharing an edge neither
    // overlap nor leave a gap. With a width of 10, coordinates 0.26 to 0.74 give ceil(2.1) = 3 and
    // ceil(6.9) = 7, thus pixels 3 to 6.
    const double x0 = edge(CGRectGetMinX(coords), width()), x1 = edge(CGRectGetMaxX(coords), width());
    const double y0 = edge(CGRectGetMinY(coords), height()), y1 = edge(CGRectGetMaxY(coords), height());
    // Clipped so that coordinates outside 0 to 1 add no pixels. A null rectangle, from no overlap,
    // becomes a zero one so that callers can do arithmetic with it.
    const CGRect drawn = CGRectIntersection(CGRectMake(x0, y0, x1 - x0, y1 - y0), whole);
    return CGRectIsNull(drawn) ? CGRectMake(0, 0, 0, 0) : drawn;
}

bool KivStorage2::isVisible() const {
    const CGRect coords = textureCoords();
    return coords.size.width > 0 && coords.size.height > 0;
}

// Setting dirt marks the mipmap too, while clearing leaves the mipmap's own flag standing for
// setMipmapDirty to clear. An infinite rectangle stands for the whole tile.
void KivStorage2::setDirty(bool value) {
    dirty_ = value;
    dirtyRect_ = value ? CGRectInfinite : CGRectNull;
    if (value)
        setMipmapDirty(true);
    else if (const auto owner = tiledBuffer_.lock())
        owner->tileDirtWasCleaned(false);
}

void KivStorage2::setMipmapDirty(bool value) {
    mipmapDirty_ = value;
    mipmapDirtyRect_ = value ? CGRectInfinite : CGRectNull;
    if (value) return;
    if (const auto owner = tiledBuffer_.lock()) owner->tileDirtWasCleaned(true);
}

namespace {
// A marked region with the rectangle joined: the rectangle alone where nothing
// was marked; infinite (all of the tile) stays infinite.
CGRect joinedDirt(CGRect marked, bool wasMarked, CGRect rect) {
    // The flag decides, not the rectangle, which may be left over from before. Marking 0,0,10,10
    // and then 20,0,10,10 gives their bounding box 0,0,30,10.
    if (!wasMarked) return rect;
    if (CGRectIsInfinite(marked)) return marked;
    return CGRectIsInfinite(rect) ? rect : CGRectUnion(marked, rect);
}
}  // namespace

void KivStorage2::dirtenRectInDocumentSpace(CGRect rect) {
    if (CGRectIsNull(rect)) return;
    // Joined before dirty_ is set, since the old flag tells whether dirtyRect_ still counts.
    dirtyRect_ = joinedDirt(dirtyRect_, dirty_, rect);
    dirty_ = true;
    mipmapDirtenRectInDocumentSpace(rect);
}

void KivStorage2::mipmapDirtenRectInDocumentSpace(CGRect rect) {
    if (CGRectIsNull(rect)) return;
    mipmapDirtyRect_ = joinedDirt(mipmapDirtyRect_, mipmapDirty_, rect);
    mipmapDirty_ = true;
}

// --- State ---------------------------------------------------------------------

uint64_t KivStorage2::sizeInBytes() const {
    // Until a row length is set, the padded length for the current width is used, so the size can
    // be asked for ahead of the allocation.
    const int64_t row =
        bytesPerRow_ > 0 ? bytesPerRow_ : fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    return static_cast<uint64_t>(row) * static_cast<uint64_t>(height());
}

// Pixels are not examined: a buffer whose bytes are all zero counts as empty only once plainColor_
// records it.
bool KivStorage2::isEmpty() const { return plainColor_ && plainColor_->alpha() == 0.0; }

std::optional<Color> KivStorage2::colorAtLocation(CGPoint point) {
    // A plain colour answers for any point, even one outside the picture, and without unswapping.
    if (plainColor_) return plainColor_;
    if (cleanedUp_) return std::nullopt;
    unswapIfNecessary();
    const double fx = std::floor(point.x);
    const double fy = std::floor(point.y);
    // The negated test also refuses NaN, which fails these comparisons. Flooring comes first so
    // that -0.2 becomes -1 and is refused, where a plain cast would make it 0.
    if (!(fx >= 0 && fy >= 0 && fx < width() && fy < height())) return std::nullopt;
    const auto x = static_cast<int32_t>(fx);
    const auto y = static_cast<int32_t>(fy);
    uint8_t bytes[8] = {};
    if (data8_) {
        std::memcpy(bytes, data8_.get() + static_cast<int64_t>(bytesPerPixel_) * x + static_cast<int64_t>(bytesPerRow_) * y,
                    static_cast<size_t>(std::min(bytesPerPixel_, 8)));
    } else if (framebuffer_ != kNoGLName) {
        bindOwnFramebuffer();
        glReadPixels(x, y, 1, 1, KivPixelTools::glFormat(format_), KivPixelTools::glReadType(format_), bytes);
    }
    if (componentsPerPixel_ != 1) {
        return Color::colorWithRed(bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0, bytes[3] / 255.0);
    }
    // The single component is returned as the alpha of black, not as a grey: byte 51 gives alpha
    // 0.2.
    return Color::colorWithWhite(0.0, bytes[0] / 255.0);
}

QString KivStorage2::description() const {
    QString text = QString::asprintf("Storage %lld", static_cast<long long>(identifier_));
    text += QStringLiteral(" name: '%1'").arg(name_);
    text += QString::asprintf(" loc: %.0f,%.0f", location_.x, location_.y);
    if (plainColor_) text += QStringLiteral(" PLAIN ");
    if (swapped_) return text + QStringLiteral(" pix: SWAPPED");
    QString pixel;
    if (data8_) {
        // Shows the first pixel only. Wider components print as raw 16-bit values, so a plain half
        // of 1.0 reads 15360.
        const int componentBytes = KivPixelTools::bytesPerComponent(format_);
        QStringList components;
        for (int c = 0; c < componentsPerPixel_; ++c) {
            if (componentBytes == 1) {
                components << QString::asprintf("%03d", data8_[c]);
            } else {
                uint16_t value;
                std::memcpy(&value, data8_.get() + c * componentBytes, 2);
                components << QString::asprintf("%05d", value);
            }
        }
        pixel = QStringLiteral("C[") + components.join(QLatin1Char(',')) + QStringLiteral("]");
    } else {
        pixel = QString::asprintf("G[] empty=%d ", isEmpty() ? 1 : 0);
    }
    return text + (isLocked() ? QStringLiteral(" pix: LOCKED ") : QStringLiteral(" pix: ")) + pixel;
}
