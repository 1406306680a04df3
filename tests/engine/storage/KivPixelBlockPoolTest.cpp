#include "engine/storage/KivPixelBlockPool.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/engine/storage/StorageTestSupport.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

uint8_t* dirtyBlock(uint64_t bytes) {
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    std::memset(block, 0xA5, bytes);
    return block;
}

// Whether builds that watch memory stop a read of the byte (never in others).
bool outOfBounds(const uint8_t* byte) {
#if defined(__SANITIZE_ADDRESS__)
    return __asan_address_is_poisoned(byte) != 0;
#else
    (void)byte;
    return false;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWatched = true;
#else
constexpr bool kWatched = false;
#endif

constexpr uint64_t kBlock = 1024 * 1024;

// Which blocks the pool keeps, in which kind, and which it lets go when it is full.
TEST(KivPixelBlockPool, KeepsBlocksOfTheirSizeWithinItsBudget) {
    KivPixelBlockPool pool(16 * kBlock, 8 * kBlock, [] { return 0.0; });
    // Too small to be worth keeping, or more than may be kept as left: freed at once.
    for (const uint64_t bytes : {KivPixelBlockPool::kSmallestBlock - 1, 8 * kBlock + 1}) {
        pool.give(dirtyBlock(bytes), bytes);
        EXPECT_EQ(pool.keptBytes(), 0u) << bytes;
        EXPECT_EQ(pool.take(bytes), nullptr) << bytes;
    }

    uint8_t* const first = dirtyBlock(kBlock);
    pool.give(first, kBlock);
    EXPECT_EQ(pool.keptBytes(), kBlock);
    EXPECT_EQ(pool.take(kBlock + 4), nullptr);  // only a block of the very size is handed out
    EXPECT_EQ(pool.take(kBlock), first);
    EXPECT_EQ(pool.take(kBlock), nullptr);
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.give(first, kBlock);

    // Filled past its budget: the newest kept as left up to that budget, those
    // before freed lazily, and the oldest let go.
    std::vector<uint8_t*> given;
    for (int i = 0; i < 18; ++i) {
        given.push_back(dirtyBlock(kBlock));
        pool.give(given.back(), kBlock);
    }
    EXPECT_EQ(pool.keptBytes(), 16 * kBlock);
    EXPECT_EQ(pool.lazyBytes(), 8 * kBlock);
    // Taken newest first, those as left before those freed lazily.
    std::vector<uint8_t*> taken;
    while (uint8_t* block = pool.take(kBlock)) taken.push_back(block);
    EXPECT_EQ(taken, std::vector<uint8_t*>(given.rbegin(), given.rend() - 2));
    for (uint8_t* block : taken) pool.give(block, kBlock);
    pool.drain();
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_EQ(pool.lazyBytes(), 0u);
}

// The budget follows the machine's memory: an eighth kept, down to a floor,
// all of it as left (a block given back is not freed lazily before it idles).
TEST(KivPixelBlockPool, BudgetsFollowTheMachinesMemory) {
    constexpr uint64_t kMiB = 1024 * 1024;
    struct Case {
        uint64_t physical, kept;
    };
    const Case cases[] = {
        {512 * kMiB, KivPixelBlockPool::kLeastKeptBytes},
        {2048 * kMiB, 256 * kMiB},
        {24 * 1024 * kMiB, 3 * 1024 * kMiB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KivPixelBlockPool::budgetForPhysicalMemory(c.physical), c.kept) << c.physical;
    EXPECT_GE(KivPixelBlockPool::shared().budget(), KivPixelBlockPool::kLeastKeptBytes);
    EXPECT_EQ(KivPixelBlockPool::shared().asLeftBudget(), KivPixelBlockPool::shared().budget());
}

// An idle program lets its blocks go: a main-thread timer, armed while the
// pool keeps a block, fires once the oldest is due and ages them, then again
// until nothing is kept; then it is no longer armed.
TEST(KivPixelBlockPool, AnIdleTimerAgesKeptBlocksUntilNoneIsLeft) {
    MainTimer::reset();
    MediaClock::setManual(100);
    KivPixelBlockPool pool(64 * kBlock, 32 * kBlock, &MediaClock::now,
                           [](double delay, std::function<void()> task) {
                               (void)MainTimer::scheduledTimer(delay, std::move(task));
                           });
    uint8_t* const older = pool.allocate(kBlock, true);
    uint8_t* const newer = pool.allocate(kBlock, true);
    ASSERT_TRUE(older && newer);
    EXPECT_EQ(MainTimer::pendingCount(), 0u);  // nothing kept
    pool.give(older, kBlock);
    EXPECT_EQ(MainTimer::pendingCount(), 1u);
    MediaClock::advance(5);
    pool.give(newer, kBlock);
    EXPECT_EQ(MainTimer::pendingCount(), 1u);  // still the one timer

    struct Step {
        double at;
        uint64_t kept, lazy;
        std::size_t timers;
    };
    const Step steps[] = {
        {110.0, 2 * kBlock, 0, 1},       // neither idle long enough, the timer not due
        {110.6, 2 * kBlock, kBlock, 1},  // the older freed lazily
        {115.6, 2 * kBlock, 2 * kBlock, 1},
        {171.2, kBlock, kBlock, 1},  // the older let go
        {176.2, 0, 0, 0},            // the newer too: nothing left to age
    };
    for (const Step& step : steps) {
        MediaClock::advance(step.at - MediaClock::now());
        EXPECT_EQ(pool.keptBytes(), step.kept) << step.at;
        EXPECT_EQ(pool.lazyBytes(), step.lazy) << step.at;
        EXPECT_EQ(MainTimer::pendingCount(), step.timers) << step.at;
    }

    // Armed again by the next block given; taken back before it fires, the
    // timer finds nothing and stays unarmed.
    uint8_t* const again = pool.allocate(kBlock, true);
    pool.give(again, kBlock);
    EXPECT_EQ(MainTimer::pendingCount(), 1u);
    EXPECT_EQ(pool.take(kBlock), again);
    MediaClock::advance(KivPixelBlockPool::kIdleSeconds + 1);
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
    pool.release(again, kBlock);
    MediaClock::reset();
}

// Blocks left untaken age on the pool's clock, looked at by releaseIdle and by
// every give and take: freed lazily (still kept and handed out), then let go.
// While the pool holds a block, builds that watch memory stop any use of it.
TEST(KivPixelBlockPool, IdleBlocksAreFreedLazilyThenLetGo) {
    double now = 100;
    KivPixelBlockPool pool(64 * kBlock, 32 * kBlock, [&] { return now; });
    uint8_t* const older = pool.allocate(kBlock, true);
    uint8_t* const newer = pool.allocate(kBlock, true);
    ASSERT_TRUE(older && newer);
    std::memset(older, 0x11, kBlock);
    std::memset(newer, 0x22, kBlock);
    EXPECT_FALSE(outOfBounds(older + kBlock - 1));
    pool.give(older, kBlock);
    now = 105;
    pool.give(newer, kBlock);
    if (kWatched) {
        EXPECT_TRUE(outOfBounds(older) && outOfBounds(older + kBlock - 1) && outOfBounds(newer));
    }

    struct Step {
        double at;
        bool byTaking;  // aged by a take of another size rather than by releaseIdle
        uint64_t kept, lazy;
    };
    const Step steps[] = {
        {109.9, false, 2 * kBlock, 0},            // neither idle long enough
        {110.1, false, 2 * kBlock, kBlock},       // the older freed lazily
        {115.1, true, 2 * kBlock, 2 * kBlock},    // and the newer
        {170.0, false, 2 * kBlock, 2 * kBlock},   // neither lazily freed long enough
        {170.2, false, kBlock, kBlock},           // the older let go
    };
    for (const Step& step : steps) {
        now = step.at;
        if (step.byTaking) {
            EXPECT_EQ(pool.take(2 * kBlock), nullptr);
        } else {
            pool.releaseIdle();
        }
        EXPECT_EQ(pool.keptBytes(), step.kept) << step.at;
        EXPECT_EQ(pool.lazyBytes(), step.lazy) << step.at;
    }
    if (kWatched) {
        EXPECT_TRUE(outOfBounds(newer));
    }
    // A block freed lazily is handed out like any other, and may be used whole.
    EXPECT_EQ(pool.take(kBlock), newer);
    EXPECT_FALSE(outOfBounds(newer) || outOfBounds(newer + kBlock - 1));
    std::memset(newer, 0x33, kBlock);
    EXPECT_EQ(std::count(newer, newer + kBlock, 0x33), std::ptrdiff_t(kBlock));
    EXPECT_EQ(pool.keptBytes(), 0u);
    pool.release(newer, kBlock);
    if (kWatched) {
        EXPECT_TRUE(outOfBounds(newer));
    }
}

// Nothing is mapped or faulted in ahead of need: a new block takes a region
// only when the current one cannot hold it, and of a region only the pages
// written are backed by memory, however many blocks are asked for.
TEST(KivPixelBlockPool, FaultsInNothingAheadOfNeed) {
    KivPixelBlockPool pool(64 * kBlock, 32 * kBlock, [] { return 0.0; });
    const auto resident = [](const uint8_t* at) {
        const auto page = reinterpret_cast<uintptr_t>(at) / 4096 * 4096;
        unsigned char in = 0;
        return mincore(reinterpret_cast<void*>(page), 4096, &in) == 0 && (in & 1) != 0;
    };
    const uint64_t perRegion = KivPixelBlockPool::kRegionBytes / kBlock;
    std::vector<uint8_t*> blocks;
    for (uint64_t i = 0; i < perRegion / 2; ++i) {
        blocks.push_back(pool.allocate(kBlock, i % 2 == 0));
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_EQ(pool.mappedBytes(), KivPixelBlockPool::kRegionBytes);
    std::memset(blocks.front(), 0x44, kBlock);
    EXPECT_TRUE(resident(blocks.front()));
    // Neither the blocks cut and not yet written nor the rest of the region.
    EXPECT_FALSE(resident(blocks.back()));
    EXPECT_FALSE(resident(blocks.front() + KivPixelBlockPool::kRegionBytes - 4096));
    // The region full, the next is mapped for the block that does not fit, and no other.
    while (blocks.size() < perRegion + 1) blocks.push_back(pool.allocate(kBlock, true));
    ASSERT_NE(blocks.back(), nullptr);
    EXPECT_EQ(pool.mappedBytes(), 2 * KivPixelBlockPool::kRegionBytes);
    EXPECT_FALSE(resident(blocks.back()));
    EXPECT_EQ(std::count(blocks.back(), blocks.back() + kBlock, 0), std::ptrdiff_t(kBlock));
    for (uint8_t* block : blocks) pool.release(block, kBlock);
    EXPECT_EQ(pool.mappedBytes(), KivPixelBlockPool::kRegionBytes);  // the one blocks are cut from
}

// New blocks cut from the pool's mapped regions: zero when asked for cleared,
// apart from each other, and the regions go back to the kernel once every
// block cut from them has, however many blocks a region held.
TEST(KivPixelBlockPool, CutsNewBlocksFromRegionsItReturnsWhenEmpty) {
    KivPixelBlockPool pool(KivPixelBlockPool::kLeastKeptBytes, KivPixelBlockPool::kLeastKeptBytes / 2, [] { return 0.0; });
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
// it reads its own colour (or clear), never the old pixels; and so when that
// block has since been freed lazily (whose pages may still hold them).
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
    MediaClock::setManual(1000);
    for (const bool lazily : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lazily ? ", freed lazily" : ""));
            leaveDirtyBlock(512, 512, KivPixelFormat::RGBA8);
            if (lazily) {
                MediaClock::advance(KivPixelBlockPool::kIdleSeconds + 1);
                KivPixelBlockPool::shared().releaseIdle();
                EXPECT_GE(KivPixelBlockPool::shared().lazyBytes(), 512u * 512 * 4);
            }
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
    MediaClock::reset();
}

// A block given back is the next block of its size, whoever asks: cleared
// by a taker that wants zeros, left as it was for one that overwrites it
// whole, never cleared twice nor replaced by fresh memory.
TEST_F(PooledPixelBlocks, AReusedBlockIsClearedOnlyForATakerThatWantsZeros) {
    constexpr uint64_t kBytes = 512 * 512 * 4;
    struct Case {
        const char* name;
        KivStorage2::PixelBlock (*make)(uint64_t);
        bool zeros;
    };
    const Case cases[] = {
        {"cleared", &KivStorage2::newClearedBlock, true},
        {"for overwrite", &KivStorage2::newBlockForOverwrite, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto given = KivStorage2::newBlockForOverwrite(kBytes);
        std::memset(given.get(), 0xA5, kBytes);
        const uint8_t* const address = given.get();
        given.reset();
        auto taken = c.make(kBytes);
        EXPECT_EQ(taken.get(), address);
        EXPECT_EQ(std::count(taken.get(), taken.get() + kBytes, c.zeros ? 0 : 0xA5), std::ptrdiff_t(kBytes));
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

// A buffer given a block of its size holds it as its pixels, whatever form it
// was in, and is plain clear when told no pixel shows; a block of another
// size, or a buffer whose pixels are locked out of its texture, leaves the
// block with the caller and the buffer as it was.
TEST_F(PooledPixelBlocks, KeptInRAMWithPixelsTakesTheBlockOrLeavesIt) {
    constexpr uint64_t kBytes = 300 * 300 * 4;
    auto storage = KivStorage2::initWithSize(CGSizeMake(300, 300), Color::colorWithRed(0, 1, 0, 1), KivPixelFormat::RGBA8);
    storage->moveToVRAM();
    auto wrong = KivStorage2::newBlockForOverwrite(kBytes - 4);
    EXPECT_FALSE(storage->keepInRAMWithPixels(wrong, true));
    EXPECT_TRUE(wrong);
    EXPECT_NE(storage->texture(), KivStorage2::kNoGLName);
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows);
        auto block = KivStorage2::newBlockForOverwrite(kBytes);
        std::memset(block.get(), shows ? 0xFF : 0, kBytes);
        const uint8_t* const address = block.get();
        ASSERT_TRUE(storage->keepInRAMWithPixels(block, shows));
        EXPECT_FALSE(block);
        EXPECT_EQ(storage->data8(), address);
        EXPECT_EQ(storage->texture(), KivStorage2::kNoGLName);
        EXPECT_EQ(storage->isEmpty(), !shows);
        storage->moveToVRAM();
        EXPECT_EQ(storage->colorAtLocation(CGPointMake(299, 0)),
                  shows ? Color::colorWithRed(1, 1, 1, 1) : Color::clearColor());
    }
    storage->lockInRAMToRead();
    auto block = KivStorage2::newBlockForOverwrite(kBytes);
    EXPECT_FALSE(storage->keepInRAMWithPixels(block, true));
    EXPECT_TRUE(block);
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
