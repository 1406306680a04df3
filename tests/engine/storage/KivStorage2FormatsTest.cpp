/*
 * Converts pixel buffers from one format to another on the CPU and checks the state they are left
 * in. A buffer with content ends up unlocked and backed by a texture, whatever its lock state was
 * before, and its pixels are then read back under a fresh read lock.
 */
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using PixelBufferFormats = StorageTest;

TEST_F(PixelBufferFormats, CPUConversionGivesTheBufferANewTextureEvenWhenLocked) {
    const uint8_t pixel[4] = {255, 255, 255, 128};
    const Color black = Color::colorWithRed(0, 0, 0, 1);
    for (bool locked : {false, true}) {
        auto storage = ramStorage(3, 2, KivPixelFormat::RGBA8, pixel);
        storage->moveToVRAM();
        if (locked) storage->lockInRAMToRead();
        storage->convertPixelsToFormat(KivPixelFormat::RGBAHalf, black, false);
        EXPECT_EQ(storage->format(), KivPixelFormat::RGBAHalf);
        EXPECT_EQ(storage->bytesPerRow(), 24);
        EXPECT_FALSE(storage->isLocked()) << locked;
        EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
        storage->lockInRAMToRead();
        uint16_t alpha = 0;
        // Pixel (2, 1) is the last one. Its alpha is the fourth 16-bit half, hence byte 6 of the
        // pixel's 8.
        std::memcpy(&alpha, pixelAt(*storage, 2, 1) + 6, 2);
        EXPECT_NEAR(KivPixelTools::halfToFloat(alpha), 128.0f / 255.0f, 1e-3f) << locked;
        storage->unlock();
    }
}

TEST_F(PixelBufferFormats, PlainBuffersOnlyChangeTheirFormatFields) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(5, 5), std::nullopt, KivPixelFormat::OneComponent8);
    storage->convertPixelsToFormat(KivPixelFormat::RGBA8, Color::colorWithRed(0, 0, 0, 1), false);
    EXPECT_EQ(storage->format(), KivPixelFormat::RGBA8);
    // 5 pixels of 4 bytes make 20 per row, and 5 rows make 100. No bytes back that size yet.
    EXPECT_EQ(storage->bytesPerRow(), 20);
    EXPECT_EQ(storage->sizeInBytes(), 100u);
    EXPECT_TRUE(storage->isSwapped());
    EXPECT_EQ(storage->data8(), nullptr);
}

}  // namespace
