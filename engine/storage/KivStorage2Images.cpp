/*
 * Makes a QImage from the pixels held in RAM: 8-bit buffers are wrapped or copied as they are,
 * 16-bit ones are converted into a new 8-bit image. The work is in getCGImageWithCopyData, which
 * returns a null image when there are no pixels or the format has no image form. The scaled
 * variants ask it for a copy; attachCGImage does not, and so may keep an image that points into
 * the buffer.
 */
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/MainScreen.h"


namespace {

// The 8-bit format an image of the format is made from, or 0 for none.
int64_t imageFormatFor(int64_t format) {
    switch (format) {
        case KivPixelFormat::OneComponent8:
        case KivPixelFormat::OneComponentHalf:
        case KivPixelFormat::OneComponent16:
            return KivPixelFormat::OneComponent8;
        case KivPixelFormat::RGBA8:
        case KivPixelFormat::RGBAHalf:
        case KivPixelFormat::RGBA16:
            return KivPixelFormat::RGBA8;
        default:
            return KivPixelFormat::Unassigned;
    }
}

}  // namespace

QImage KivStorage2::getCGImageWithCopyData(bool copyData) {
    if (cleanedUp_) return {};
    const int64_t target = imageFormatFor(format_);
    if (target == KivPixelFormat::Unassigned) return {};
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    QImage image;
    if (data8_ && width() > 0 && height() > 0) {
        const QImage::Format imageFormat = target == KivPixelFormat::RGBA8 ? QImage::Format_RGBA8888 : QImage::Format_Grayscale8;
        if (target == format_) {
            // This constructor neither copies nor owns the bytes. A lock taken here ends on
            // return, after which it would no longer hold the pixels in place under a shared
            // image.
            const QImage shared(data8_.get(), width(), height(), bytesPerRow_, imageFormat);
            // Shared pixels only while the caller holds them locked.
            image = copyData || lock.ownsLock() ? shared.copy() : shared;
        } else {
            // A 16-bit buffer: its 8-bit form goes into a new image; the buffer keeps its pixels.
            image = QImage(width(), height(), imageFormat);
            const bool unpack = format_ == KivPixelFormat::RGBAHalf && halfPacked_;
            for (int32_t y = 0; y < height() && !image.isNull(); ++y) {
                const uint8_t* source = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_;
                // The row address comes from scanLine because QImage pads rows to 4 bytes: 10 grey
                // pixels take 12.
                uchar* destination = image.scanLine(y);
                if (!unpack) {
                    KivPixelTools::convertRow(format_, target, source, destination, width(), 0.0f, 0.0f, 0.0f, false);
                    continue;
                }
                for (int32_t x = 0; x < width(); ++x) {
                    const uint8_t* pixel = source + static_cast<int64_t>(x) * bytesPerPixel_;
                    // Packed halves are unpacked one pixel at a time into this local array, so the
                    // buffer stays packed.
                    uint8_t plain[8];
                    if (unpack) {
                        KivHalfPacking::unpackHalves(pixel, plain, 4);
                        pixel = plain;
                    }
                    KivPixelTools::convertFrom(format_, target, pixel, destination + x * (target == KivPixelFormat::RGBA8 ? 4 : 1), 0.0f,
                                               0.0f, 0.0f, false);
                }
            }
        }
    }
    return image;
}

QImage KivStorage2::getOSImageWithScale(double scale) {
    QImage image = getCGImageWithCopyData(true);
    // Changes only the size the image is drawn at: 200 pixels at scale 2 cover 100 units.
    if (!image.isNull()) image.setDevicePixelRatio(scale);
    return image;
}

QImage KivStorage2::getOSImageWithScreenScale() { return getOSImageWithScale(MainScreen::scale()); }

// Without a copy an 8-bit image may point into data8_, so it has to be detached before that block
// is replaced, as convertPixelsToFormat does.
void KivStorage2::attachCGImage() { cgImage_ = getCGImageWithCopyData(false); }
