/*
 * Clears or fills a layer's full-size RGBA pixels according to a selection mask. Both public
 * functions pass a per-pixel change to changePixelsWithCoverage(), which copies the layer's
 * rectangle to RAM, pairs each pixel with its mask coverage, and writes the result back. The
 * changes see straight alpha, and neither function records undo.
 */
#include "engine/document/KivSelectionPixelChanges.h"

#include "engine/document/KivLoadContentMerger.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/storage/KivMipmapBuffer.h"

#include <optional>

namespace {

// Hands every RGBA pixel of the layer's full-size raster to `change` with the
// mask's coverage there (0 to 255; 255 everywhere without a mask), then puts
// the pixels back and marks the layer changed.
template <class Change>
void changePixelsWithCoverage(KivLoadContentMerger& layer, KivLoadContentMerger* mask, const Change& change) {
    // A layer with no buffer, no full-size level or another pixel format is left untouched and not
    // marked changed.
    const auto buffer = layer.contentBuffer();
    const auto level = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!level || buffer->format() != KivPixelFormat::RGBA8) return;
    const CGRect rect = layer.rectInDocumentSpace();
    const auto pixels = level->getRAMStorageWithRect(rect);
    if (!pixels) return;
    const auto coverage = mask ? mask->getContentRAMStorageInRect(rect) : nullptr;
    {
        // The block ends both locks before the pixels are written back and cleaned up.
        KivStorage2Lock writing(*pixels, KivStorage2Lock::Access::ReadAndWrite);
        std::optional<KivStorage2Lock> reading;
        if (coverage) reading.emplace(*coverage, KivStorage2Lock::Access::Read);
        // The mask samples start at the corner of this intersection, not at the layer's. With the
        // layer at x = 10 and the mask at x = 12, layer column 5 is document x 15 and sample 3.
        const CGRect covered = mask ? CGRectIntersection(rect, mask->rectInDocumentSpace()) : CGRectNull;
        const int coverageStep = coverage ? coverage->bytesPerPixel() : 0;
        const auto width = static_cast<int>(pixels->size().width);
        const auto height = static_cast<int>(pixels->size().height);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = pixels->data8() + static_cast<std::ptrdiff_t>(y) * pixels->bytesPerRow();
            const double documentY = rect.origin.y + y;
            const bool rowCovered = coverage && documentY >= CGRectGetMinY(covered) && documentY < CGRectGetMaxY(covered);
            const uint8_t* maskRow =
                rowCovered ? coverage->data8() + static_cast<std::ptrdiff_t>(documentY - CGRectGetMinY(covered)) *
                                                     coverage->bytesPerRow()
                           : nullptr;
            for (int x = 0; x < width; ++x) {
                const double documentX = rect.origin.x + x;
                // Without a mask the whole layer counts as selected.
                int value = mask ? 0 : 255;
                if (maskRow && documentX >= CGRectGetMinX(covered) && documentX < CGRectGetMaxX(covered)) {
                    // A one-byte mask holds the coverage; a four-byte one its alpha.
                    const uint8_t* sample =
                        maskRow + static_cast<std::ptrdiff_t>(documentX - CGRectGetMinX(covered)) * coverageStep;
                    value = coverageStep >= 4 ? sample[3] : sample[0];
                }
                change(row + x * 4, value, CGPointMake(documentX, documentY));
            }
        }
    }
    // Must come before cleanup() and the invalidation, which concern pixels already in the layer.
    level->applyRAMStorage(*pixels, rect);
    pixels->cleanup();
    if (coverage) coverage->cleanup();
    layer.dirtyAllMipmapNodes();
    layer.invalidateContentBounds();
    layer.changed();
}


}  // namespace

void clearLayerWithSelection(KivLoadContentMerger& layer, KivLoadContentMerger* mask, KivSelectionClear side) {
    changePixelsWithCoverage(layer, mask, [side](uint8_t* pixel, int coverage, CGPoint) {
        // Scales alpha alone and leaves the colour as it was. Clearing inside at coverage 51 keeps
        // 204 of 255, so alpha 200 becomes 160.
        const int kept = side == KivSelectionClear::Outside ? coverage : 255 - coverage;
        pixel[3] = static_cast<uint8_t>((pixel[3] * kept + 127) / 255);
    });
}

void fillLayerWithSelection(KivLoadContentMerger& layer, KivLoadContentMerger* mask, const uint8_t (&rgb)[3],
                            CGRect limit) {
    changePixelsWithCoverage(layer, mask, [&rgb, limit](uint8_t* pixel, int coverage, CGPoint at) {
        // The rectangle's far edges are outside it, so a limit from 0 to 10 takes columns 0 to 9.
        if (coverage == 0 || !CGRectContainsPoint(limit, at)) return;
        // The colour laid over the pixel at the coverage's opacity, in straight alpha.
        const int alpha = pixel[3];
        // Coverage 128 over alpha 100 gives 32640 + 12700 = 45340, stored as 178.
        const int outAlpha = coverage * 255 + alpha * (255 - coverage);  // scaled by 255
        if (outAlpha == 0) return;
        for (int c = 0; c < 3; ++c) {
            // Each colour is weighted by its own alpha, then divided by the combined one to return
            // to straight alpha. In the same example, 200 laid over 50 gives 7163000 / 45340,
            // rounded to 158. The largest sum, 255 cubed, fits an int.
            const int premultiplied = rgb[c] * coverage * 255 + pixel[c] * alpha * (255 - coverage);
            pixel[c] = static_cast<uint8_t>((premultiplied + outAlpha / 2) / outAlpha);
        }
        pixel[3] = static_cast<uint8_t>((outAlpha + 127) / 255);
    });
}
