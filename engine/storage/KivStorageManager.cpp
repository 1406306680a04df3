/*
 * Keeps the registry of pixel buffers and holds their memory within a budget taken from the
 * machine's RAM. A registered buffer is booked by storageDidChange, which also places it in
 * ageList_ by its last touch; requests for memory end in swapWhileOver, which swaps buffers out
 * from the oldest on. It also lends scratch buffers from pools, which callers mark as taken with
 * an aux lock. The saving, loading and temporary phases each have a container that exists between
 * start and end, and lookups outside the phase find nothing.
 */
#include "engine/storage/KivStorageManager.h"

#include "engine/storage/KivPixelBlockPool.h"

#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivDeviceServices.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVDocumentError.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace {

// A static inside a function is built at its first use, so it is ready even for code that runs
// during static initialisation.
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never released: buffers may still be cleaned up while the process ends.
std::atomic<KivStorageManager*>& instanceSlot() {
    static std::atomic<KivStorageManager*> instance{nullptr};
    return instance;
}

}  // namespace

KivStorageManager& KivStorageManager::sharedInstance() {
    // The usual call takes no mutex. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the finished manager.
    if (KivStorageManager* instance = instanceSlot().load(std::memory_order_acquire)) return *instance;
    std::lock_guard<std::mutex> guard(instanceMutex());
    // Looked at again under the mutex, as another thread may have made the manager in between.
    KivStorageManager* instance = instanceSlot().load(std::memory_order_relaxed);
    if (!instance) {
        instance = new KivStorageManager();
        // Runs before the pointer is published and with the mutex held, so nothing called from
        // here may ask for sharedInstance: it would wait for the same mutex.
        instance->init2();
        instanceSlot().store(instance, std::memory_order_release);
    }
    return *instance;
}

// The slot stays filled, and the mutex free, while the buffers are cleaned up, so code reached
// from there can still call sharedInstance. References handed out earlier end with the delete; the
// next call makes a new manager.
void KivStorageManager::resetSharedInstance() {
    KivStorageManager* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(instanceMutex());
        old = instanceSlot().load();
    }
    if (!old) return;
    old->cleanupAll();
    KivPixelBlockPool::shared().drain();
    {
        std::lock_guard<std::mutex> guard(instanceMutex());
        instanceSlot().store(nullptr);
    }
    delete old;
}

// PSD layers of the temporary import become RGBA buffers at once.
KivStorageManager::KivStorageManager()
    : psdMaker_([](const QVariantMap& dict, const QByteArray& data) {
          return KivTiledBuffer::storageFromDictPSD(dict, data);
      }) {}

KivStorageManager::~KivStorageManager() = default;

void KivStorageManager::cleanupAll() {
    // The phases and pools let go of their references first; the loop below then cleans up what is
    // still registered.
    endTemp();
    endLoading();
    endSaving();
    auxStorages_.clear();
    ramAuxStorages_.clear();
    sizeStorages_.clear();
    clearStorage_.reset();
    // Starts from the beginning each time, because a cleanup may take buffers out of the registry
    // and so invalidate an iterator. The copied pointer keeps the buffer alive for the erase.
    while (!registry_.empty()) {
        const auto storage = registry_.begin()->second;
        storage->cleanup();
        registry_.erase(storage->identifier());  // in case cleanup could not unregister it
    }
    ageList_.clear();
}

// --- Machine -------------------------------------------------------------------

KivMemoryLimits KivStorageManager::memoryLimitsForPhysicalMemory(uint64_t physicalMemory, bool isIphoneX) {
    // Whole mebibytes, rounded down. 2 GiB gives 2048: past the first limit but below 2601, so it
    // counts as two but not three, with half of the memory as budget. 4 GiB gives 4096 and a
    // budget of 0.55.
    const uint64_t mebibytes = physicalMemory >> 20;
    const auto P = static_cast<double>(physicalMemory);
    KivMemoryLimits limits;
    if (mebibytes < 1601) {
        limits.totalMemory = static_cast<uint64_t>(0.45 * P);
        limits.maxImageSize = 14000;
        limits.maxImagePixels = 44000000;
        return limits;
    }
    limits.maxImageSize = 16384;
    limits.maxImagePixels = 64000000;
    limits.twoGBOrMoreDevice = true;
    limits.threeGBOrMoreDevice = mebibytes >= 2601;
    // The isIphoneX flag matters in this range alone, from 1601 to 3600 mebibytes, where it lowers
    // the budget from 0.5 to 0.4.
    if (mebibytes < 3601) {
        limits.totalMemory = static_cast<uint64_t>((isIphoneX ? 0.4 : 0.5) * P);
    } else {
        limits.totalMemory = static_cast<uint64_t>(0.55 * P);
    }
    return limits;
}

// Keeps the number from 1 to 3: 8 processors give 3, and an unknown count of 0 or less gives 1.
int32_t KivStorageManager::cpuCoresForProcessorCount(int processorCount) {
    return std::max(1, std::min(processorCount, 3));
}

// Sets the limits but swaps nothing. If the buffers exceed a lowered budget, the next request for
// memory deals with it.
void KivStorageManager::configureWithPhysicalMemory(uint64_t physicalMemory, int processorCount, bool isIphoneX) {
    cpuCores_ = cpuCoresForProcessorCount(processorCount);
    const KivMemoryLimits limits = memoryLimitsForPhysicalMemory(physicalMemory, isIphoneX);
    totalMemory_ = limits.totalMemory;
    maxImageSize_ = limits.maxImageSize;
    maxImagePixels_ = limits.maxImagePixels;
    twoGBOrMoreDevice_ = limits.twoGBOrMoreDevice;
    threeGBOrMoreDevice_ = limits.threeGBOrMoreDevice;
}

void KivStorageManager::init2() {
    // Identifiers start at 1, so no registered buffer gets 0.
    nextIdentifier_ = 1;
    reserved_ = 0;
    configureWithPhysicalMemory(installedRAM(), QThread::idealThreadCount(), KivDeviceServices::shared().isIphoneX());
}

uint64_t KivStorageManager::installedRAM() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell. The 0 returned then leads to a budget of 0 in
    // memoryLimitsForPhysicalMemory.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t KivStorageManager::freeDiskSpace() const {
    const QStorageInfo storage(QStringLiteral("/"));
    // A negative answer is raised to 0 before the cast, which would otherwise turn it into a huge
    // free space.
    return storage.isValid() ? static_cast<uint64_t>(std::max<qint64>(storage.bytesAvailable(), 0)) : 0;
}

// --- Registry ------------------------------------------------------------------

void KivStorageManager::registerStorage(const std::shared_ptr<KivStorage2>& storage) {
    // A buffer that already has a manager keeps its identifier and its booked sizes; registering
    // it twice would count its memory twice.
    if (!storage || storage->record_.manager) return;
    const int64_t identifier = nextIdentifier_++;
    storage->identifier_ = identifier;
    // The fresh record has nothing booked yet, so storageDidChange adds the buffer's full size to
    // the totals.
    storage->record_ = KivStorage2::ManagerRecord{};
    storage->record_.manager = this;
    registry_[identifier] = storage;
    storageDidChange(*storage);
    // Comes after the booking, so the new buffer's own bytes count towards the budget.
    swapTheOldestItemsIfNecessary();
}

void KivStorageManager::unregisterStorage(KivStorage2& storage) {
    if (storage.record_.manager != this) return;
    const auto found = registry_.find(storage.identifier_);
    if (found == registry_.end()) return;
    // Takes off what the record says was added, not the present size, so the totals stay right
    // even if the size has changed since.
    wholeStorageMemory_ -= storage.record_.wholeBytes;
    usedRAMMemory_ -= storage.record_.residentBytes;
    // Has to come before the record is reset, since the record holds the position in ageList_.
    dropFromIndex(storage);
    storage.record_ = KivStorage2::ManagerRecord{};
    // The registry's reference may be the last one: let it go after the erase.
    const auto released = std::move(found->second);
    registry_.erase(found);
}

// The numbers rise with each call, so the buffer touched last has the highest one and sorts to the
// back of ageList_.
int64_t KivStorageManager::nextTouchCounter() { return ++nextTouchCounter_; }

std::shared_ptr<KivStorage2> KivStorageManager::storageByIdentifier(int64_t identifier) const {
    const auto found = registry_.find(identifier);
    return found == registry_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<KivStorage2>> KivStorageManager::storagesByIdentifiers(
    const std::vector<std::shared_ptr<KivIdentifier>>& identifiers) const {
    // The result keeps the order of first appearance and leaves out null entries, unknown
    // identifiers and repeats: 3, 1, 3 gives two buffers.
    std::vector<std::shared_ptr<KivStorage2>> result;
    for (const auto& identifier : identifiers) {
        if (!identifier) continue;
        auto storage = storageByIdentifier(identifier->identifier());
        if (storage && std::find(result.begin(), result.end(), storage) == result.end()) result.push_back(storage);
    }
    return result;
}

// The list holds its own references, so a caller may unregister buffers while walking through it.
std::vector<std::shared_ptr<KivStorage2>> KivStorageManager::storagesArray() const {
    std::vector<std::shared_ptr<KivStorage2>> result;
    result.reserve(registry_.size());
    for (const auto& [identifier, storage] : registry_) result.push_back(storage);
    return result;
}

// --- Budget --------------------------------------------------------------------

void KivStorageManager::dropFromIndex(KivStorage2& storage) {
    auto& record = storage.record_;
    // agePosition is valid only while indexed is true; erasing through a stale one would be
    // undefined behaviour.
    if (!record.indexed) return;
    ageList_.erase(record.agePosition);
    record.indexed = false;
}

// Replaces the amounts booked earlier by the present ones. When a buffer of 4000 bytes has been
// swapped out, the whole total stays the same and the used memory falls by 4000.
void KivStorageManager::storageDidChange(KivStorage2& storage) {
    auto& record = storage.record_;
    if (record.manager != this) return;
    const uint64_t whole = storage.sizeInBytes();
    const uint64_t resident = storage.isSwapped() ? 0 : whole;
    wholeStorageMemory_ = wholeStorageMemory_ - record.wholeBytes + whole;
    usedRAMMemory_ = usedRAMMemory_ - record.residentBytes + resident;
    record.wholeBytes = whole;
    record.residentBytes = resident;
    // ageList_ holds resident buffers alone, so the search for something to swap does not pass
    // over those already out.
    if (storage.isSwapped()) {
        dropFromIndex(storage);
        return;
    }
    const int64_t touch = storage.touchCounter();
    if (record.indexed && record.indexedTouch == touch) return;
    // Touches only grow, so the buffer nearly always goes to the back; a counter
    // set by hand finds its place from the back.
    auto position = ageList_.end();
    // True for entries that belong behind this buffer, and for its own entry, which the walk must
    // step over. Equal touches are ordered by identifier. With touches 3, 5 and 8 in the list, a
    // touch of 6 passes the 8 and stops behind the 5.
    auto before = [&](const KivStorage2* other) {
        return other == &storage || touch < other->touchCounter() ||
               (touch == other->touchCounter() && storage.identifier_ < other->identifier_);
    };
    while (position != ageList_.begin() && before(*std::prev(position))) --position;
    // The walk ended at the buffer's own entry, which is therefore in its place. Moving it in
    // front of its successor leaves the order as it is.
    if (record.indexed && position == record.agePosition) ++position;
    if (record.indexed) {
        // splice moves the list node itself, so agePosition and other iterators into the list stay
        // valid, including those swapWhileOver holds.
        if (position != record.agePosition) ageList_.splice(position, ageList_, record.agePosition);
    } else {
        record.agePosition = ageList_.insert(position, &storage);
        record.indexed = true;
    }
    record.indexedTouch = touch;
}

// Counts everything again from the registry instead of adjusting the totals. The reservation
// belongs to no buffer and has to be added separately.
void KivStorageManager::updateUsedMemory() {
    uint64_t whole = 0;
    uint64_t resident = 0;
    for (auto& [identifier, storage] : registry_) {
        auto& record = storage->record_;
        record.wholeBytes = storage->sizeInBytes();
        record.residentBytes = storage->isSwapped() ? 0 : record.wholeBytes;
        whole += record.wholeBytes;
        resident += record.residentBytes;
    }
    wholeStorageMemory_ = whole;
    usedRAMMemory_ = resident + reserved_;
}

// A new reservation replaces the earlier one: 100 bytes followed by 300 leaves 300 reserved. The
// bytes are counted after freeMemory, which already gets them as its request and would otherwise
// see them twice.
void KivStorageManager::reserveMemory(uint64_t bytes) {
    usedRAMMemory_ -= reserved_;
    reserved_ = bytes;
    freeMemory(bytes);
    usedRAMMemory_ += reserved_;
}

void KivStorageManager::unreserveMemory() {
    usedRAMMemory_ -= reserved_;
    reserved_ = 0;
}

// A lock protects a buffer from being swapped unless swapEvenWhenRam is set, as it is for the
// buffers of the temporary import.
bool KivStorageManager::isSwapCandidate(const KivStorage2& storage) const {
    return !storage.isSwapped() && storage.swappable() && (!storage.isLocked() || storage.swapEvenWhenRam());
}

std::shared_ptr<KivStorage2> KivStorageManager::oldestNotSwappedStorage() const {
    // The list runs from the oldest touch to the newest, so the first candidate met is the oldest
    // one.
    for (KivStorage2* storage : ageList_) {
        if (isSwapCandidate(*storage)) return storage->shared_from_this();
    }
    return nullptr;
}

// The returning buffer is booked with no resident bytes while swapped, so its size is passed as
// the request.
void KivStorageManager::storageWillUnswap(KivStorage2& storage) { swapWhileOver(storage.sizeInBytes()); }

void KivStorageManager::freeMemory(uint64_t bytes) { swapWhileOver(bytes); }

bool KivStorageManager::reserveWorkingMemory(uint64_t pixels, uint64_t bytes, Error* error, uint64_t longestSide) {
    // A request beyond the limits fails before anything is swapped; more bytes than the whole
    // budget could not be met by swapping.
    if (longestSide > maxImageSize() || pixels > maxImagePixels() || bytes > totalMemory()) {
        if (error)
            *error = MVDocumentErrorWithInfo(MVDocumentErrorImageSizeExceedsLimit,
                                             {{MVDocumentErrorMaxPixelsKey, qint64(maxImagePixels())}});
        return false;
    }
    // Makes room but books nothing, and true does not promise that enough was freed: locked
    // buffers may keep the memory above the budget.
    freeMemory(bytes);
    return true;
}

void KivStorageManager::swapTheOldestItemsIfNecessary() { swapWhileOver(0); }

// The request counts on top of the used memory. With a budget of 1000, 900 in use and a request of
// 300, swapping goes on until 700 or less is in use, or until the list ends; falling short is not
// reported.
void KivStorageManager::swapWhileOver(uint64_t request) {
    // A swap reads pixels, which may ask for memory again: that nested request
    // does not start another round of swapping.
    if (swapping_) return;
    // Blocks kept for reuse go before any buffer's pixels do.
    if (totalMemory_ < request + usedRAMMemory_) KivPixelBlockPool::shared().drain();
    swapping_ = true;
    std::set<const KivStorage2*> failed;  // buffers whose file could not be written stay resident
    auto it = ageList_.begin();
    while (totalMemory_ < request + usedRAMMemory_ && it != ageList_.end()) {
        KivStorage2* victim = *it;
        // Taken before the swap, which removes the victim's own entry from the list; the iterator
        // to its neighbour stays valid.
        const auto next = std::next(it);
        // A failed victim may have moved to the back when it was touched, so the walk can meet it
        // again. The set stops a second try.
        if (failed.count(victim) || !isSwapCandidate(*victim)) {
            it = next;
            continue;
        }
        // A swap moves the victim alone (to the back while it reads, then out).
        const auto keepAlive = victim->shared_from_this();
        if (!victim->swap()) failed.insert(victim);
        it = next;
    }
    swapping_ = false;
}

// --- Pools ---------------------------------------------------------------------

std::shared_ptr<KivAuxStorage> KivStorageManager::getUnlockedAuxStorageWithFormat(int64_t format) {
    // The buffer is handed out without an aux lock. Until the caller takes one, the next call with
    // the same format may return the same buffer.
    for (const auto& storage : auxStorages_) {
        if (storage->auxlockCount() == 0 && storage->format() == format) return storage;
    }
    auto storage = KivAuxStorage::initWithSize(CGSizeMake(512, 512), Color::clearColor(), format);
    storage->setName(QStringLiteral("Aux Storage %1").arg(auxStorages_.size()));
    auxStorages_.push_back(storage);
    return storage;
}

std::shared_ptr<KivAuxStorage> KivStorageManager::getUnlockedRAMAuxStorageWithFormat(int64_t format) {
    for (const auto& storage : ramAuxStorages_) {
        // One drawn by a program meanwhile comes back: its pixels are scratch.
        if (storage->auxlockCount() == 0 && storage->format() == format) {
            storage->setPlainColor(Color::clearColor());
            return storage->keepInRAM() ? storage : nullptr;
        }
    }
    auto storage = KivAuxStorage::initWithSize(CGSizeMake(512, 512), Color::clearColor(), format);
    // A buffer that cannot stay in RAM is given up before it enters the pool, so the caller gets
    // null and the pool is unchanged.
    if (!storage->keepInRAM()) return nullptr;
    storage->setName(QStringLiteral("RAM Aux Storage %1").arg(ramAuxStorages_.size()));
    storage->setKeptInRAM(true);
    ramAuxStorages_.push_back(storage);
    return storage;
}

std::shared_ptr<KivAuxStorage> KivStorageManager::getUnlockedSizeStorageWithFormat(int64_t format, CGSize size,
                                                                                  bool vram) {
    for (const auto& storage : sizeStorages_) {
        // The size must match exactly; a larger free buffer is not used instead.
        if (storage->auxlockCount() == 0 && storage->format() == format && storage->size() == size) {
            storage->touch();
            if (vram) {
                storage->moveToVRAM();
            } else {
                storage->moveToRAM();
            }
            return storage;
        }
    }
    auto storage = KivAuxStorage::initWithSize(size, Color::clearColor(), format);
    storage->setName(QStringLiteral("Size Storage %1").arg(nextSizeStorageNumber_++));
    storage->setOtherSizeStorage(true);
    if (vram) {
        storage->allocVRAM();
    } else {
        storage->allocRAM();
    }
    sizeStorages_.push_back(storage);
    // The new buffer has no aux lock yet and could itself be chosen as the oldest unused one.
    // Locking it for the clean-up spares it.
    storage->auxLock();
    deleteUnusedSizeStorages();
    storage->auxUnlock();
    return storage;
}

std::shared_ptr<KivAuxStorage> KivStorageManager::oldestUnusedSizeStorage() const {
    std::shared_ptr<KivAuxStorage> oldest;
    for (const auto& storage : sizeStorages_) {
        if (storage->isAuxLocked()) continue;
        if (!oldest || storage->touchCounter() < oldest->touchCounter()) oldest = storage;
    }
    return oldest;
}

// Keeps the pool at 10 buffers where it can. Of 12 with three unlocked, the two oldest of those
// three go; if no unlocked one is left, the pool stays larger.
void KivStorageManager::deleteUnusedSizeStorages() {
    if (sizeStorages_.size() < 11) return;
    while (sizeStorages_.size() > 10) {
        const auto oldest = oldestUnusedSizeStorage();
        if (!oldest) return;
        // Taken out of the pool before the cleanup, so the pool holds no cleaned-up buffer; the
        // local pointer keeps it alive until then.
        sizeStorages_.erase(std::find(sizeStorages_.begin(), sizeStorages_.end(), oldest));
        oldest->cleanup();
    }
}

// Made at the first call and then shared by the callers, so none of them may draw into it.
std::shared_ptr<KivStorage2> KivStorageManager::getClearReadOnlyStorage() {
    if (!clearStorage_) {
        clearStorage_ = KivStorage2::initWithSize(CGSizeMake(512, 512), Color::clearColor(), KivPixelFormat::RGBA8);
        clearStorage_->setName(QStringLiteral("Clear Storage"));
        clearStorage_->allocVRAM();
        // Callers treat it as plain clear: make its texture so.
        clearStorage_->clearTextureToColor(Color::clearColor());
    }
    return clearStorage_;
}

// Gives null whatever the format and size, so callers need another way to get a buffer.
std::shared_ptr<KivStorage2> KivStorageManager::getPixelBufferStorageWithFormat(int64_t, CGSize) { return nullptr; }

// --- Phases --------------------------------------------------------------------

void KivStorageManager::startSaving() { saved_ = QStringList(); }

void KivStorageManager::endSaving() { saved_.reset(); }

// Outside a saving phase each name counts as not saved, and markStorageSaved does nothing.
bool KivStorageManager::isStorageAlreadySaved(const QString& md5Ext) const {
    return saved_ && saved_->contains(md5Ext);
}

void KivStorageManager::markStorageSaved(const QString& md5Ext) {
    if (saved_) saved_->append(md5Ext);
}

void KivStorageManager::startLoading() { loaded_ = QHash<QString, std::shared_ptr<KivStorage2>>(); }

// Drops the references by name but cleans nothing up, unlike endTemp: loaded buffers stay
// registered for the document that uses them.
void KivStorageManager::endLoading() { loaded_.reset(); }

// Null stands both for an unknown name and for no loading phase.
std::shared_ptr<KivStorage2> KivStorageManager::loadedStorage(const QString& md5Ext) const {
    return loaded_ ? loaded_->value(md5Ext) : nullptr;
}

void KivStorageManager::addStorageToLoaded(const std::shared_ptr<KivStorage2>& storage, const QString& md5Ext) {
    if (loaded_ && storage) loaded_->insert(md5Ext, storage);
}

void KivStorageManager::startTemp() {
    // An earlier phase is ended properly first; replacing its table alone would leave its buffers
    // registered.
    endTemp();
    temp_ = QHash<QString, KivTempStorage>();
}

void KivStorageManager::endTemp() {
    if (!temp_) return;
    // The table is moved out and the phase closed before the cleanups, so code they reach finds no
    // phase and cannot change the table being walked.
    const auto entries = std::move(*temp_);
    temp_.reset();
    for (const auto& entry : entries) {
        if (entry.storage) entry.storage->cleanup();
    }
}

// No value means an unknown name or no phase. An entry with nullObject set is a known name whose
// data was empty.
std::optional<KivTempStorage> KivStorageManager::tempStorageWithName(const QString& name) {
    if (!temp_) return std::nullopt;
    const auto found = temp_->constFind(name);
    if (found == temp_->constEnd()) return std::nullopt;
    KivTempStorage entry = *found;
    // These buffers can be swapped even while locked, so the pixels may have to be brought back
    // before use.
    if (entry.storage) entry.storage->unswapIfNecessary();
    return entry;
}

void KivStorageManager::addTempStoragWithDict(const QVariantMap& dict, const QByteArray& data) {
    if (!temp_) return;
    const QString name = dict.value(QStringLiteral("tempName")).toString();
    // Makes room for three times the data before a buffer is made from it: 10 MB of data asks for
    // 30 MB.
    freeMemory(3 * static_cast<uint64_t>(data.size()));
    KivTempStorage entry;
    // The psdColorMode key decides: without it the pattern maker gets the data, even if empty.
    // With it the PSD maker gets non-empty data, and empty data is recorded as a null object.
    if (!dict.contains(QStringLiteral("psdColorMode"))) {
        if (patternMaker_) entry.storage = patternMaker_(dict, data);
    } else if (!data.isEmpty()) {
        if (psdMaker_) entry.storage = psdMaker_(dict, data);
    } else {
        entry.nullObject = true;
    }
    if (entry.storage) entry.storage->setSwapEvenWhenRam(true);
    // A buffer replaced under the same name would otherwise stay registered for good.
    const auto previous = temp_->value(name);
    // If the maker returned the very buffer already stored under the name, it must not be cleaned
    // up.
    if (previous.storage && previous.storage != entry.storage) previous.storage->cleanup();
    if (entry.storage || entry.nullObject) {
        temp_->insert(name, entry);
    } else {
        // No buffer was made and the previous one has just been cleaned up, so the name goes too;
        // a later lookup would otherwise return that buffer.
        temp_->remove(name);
    }
}

KivStorageManager::TempDataBlock KivStorageManager::tempDataBlock() {
    // The block captures this manager by pointer and must not be called after it is deleted.
    return [this](const QVariantMap& dict, const QByteArray& data) { addTempStoragWithDict(dict, data); };
}

// --- Files ---------------------------------------------------------------------

QString KivStorageManager::temporaryDirectory() const {
    if (!temporaryDirectory_.isEmpty()) return temporaryDirectory_;
    return KivDirectoryUtility::temporaryDirectory().toLocalFile();
}

void KivStorageManager::deleteTempFiles() {
    // Folders of instances that are no longer running go too; those of running
    // instances keep their swap files.
    if (temporaryDirectory_.isEmpty()) KivDirectoryUtility::removeAbandonedTemporaryDirectories();
    // No directory must never mean the current one.
    const QString path = temporaryDirectory();
    if (path.isEmpty()) return;
    QDir directory(path);
    if (!directory.exists()) return;
    const auto entries = directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        // A link to a folder is removed as a file, so the folder it points to keeps its content.
        // The temporary directory itself stays, emptied.
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(info.absoluteFilePath());
        }
    }
}

QString KivStorageManager::logRegisteredStorages() const {
    struct Group {
        uint64_t bytes = 0;
        uint64_t swappedBytes = 0;
        int count = 0;
    };
    // The map is sorted by name, and so are the lines of the result.
    std::map<QString, Group> groups;
    for (const auto& [identifier, storage] : registry_) {
        QString name = storage->name();
        // Buffers whose names differ only behind the marker share a group: "Layer#loc#12" and
        // "Layer#loc#7" both count as "Layer".
        if (name.length() > 5) name = name.section(QStringLiteral("#loc#"), 0, 0);
        // Puts the numbered buffers of both scratch pools in one group: "Aux Storage 0" and "RAM
        // Aux Storage 3" are counted together.
        if (name.contains(QStringLiteral("Aux Storage"))) name = QStringLiteral("Aux Storage");
        if (name.contains(QStringLiteral("Shadow"))) name = QStringLiteral("Shadow");
        Group& group = groups[name];
        group.bytes += storage->sizeInBytes();
        if (storage->isSwapped()) group.swappedBytes += storage->sizeInBytes();
        ++group.count;
    }
    QStringList lines;
    for (const auto& [name, group] : groups) {
        lines << QStringLiteral("%1: %2 bytes, %3 swapped, %4 buffers")
                     .arg(name)
                     .arg(group.bytes)
                     .arg(group.swappedBytes)
                     .arg(group.count);
    }
    return lines.join(QLatin1Char('\n'));
}
