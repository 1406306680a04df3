// A raster layer's thumbnail.
#include "engine/document/KivLoadContentMerger.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/UIImageAdditions.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {
// Halves away from zero.
double roundedAway(double value) { return std::round(value); }
}  // namespace

// Three routes lead to the image: an empty one when there are no bounds or no buffer, a resampled
// memory copy of the region when it must grow, and otherwise a reduction of the whole buffer with
// a window cut out. Each stores its result in thumbnail_ and clears the invalid flag before
// returning.
QImage KivLoadContentMerger::thumbnailWithSize(CGSize size, double scale, const Color& bgColor) {
    (void)bgColor;  // the thumbnail stays transparent where there is no content
    // The stored image is not compared with size or scale, so a call with another size still gets
    // it until the thumbnail is marked invalid.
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
            // Fits the document's shape into the box: 2000 x 1000 in a 100 x 100 box has aspect 2
            // > 1, so f = 100 / 2000 = 0.05 and the empty image is 100 x 50.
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
    // For a 400 x 200 region and a 100 x 100 box, covering gives b = 100 / 200 = 0.5 (200 x 100
    // scaled), while fitting gives b = 100 / 400 = 0.25 (100 x 50).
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
        // Centres a box-shaped window on the covering region: with c = 200, d = 100 and a 100 x
        // 100 box, g is 1 and the window is 100 x 100, starting at e + 50.
        const double g = std::min(boxWidth / boxHeight > c / d ? c / boxWidth : d / boxHeight, kLargestFactor);
        window = CGRectMake((c - boxWidth * g) / 2 + e, (d - boxHeight * g) / 2 + f, boxWidth * g, boxHeight * g);
    }
    window = CGRectMake(roundedAway(window.origin.x), roundedAway(window.origin.y), roundedAway(window.size.width),
                        roundedAway(window.size.height));

    // The small addend keeps floor from losing a pixel to rounding error: 0.29 * 100 comes out
    // just under 29 and would otherwise give 28.
    double reducedWidth = std::floor(b * bw + 0.0001), reducedHeight = std::floor(b * bh + 0.0001);
    if (reducedWidth == 0) reducedWidth = 1;
    if (reducedHeight == 0) reducedHeight = 1;
    CGRect placement = CGRectMake(0, 0, reducedWidth, reducedHeight);
    // The size tests leave at least one pixel inside the margins. A margin of 0, which scale 1
    // gives when the content fills the document, skips this step.
    if (reducedHeight > 2 && margin >= 1 && reducedWidth > 2 && reducedWidth > 2 * margin &&
        reducedHeight > 2 * margin) {
        // A transparent margin of about `margin` pixels around the content.
        placement = CGRectMake(margin, margin, reducedWidth - 2 * margin, reducedHeight - 2 * margin);
        window.origin.x -= margin;
        window.origin.y -= margin;
    }

    std::shared_ptr<KivStorage2> storage;
    // The enlargement uses just the window's size, so the margin shift has no effect on it. Adding
    // bx and by back turns the region into document coordinates for the copy. A b of exactly 1
    // takes the other branch.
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
    // Without a storage from either branch, an empty image of the full box stands in.
    thumbnail_ = storage ? storage->getOSImageWithScale(scale) : emptyImageWithSize(CGSizeMake(boxWidth, boxHeight));
    if (storage) storage->cleanup();
    thumbnail_.setDevicePixelRatio(scale);
    setThumbnailIsInvalid(false);
    return thumbnail_;
}
