#include "engine/graph/KivInputRows.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <cstddef>

std::optional<KivInputRows> KivInputRows::of(KivStorage2& storage, int first, int end,
                                             const KivOperation2::RAMPixelsLookup& kept, bool wholeHeight) {
    KivInputRows rows;
    rows.target = {storage.data8(), storage.width(), storage.height(), storage.bytesPerRow(), storage.format()};
    if (storage.data8()) return rows;
    if (kept)
        if (const uint8_t* pixels = kept(storage)) {
            rows.target.pixels = const_cast<uint8_t*>(pixels);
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
        rows.target.bytesPerRow = 0;
        return rows;
    }
    const int from = wholeHeight ? 0 : first;
    rows.band = std::make_unique_for_overwrite<uint8_t[]>(std::size_t((wholeHeight ? storage.height() : end) - from) *
                                                          rowBytes);
    if (!storage.copyRowsTo(first, end - first, rows.band.get() + std::size_t(first - from) * rowBytes))
        return std::nullopt;
    rows.target.pixels = rows.band.get();
    rows.target.firstRow = from;
    return rows;
}
