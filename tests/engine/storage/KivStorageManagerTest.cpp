/*
 * Drives the storage manager through its memory budget, its registry of buffers, its choice of
 * swap victims, its two pools of scratch buffers, its saving, loading and import phases, and its
 * swap directory. A buffer made in a test enters the manager's registry under a running identifier
 * and stays there until cleanup(), so the exact identifiers, counts and byte totals expected here
 * hold only if each test starts with an empty manager. Touch counters link the swapping and pool
 * tests: touch() makes a buffer the youngest, and the oldest one that is free to go is taken
 * first.
 */
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The 64-bit type matters: 24576 * MiB is 25769803776, which does not fit in 32 bits.
constexpr uint64_t MiB = 1ull << 20;

class StorageManager : public StorageTest {};

// The rows sit on both sides of each threshold: 1600/1601, 2600/2601 and 3600/3601 MiB. The notch
// lowers the fraction from 0.5 to 0.4 in the middle band and changes nothing at 1600 or 3601 MiB.
TEST_F(StorageManager, BudgetFollowsThePhysicalMemoryTable) {
    struct Case {
        uint64_t mebibytes;
        bool notch;
        double fraction;
        uint64_t maxSide;
        uint64_t maxPixels;
        bool twoGB;
        bool threeGB;
    };
    const Case cases[] = {
        {1024, false, 0.45, 14000, 44000000, false, false}, {1600, true, 0.45, 14000, 44000000, false, false},
        {1601, false, 0.5, 16384, 64000000, true, false},   {2048, false, 0.5, 16384, 64000000, true, false},
        {2048, true, 0.4, 16384, 64000000, true, false},    {2600, false, 0.5, 16384, 64000000, true, false},
        {2601, false, 0.5, 16384, 64000000, true, true},    {3072, true, 0.4, 16384, 64000000, true, true},
        {3600, false, 0.5, 16384, 64000000, true, true},    {3601, true, 0.55, 16384, 64000000, true, true},
        {4096, false, 0.55, 16384, 64000000, true, true},   {24576, false, 0.55, 16384, 64000000, true, true},
    };
    for (const Case& c : cases) {
        const uint64_t P = c.mebibytes * MiB;
        const KivMemoryLimits limits = KivStorageManager::memoryLimitsForPhysicalMemory(P, c.notch);
        SCOPED_TRACE(testing::Message() << c.mebibytes << " MiB, notch " << c.notch);
        // The product is truncated, not rounded: 0.45 of 1024 MiB is 483183820.8 bytes, so
        // 483183820 is expected.
        EXPECT_EQ(limits.totalMemory, static_cast<uint64_t>(c.fraction * static_cast<double>(P)));
        EXPECT_EQ(limits.maxImageSize, c.maxSide);
        EXPECT_EQ(limits.maxImagePixels, c.maxPixels);
        EXPECT_EQ(limits.twoGBOrMoreDevice, c.twoGB);
        EXPECT_EQ(limits.threeGBOrMoreDevice, c.threeGB);
    }
    // The core count follows small processor counts as they are (2 gives 2) but is held lower for
    // larger ones (8 gives 3).
    EXPECT_EQ(KivStorageManager::cpuCoresForProcessorCount(8), 3);
    EXPECT_EQ(KivStorageManager::cpuCoresForProcessorCount(2), 2);

    // Configuring the live manager must give the same figures as the static functions above: 24
    // GiB without a notch takes the 0.55 fraction, and 8 processors give 3 cores.
    manager().configureWithPhysicalMemory(24576 * MiB, 8, false);
    // Multiplying by MiB last is harmless to the exact comparison, because a power of two changes
    // only the exponent of the double.
    EXPECT_EQ(manager().totalMemory(), static_cast<uint64_t>(0.55 * 24576.0 * MiB));
    EXPECT_EQ(manager().cpuCores(), 3);
    EXPECT_TRUE(manager().is3GBOrMoreDevice());
}

TEST_F(StorageManager, IdentifiersStartAtOneAndAreNeverReused) {
    auto first = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    EXPECT_EQ(first->identifier(), 1);
    // The first buffer is cleaned up before the second is made, so a manager that handed out freed
    // identifiers again would give 1 twice. A stale identifier must find nothing rather than
    // someone else's buffer.
    first->cleanup();
    auto second = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    EXPECT_EQ(second->identifier(), 2);
    EXPECT_EQ(manager().storageByIdentifier(1), nullptr);
    EXPECT_EQ(manager().storageByIdentifier(2), second);
}

TEST_F(StorageManager, RegistryHoldsABufferUntilCleanup) {
    int64_t identifier = 0;
    {
        auto storage = KivStorage2::initWithSize(CGSizeMake(8, 8), std::nullopt, KivPixelFormat::RGBA8);
        storage->allocRAM();
        // Only the number leaves the block. The registry's own reference has to keep the buffer
        // and its RAM alive.
        identifier = storage->identifier();
    }
    // Dropping the last outside reference frees nothing.
    auto kept = manager().storageByIdentifier(identifier);
    ASSERT_NE(kept, nullptr);
    // 8 rows of 8 pixels at 4 bytes each, so 32 bytes a row and 256 in all.
    EXPECT_EQ(manager().usedRAMMemory(), 8u * 32u);
    EXPECT_NE(kept->data8(), nullptr);

    kept->cleanup();
    kept->cleanup();  // idempotent
    EXPECT_TRUE(kept->isCleanedUp());
    // The test still holds the object, but the registry has let it go, and its bytes no longer
    // count as used.
    EXPECT_EQ(manager().storageByIdentifier(identifier), nullptr);
    EXPECT_EQ(manager().usedRAMMemory(), 0u);
    EXPECT_EQ(kept->data8(), nullptr);
    // Harmless on a cleaned-up buffer.
    kept->allocRAM();
    kept->lockInRAMToRead();
    kept->unlock();
    // The false result reports that nothing was swapped out. The content bounds are the null
    // rectangle, which CGRectIsNull tells apart from a merely empty one.
    EXPECT_FALSE(kept->swap());
    EXPECT_TRUE(CGRectIsNull(kept->contentBounds()));
    EXPECT_EQ(kept->data8(), nullptr);
    EXPECT_EQ(manager().registeredCount(), 0u);
}

// The second argument of initWithIdentifier decides what the handle's end means: with false it
// just names the buffer, with true the buffer is cleaned up along with the handle.
TEST_F(StorageManager, IdentifierHandleCleansUpOnlyUndoBuffers) {
    auto kept = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    auto owned = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
    {
        auto naming = KivIdentifier::initWithIdentifier(kept->identifier(), false);
        auto owning = KivIdentifier::initWithIdentifier(owned->identifier(), true);
        // No buffer is registered under 999. The lookup leaves it out, giving 2 results for 3
        // handles, and the end of this owning handle must cope with finding nothing to clean up.
        auto gone = KivIdentifier::initWithIdentifier(999, true);
        const auto found = manager().storagesByIdentifiers({naming, owning, gone});
        EXPECT_EQ(found.size(), 2u);
    }
    // The handles have gone out of scope here, while both buffers are still referenced by the
    // test, so the cleanup of `owned` comes from its handle and not from a lost last reference.
    EXPECT_EQ(manager().storageByIdentifier(kept->identifier()), kept);
    EXPECT_TRUE(owned->isCleanedUp());
    EXPECT_EQ(manager().storageByIdentifier(owned->identifier()), nullptr);
}

TEST_F(StorageManager, LeastRecentlyTouchedCandidateIsSwappedFirst) {
    const uint8_t red[4] = {255, 0, 0, 255};
    auto older = ramStorage(16, 16, KivPixelFormat::RGBA8, red);
    auto newer = ramStorage(16, 16, KivPixelFormat::RGBA8, red);
    auto prevented = ramStorage(16, 16, KivPixelFormat::RGBA8, red);
    auto undo = ramStorage(16, 16, KivPixelFormat::RGBA8, red);
    auto locked = ramStorage(16, 16, KivPixelFormat::RGBA8, red);  // RAM buffers are locked
    // Buffers in RAM are locked and so no candidates for swapping; this flag lifts that. `locked`
    // is left out on purpose and has to survive every request below.
    for (const auto& storage : {older, newer, prevented, undo}) storage->setSwapEvenWhenRam(true);
    prevented->preventFromSwapping();
    undo->preventFromSwapping();
    undo->setForUndo(true);
    // Touch order, oldest first: prevented, locked, older, undo, newer.
    prevented->touch();
    locked->touch();
    older->touch();
    undo->touch();
    newer->touch();

    // `prevented` and `locked` were touched earlier than `older`, so age alone would pick the
    // wrong buffer.
    EXPECT_EQ(manager().oldestNotSwappedStorage(), older);
    const uint64_t tile = older->sizeInBytes();
    // The budget is set to exactly what the five tiles use, leaving no slack: freeing one tile's
    // worth must swap one buffer and no more.
    manager().setTotalMemory(manager().usedRAMMemory());
    manager().freeMemory(tile);
    EXPECT_TRUE(older->isSwapped());
    EXPECT_FALSE(newer->isSwapped());
    EXPECT_FALSE(undo->isSwapped());

    // One tile is already free from the call before, so a request for two needs just one more
    // victim. That is `undo`, touched before `newer`.
    manager().freeMemory(2 * tile);
    EXPECT_TRUE(undo->isSwapped());  // forUndo wins over preventSwapping
    EXPECT_FALSE(newer->isSwapped());

    // The request can't be met; the call has to stop when the candidates run out instead of
    // looping or taking protected buffers.
    manager().freeMemory(100 * tile);  // more than can be found
    EXPECT_TRUE(newer->isSwapped());
    EXPECT_FALSE(prevented->isSwapped());
    EXPECT_FALSE(locked->isSwapped());
    EXPECT_EQ(manager().oldestNotSwappedStorage(), nullptr);
    // What remains is `prevented` and `locked`, one tile each.
    EXPECT_EQ(manager().usedRAMMemory(), 2 * tile);
}

TEST_F(StorageManager, HandSetTouchCountersOrderTheVictims) {
    const uint8_t red[4] = {255, 0, 0, 255};
    auto a = ramStorage(2, 2, KivPixelFormat::RGBA8, red);
    auto b = ramStorage(2, 2, KivPixelFormat::RGBA8, red);
    auto c = ramStorage(2, 2, KivPixelFormat::RGBA8, red);
    for (const auto& storage : {a, b, c}) storage->setSwapEvenWhenRam(true);
    // No explicit touch has happened yet, so the order of creation decides and `a` is the oldest.
    EXPECT_EQ(manager().oldestNotSwappedStorage(), a);
    c->setTouchCounter(0);
    EXPECT_EQ(manager().oldestNotSwappedStorage(), c);
    // On equal counters the earlier registered goes first.
    b->setTouchCounter(0);
    EXPECT_EQ(manager().oldestNotSwappedStorage(), b);
    // Touching lifts both counters from 0 above that of `a`, which makes `a` the oldest again.
    b->touch();
    c->touch();
    EXPECT_EQ(manager().oldestNotSwappedStorage(), a);
}

TEST_F(StorageManager, UsedMemoryCountsResidentBuffersAndReservations) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    // A new buffer has no pixels in RAM yet. It counts in the whole storage figure at once, 512 *
    // 512 * 4 = 1048576 bytes, but in the used figure only after allocRAM().
    EXPECT_EQ(manager().usedRAMMemory(), 0u);
    EXPECT_EQ(manager().wholeStorageMemory(), 1048576u);
    storage->allocRAM();
    EXPECT_EQ(manager().usedRAMMemory(), 1048576u);
    manager().reserveMemory(1000);
    EXPECT_EQ(manager().usedRAMMemory(), 1049576u);
    // A recount over the buffers must keep the reservation; a plain sum of resident buffers would
    // lose the 1000 bytes.
    manager().updateUsedMemory();
    EXPECT_EQ(manager().usedRAMMemory(), 1049576u);
    // No amount is passed, so the whole reservation is given back.
    manager().unreserveMemory();
    EXPECT_EQ(manager().usedRAMMemory(), 1048576u);
}

TEST_F(StorageManager, SizePoolReusesAndTrimsToTen) {
    auto first = manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(10, 10), false);
    EXPECT_EQ(first->name(), "Size Storage 1");
    EXPECT_TRUE(first->otherSizeStorage());
    EXPECT_TRUE(first->dirty());
    EXPECT_NE(first->data8(), nullptr);
    // A buffer that is not aux-locked is lent again when format and size match, so without
    // auxLock() two borrowers would share the same pixels.
    EXPECT_EQ(manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(10, 10), false), first);
    first->auxLock();
    auto whileLocked = manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(10, 10), false);
    EXPECT_NE(whileLocked, first);
    EXPECT_EQ(whileLocked->name(), "Size Storage 2");
    // The size matches the free `whileLocked`, but a different format needs a buffer of its own.
    auto grey = manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::OneComponent8, CGSizeMake(10, 10), false);
    EXPECT_NE(grey, whileLocked);
    EXPECT_EQ(manager().sizeStoragesCount(), 3u);

    // At the 11th buffer the least recently touched free one goes; the aux-locked
    // one stays whatever its age.
    std::vector<std::shared_ptr<KivAuxStorage>> made;
    // Widths 20 to 26 match nothing in the pool, so each call adds a buffer and the count goes
    // from 3 to 10, the limit. Holding references in `made` does not shield these buffers from
    // trimming.
    for (int i = 0; i < 7; ++i) made.push_back(manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(20 + i, 5), false));
    EXPECT_EQ(manager().sizeStoragesCount(), 10u);
    EXPECT_FALSE(whileLocked->isCleanedUp());
    // `first` is the oldest but locked, so the next oldest, `whileLocked`, makes room for the new
    // one.
    manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(98, 5), false);
    EXPECT_EQ(manager().sizeStoragesCount(), 10u);
    EXPECT_TRUE(whileLocked->isCleanedUp());
    EXPECT_FALSE(first->isCleanedUp());
    // Without this touch `grey` would be the next to go. With it, the oldest free buffer is
    // made[0].
    grey->touch();
    manager().getUnlockedSizeStorageWithFormat(KivPixelFormat::RGBA8, CGSizeMake(99, 5), false);
    EXPECT_EQ(manager().sizeStoragesCount(), 10u);
    EXPECT_FALSE(grey->isCleanedUp());
    EXPECT_TRUE(made[0]->isCleanedUp());
}

TEST_F(StorageManager, AuxPoolLendsFreeBuffersPerFormat) {
    auto first = manager().getUnlockedAuxStorageWithFormat(KivPixelFormat::RGBA8);
    EXPECT_EQ(first->name(), "Aux Storage 0");
    EXPECT_EQ(first->size(), CGSizeMake(512, 512));
    EXPECT_TRUE(first->isSwapped());
    EXPECT_TRUE(first->isAux());
    first->auxLock();
    EXPECT_TRUE(first->isAuxLocked());
    auto second = manager().getUnlockedAuxStorageWithFormat(KivPixelFormat::RGBA8);
    EXPECT_EQ(second->name(), "Aux Storage 1");
    // The flag is cleared first so that the check after auxUnlock() proves that unlocking sets it
    // again.
    first->setDirty(false);
    first->auxUnlock();
    EXPECT_TRUE(first->dirty());
    // Both RGBA buffers are free now, and the earlier one is lent. The grey request then gets
    // number 2, so the numbering runs across formats.
    EXPECT_EQ(manager().getUnlockedAuxStorageWithFormat(KivPixelFormat::RGBA8), first);
    EXPECT_EQ(manager().getUnlockedAuxStorageWithFormat(KivPixelFormat::OneComponent8)->name(), "Aux Storage 2");
}

TEST_F(StorageManager, SavingAndLoadingPhasesKeyBuffersByDigest) {
    EXPECT_FALSE(manager().isStorageAlreadySaved("A_1x1"));
    manager().markStorageSaved("A_1x1");  // outside a phase: nothing
    manager().startSaving();
    EXPECT_FALSE(manager().isStorageAlreadySaved("A_1x1"));
    manager().markStorageSaved("A_1x1");
    EXPECT_TRUE(manager().isStorageAlreadySaved("A_1x1"));
    manager().endSaving();
    // Digests are remembered for one phase only. Kept longer, they would make the next save skip
    // buffers it still has to write.
    EXPECT_FALSE(manager().isStorageAlreadySaved("A_1x1"));

    auto storage = KivStorage2::initWithSize(CGSizeMake(1, 1), std::nullopt, KivPixelFormat::RGBA8);
    manager().addStorageToLoaded(storage, "B_1x1");
    EXPECT_EQ(manager().loadedStorage("B_1x1"), nullptr);
    manager().startLoading();
    manager().addStorageToLoaded(storage, "B_1x1");
    // A null buffer is accepted, and looking it up gives the same answer as a digest that was
    // never added.
    manager().addStorageToLoaded(nullptr, "C_1x1");
    EXPECT_EQ(manager().loadedStorage("B_1x1"), storage);
    EXPECT_EQ(manager().loadedStorage("C_1x1"), nullptr);
    manager().endLoading();
    EXPECT_EQ(manager().loadedStorage("B_1x1"), nullptr);
}

TEST_F(StorageManager, TemporaryImportStoresBuffersByName) {
    std::shared_ptr<KivStorage2> made;
    // The maker stands in for the PSD conversion. It keeps the buffer in `made` so that the test
    // can compare it with the stored one and look at it after the phase has ended.
    manager().setPSDStorageMaker([&](const QVariantMap&, const QByteArray& data) {
        const uint8_t pixel[4] = {1, 2, 3, static_cast<uint8_t>(data.size())};
        made = ramStorage(2, 2, KivPixelFormat::RGBA8, pixel);
        return made;
    });
    // The block is fetched before startTemp() and works after it, so it checks the phase when it
    // is called, not when it is made.
    auto block = manager().tempDataBlock();
    block({{"tempName", "early"}, {"psdColorMode", 3}}, "xyz");  // before the phase: ignored
    manager().startTemp();
    EXPECT_TRUE(manager().isTemp());
    block({{"tempName", "layer"}, {"psdColorMode", 3}}, "xyz");
    // Empty data leaves an entry marked nullObject, which lets a reader tell a layer without
    // pixels from a name that was never stored.
    block({{"tempName", "empty"}, {"psdColorMode", 3}}, QByteArray());
    block({{"tempName", "pattern"}}, "xyz");  // no pattern reader installed: nothing stored

    const auto layer = manager().tempStorageWithName("layer");
    ASSERT_TRUE(layer.has_value());
    EXPECT_EQ(layer->storage, made);
    EXPECT_TRUE(made->swapEvenWhenRam());
    const auto empty = manager().tempStorageWithName("empty");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->nullObject);
    EXPECT_EQ(empty->storage, nullptr);
    EXPECT_FALSE(manager().tempStorageWithName("pattern").has_value());
    EXPECT_FALSE(manager().tempStorageWithName("never").has_value());
    EXPECT_FALSE(manager().tempStorageWithName("early").has_value());

    manager().endTemp();
    EXPECT_FALSE(manager().isTemp());
    EXPECT_TRUE(made->isCleanedUp());
}

TEST_F(StorageManager, SwapFilesLiveInTheProcessTemporaryDirectory) {
    KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
    locations.temporary = testsupport::makeTemporaryDirectory();
    // The locations are process-wide, so reset() at the end has to put them back for the tests
    // that follow.
    KivDirectoryUtility::setLocations(locations);
    manager().setTemporaryDirectory(QString());
    const QString expected = KivDirectoryUtility::temporaryDirectory().toLocalFile();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(manager().temporaryDirectory(), expected);
    auto storage = KivStorage2::initWithSize(CGSizeMake(1, 1), std::nullopt, KivPixelFormat::RGBA8);
    // Both sides go through QFileInfo so that a difference in spelling alone, such as a trailing
    // part of the path, does not fail the comparison.
    EXPECT_EQ(QFileInfo(storage->swapPath()).absolutePath(), QFileInfo(expected).absoluteFilePath());
    KivDirectoryUtility::reset();
}

TEST_F(StorageManager, DeleteTempFilesEmptiesTheTemporaryDirectory) {
    QFile file(swapDirectory + "/swap000000001");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir(swapDirectory).mkdir("sub");
    manager().deleteTempFiles();
    // The filter includes hidden entries and directories, so the subfolder has to be gone as well
    // as the file.
    EXPECT_TRUE(QDir(swapDirectory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

}  // namespace
