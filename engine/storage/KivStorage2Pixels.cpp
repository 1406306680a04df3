// Edits of the pixel buffer's RAM pixels: duplicated edges, trims, crops,
// borders, colours, sampling and single pixels.
#include "engine/storage/KivStorage2.h"

#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "foundation/KivPointList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- Content of the RAM pixels ----------------------------------------------------

void KivStorage2::duplicateColumnWithContentX(int32_t x, int32_t dupOriginX, int32_t dupWidth) {
    if (!data8_) throw KivUnimplementedMethodError(QStringLiteral("duplicateColumnWithContentX: without RAM pixels"));
    if (x < 0 || x >= width()) return;
    const int32_t first = std::max(dupOriginX, 0);
    // The range is clamped to the buffer: at a width of 10, a dupOriginX of 7 and a dupWidth of 5
    // fill columns 7 to 9.
    const int32_t last = std::min(dupOriginX + dupWidth, width());
    for (int32_t y = 0; y < height(); ++y) {
        uint8_t* row = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_;
        // When j reaches x, source and target are the same pixel; memmove allows that, where
        // memcpy would not.
        for (int32_t j = first; j < last; ++j)
            std::memmove(row + static_cast<int64_t>(j) * bytesPerPixel_, row + static_cast<int64_t>(x) * bytesPerPixel_,
                         static_cast<size_t>(bytesPerPixel_));
    }
}

void KivStorage2::duplicateRowWithContentY(int32_t y, int32_t dupOriginY, int32_t dupHeight) {
    if (!data8_) throw KivUnimplementedMethodError(QStringLiteral("duplicateRowWithContentY: without RAM pixels"));
    if (y < 0 || y >= height()) return;
    const int32_t first = std::max(dupOriginY, 0);
    const int32_t last = std::min(dupOriginY + dupHeight, height());
    const size_t rowBytes = static_cast<size_t>(width()) * static_cast<size_t>(bytesPerPixel_);
    // Row y is left out because memcpy must not copy a row onto itself. The padding behind the
    // pixels of each target row keeps its old bytes.
    for (int32_t i = first; i < last; ++i)
        if (i != y)
            std::memcpy(data8_.get() + static_cast<int64_t>(i) * bytesPerRow_, data8_.get() + static_cast<int64_t>(y) * bytesPerRow_,
                        rowBytes);
}

bool KivStorage2::trim() { return trimWithMinAlpha(0.0f); }

// True says that content was found, not that the size changed: bounds that cover the whole buffer
// still go through cropToRect.
bool KivStorage2::trimWithMinAlpha(float minAlpha) {
    const CGRect bounds = contentBoundsWithMinAlpha(minAlpha);
    if (CGRectIsNull(bounds)) return false;
    cropToRect(bounds);
    return true;
}
// The rectangle may reach beyond the buffer, so a crop can also enlarge it. A null rectangle, or
// one with no width or height, changes nothing.
void KivStorage2::cropToRect(CGRect rect) {
    if (cleanedUp_) return;
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0) return;
    auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    // The casts cut fractions off: edges at 2.7 and 5.9 become 2 and 5, a width of 3. Edges at 2.2
    // and 2.8 both become 2, and the width of 0 is raised to 1.
    const int64_t x0 = static_cast<int64_t>(CGRectGetMinX(rect));
    const int64_t y0 = static_cast<int64_t>(CGRectGetMinY(rect));
    const int64_t x1 = static_cast<int64_t>(CGRectGetMaxX(rect));
    const int64_t y1 = static_cast<int64_t>(CGRectGetMaxY(rect));
    const int64_t w = std::max<int64_t>(x1 - x0, 1);
    const int64_t h = std::max<int64_t>(y1 - y0, 1);
    const int32_t rowLength = fixBytesPerRow(w * bytesPerPixel_);
    PixelBlock block = newPixelBlock(static_cast<uint64_t>(h) * static_cast<uint64_t>(rowLength));
    // The new block starts zeroed: only the part inside the old buffer is copied.
    const int64_t copyX0 = std::clamp<int64_t>(x0, 0, width());
    // With x0 at -3, w at 10 and an old width of 5, columns 0 to 4 are copied and land at columns
    // 3 to 7 of the new row.
    const int64_t copyX1 = std::clamp<int64_t>(x0 + w, 0, width());
    for (int64_t j = 0; j < h && data8_; ++j) {
        const int64_t sy = y0 + j;
        if (sy < 0 || sy >= height() || copyX1 <= copyX0) continue;
        std::memcpy(block.get() + j * rowLength + (copyX0 - x0) * bytesPerPixel_,
                    data8_.get() + sy * bytesPerRow_ + copyX0 * bytesPerPixel_,
                    static_cast<size_t>((copyX1 - copyX0) * bytesPerPixel_));
    }
    // Given back after the copy, which reads data8_, and before updateSizeWithSize, which would
    // take this lock for one of the caller's and leave the pixels in RAM.
    lock.unlock();
    updateSizeWithSize(CGSizeMake(static_cast<double>(w), static_cast<double>(h)), rowLength, std::move(block));
}

// A 10 by 6 buffer with a border of 2 becomes 14 by 10, its old corner pixel (0, 0) now at (2, 2).
// The border stays as the new block starts: zeroed.
void KivStorage2::addBorder(int32_t border) {
    if (cleanedUp_ || border < 0) return;
    auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    const int64_t w = width() + 2 * static_cast<int64_t>(border);
    const int64_t h = height() + 2 * static_cast<int64_t>(border);
    const int32_t rowLength = fixBytesPerRow(w * bytesPerPixel_);
    PixelBlock block = newPixelBlock(static_cast<uint64_t>(h) * static_cast<uint64_t>(rowLength));
    for (int32_t y = 0; y < height() && data8_; ++y)
        std::memcpy(block.get() + (y + static_cast<int64_t>(border)) * rowLength + static_cast<int64_t>(border) * bytesPerPixel_,
                    data8_.get() + static_cast<int64_t>(y) * bytesPerRow_,
                    static_cast<size_t>(width()) * static_cast<size_t>(bytesPerPixel_));
    lock.unlock();
    updateSizeWithSize(CGSizeMake(static_cast<double>(w), static_cast<double>(h)), rowLength, std::move(block));
}

// Takes over a block that must already be laid out for the given size and row length. The old
// content is dropped first, so callers copy what they want to keep beforehand.
void KivStorage2::updateSizeWithSize(CGSize size, int32_t bytesPerRow, PixelBlock data8) {
    if (cleanedUp_) return;
    // Asked before the lock count is set to 1 below; afterwards the answer would no longer tell
    // whether a caller holds the pixels in RAM. Without such a caller the new pixels move on to
    // the texture.
    const bool wasLocked = isLocked();
    cleanupContent();
    bytesPerRow_ = bytesPerRow;
    size_ = size;
    data8_ = std::move(data8);
    lockedCount_ = 1;
    setSwapped(false);
    updatePlainColor();
    refreshWithManager();
    if (!wasLocked) moveToVRAM();
}

// Goes row by row, so the pixel at (x, y) is found at index y * width + x: at a width of 4, pixel
// (1, 2) is entry 9. The result is empty if the lock brings no RAM pixels.
std::vector<Color> KivStorage2::colorsArray() {
    std::vector<Color> colors;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    if (data8_) {
        colors.reserve(static_cast<size_t>(width()) * static_cast<size_t>(std::max(height(), 0)));
        for (int32_t y = 0; y < height(); ++y) {
            for (int32_t x = 0; x < width(); ++x) {
                const KivPixelRGBA8 p = sampleWithInterpolation(1, x, y);
                colors.push_back(Color::colorWithRed(p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0));
            }
        }
    }
    return colors;
}

// The interpolation argument is ignored and the nearest pixel is taken. Halves round away from
// zero: at a width of 10, an x of 9.4 reads column 9, while 9.5 rounds to 10 and counts as
// outside, which gives a default pixel.
void KivStorage2::sampleWithInterpolation(int64_t, double x, double y, KivPixelRGBA8* pixel) {
    if (!pixel) return;
    const double rx = std::round(x), ry = std::round(y);
    if (!data8_ || rx < 0 || ry < 0 || rx >= width() || ry >= height()) {
        *pixel = KivPixelRGBA8{};
        return;
    }
    const uint8_t* p = data8_.get() + static_cast<int64_t>(ry) * bytesPerRow_ + static_cast<int64_t>(rx) * bytesPerPixel_;
    // A buffer without four components fills in the alpha alone; the other fields of the caller's
    // pixel stay as they were.
    if (componentsPerPixel_ == 4)
        *pixel = KivPixelRGBA8{p[0], p[1], p[2], p[3]};
    else
        pixel->a = p[0];
}

KivPixelRGBA8 KivStorage2::sampleWithInterpolation(int64_t interpolation, double x, double y) {
    KivPixelRGBA8 pixel;
    sampleWithInterpolation(interpolation, x, y, &pixel);
    return pixel;
}

// Writes the bytes and nothing else: the dirty mark and the plain colour are brought up to date by
// the unlock of a write lock, so the caller should hold one.
void KivStorage2::storePixel(KivPixelRGBA8 pixel, int32_t x, int32_t y) {
    if (!data8_ || x < 0 || y < 0 || x >= width() || y >= height()) return;
    uint8_t* p = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_ + static_cast<int64_t>(x) * bytesPerPixel_;
    if (componentsPerPixel_ == 4) {
        // A fully transparent pixel is stored as zeros, so no colour stays behind under an alpha
        // of 0: (200, 10, 10, 0) becomes (0, 0, 0, 0).
        if (pixel.a == 0) {
            std::memset(p, 0, static_cast<size_t>(bytesPerPixel_));
        } else {
            p[0] = pixel.r;
            p[1] = pixel.g;
            p[2] = pixel.b;
            p[3] = pixel.a;
        }
    } else {
        p[0] = pixel.a;
    }
}

// The points are kept together with the transform they were made with, and that transform alone
// decides whether they are computed again.
void KivStorage2::updatePointsTransformedIfNecessary(CGAffineTransform transform) {
    if (transform == pointsCanvasTransform_) return;
    pointsTransformed_ = KivPointsApplyAffineTransform(KivPointsFromRect(rectInDocumentSpace()), transform);
    pointsCanvasTransform_ = transform;
}
