/*
 * Finds pixels a CPU loop can read for the rows of an input, trying the cheapest source first. RAM
 * pixels and a kept copy are borrowed, so the band stays empty and they must outlive the result. A
 * plain colour or rows read back from the texture fill a band that the result owns. For a
 * read-back, the column reader is tried first when columns are given, and whole rows are copied
 * when it declines.
 */
#include "engine/graph/KivInputRows.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

#include <cstddef>
#include <cstring>
#include <memory>

bool KivInputRows::readColumnsBack(const KivStorage2& storage, int first, int end, int left, int right,
                                   uint8_t* rows) {
    const bool half = storage.format() == KivPixelFormat::RGBAHalf;
    // All refusals come before any GL call, so the caller can still fill the same rows by copying
    // them whole.
    if ((!half && storage.format() != KivPixelFormat::RGBA8) || storage.framebuffer() == KivStorage2::kNoGLName ||
        storage.data8() || storage.plainColor() || storage.isCleanedUp() || storage.isSwapped() || left < 0 ||
        right > storage.width() || left >= right || first < 0 || end > storage.height() || first >= end)
        return false;
    const std::size_t pixelBytes = half ? 8 : 4, rowBytes = std::size_t(storage.bytesPerRow());
    const std::size_t runBytes = std::size_t(right - left) * pixelBytes;
    // Rows of whole pixels of four or eight bytes meet the default pack alignment packed tightly.
    const auto packed = std::make_unique_for_overwrite<uint8_t[]>(runBytes * std::size_t(end - first));
    KivGPUContext::useContext();
    KivGPUContext::sharedContext()->bindFramebuffer(storage.framebuffer(), CGSizeMake(storage.width(), storage.height()),
                                                    storage.texture());
    glReadPixels(left, first, right - left, end - first, half ? KivPixelTools::glFormat(storage.format()) : GL_RGBA,
                 half ? KivPixelTools::glReadType(storage.format()) : GL_UNSIGNED_BYTE, packed.get());
    // Spreads the tight runs out to the storage's row length: for RGBA8 columns 10 to 30, each
    // 80-byte run lands at byte 40 of its row.
    for (int y = first; y < end; ++y)
        std::memcpy(rows + std::size_t(y - first) * rowBytes + std::size_t(left) * pixelBytes,
                    packed.get() + std::size_t(y - first) * runBytes, runBytes);
    return true;
}

std::optional<KivInputRows> KivInputRows::of(KivStorage2& storage, int first, int end,
                                             const KivOperation2::RAMPixelsLookup& kept, bool wholeHeight,
                                             std::optional<std::pair<int, int>> columns) {
    KivInputRows rows;
    rows.target = {storage.data8(), storage.width(), storage.height(), storage.bytesPerRow(), storage.format()};
    if (storage.data8()) return rows;
    if (kept)
        if (const uint8_t* pixels = kept(storage)) {
            // The cast drops the lookup's const, so a write through this target would change the
            // kept copy.
            rows.target.pixels = const_cast<uint8_t*>(pixels);
            // The kept copy's row length is worked out from the width, not taken from the storage.
            rows.target.bytesPerRow = KivStorage2::fixBytesPerRow(int64_t(storage.width()) * storage.bytesPerPixel());
            return rows;
        }
    const std::size_t rowBytes = std::size_t(storage.bytesPerRow());
    if (const auto colour = storage.plainColor()) {
        const float value[4] = {float(colour->red()), float(colour->green()), float(colour->blue()),
                                float(colour->alpha())};
        const bool half = storage.format() == KivPixelFormat::RGBAHalf;
        const int bytes = half ? KivDabPixels<KivPixelFormat::RGBAHalf>::kBytes : KivDabPixels<KivPixelFormat::RGBA8>::kBytes;
        rows.band = std::make_unique_for_overwrite<uint8_t[]>(rowBytes);
        for (int x = 0; x < storage.width(); ++x)
            half ? KivDabPixels<KivPixelFormat::RGBAHalf>::store(rows.band.get() + std::ptrdiff_t(x) * bytes, value)
                 : KivDabPixels<KivPixelFormat::RGBA8>::store(rows.band.get() + std::ptrdiff_t(x) * bytes, value);
        rows.target.pixels = rows.band.get();
        rows.target.firstRow = first;
        // A step of zero makes each row resolve to the single row stored in the band.
        rows.target.bytesPerRow = 0;
        return rows;
    }
    const int from = wholeHeight ? 0 : first;
    rows.band = std::make_unique_for_overwrite<uint8_t[]>(std::size_t((wholeHeight ? storage.height() : end) - from) *
                                                          rowBytes);
    // For rows 10 to 20 of a 100-row storage, wholeHeight allocates 100 rows and fills from row
    // 10; otherwise the band has 10 rows and filling starts at its beginning.
    uint8_t* const firstRow = rows.band.get() + std::size_t(first - from) * rowBytes;
    if (!(columns && readColumnsBack(storage, first, end, columns->first, columns->second, firstRow)) &&
        !storage.copyRowsTo(first, end - first, firstRow))
        return std::nullopt;
    // The pointer stays valid when the result is moved, since the band's heap block does not move.
    rows.target.pixels = rows.band.get();
    rows.target.firstRow = from;
    return rows;
}
