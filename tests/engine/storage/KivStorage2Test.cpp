/*
 * Checks the rules a pixel buffer keeps about its size, row length, colour, swap file, tile
 * geometry and clean-up, largely on buffers in RAM form. Buffers start either from initWithSize,
 * as a colour without memory, or from raw bytes or the fixture's ramStorage, as a RAM block. The
 * tests call setSwapEvenWhenRam before they swap such a block; swap() then writes the bytes to a
 * file, or only notes that they are all zero, and unswapIfNecessary() brings them back into RAM. A
 * fake owner counts how often a tile asks for its geometry and supplies the answers that decide
 * whether it may be swapped.
 */
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <vector>

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class PixelBuffer : public StorageTest {};

TEST_F(PixelBuffer, NewBufferIsPlainClearSwappedAndHoldsNoMemory) {
    // Passing no colour means clear. A plain buffer counts as swapped from the start: it holds no
    // pixels in memory, and its colour is enough to make them when they are needed.
    auto storage = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    EXPECT_EQ(storage->bytesPerRow(), 2048);
    EXPECT_TRUE(storage->isSwapped());
    ASSERT_TRUE(storage->plainColor().has_value());
    EXPECT_EQ(*storage->plainColor(), Color::clearColor());
    EXPECT_TRUE(storage->isEmpty());
    EXPECT_EQ(storage->sizeInBytes(), 1048576u);
    EXPECT_EQ(storage->data8(), nullptr);
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->framebuffer(), KivStorage2::kNoGLName);
    EXPECT_EQ(storage->mipmapScale(), 1.0f);
    EXPECT_EQ(storage->level(), 1);
    EXPECT_TRUE(storage->dirty());
    EXPECT_TRUE(storage->mipmapDirty());
    EXPECT_TRUE(CGRectIsNull(storage->rectInDocumentSpace()));
    EXPECT_TRUE(CGRectIsNull(storage->rectInPixels()));
    // This rectangle starts as zero and not as null like the two above, so CGRectIsNull cannot
    // tell whether it has been set.
    EXPECT_EQ(storage->untrimmedRectInDocumentSpace(), CGRectZero);
    EXPECT_TRUE(storage->isFullyVisible());
    EXPECT_EQ(manager().usedRAMMemory(), 0u);
}

TEST_F(PixelBuffer, RowLengthsAreMultiplesOfFour) {
    struct Case {
        int width;
        int64_t format;
        int bytesPerRow;
    };
    // The row length is the width times the pixel size, rounded up to a multiple of 4. Seven
    // pixels of format 2 need 14 bytes and get 16, and a width of 0 gives 0, not a minimum of 4.
    const Case cases[] = {{3, 1, 4}, {7, 1, 8}, {3, 2, 8}, {7, 2, 16}, {3, 5, 12}, {7, 5, 28}, {1, 10, 4}, {0, 5, 0}};
    for (const Case& c : cases) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(c.width, 2), std::nullopt, c.format);
        EXPECT_EQ(storage->bytesPerRow(), c.bytesPerRow) << "width " << c.width << " format " << c.format;
    }
}

TEST_F(PixelBuffer, RawBytesAreScaledSoTheLongerSideFitsTheMaximum) {
    struct Case {
        int width, height, maxSize;
        CGSize expected;
    };
    // Both sides shrink by the same factor. With 5000 × 2000 and a maximum of 4000 the factor is
    // 0.8, which gives 4000 × 1600. Sizes at or below the maximum stay as they are, and 9000 × 1
    // would come to a height of about 0.44, which is kept at 1 so that the image does not vanish.
    const Case cases[] = {{5000, 2000, 4000, CGSizeMake(4000, 1600)},
                          {2000, 5000, 4000, CGSizeMake(1600, 4000)},
                          {4000, 100, 4000, CGSizeMake(4000, 100)},
                          {3999, 100, 4000, CGSizeMake(3999, 100)},
                          {9000, 1, 4000, CGSizeMake(4000, 1)}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(static_cast<size_t>(c.width) * c.height, 7);
        // The source rows are given without padding, so their length is the plain width. The new
        // buffer has its own row length: 3999 source bytes go into a row of 4000.
        auto storage = KivStorage2::initWithRawBytes(bytes.data(), KivPixelFormat::OneComponent8, CGSizeMake(c.width, c.height), c.width, false,
                                                     false, false, c.maxSize);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->size(), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ(storage->format(), KivPixelFormat::OneComponent8);
        EXPECT_FALSE(storage->plainColor().has_value());
        EXPECT_EQ(storage->lockedCount(), 1);  // RAM form
        // Reading the last pixel shows that the copy reaches the far corner at the scaled size.
        EXPECT_EQ(*pixelAt(*storage, storage->width() - 1, storage->height() - 1), 7);
        storage->cleanup();
    }
}

TEST_F(PixelBuffer, RawBytesSampleTheNearestSourcePixelWhenScaling) {
    // 8 × 2 of format 1, values 10 × column + row, maximum side 4: 4 × 1.
    std::vector<uint8_t> bytes(16);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) bytes[y * 8 + x] = static_cast<uint8_t>(10 * x + y);
    }
    auto storage = KivStorage2::initWithRawBytes(bytes.data(), KivPixelFormat::OneComponent8, CGSizeMake(8, 2), 8, false, false, false, 4);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(storage->size(), CGSizeMake(4, 1));
    // At half size, column x takes source column 2x of row 0, so columns 0, 2, 4 and 6 give these
    // values. Averaging would give 5 or 6 for the first pixel, and sampling row 1 would make each
    // value one higher.
    const uint8_t expected[4] = {0, 20, 40, 60};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*pixelAt(*storage, x, 0), expected[x]);
}

TEST_F(PixelBuffer, RawRGBBytesBecomeOpaqueRGBA) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 0, 0,   // row 0 with padding
                             7, 8, 9, 10, 11, 12, 0, 0};
    // Source rows are 8 bytes apart but hold only 6 bytes of pixels. Stepping by 6 would start the
    // second row on the padding, with 0, 0, 7.
    auto storage = KivStorage2::initWithRawBytes(bytes, KivPixelFormat::RGB8, CGSizeMake(2, 2), 8, false, false, false, 4000);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(storage->bytesPerRow(), 8);
    const uint8_t expected[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    EXPECT_EQ(std::memcmp(storage->data8(), expected, sizeof expected), 0);

    const uint8_t greyAlpha[] = {100, 200};
    auto grey = KivStorage2::initWithRawBytes(greyAlpha, KivPixelFormat::GrayAlpha8, CGSizeMake(1, 1), 2, false, false, false, 4000);
    ASSERT_NE(grey, nullptr);
    // The grey value is repeated in red, green and blue, and the second source byte becomes the
    // alpha.
    const uint8_t greyExpected[] = {100, 100, 100, 200};
    EXPECT_EQ(std::memcmp(grey->data8(), greyExpected, 4), 0);

    // Ink bytes: 255 is no ink; no cyan gives red 0.
    const uint8_t cmyk[] = {255, 255, 255, 255, 0, 255, 255, 255};
    auto print = KivStorage2::initWithRawBytes(cmyk, KivPixelFormat::CMYK8, CGSizeMake(2, 1), 8, false, false, false, 4000);
    ASSERT_NE(print, nullptr);
    const uint8_t printExpected[] = {255, 255, 255, 255, 0, 255, 255, 255};
    EXPECT_EQ(std::memcmp(print->data8(), printExpected, 8), 0);
}

TEST_F(PixelBuffer, RawBytesRejectInputThatDoesNotFit) {
    const uint8_t bytes[16] = {};
    Error error;
    // Each call breaks one condition and keeps the others valid: null bytes, a width of 0, a row
    // length of 7 where two RGBA8 pixels need 8, and a maximum side of 0. The error argument may
    // be left out, as the later calls do.
    EXPECT_EQ(KivStorage2::initWithRawBytes(nullptr, KivPixelFormat::RGBA8, CGSizeMake(2, 2), 8, false, false, false, 4000, &error),
              nullptr);
    EXPECT_TRUE(error.isValid());
    EXPECT_EQ(KivStorage2::initWithRawBytes(bytes, KivPixelFormat::RGBA8, CGSizeMake(0, 2), 8, false, false, false, 4000), nullptr);
    EXPECT_EQ(KivStorage2::initWithRawBytes(bytes, KivPixelFormat::RGBA8, CGSizeMake(2, 2), 7, false, false, false, 4000), nullptr);
    EXPECT_EQ(KivStorage2::initWithRawBytes(bytes, KivPixelFormat::RGBA8, CGSizeMake(2, 2), 8, false, false, false, 0), nullptr);
    // A rejected import must not leave a half-made buffer registered with the manager.
    EXPECT_EQ(manager().registeredCount(), 0u);
}

TEST_F(PixelBuffer, CopyInRAMKeepsGeometryColourAndPixels) {
    const uint8_t pixel[4] = {9, 8, 7, 6};
    auto source = ramStorage(3, 2, KivPixelFormat::RGBA8, pixel);
    source->setLevel(2);
    source->setRectInDocumentSpace(CGRectMake(0, 0, 6, 4));
    source->setLocation(CGPointMake(1, 2));
    auto copy = KivStorage2::initWithRAMStorage(*source);
    EXPECT_EQ(copy->size(), source->size());
    EXPECT_EQ(copy->level(), 2);
    // The pixel rectangle follows from the document rectangle and the level: 6 × 4 divided by 2 is
    // 3 × 2.
    EXPECT_EQ(copy->rectInPixels(), CGRectMake(0, 0, 3, 2));
    EXPECT_EQ(copy->location(), CGPointMake(1, 2));
    EXPECT_EQ(copy->lockedCount(), 1);
    EXPECT_EQ(copy->mipmapScale(), 1.0f);
    // This compares the first row only, three pixels of 4 bytes. The next line checks the last
    // pixel of the second row.
    EXPECT_EQ(std::memcmp(copy->data8(), source->data8(), 3 * 4), 0);
    EXPECT_EQ(std::memcmp(pixelAt(*copy, 2, 1), pixel, 4), 0);
    // The copy has its own block and its own count; copying must not leave an extra lock on the
    // source.
    EXPECT_EQ(source->lockedCount(), 1);
}

TEST_F(PixelBuffer, AllTransparentBufferSwapsWithoutWritingAFile) {
    const uint8_t clear[4] = {0, 0, 0, 0};
    auto storage = ramStorage(16, 16, KivPixelFormat::RGBA8, clear);
    // A buffer in RAM form counts as locked, and this flag lets it be swapped out all the same.
    storage->setSwapEvenWhenRam(true);
    ASSERT_TRUE(storage->swap());
    EXPECT_TRUE(storage->isSwapped());
    EXPECT_TRUE(storage->isEmpty());
    EXPECT_FALSE(storage->swapfileExists());
    EXPECT_FALSE(QFile::exists(storage->swapPath()));
    EXPECT_EQ(storage->data8(), nullptr);
    // The count stays at 1 although the block is gone. It records that the buffer belongs in RAM,
    // which is why unswapping gives it a block again and no texture.
    EXPECT_EQ(storage->lockedCount(), 1);
    EXPECT_EQ(manager().usedRAMMemory(), 0u);

    ASSERT_TRUE(storage->unswapIfNecessary());
    EXPECT_FALSE(storage->isSwapped());
    ASSERT_NE(storage->data8(), nullptr);
    // Sixteen rows of 16 pixels × 4 bytes, so 16 × 64 bytes in all.
    for (int i = 0; i < 16 * 64; ++i) ASSERT_EQ(storage->data8()[i], 0);
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
}

TEST_F(PixelBuffer, SwapEvenWhenRamWritesTheFileAndComesBackIntoRAM) {
    const uint8_t pixel[4] = {10, 20, 30, 40};
    auto storage = ramStorage(5, 3, KivPixelFormat::RGBA8, pixel);
    *pixelAt(*storage, 4, 2) = 99;
    storage->setSwapEvenWhenRam(true);
    ASSERT_TRUE(storage->swap());
    EXPECT_TRUE(storage->isSwapped());
    EXPECT_TRUE(storage->swapfileExists());
    EXPECT_EQ(storage->data8(), nullptr);
    EXPECT_EQ(storage->lockedCount(), 1);
    QFile file(storage->swapPath());
    EXPECT_EQ(QFileInfo(file).fileName(), QString::asprintf("swap%09lld", static_cast<long long>(storage->identifier())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the bare pixel bytes and no header: 5 × 3 × 4 = 60.
    EXPECT_EQ(file.size(), 60);
    file.close();
    EXPECT_TRUE(storage->swap());  // already swapped: nothing happens

    ASSERT_TRUE(storage->unswapIfNecessary());
    EXPECT_FALSE(storage->isSwapped());
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
    ASSERT_NE(storage->data8(), nullptr);
    EXPECT_EQ(std::memcmp(pixelAt(*storage, 0, 0), pixel, 4), 0);
    // This byte differs from the other pixels and sits in the last one. It shows that the real
    // bytes came back to the end of the file, and not one colour repeated.
    EXPECT_EQ(*pixelAt(*storage, 4, 2), 99);
    EXPECT_EQ(manager().usedRAMMemory(), 60u);

    // The path is taken before the clean-up, after which no file may remain there, whether or not
    // unswapping had already removed it.
    const QString path = storage->swapPath();
    storage->cleanup();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PixelBuffer, IdentifierNamesTheSwapFile) {
    // The loop creates and drops 41 buffers, so the next one has to be number 42. Numbers of
    // dropped buffers are not used again, which keeps two buffers from sharing a swap file name.
    for (int i = 1; i < 42; ++i) KivStorage2::initWithSize(CGSizeMake(1, 1), std::nullopt, KivPixelFormat::RGBA8);
    auto storage = KivStorage2::initWithSize(CGSizeMake(1, 1), std::nullopt, KivPixelFormat::RGBA8);
    ASSERT_EQ(storage->identifier(), 42);
    EXPECT_EQ(QFileInfo(storage->swapPath()).fileName(), "swap000000042");
    EXPECT_EQ(QFileInfo(storage->swapPath()).absolutePath(), QFileInfo(swapDirectory).absoluteFilePath());
}

TEST_F(PixelBuffer, FailedSwapFileWriteKeepsThePixelsResident) {
    // /dev/null is not a directory, so nothing can be created below it and the write fails
    // whatever rights the test runs with.
    manager().setTemporaryDirectory("/dev/null/not-a-directory");
    const uint8_t pixel[4] = {1, 2, 3, 4};
    auto storage = ramStorage(4, 4, KivPixelFormat::RGBA8, pixel);
    storage->setSwapEvenWhenRam(true);
    Error error;
    EXPECT_FALSE(storage->swap(&error));
    EXPECT_TRUE(error.isValid());
    // Until the file is written, the RAM block is the only copy of the pixels. A failed write
    // therefore has to leave the buffer unswapped, with its block in place.
    EXPECT_FALSE(storage->isSwapped());
    EXPECT_FALSE(storage->swapfileExists());
    ASSERT_NE(storage->data8(), nullptr);
    EXPECT_EQ(std::memcmp(pixelAt(*storage, 3, 3), pixel, 4), 0);

    // The manager gives up on it instead of trying again and again.
    manager().setTotalMemory(0);
    // With a budget of 0 the manager would have everything swapped out. It must still return from
    // this call, leaving the failed buffer resident and counted.
    manager().freeMemory(1);
    EXPECT_FALSE(storage->isSwapped());
    EXPECT_EQ(manager().usedRAMMemory(), storage->sizeInBytes());
}

TEST_F(PixelBuffer, MissingOrShortSwapFileIsAnErrorAndNeverGarbage) {
    // One round deletes the swap file, the other cuts it from 64 bytes to 10, so both a failed
    // open and a short read are covered.
    for (const bool truncate : {false, true}) {
        const uint8_t pixel[4] = {50, 60, 70, 80};
        auto storage = ramStorage(4, 4, KivPixelFormat::RGBA8, pixel);
        storage->setSwapEvenWhenRam(true);
        ASSERT_TRUE(storage->swap());
        if (truncate) {
            QFile file(storage->swapPath());
            ASSERT_TRUE(file.resize(10));
        } else {
            ASSERT_TRUE(QFile::remove(storage->swapPath()));
        }
        Error error;
        EXPECT_FALSE(storage->unswapIfNecessary(&error));
        EXPECT_TRUE(error.isValid());
        EXPECT_TRUE(storage->swapError().isValid());
        // The failure ends the swapped state: the pixels are lost, but the buffer gets a block and
        // can be used. swapError() keeps the failure for callers who did not pass an error.
        EXPECT_FALSE(storage->isSwapped());
        ASSERT_NE(storage->data8(), nullptr);
        // In the truncated case the first 10 bytes could still be read, yet they must not appear
        // either: the block is all zeros, not part old and part empty.
        for (int i = 0; i < 64; ++i) ASSERT_EQ(storage->data8()[i], 0) << "truncated " << truncate;
    }
}

TEST_F(PixelBuffer, GeometrySettersDeriveLevelPixels) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(256, 256), std::nullopt, KivPixelFormat::RGBA8);
    storage->setLevel(2);
    storage->setRectInDocumentSpace(CGRectMake(0, 0, 300, 511));
    // Dividing by level 2 gives 150 × 255.5, and the half pixel is rounded up to 256 so that the
    // edge of the content is still covered.
    EXPECT_EQ(storage->rectInPixels(), CGRectMake(0, 0, 150, 256));
    storage->setUntrimmedRectInDocumentSpace(CGRectMake(512, 1024, 512, 512));
    EXPECT_EQ(storage->untrimmedRectInPixels(), CGRectMake(256, 512, 256, 256));
    storage->setTextureCoords(CGRectMake(0, 0, 0.5, 1));
    // The width of the texture coordinates decides: at 0.5 the tile is partly visible, and at 0 it
    // is not visible at all.
    EXPECT_FALSE(storage->isFullyVisible());
    EXPECT_TRUE(storage->isVisible());
    storage->setTextureCoords(CGRectMake(0, 0, 0, 1));
    EXPECT_FALSE(storage->isVisible());
    // A location counts tiles of 512 pixels a side, so (2, 3) starts at 2 × 512 = 1024 and 3 × 512
    // = 1536.
    EXPECT_EQ(KivStorage2::pixelsRectForLocation(CGPointMake(2, 3)), CGRectMake(1024, 1536, 512, 512));
    storage->setDirty(false);
    storage->setMipmapDirty(false);
    storage->setDirty(false);
    // Clearing the dirty flag leaves the mipmap flag alone. Setting it, as below, also sets the
    // mipmap flag, since changed pixels make the smaller levels out of date.
    EXPECT_FALSE(storage->mipmapDirty());
    storage->setDirty(true);
    EXPECT_TRUE(storage->mipmapDirty());
}

TEST_F(PixelBuffer, CleanupFromAWorkerRunsOnTheMainThread) {
    const uint8_t pixel[4] = {1, 1, 1, 1};
    auto storage = ramStorage(4, 4, KivPixelFormat::RGBA8, pixel);
    // Runs whatever was queued before, so that the count below is the worker's call alone.
    MainQueue::shared().drain();
    // The worker posts the clean-up and does not wait for the main thread (which
    // here waits for the worker).
    std::thread worker([storage] { storage->cleanup(); });
    worker.join();
    // The worker has finished, but its request is only queued. The clean-up happens when drain()
    // runs on this thread, and only then does the manager forget the buffer.
    EXPECT_FALSE(storage->isCleanedUp());
    EXPECT_EQ(MainQueue::shared().pendingCount(), 1u);
    MainQueue::shared().drain();
    EXPECT_TRUE(storage->isCleanedUp());
    EXPECT_EQ(manager().registeredCount(), 0u);
}

// A tile owner with answers that a test can set. It counts the requests for geometry in updates;
// returning true from updateTileDataIfNecessary() tells the tile that its geometry is current and
// that it may stop asking.
struct FakeTiledBuffer : KivStorageOwner {
    bool updateTileDataIfNecessary() override {
        ++updates;
        return upToDate;
    }
    int32_t level() const override { return tileLevel; }
    bool dontSwapHighestMipmap() const override { return keepHighest; }
    int updates = 0;
    bool upToDate = false;
    // Together with keepHighest, level 4 makes a tile unswappable; at level 3 the same owner lets
    // it go.
    int32_t tileLevel = 4;
    bool keepHighest = true;
};

TEST_F(PixelBuffer, SwappableFollowsUndoPreventionAndTheKeptMipmapLevel) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    EXPECT_TRUE(storage->swappable());
    storage->preventFromSwapping();
    EXPECT_FALSE(storage->swappable());
    storage->setForUndo(true);
    // Use for undo outweighs the prevention, which is still in force here. Both are taken back
    // afterwards so that only the owner decides in the second half.
    EXPECT_TRUE(storage->swappable());
    storage->setForUndo(false);
    storage->unpreventFromSwapping();

    auto owner = std::make_shared<FakeTiledBuffer>();
    storage->setTiledBuffer(owner);
    EXPECT_FALSE(storage->swappable());
    owner->tileLevel = 3;
    EXPECT_TRUE(storage->swappable());
    storage->rectInDocumentSpace();
    storage->textureCoords();
    // The owner keeps answering false, so each of the two getters asks it again. The swappable()
    // calls above added nothing to the count.
    EXPECT_EQ(owner->updates, 2);
}

// A tile asks its owner for up-to-date geometry until the owner says it is,
// then answers alone until the owner marks it stale; a tile whose owner is
// gone answers alone.
TEST_F(PixelBuffer, GeometryGettersAskTheOwnerOnlyWhileTheGeometryIsStale) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    auto owner = std::make_shared<FakeTiledBuffer>();
    storage->setTiledBuffer(owner);
    storage->rectInDocumentSpace();
    storage->untrimmedRectInDocumentSpace();
    EXPECT_EQ(owner->updates, 2);
    owner->upToDate = true;
    storage->textureCoords();
    storage->rectInDocumentSpace();
    storage->isVisible();
    // The first getter asks, hears true and clears the stale mark. The next two answer from the
    // stored geometry, so the count goes from 2 to 3 only.
    EXPECT_EQ(owner->updates, 3);
    storage->markTileDataStale();
    storage->rectInDocumentSpace();
    storage->rectInDocumentSpace();
    // One mark costs one request: the first read asks and the second does not.
    EXPECT_EQ(owner->updates, 4);
    // The mark is set again just before the owner goes away, so the next getter has to clear it
    // with nobody left to ask.
    storage->markTileDataStale();
    owner.reset();
    storage->rectInDocumentSpace();
    EXPECT_FALSE(storage->tileDataStale());
    storage->cleanup();
}

}  // namespace
