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
        const KivStorage2Lock inner(*storage, KivStorage2Lock::Access::Read);
        EXPECT_EQ(storage->lockedCount(), 2);
    }
    EXPECT_EQ(storage->lockedCount(), 0);
    const KivStorage2Lock none(nullptr, KivStorage2Lock::Access::Write);
    EXPECT_FALSE(none.ownsLock());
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
    KivAuxStorageUse adopted = KivAuxStorageUse::adopt(scratch);
    KivAuxStorageUse moved = std::move(adopted);
    EXPECT_FALSE(adopted);
    EXPECT_EQ(scratch->auxlockCount(), 1);
    const std::shared_ptr<KivStorage2> handedOn = moved.release();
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
