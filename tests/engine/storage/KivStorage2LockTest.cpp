/*
 * Exercises the scope objects that hold a buffer's lock count and a scratch buffer's use count.
 * Each test takes a count, leaves the scope normally, by exception or by an explicit call, and
 * checks that the count returns to its earlier value. Releasing a write lock also decides whether
 * the buffer still counts as empty, either from a rectangle named beforehand or from all its
 * pixels.
 */
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivAuxStorageUse.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class KivStorage2LockTest : public StorageTest {
protected:
    // Moving the buffer to video memory leaves it unlocked, so the tests can count locks from
    // zero.
    static std::shared_ptr<KivStorage2> texture() {
        auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), Color::whiteColor(), KivPixelFormat::RGBA8);
        storage->moveToVRAM();
        return storage;
    }
};

TEST_F(KivStorage2LockTest, AThrowLeavesNoLockBehind) {
    auto storage = texture();
    try {
        const KivStorage2Lock lock(*storage, KivStorage2Lock::Access::ReadAndWrite);
        ASSERT_TRUE(storage->isLocked());
        ASSERT_NE(storage->data8(), nullptr);
        // Unwinding destroys the lock before the handler runs, so the count is already back when
        // the checks below are reached.
        throw std::runtime_error("operation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(storage->isLocked());
    EXPECT_EQ(storage->lockedCount(), 0);
    EXPECT_TRUE(storage->swappable());
}

TEST_F(KivStorage2LockTest, UnlessLockedLeavesAHeldBufferToItsHolder) {
    auto storage = texture();
    storage->lockInRAMToRead();
    {
        // The buffer is already locked, so this object takes no count and its destructor must not
        // release the holder's: the count is 1 before, during and after the scope.
        const auto lock = KivStorage2Lock::unlessLocked(*storage, KivStorage2Lock::Access::Read);
        EXPECT_FALSE(lock.ownsLock());
        EXPECT_EQ(storage->lockedCount(), 1);
    }
    EXPECT_EQ(storage->lockedCount(), 1);
    storage->unlock();
    {
        auto lock = KivStorage2Lock::unlessLocked(*storage, KivStorage2Lock::Access::Read);
        EXPECT_TRUE(lock.ownsLock());
        EXPECT_EQ(storage->lockedCount(), 1);
        lock.unlock();
        EXPECT_EQ(storage->lockedCount(), 0);
        lock.unlock();  // a second call gives nothing back twice
    }
    EXPECT_EQ(storage->lockedCount(), 0);
}

TEST_F(KivStorage2LockTest, ThePlainFormNestsAndANullBufferLocksNothing) {
    auto storage = texture();
    {
        const KivStorage2Lock outer(*storage, KivStorage2Lock::Access::Read);
        // Unlike unlessLocked, the constructor adds a count even when the buffer is already
        // locked, and each destructor gives back one.
        const KivStorage2Lock inner(*storage, KivStorage2Lock::Access::Read);
        EXPECT_EQ(storage->lockedCount(), 2);
    }
    EXPECT_EQ(storage->lockedCount(), 0);
    const KivStorage2Lock none(nullptr, KivStorage2Lock::Access::Write);
    EXPECT_FALSE(none.ownsLock());
}

// A write said to touch one rectangle is asked about that rectangle alone: a
// clear buffer stays clear unless alpha was written there (alpha outside it is
// not looked at), and one that held pixels before still holds them.
TEST_F(KivStorage2LockTest, AWrittenRectangleAloneTellsWhetherTheBufferStaysClear) {
    struct Case {
        const char* name;
        bool clearBefore;
        int alphaX;  // the column given alpha in row 1, -1 for none
        bool clearAfter;
    };
    // Columns 0 and 1 over all four rows: alpha in column 1 falls inside, alpha in column 3
    // outside.
    const CGRect written = CGRectMake(0, 0, 2, 4);
    for (const Case& c : {Case{"clear, nothing written", true, -1, true}, Case{"clear, alpha written", true, 1, false},
                          Case{"clear, alpha outside", true, 3, true}, Case{"painted before", false, -1, false}}) {
        SCOPED_TRACE(c.name);
        auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), Color::clearColor(), KivPixelFormat::RGBA8);
        storage->moveToVRAM();
        // Dropping the plain colour makes the buffer count as painted although its bytes are still
        // clear. That is how the last case stays non-empty with nothing written.
        if (!c.clearBefore) storage->setPlainColor(std::nullopt);
        {
            KivStorage2Lock lock(*storage, KivStorage2Lock::Access::ReadAndWrite);
            ASSERT_NE(storage->data8(), nullptr);
            // Alpha is the fourth byte of a pixel. With 16 bytes per row, column 1 of row 1 is at
            // 16 + 4 + 3 = 23.
            if (c.alphaX >= 0) storage->data8()[storage->bytesPerRow() + c.alphaX * 4 + 3] = 255;
            // The rectangle has to be named before the scope closes, because the release there is
            // what uses it.
            lock.setWritten(written);
        }
        EXPECT_EQ(storage->lockedCount(), 0);
        EXPECT_EQ(storage->isEmpty(), c.clearAfter);
    }
    // The plain unlock still looks at every pixel.
    auto storage = KivStorage2::initWithSize(CGSizeMake(4, 4), Color::clearColor(), KivPixelFormat::RGBA8);
    storage->moveToVRAM();
    // The buffer now counts as painted, so it can only become empty again through the unlock
    // finding every pixel clear.
    storage->setPlainColor(std::nullopt);
    { const KivStorage2Lock lock(*storage, KivStorage2Lock::Access::ReadAndWrite); }
    EXPECT_TRUE(storage->isEmpty());
}

TEST_F(KivStorage2LockTest, AScratchUseGivesItsCountBackOnEveryPath) {
    auto scratch = KivAuxStorage::initWithSize(CGSizeMake(2, 2), Color::clearColor(), KivPixelFormat::RGBA8);
    try {
        const KivAuxStorageUse use(scratch);
        EXPECT_EQ(scratch->auxlockCount(), 1);
        throw std::runtime_error("operation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(scratch->auxlockCount(), 0);

    // A count taken by a lender is adopted, handed on with release, and moves with the object.
    scratch->auxLock();
    // adopt takes over the count from auxLock instead of adding one, so it stays at 1 here and
    // through the move.
    KivAuxStorageUse adopted = KivAuxStorageUse::adopt(scratch);
    KivAuxStorageUse moved = std::move(adopted);
    EXPECT_FALSE(adopted);
    EXPECT_EQ(scratch->auxlockCount(), 1);
    const std::shared_ptr<KivStorage2> handedOn = moved.release();
    // After release the object owns nothing, so this reset changes no count. The duty to give it
    // back has passed to handedOn, which is adopted again below to bring the count to 0.
    moved.reset();
    EXPECT_EQ(scratch->auxlockCount(), 1);
    KivAuxStorageUse::adopt(handedOn).reset();
    EXPECT_EQ(scratch->auxlockCount(), 0);

    // A buffer that is no scratch is held without a count.
    auto plain = KivStorage2::initWithSize(CGSizeMake(2, 2), Color::clearColor(), KivPixelFormat::RGBA8);
    const KivAuxStorageUse held(plain);
    EXPECT_EQ(held.get(), plain);
}

}  // namespace
