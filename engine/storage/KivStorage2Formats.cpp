#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

void KivStorage2::convertPixelsToFormat(int64_t format, const Color& color, bool alphaOnly) {
    if (cleanedUp_ || format == format_) return;
    const int32_t targetBytesPerPixel = KivPixelTools::bytesPerPixel(format);
    const int32_t targetComponents = KivPixelTools::componentsPerPixel(format);
    const int32_t w = width();
    const int32_t h = height();
    const int32_t targetBytesPerRow = fixBytesPerRow(static_cast<int64_t>(w) * targetBytesPerPixel);

    // A plain colour stands for the pixels in any format.
    if (plainColor_ && swapped_) {
        format_ = format;
        bytesPerPixel_ = targetBytesPerPixel;
        componentsPerPixel_ = targetComponents;
        bytesPerRow_ = targetBytesPerRow;
        halfPacked_ = false;
        return;
    }

    moveToRAM();
    if (!data8_) return;
    // A texture locked in RAM keeps its texture through moveToRAM: that texture
    // is of the old format, so the converted pixels get a new one.
    if (framebuffer_ != kNoGLName || texture_ != kNoGLName) {
        cleanupVRAMContent();
        lockedCount_ = 1;
    }
    const int32_t sourceBytesPerRow = bytesPerRow_;
    if (format_ == KivPixelFormat::RGBAHalf && halfPacked_) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = data8_.get() + static_cast<int64_t>(y) * sourceBytesPerRow;
            KivHalfPacking::unpackHalves(row, row, static_cast<int64_t>(w) * 4);
        }
        halfPacked_ = false;
    }

    // The converted rows go into a block of their own row length; the old one goes after.
    const uint64_t targetBytes = static_cast<uint64_t>(h) * static_cast<uint64_t>(targetBytesPerRow);
    KivStorageManager::sharedInstance().freeMemory(targetBytes);
    PixelBlock converted = newClearedBlock(targetBytes);
    const auto r = static_cast<float>(color.red());
    const auto g = static_cast<float>(color.green());
    const auto b = static_cast<float>(color.blue());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* source = data8_.get() + static_cast<int64_t>(y) * sourceBytesPerRow;
        uint8_t* destination = converted.get() + static_cast<int64_t>(y) * targetBytesPerRow;
        KivPixelTools::convertRow(format_, format, source, destination, w, r, g, b, alphaOnly);
    }
    detachCGImage();
    data8_ = std::move(converted);
    bytesPerRow_ = targetBytesPerRow;
    bytesPerPixel_ = targetBytesPerPixel;
    componentsPerPixel_ = targetComponents;
    format_ = format;
    touch();
    moveToVRAM();
    updatePlainColor();
}
