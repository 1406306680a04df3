/*
 * Checks that a pixel buffer keeps its pixels while it moves between a plain colour, a RAM block,
 * a GL texture and a swap file, and that the manager's memory count follows. The tests build
 * buffers through the KivStorage2 factories, move them with calls such as moveToVRAM, moveToRAM,
 * keepInRAM and swap, and read the bytes back through a lock. Reading can itself move a buffer,
 * since a lock brings swapped pixels back, so the order of state checks and reads matters. A
 * test's buffers share one manager, whose budget and byte count cover them all. A last test,
 * without the fixture, checks freshly cleared blocks.
 */
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Moves between RAM, GPU and swap files, on the headless GL context.
class PixelBufferResidency : public StorageTest {
protected:
    // The buffer's pixels as read back through a lock.
    static std::vector<uint8_t> pixelsOf(KivStorage2& storage) {
        // A buffer in RAM form is already locked, so it is read as it stands. Only a lock taken
        // here is released here, which leaves the lock count as the caller had it.
        const bool wasLocked = storage.isLocked();
        if (!wasLocked) storage.lockInRAMToRead();
        // The bytes are copied out before the unlock, because unlocking a texture frees the block
        // that data8() points to.
        std::vector<uint8_t> pixels(storage.data8(), storage.data8() + storage.sizeInBytes());
        if (!wasLocked) storage.unlock();
        return pixels;
    }

    // Red holds the column and green the row, so a shifted, flipped or transposed copy fails a
    // byte comparison. The write lock gives the new buffer a RAM copy; the unlock uploads and
    // frees it, so the result is in texture form and no longer plain. Coordinates wrap past 255,
    // so pixels stay distinct only for sides up to 256.
    static std::shared_ptr<KivStorage2> gradientTexture(int width, int height) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, KivPixelFormat::RGBA8);
        storage->lockInRAMToWrite();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = pixelAt(*storage, x, y);
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 77;
                p[3] = 255;
            }
        }
        storage->unlock();
        return storage;
    }
};

// A new buffer has a colour but no pixels, so the move to the GPU has to create the texture and
// fill it. Three fills are tried: clear, an opaque colour, and a one-component mask.
TEST_F(PixelBufferResidency, PlainBufferMovedToTheGPUHasItsColour) {
    auto clear = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    clear->moveToVRAM();
    EXPECT_FALSE(clear->isSwapped());
    EXPECT_NE(clear->texture(), KivStorage2::kNoGLName);
    EXPECT_NE(clear->framebuffer(), KivStorage2::kNoGLName);
    EXPECT_EQ(clear->data8(), nullptr);
    // A texture counts towards the manager's used memory although it has no RAM block: 512 × 512 ×
    // 4 = 1048576 bytes.
    EXPECT_EQ(manager().usedRAMMemory(), 1048576u);
    // ASSERT leaves the test at the first wrong byte, where EXPECT could report a million
    // failures.
    for (uint8_t byte : pixelsOf(*clear)) ASSERT_EQ(byte, 0);
    // Unlocking after a read frees the copy and leaves the texture.
    EXPECT_EQ(clear->data8(), nullptr);
    EXPECT_EQ(clear->lockedCount(), 0);
    EXPECT_NE(clear->texture(), KivStorage2::kNoGLName);

    auto red = KivStorage2::initWithSize(CGSizeMake(3, 2), Color::colorWithRed(1, 0, 0, 1), KivPixelFormat::RGBA8);
    red->moveToVRAM();
    const auto pixels = pixelsOf(*red);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    // The grey level is 0 and the alpha 1, yet the mask is expected to hold 255, so its byte is
    // not the grey level but matches the alpha.
    auto mask = KivStorage2::initWithSize(CGSizeMake(3, 2), Color::colorWithWhite(0, 1), KivPixelFormat::OneComponent8);
    mask->moveToVRAM();
    const auto values = pixelsOf(*mask);
    EXPECT_EQ(values[0], 255);
    EXPECT_EQ(values[2], 255);
    // A row of three one-byte pixels is padded to 4 bytes, so index 4 is the first pixel of the
    // second row. Index 3 is padding, and its value is left unchecked.
    EXPECT_EQ(values[4], 255);
}

TEST_F(PixelBufferResidency, NewBufferGivenRAMIsLockedOnce) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    storage->allocRAM();
    EXPECT_NE(storage->data8(), nullptr);
    // The count of 1 comes from the RAM form itself, without a call to either lock method. Code
    // that tests isLocked() therefore sees a buffer in RAM form as locked.
    EXPECT_EQ(storage->lockedCount(), 1);
    EXPECT_TRUE(storage->isLocked());
    EXPECT_FALSE(storage->isSwapped());
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
}

TEST_F(PixelBufferResidency, WrittenPixelsGoBackToTheTexture) {
    // The formats cover one and four channels in bytes and in halves. Seven pixels make
    // one-component rows of 7 and 14 bytes, padded to 8 and 16, so a transfer that ignores the
    // padding would shift the later rows.
    for (const int64_t format : {KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8, KivPixelFormat::RGBAHalf, KivPixelFormat::OneComponentHalf}) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(7, 3), std::nullopt, format);
        // A new buffer starts with both flags set. They are cleared first so that the checks after
        // the unlock show that the write set them.
        storage->setDirty(false);
        storage->setMipmapDirty(false);
        storage->lockInRAMToWrite();
        EXPECT_TRUE(storage->lockedToWrite());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) {
                // The value depends on column, row and byte: x = 6, y = 2, c = 3 gives 185. In the
                // half formats the byte pairs form arbitrary half values, so the trip through the
                // texture has to keep their exact bits.
                for (int c = 0; c < storage->bytesPerPixel(); ++c) pixelAt(*storage, x, y)[c] = uint8_t(x * 30 + y + c);
            }
        }
        storage->unlock();
        EXPECT_TRUE(storage->dirty());
        EXPECT_TRUE(storage->mipmapDirty());
        // The buffer was created plain clear. Writing pixels has to end that, or later users would
        // take the colour instead of the pixels.
        EXPECT_FALSE(storage->plainColor().has_value());
        EXPECT_EQ(storage->data8(), nullptr);
        storage->lockInRAMToRead();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) {
                for (int c = 0; c < storage->bytesPerPixel(); ++c) {
                    ASSERT_EQ(pixelAt(*storage, x, y)[c], uint8_t(x * 30 + y + c)) << "format " << format;
                }
            }
        }
        storage->unlock();
    }
}

TEST_F(PixelBufferResidency, TextureSwapsToAFileAndComesBack) {
    auto storage = gradientTexture(16, 8);
    // This read ends with the buffer in texture form again, so the swap below starts from a
    // texture and not from a RAM block.
    const auto before = pixelsOf(*storage);
    ASSERT_TRUE(storage->swap());
    EXPECT_TRUE(storage->isSwapped());
    EXPECT_TRUE(QFile::exists(storage->swapPath()));
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->data8(), nullptr);
    // Swapped pixels no longer count as used memory, and moving them back to a texture counts them
    // again.
    EXPECT_EQ(manager().usedRAMMemory(), 0u);

    storage->moveToVRAM();
    EXPECT_FALSE(storage->isSwapped());
    EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->data8(), nullptr);
    EXPECT_EQ(pixelsOf(*storage), before);
    // The read just above made a RAM copy for a moment, which must not stay in the count: 16 × 8 ×
    // 4 = 512 bytes, counted once.
    EXPECT_EQ(manager().usedRAMMemory(), storage->sizeInBytes());
}

TEST_F(PixelBufferResidency, TransparentTextureSwapsToPlainClear) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(8, 8), Color::whiteColor(), KivPixelFormat::RGBA8);
    storage->moveToVRAM();
    storage->lockInRAMToWrite();
    // Zeroing the bytes through a write lock makes the buffer empty by content; nobody sets a
    // plain clear colour. The swap has to find this out from the pixels, and can then do without a
    // file because zeros can be made again at the next lock.
    std::fill(storage->data8(), storage->data8() + storage->sizeInBytes(), 0);
    storage->unlock();
    EXPECT_TRUE(storage->isEmpty());
    ASSERT_TRUE(storage->swap());
    EXPECT_FALSE(storage->swapfileExists());
    EXPECT_TRUE(storage->isEmpty());
    storage->lockInRAMToRead();
    for (uint64_t i = 0; i < storage->sizeInBytes(); ++i) ASSERT_EQ(storage->data8()[i], 0);
    storage->unlock();
}

TEST_F(PixelBufferResidency, MoveToRAMReleasesTheGPUObjects) {
    auto storage = gradientTexture(5, 4);
    const auto before = pixelsOf(*storage);
    // Unlike a lock, this gives up the texture and the framebuffer, so the RAM block is now the
    // only copy of the pixels.
    storage->moveToRAM();
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->framebuffer(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->lockedCount(), 1);
    // Five pixels of 4 bytes make 20, already a multiple of 4, so the rows have no padding.
    EXPECT_EQ(storage->bytesPerRow(), 20);
    EXPECT_EQ(std::vector<uint8_t>(storage->data8(), storage->data8() + storage->sizeInBytes()), before);
    // Back to the GPU: the RAM block goes, the pixels stay.
    storage->moveToVRAM();
    EXPECT_EQ(storage->lockedCount(), 0);
    EXPECT_EQ(storage->data8(), nullptr);
    EXPECT_EQ(pixelsOf(*storage), before);
}

// Kept in RAM for CPU loops: a plain buffer's block holds its colour (its old
// texture dropped unread), a texture's pixels come back once; either way no GL
// object is left.
TEST_F(PixelBufferResidency, KeptInRAMHoldsTheColourOrThePixels) {
    const Color orange = Color::colorWithRed(1, 0.5, 0, 1);
    auto plainTexture = gradientTexture(5, 4);
    // Setting a colour does not rewrite the texture, which may still hold the gradient. Reading it
    // back here would give the wrong bytes.
    plainTexture->setPlainColor(orange);
    // This one has never had a texture or a block, so keepInRAM has to allocate the block and fill
    // it from the colour alone.
    auto swappedPlain = KivStorage2::initWithSize(CGSizeMake(5, 4), orange, KivPixelFormat::RGBA8);
    // A clear one gets a fresh cleared block, whatever its texture held.
    auto clearTexture = gradientTexture(5, 4);
    clearTexture->setPlainColor(Color::clearColor());
    auto pixels = gradientTexture(5, 4);
    const auto gradient = pixelsOf(*pixels);
    std::vector<uint8_t> orangeBytes;
    // Green 0.5 is stored as 128, because 0.5 × 255 = 127.5 is rounded up.
    for (int i = 0; i < 20; ++i) orangeBytes.insert(orangeBytes.end(), {255, 128, 0, 255});
    // Each expected block has 5 × 4 pixels of 4 bytes, 80 in all, with no row padding, so the
    // vectors can list the pixels back to back.
    const std::vector<std::pair<std::shared_ptr<KivStorage2>, std::vector<uint8_t>>> cases = {
        {plainTexture, orangeBytes},
        {swappedPlain, orangeBytes},
        {clearTexture, std::vector<uint8_t>(80, 0)},
        {pixels, gradient}};
    for (const auto& [storage, expected] : cases) {
        ASSERT_TRUE(storage->keepInRAM());
        EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
        EXPECT_FALSE(storage->isSwapped());
        ASSERT_NE(storage->data8(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(storage->data8(), storage->data8() + storage->sizeInBytes()), expected);
        EXPECT_TRUE(storage->keepInRAM()) << "a second call keeps the block";
    }
    // A half-float plain buffer gets its colour as halves.
    auto half = KivStorage2::initWithSize(CGSizeMake(2, 1), Color::colorWithWhite(1, 1), KivPixelFormat::RGBAHalf);
    ASSERT_TRUE(half->keepInRAM());
    // 0x3c00 is 1.0 as a half float, and two pixels of four channels make 8 halves.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reinterpret_cast<const uint16_t*>(half->data8())[i], 0x3c00);
}

// RAM copies of a plain buffer lay its colour: one that holds its pixels
// nowhere is not brought back (given a texture and read) to be copied, and
// one kept in RAM gives its colour whatever its block still holds.
TEST_F(PixelBufferResidency, RAMCopiesOfPlainBuffersLayTheirColour) {
    const Color orange = Color::colorWithRed(1, 0.5, 0, 1);
    auto swappedOrange = KivStorage2::initWithSize(CGSizeMake(5, 4), orange, KivPixelFormat::RGBA8);
    auto swappedClear = KivStorage2::initWithSize(CGSizeMake(5, 4), std::nullopt, KivPixelFormat::RGBA8);
    auto swappedWhiteHalves =
        KivStorage2::initWithSize(CGSizeMake(2, 1), Color::colorWithWhite(1, 1), KivPixelFormat::RGBAHalf);
    auto gradient = gradientTexture(5, 4);
    std::vector<uint8_t> orangeBytes;
    for (int i = 0; i < 20; ++i) orangeBytes.insert(orangeBytes.end(), {255, 128, 0, 255});
    std::vector<uint8_t> whiteHalves;
    // The half 0x3c00 is stored low byte first, hence 0x00 before 0x3c.
    for (int i = 0; i < 8; ++i) whiteHalves.insert(whiteHalves.end(), {0x00, 0x3c});
    // Plain buffers kept in RAM, their blocks written with other pixels while plain.
    auto keptOrange = KivStorage2::initWithSize(CGSizeMake(5, 4), orange, KivPixelFormat::RGBA8);
    auto keptClear = KivStorage2::initWithSize(CGSizeMake(5, 4), std::nullopt, KivPixelFormat::RGBA8);
    // These 80 bytes match the size of both kept blocks, 5 × 4 in RGBA8, which the memcpy below
    // relies on.
    const std::vector<uint8_t> gradientBytes = pixelsOf(*gradient);
    for (const auto& kept : {keptOrange, keptClear}) {
        ASSERT_TRUE(kept->keepInRAM());
        ASSERT_TRUE(kept->plainColor());
        // Writing through data8() without a write lock leaves the plain colour set, so block and
        // colour now disagree. The cases below expect the colour to win.
        std::memcpy(kept->data8(), gradientBytes.data(), gradientBytes.size());
    }
    const std::vector<std::pair<std::shared_ptr<KivStorage2>, std::vector<uint8_t>>> cases = {
        {swappedOrange, orangeBytes},
        {swappedClear, std::vector<uint8_t>(80, 0)},
        {swappedWhiteHalves, whiteHalves},
        {gradient, gradientBytes},
        {keptOrange, orangeBytes},
        {keptClear, std::vector<uint8_t>(80, 0)}};
    const std::set<std::shared_ptr<KivStorage2>> kept{keptOrange, keptClear};
    // A null source comes first and has to give a null copy in the same place. The results stay
    // aligned with the sources, so the copy for case i is at i + 1.
    std::vector<std::shared_ptr<KivStorage2>> sources{nullptr};
    for (const auto& each : cases) sources.push_back(each.first);
    const auto copies = KivStorage2::initWithRAMStorages(sources);
    ASSERT_EQ(copies.size(), sources.size());
    EXPECT_EQ(copies[0], nullptr);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [source, expected] = cases[i];
        const auto& copy = copies[i + 1];
        ASSERT_NE(copy->data8(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(copy->data8(), copy->data8() + copy->sizeInBytes()), expected);
        EXPECT_EQ(copy->plainColor(), source->plainColor());
        EXPECT_EQ(copy->size(), source->size());
        // The gradient is skipped here because it is not plain and keeps its texture. The plain
        // sources must come out of the copying as they went in: the two kept ones in RAM, the
        // others still swapped, and none with a texture.
        if (source->plainColor()) {
            EXPECT_EQ(source->isSwapped(), !kept.contains(source));
            EXPECT_EQ(source->texture(), KivStorage2::kNoGLName);
        }
    }
}

// A rectangle replaced in either form changes those pixels alone.
TEST_F(PixelBufferResidency, AReplacedRectangleLeavesTheRestOfTheBuffer) {
    // The same steps run on a texture and on a RAM block, since the replacement has to reach
    // whichever form holds the pixels.
    for (const bool inRAM : {false, true}) {
        SCOPED_TRACE(inRAM ? "RAM" : "texture");
        auto storage = gradientTexture(6, 5);
        if (inRAM) storage->moveToRAM();
        std::vector<uint8_t> expected = pixelsOf(*storage);
        // Two rows of three pixels, given in rows 32 bytes apart.
        std::vector<uint8_t> source(64, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t value = uint8_t(200 + y * 3 + x);
                std::fill_n(source.begin() + y * 32 + x * 4, 4, value);
                // The target pixel lies in row 2 + y and column 1 + x of rows 6 pixels long. For y
                // = 1, x = 2 it starts at byte (3 × 6 + 3) × 4 = 84, its source at byte 32 + 8 =
                // 40, and the value is 205.
                std::fill_n(expected.begin() + ((2 + y) * 6 + 1 + x) * 4, 4, value);
            }
        ASSERT_TRUE(storage->replaceRectWith(CGRectMake(1, 2, 3, 2), source.data(), 32));
        EXPECT_EQ(pixelsOf(*storage), expected);
        // Columns 4 to 6 do not fit in a width of 6, and the call returns false rather than
        // clipping the rectangle.
        EXPECT_FALSE(storage->replaceRectWith(CGRectMake(4, 2, 3, 2), source.data(), 32)) << "out of the buffer";
        // A plain buffer is defined by its colour and not by what its storage holds, so a
        // rectangle written into the storage could be lost. The call has to refuse it.
        storage->setPlainColor(Color::clearColor());
        EXPECT_FALSE(storage->replaceRectWith(CGRectMake(1, 2, 3, 2), source.data(), 32)) << "a plain buffer";
    }
}

TEST_F(PixelBufferResidency, CopyEndsInTheTextureForm) {
    auto source = gradientTexture(9, 5);
    auto copy = KivStorage2::initWithStorage(*source);
    EXPECT_NE(copy->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(copy->data8(), nullptr);
    EXPECT_EQ(copy->mipmapScale(), 1.0f);
    EXPECT_EQ(pixelsOf(*copy), pixelsOf(*source));

    // A plain source is copied by its colour. The copy gets a real texture, while the source stays
    // swapped and gains no memory.
    auto plain = KivStorage2::initWithSize(CGSizeMake(2, 2), Color::colorWithRed(0, 0, 1, 1), KivPixelFormat::RGBA8);
    auto plainCopy = KivStorage2::initWithStorage(*plain);
    EXPECT_TRUE(plain->isSwapped());
    EXPECT_NE(plainCopy->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(pixelsOf(*plainCopy)[2], 255);
}

TEST_F(PixelBufferResidency, PlatformImagesBecomeStraightColourTextures) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    image.setPixelColor(1, 0, QColor(10, 20, 30, 255));
    auto storage = KivStorage2::initWithOSImage(image);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(storage->mipmapScale(), 1.0f);
    EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_FALSE(storage->plainColor().has_value());
    const auto pixels = pixelsOf(*storage);
    // Format_ARGB32 holds straight colour, and straight colour is expected back: red near 200,
    // where multiplying by alpha 128 would leave about 100. The tolerance of 2 allows for rounding
    // in the half-transparent pixel; the opaque one must match exactly.
    EXPECT_NEAR(pixels[0], 200, 2);
    EXPECT_NEAR(pixels[1], 100, 2);
    EXPECT_NEAR(pixels[2], 50, 2);
    EXPECT_EQ(pixels[3], 128);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 255}));

    QImage grey(3, 2, QImage::Format_Grayscale8);
    grey.fill(90);
    auto mask = KivStorage2::initWithOSImage(grey);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(mask->bytesPerRow(), 4);
    // With rows of 4 bytes, index 5 is the second pixel of the second row, so this also checks
    // that the padded row length was used.
    EXPECT_EQ(pixelsOf(*mask)[5], 90);

    Error error;
    EXPECT_EQ(KivStorage2::initWithOSImage(QImage(), &error), nullptr);
    EXPECT_TRUE(error.isValid());
}

TEST_F(PixelBufferResidency, OverBudgetAllocationSwapsTheOldestTexture) {
    auto older = gradientTexture(64, 64);
    auto newer = gradientTexture(64, 64);
    const uint64_t tile = older->sizeInBytes();
    // Each texture takes 64 × 64 × 4 = 16384 bytes, and the limit of 32768 is just what the two
    // existing ones use. Allocating the third has to push one out.
    manager().setTotalMemory(2 * tile);
    auto third = KivStorage2::initWithSize(CGSizeMake(64, 64), std::nullopt, KivPixelFormat::RGBA8);
    third->allocVRAM();
    // The oldest use decides, so the first texture goes. The buffer being allocated must not be
    // picked to make room for itself.
    EXPECT_TRUE(older->isSwapped());
    EXPECT_FALSE(newer->isSwapped());
    EXPECT_FALSE(third->isSwapped());
    EXPECT_EQ(manager().usedRAMMemory(), 2 * tile);

    // Using the swapped one brings it back and swaps the least recently used other.
    newer->touch();
    // Without the touch, newer would be the least recently used, since third was allocated after
    // it. Reading older then needs room for one texture, and third has to go.
    const auto pixels = pixelsOf(*older);
    // Byte 40 is the red of the eleventh pixel in the first row, which the gradient set to its
    // column, 10.
    EXPECT_EQ(pixels[4 * 10], 10);
    EXPECT_FALSE(older->isSwapped());
    EXPECT_TRUE(third->isSwapped());
    EXPECT_FALSE(newer->isSwapped());
}

TEST_F(PixelBufferResidency, ContentQuestionsOnTexturesLockAndUnlock) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(32, 32), std::nullopt, KivPixelFormat::RGBA8);
    storage->lockInRAMToWrite();
    std::fill(storage->data8(), storage->data8() + storage->sizeInBytes(), 0);
    // Only the alpha of one pixel is set and its colour stays 0, so the bounds have to come from
    // alpha and shrink to that single pixel.
    uint8_t* p = pixelAt(*storage, 7, 9);
    p[3] = 30;
    storage->unlock();
    EXPECT_EQ(storage->contentBounds(), CGRectMake(7, 9, 1, 1));
    EXPECT_FALSE(storage->isLocked());
    // The question needs the bytes, so it reads the texture through a RAM copy. Both the lock and
    // the copy must be gone when it returns.
    EXPECT_EQ(storage->data8(), nullptr);
    EXPECT_EQ(storage->colorAtLocation(CGPointMake(7, 9))->alpha(), 30 / 255.0);
    EXPECT_FALSE(storage->isOpaque());
    // An MD5 digest has 16 bytes, written as 32 hexadecimal characters.
    EXPECT_EQ(storage->md5String().size(), 32);
}

TEST_F(PixelBufferResidency, PackedPlainBufferComesBackThroughThePackedFill) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), Color::whiteColor(), KivPixelFormat::RGBAHalf);
    storage->setHalfPacked(true);
    storage->moveToVRAM();
    // Without the graph's packing fill the colour goes in plainly, and the buffer says so.
    EXPECT_FALSE(storage->halfPacked());
    const auto pixels = pixelsOf(*storage);
    uint16_t alpha = 0;
    // A pixel is four halves, so alpha starts at byte 6. The copy avoids reading a uint16_t
    // through a pointer into a byte array.
    std::memcpy(&alpha, pixels.data() + 6, 2);
    EXPECT_EQ(alpha, 0x3C00);

    auto packed = KivStorage2::initWithSize(CGSizeMake(4, 4), Color::whiteColor(), KivPixelFormat::RGBAHalf);
    packed->setHalfPacked(true);
    std::vector<Color> filled;
    // Once a fill is installed, the manager leaves the colouring of a packed buffer to it, and the
    // buffer stays packed. This one draws nothing; it records the colour to show that it ran once,
    // for the right buffer.
    manager().setPackedFill([&](KivStorage2& target, const Color& color) {
        EXPECT_EQ(&target, packed.get());
        filled.push_back(color);
    });
    packed->moveToVRAM();
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0], Color::whiteColor());
    EXPECT_TRUE(packed->halfPacked());
}

TEST_F(PixelBufferResidency, SizePoolLendsTexturesToo) {
    auto storage = manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(30, 20), true);
    EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->data8(), nullptr);
    storage->moveToRAM();
    // Moving the buffer to RAM raised its lock count to 1, yet the pool still lends it for the
    // same format and size. It has to turn it back into a texture first, which brings the count to
    // 0.
    EXPECT_EQ(manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(30, 20), true), storage);
    EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->lockedCount(), 0);
}

TEST_F(PixelBufferResidency, SharedClearBufferIsOneClearTexture) {
    auto clear = manager().getClearReadOnlyStorage();
    EXPECT_EQ(manager().getClearReadOnlyStorage(), clear);
    EXPECT_EQ(clear->name(), "Clear Storage");
    EXPECT_TRUE(clear->isEmpty());
    EXPECT_NE(clear->texture(), KivStorage2::kNoGLName);
    for (uint8_t byte : pixelsOf(*clear)) ASSERT_EQ(byte, 0);
    // The pool has nothing to lend for this request even while the shared clear buffer is alive. A
    // write into that buffer would show for everyone who holds it.
    EXPECT_EQ(manager().getPixelBufferStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(512, 512)), nullptr);
}

}  // namespace

// A cleared block reads as zeros whatever block of its size was freed before it
// (the allocator hands freed blocks back), small or large enough to be mapped
// writable up front, page-aligned or not.
TEST(PixelBlocks, ClearedBlocksReadZeroAfterDirtyBlocksOfTheirSizeAreFreed) {
    for (const uint64_t bytes : {uint64_t(1), uint64_t(4096 + 3), uint64_t(300 * 1024), uint64_t(2 * 1024 * 1024 + 5)}) {
        SCOPED_TRACE(bytes);
        // Each round dirties its block and frees it at the end of the loop body, so the next
        // request of that size may get the same memory back. The later rounds are the real test,
        // because memory fresh from the system is often zero anyway.
        for (int round = 0; round < 3; ++round) {
            KivStorage2::PixelBlock cleared = KivStorage2::newClearedBlock(bytes);
            ASSERT_TRUE(cleared);
            const uint8_t* const first = cleared.get();
            EXPECT_TRUE(std::all_of(first, first + bytes, [](uint8_t b) { return b == 0; }));
            std::memset(cleared.get(), 0xA5, bytes);
        }
    }
}
