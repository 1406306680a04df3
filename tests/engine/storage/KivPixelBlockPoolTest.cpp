#include "engine/storage/KivPixelBlockPool.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

uint8_t* dirtyBlock(uint64_t bytes) {
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    std::memset(block, 0xA5, bytes);
    return block;
}

// Which blocks the pool keeps, and which it lets go when it is full.
TEST(KivPixelBlockPool, KeepsBlocksOfTheirSizeWithinItsBudget) {
    constexpr uint64_t kBlock = 1024 * 1024;
    KivPixelBlockPool pool;
    // Too small to be worth keeping: freed at once.
    pool.give(dirtyBlock(KivPixelBlockPool::kSmallestBlock - 1), KivPixelBlockPool::kSmallestBlock - 1);
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_EQ(pool.take(KivPixelBlockPool::kSmallestBlock - 1), nullptr);

    uint8_t* const first = dirtyBlock(kBlock);
    pool.give(first, kBlock);
    EXPECT_EQ(pool.keptBytes(), kBlock);
    EXPECT_EQ(pool.take(kBlock + 4), nullptr);  // only a block of the very size is handed out
    EXPECT_EQ(pool.take(kBlock), first);
    EXPECT_EQ(pool.take(kBlock), nullptr);
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(first, kBlock);

    // Filled past its budget, it lets the oldest blocks go first.
    const uint64_t fitting = KivPixelBlockPool::kKeptBytes / kBlock;
    std::vector<uint8_t*> given;
    for (uint64_t i = 0; i < fitting + 2; ++i) {
        given.push_back(dirtyBlock(kBlock));
        pool.give(given.back(), kBlock);
    }
    EXPECT_EQ(pool.keptBytes(), fitting * kBlock);
    std::vector<uint8_t*> taken;
    while (uint8_t* block = pool.take(kBlock)) taken.push_back(block);
    ASSERT_EQ(taken.size(), fitting);
    EXPECT_EQ(taken.front(), given.back());  // the newest first
    EXPECT_EQ(std::count(taken.begin(), taken.end(), first), 0);
    for (uint8_t* block : taken) pool.give(block, kBlock);
    pool.drain();
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// New blocks cut from the pool's mapped regions: zero when asked for cleared,
// apart from each other, and the regions go back to the kernel once every
// block cut from them has, however many blocks a region held.
TEST(KivPixelBlockPool, CutsNewBlocksFromRegionsItReturnsWhenEmpty) {
    KivPixelBlockPool pool;
    constexpr uint64_t kBlock = 1024 * 1024 + 12;  // not a whole number of pages
    const uint64_t perRegion = KivPixelBlockPool::kRegionBytes / (kBlock + 4096);
    std::vector<uint8_t*> blocks;
    for (uint64_t i = 0; i < perRegion + 3; ++i) {
        uint8_t* block = pool.allocate(kBlock, i % 2 == 0);
        ASSERT_NE(block, nullptr);
        if (i % 2 == 0) {
            EXPECT_EQ(std::count(block, block + kBlock, 0), std::ptrdiff_t(kBlock)) << "block " << i;
        }
        std::memset(block, int(i + 1), kBlock);
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.mappedBytes(), 2 * KivPixelBlockPool::kRegionBytes);  // filled one, began the next
    // Writing each whole left its neighbours as they were.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(std::count(blocks[i], blocks[i] + kBlock, uint8_t(i + 1)), std::ptrdiff_t(kBlock)) << "block " << i;
    // Kept blocks stay cut; let go, every one, both regions go.
    pool.give(blocks[0], kBlock);
    EXPECT_EQ(pool.take(kBlock), blocks[0]);
    for (uint8_t* block : blocks) pool.release(block, kBlock);
    EXPECT_EQ(pool.mappedBytes(), KivPixelBlockPool::kRegionBytes);  // the one blocks are cut from stays, empty
    uint8_t* again = pool.allocate(kBlock, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::count(again, again + kBlock, 0), std::ptrdiff_t(kBlock));  // what was written there is gone
    // Larger than a region: a region of its own, whole huge pages, which new blocks are cut from next.
    const uint64_t largeRegion = KivPixelBlockPool::kRegionBytes + 2 * 1024 * 1024;
    uint8_t* large = pool.allocate(KivPixelBlockPool::kRegionBytes + 1, true);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large[KivPixelBlockPool::kRegionBytes], 0);
    EXPECT_EQ(pool.mappedBytes(), KivPixelBlockPool::kRegionBytes + largeRegion);
    pool.release(again, kBlock);  // the last of a region left behind
    EXPECT_EQ(pool.mappedBytes(), largeRegion);
    pool.release(large, KivPixelBlockPool::kRegionBytes + 1);
    // Small blocks come from the C allocator and go back to it.
    uint8_t* small = pool.allocate(100, true);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small[99], 0);
    pool.release(small, 100);
    EXPECT_EQ(pool.mappedBytes(), largeRegion);
}

class PooledPixelBlocks : public StorageTest {
protected:
    // Leaves a block of the size full of 0xA5 in the shared pool, from a buffer given up.
    static void leaveDirtyBlock(int width, int height, int64_t format) {
        auto dirty = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
        dirty->allocRAM();
        std::memset(dirty->data8(), 0xA5, dirty->sizeInBytes());
        const uint64_t before = KivPixelBlockPool::shared().keptBytes();
        dirty->cleanup();
        ASSERT_EQ(KivPixelBlockPool::shared().keptBytes(), before + dirty->sizeInBytes());
    }
};

// Every way a buffer takes a block for pixels it does not write itself: after
// a block of its size full of another buffer's pixels went back to the pool,
// it reads its own colour (or clear), never the old pixels.
TEST_F(PooledPixelBlocks, ABufferTakingAReusedBlockSeesItsOwnPixels) {
    struct Case {
        const char* name;
        std::optional<Color> colour;
        std::function<void(KivStorage2&)> take;
        std::array<uint8_t, 4> expected;
    };
    const std::vector<Case> cases = {
        {"allocRAM", std::nullopt, [](KivStorage2& s) { s.allocRAM(); }, {0, 0, 0, 0}},
        {"write lock", std::nullopt, [](KivStorage2& s) { s.lockInRAMToWrite(); }, {0, 0, 0, 0}},
        {"kept in RAM, clear", std::nullopt, [](KivStorage2& s) { ASSERT_TRUE(s.keepInRAM()); }, {0, 0, 0, 0}},
        {"kept in RAM, red", Color::colorWithRed(1, 0, 0, 1), [](KivStorage2& s) { ASSERT_TRUE(s.keepInRAM()); },
         {255, 0, 0, 255}},
        {"read lock of a plain texture", std::nullopt,
         [](KivStorage2& s) {
             s.moveToVRAM();
             s.lockInRAMToRead();
         },
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        leaveDirtyBlock(512, 512, KivPixelFormat::RGBA8);
        const uint64_t kept = KivPixelBlockPool::shared().keptBytes();
        auto storage = KivStorage2::initWithSize(CGSizeMake(512, 512), c.colour, KivPixelFormat::RGBA8);
        c.take(*storage);
        ASSERT_TRUE(storage->data8());
        EXPECT_LT(KivPixelBlockPool::shared().keptBytes(), kept);  // the pooled block it was
        int64_t wrong = 0;
        for (uint64_t i = 0; i < storage->sizeInBytes(); ++i) wrong += storage->data8()[i] != c.expected[i % 4];
        EXPECT_EQ(wrong, 0);
        storage->cleanup();
    }
}

// A block taken for pixels written whole is not cleared, but rows with
// padding are: the padding is no pixel's and no caller writes it.
TEST_F(PooledPixelBlocks, OverwrittenBuffersWithPaddedRowsGetClearedPadding) {
    leaveDirtyBlock(1023, 128, KivPixelFormat::OneComponent8);
    auto mono = KivStorage2::initWithSize(CGSizeMake(1023, 128), std::nullopt, KivPixelFormat::OneComponent8);
    ASSERT_EQ(mono->bytesPerRow(), 1024);
    ASSERT_TRUE(mono->keepInRAMForOverwrite());
    for (int y = 0; y < 128; ++y) EXPECT_EQ(mono->data8()[y * 1024 + 1023], 0) << "row " << y;
    mono->cleanup();
}

// A buffer kept in RAM for a caller that writes it whole gives up whatever it
// held unread, and what the caller writes is what it holds from then on.
TEST_F(PooledPixelBlocks, KeptInRAMForOverwriteHoldsWhatIsWritten) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(300, 300), Color::colorWithRed(0, 1, 0, 1), KivPixelFormat::RGBA8);
    storage->moveToVRAM();
    ASSERT_NE(storage->texture(), KivStorage2::kNoGLName);
    ASSERT_TRUE(storage->keepInRAMForOverwrite());
    EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
    EXPECT_FALSE(storage->plainColor());
    ASSERT_TRUE(storage->data8());
    for (uint64_t i = 0; i < storage->sizeInBytes(); ++i) storage->data8()[i] = uint8_t(i % 4 == 3 ? 255 : 40);
    // A lock of its own nests and keeps the block; moved to the GPU it keeps the pixels.
    {
        const KivStorage2Lock lock(*storage, KivStorage2Lock::Access::Overwrite);
        EXPECT_EQ(storage->data8()[5], 40);
    }
    storage->moveToVRAM();
    EXPECT_EQ(storage->colorAtLocation(CGPointMake(299, 299)), Color::colorWithRed(40 / 255.0, 40 / 255.0, 40 / 255.0, 1));

    // Pixels locked in RAM out of a texture go back into it: such a buffer is left as it is.
    storage->lockInRAMToRead();
    EXPECT_FALSE(storage->keepInRAMForOverwrite());
    EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
    storage->unlock();
    storage->cleanup();
}

// A tile replaced whole from a region takes an uncleared block: where the
// region falls short of the tile, the tile reads clear, as it did with a
// cleared block, and not the pixels a reused block held.
TEST_F(PooledPixelBlocks, ATileReplacedFromAShortRegionIsClearBeyondIt) {
    leaveDirtyBlock(512, 512, KivPixelFormat::RGBA8);
    const auto mip = makeBuffer(CGRectMake(0, 0, 512, 512));
    const auto buffer = mip->bufferInLevel(1);
    const uint8_t red[4] = {255, 0, 0, 255};
    auto region = ramStorage(100, 100, KivPixelFormat::RGBA8, red);
    buffer->applyRAMStorage(*region, CGRectMake(0, 0, 512, 512));
    region->cleanup();
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(50, 50)), Color::colorWithRed(1, 0, 0, 1));
    for (const CGPoint place : {CGPointMake(100, 50), CGPointMake(50, 100), CGPointMake(511, 511)})
        EXPECT_EQ(buffer->colorAtLocation(place).alpha(), 0.0) << place.x << ", " << place.y;
}

}  // namespace
