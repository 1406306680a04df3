/*
 * Turns storage buffers into images and checks both the picture and the buffer afterwards.
 * Eight-bit colour and grey buffers map to matching image formats, half-float buffers are reduced
 * to eight bits without being altered themselves, and a format with no image form gives a null
 * image. The last test covers ownership: an image attached to a locked buffer points at the
 * buffer's own bytes, so it has to go when the content does.
 */
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "platform/MainScreen.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <cstring>

namespace {

using PixelBufferImages = StorageTest;

// Builds a buffer of two pixels from eight channel values, four per pixel. When packed, each half
// goes through packHalf before it is stored, and the flag set at the end has to agree with the
// bytes, because it is what tells a reader how to interpret them.
std::shared_ptr<KivStorage2> halfStorage(const float (&values)[8], bool packed) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(2, 1), std::nullopt, KivPixelFormat::RGBAHalf);
    storage->allocRAM();
    for (int c = 0; c < 8; ++c) {
        uint16_t half = KivPixelTools::floatToHalf(values[c]);
        if (packed) half = KivHalfPacking::packHalf(half);
        std::memcpy(storage->data8() + 2 * c, &half, 2);
    }
    storage->setHalfPacked(packed);
    return storage;
}

TEST_F(PixelBufferImages, EightBitFormatsGiveStraightRGBAOrGreyImages) {
    const uint8_t rgba[4] = {200, 100, 50, 128};
    auto colour = ramStorage(3, 2, KivPixelFormat::RGBA8, rgba);
    const QImage image = colour->getCGImageWithCopyData(true);
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), qRgba(200, 100, 50, 128));  // straight, not premultiplied

    const uint8_t grey[1] = {77};
    auto mono = ramStorage(3, 2, KivPixelFormat::OneComponent8, grey);
    const QImage greyImage = mono->getOSImageWithScale(2.0);
    EXPECT_EQ(greyImage.format(), QImage::Format_Grayscale8);
    EXPECT_FALSE(greyImage.hasAlphaChannel());
    EXPECT_EQ(greyImage.devicePixelRatio(), 2.0);
    EXPECT_EQ(qGray(greyImage.pixel(0, 1)), 77);

    MainScreen::setScaleOverride(3.0);
    EXPECT_EQ(mono->getOSImageWithScreenScale().devicePixelRatio(), 3.0);
    // The override is set through a static call and is not tied to this buffer, so it is cleared
    // here rather than left for later tests.
    MainScreen::setScaleOverride(std::nullopt);
    EXPECT_EQ(mono->getOSImage().devicePixelRatio(), 1.0);
}

TEST_F(PixelBufferImages, SixteenBitBuffersKeepTheirPixelsWhenImaged) {
    const float values[8] = {1.0f, 0.5f, 0.0f, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f};
    for (bool packed : {false, true}) {
        auto storage = halfStorage(values, packed);
        // Two pixels of four 2-byte halves are 16 bytes. QByteArray copies them, so the later
        // comparison would notice a conversion done in place.
        const QByteArray before(reinterpret_cast<const char*>(storage->data8()), 16);
        const QImage image = storage->getCGImageWithCopyData(false);
        ASSERT_EQ(image.format(), QImage::Format_RGBA8888) << packed;
        EXPECT_EQ(storage->format(), KivPixelFormat::RGBAHalf);
        EXPECT_EQ(storage->halfPacked(), packed);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(storage->data8()), 16), before) << packed;
        const QColor first = image.pixelColor(0, 0);
        EXPECT_EQ(first.red(), 255) << packed;
        // 0.5 of 255 is 127.5, so either rounding is accepted; 0.8 of 255 below is 204.
        EXPECT_NEAR(first.green(), 128, 1) << packed;
        EXPECT_EQ(first.blue(), 0) << packed;
        EXPECT_NEAR(image.pixelColor(1, 0).alpha(), 204, 1) << packed;
    }
}

TEST_F(PixelBufferImages, OtherFormatsGiveNoImageAndLeaveNoLock) {
    auto floats = KivStorage2::initWithSize(CGSizeMake(2, 2), std::nullopt, KivPixelFormat::OneComponentFloat);
    floats->moveToVRAM();
    EXPECT_TRUE(floats->getCGImageWithCopyData(true).isNull());
    // Failing to make an image must still give back whatever lock was taken on the way.
    EXPECT_FALSE(floats->isLocked());
    EXPECT_TRUE(floats->getOSImage().isNull());
}

TEST_F(PixelBufferImages, AttachedImagesShareLockedPixelsUntilTheContentGoes) {
    const uint8_t rgba[4] = {1, 2, 3, 4};
    auto locked = ramStorage(2, 2, KivPixelFormat::RGBA8, rgba);
    locked->attachCGImage();
    // Equal addresses prove that no copy was made, which is why cleanupContent has to drop the
    // image too: it would otherwise refer to bytes the buffer no longer holds.
    EXPECT_EQ(locked->cgImage().constBits(), locked->data8());
    locked->cleanupContent();
    EXPECT_TRUE(locked->cgImage().isNull());

    // A buffer that is not locked lends a copy, never pixels it is about to free.
    auto texture = ramStorage(2, 2, KivPixelFormat::RGBA8, rgba);
    texture->moveToVRAM();
    const QImage image = texture->getCGImageWithCopyData(false);
    EXPECT_FALSE(texture->isLocked());
    EXPECT_EQ(image.pixel(1, 1), qRgba(1, 2, 3, 4));
}

}  // namespace
