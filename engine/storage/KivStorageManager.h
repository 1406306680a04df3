#pragma once

#include "platform/CGSize.h"
#include "platform/Color.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <list>
#include <utility>
#include <vector>

class Error;
class KivAuxStorage;
class KivIdentifier;
class KivStorage2;

// What the storage manager allows on a machine of a given physical memory.
struct KivMemoryLimits {
    uint64_t totalMemory = 0;     // the pixel-memory budget in bytes
    uint64_t maxImageSize = 0;    // the largest image side in pixels
    uint64_t maxImagePixels = 0;  // the largest image area in pixels
    bool twoGBOrMoreDevice = false;
    bool threeGBOrMoreDevice = false;

    friend bool operator==(const KivMemoryLimits&, const KivMemoryLimits&) = default;
};

// An entry of a temporary import: a buffer, or the null object that stands for a
// picture delivered without pixels.
struct KivTempStorage {
    std::shared_ptr<KivStorage2> storage;
    bool nullObject = false;
};

// The single registry of every pixel buffer and the keeper of the pixel-memory
// budget. It numbers every buffer and holds it until its `cleanup`, counts the
// bytes of the resident buffers and, when an allocation or an unswap would exceed
// the budget, swaps the least recently touched swappable buffers out to files.
// It lends pooled scratch buffers, keeps a shared clear buffer, and runs the
// saving, loading and temporary-import phases of preset and file import. Main
// thread only, except `sharedInstance`.
class KivStorageManager {
public:
    using TempStorageMaker = std::function<std::shared_ptr<KivStorage2>(const QVariantMap&, const QByteArray&)>;
    using TempDataBlock = std::function<void(const QVariantMap&, const QByteArray&)>;

    static KivStorageManager& sharedInstance();
    // Cleans every registered buffer up and starts a new manager; for tests.
    static void resetSharedInstance();

    // The budget table by physical memory (bytes).
    static KivMemoryLimits memoryLimitsForPhysicalMemory(uint64_t physicalMemory, bool isIphoneX);
    static int32_t cpuCoresForProcessorCount(int processorCount);
    // Sets cores, budget and limits from the given machine facts.
    void configureWithPhysicalMemory(uint64_t physicalMemory, int processorCount, bool isIphoneX);

    // --- Registry ----------------------------------------------------------------
    void registerStorage(const std::shared_ptr<KivStorage2>& storage);
    void unregisterStorage(KivStorage2& storage);
    int64_t nextTouchCounter();
    std::shared_ptr<KivStorage2> storageByIdentifier(int64_t identifier) const;
    std::vector<std::shared_ptr<KivStorage2>> storagesByIdentifiers(
        const std::vector<std::shared_ptr<KivIdentifier>>& identifiers) const;
    std::size_t registeredCount() const { return registry_.size(); }
    // Every registered buffer in registration order.
    std::vector<std::shared_ptr<KivStorage2>> storagesArray() const;

    // --- Budget ------------------------------------------------------------------
    void freeMemory(uint64_t bytes);
    // Refuses a working copy of `pixels` pixels taking `bytes` bytes when it
    // exceeds the image-area limit, the whole budget or (when given) the
    // image-side limit, setting the image-size-exceeds-limit error; otherwise
    // swaps out enough to hold it.
    [[nodiscard]] bool reserveWorkingMemory(uint64_t pixels, uint64_t bytes, Error* error, uint64_t longestSide = 0);
    void reserveMemory(uint64_t bytes);
    void unreserveMemory();
    void updateUsedMemory();
    void storageWillUnswap(KivStorage2& storage);
    void swapTheOldestItemsIfNecessary();
    std::shared_ptr<KivStorage2> oldestNotSwappedStorage() const;

    // --- Pools -------------------------------------------------------------------
    std::shared_ptr<KivAuxStorage> getUnlockedAuxStorageWithFormat(int64_t format);
    // A scratch of the same kind from a pool of its own whose buffers hold their
    // pixels in RAM (for outputs CPU loops write), so that scratches drawn by the
    // programs never take one and upload it; null when none can be kept in RAM.
    std::shared_ptr<KivAuxStorage> getUnlockedRAMAuxStorageWithFormat(int64_t format);
    std::shared_ptr<KivAuxStorage> getUnlockedSizeStorageWithFormat(int64_t format, CGSize size, bool vram);
    void deleteUnusedSizeStorages();
    std::shared_ptr<KivAuxStorage> oldestUnusedSizeStorage() const;
    std::size_t auxStoragesCount() const { return auxStorages_.size(); }
    std::size_t ramAuxStoragesCount() const { return ramAuxStorages_.size(); }
    std::size_t sizeStoragesCount() const { return sizeStorages_.size(); }
    std::shared_ptr<KivStorage2> getClearReadOnlyStorage();
    // Always null: the shared pixel-buffer form serves only 32-bit devices, which
    // never occur; whole-buffer reads use glReadPixels.
    std::shared_ptr<KivStorage2> getPixelBufferStorageWithFormat(int64_t format, CGSize size);

    // --- Machine -----------------------------------------------------------------
    int32_t cpuCores() const { return cpuCores_; }
    void setCpuCores(int32_t value) { cpuCores_ = value; }
    bool is2GBOrMoreDevice() const { return twoGBOrMoreDevice_; }
    bool is3GBOrMoreDevice() const { return threeGBOrMoreDevice_; }
    uint64_t maxImageSize() const { return maxImageSize_; }
    void setMaxImageSize(uint64_t value) { maxImageSize_ = value; }
    uint64_t maxImagePixels() const { return maxImagePixels_; }
    void setMaxImagePixels(uint64_t value) { maxImagePixels_ = value; }
    uint64_t totalMemory() const { return totalMemory_; }
    void setTotalMemory(uint64_t value) { totalMemory_ = value; }
    uint64_t usedRAMMemory() const { return usedRAMMemory_; }
    uint64_t wholeStorageMemory() const { return wholeStorageMemory_; }
    uint64_t reserved() const { return reserved_; }

    // --- Phases ------------------------------------------------------------------
    void startSaving();
    bool isSaving() const { return saved_.has_value(); }
    void endSaving();
    bool isStorageAlreadySaved(const QString& md5Ext) const;
    void markStorageSaved(const QString& md5Ext);

    void startLoading();
    bool isLoading() const { return loaded_.has_value(); }
    void endLoading();
    std::shared_ptr<KivStorage2> loadedStorage(const QString& md5Ext) const;
    void addStorageToLoaded(const std::shared_ptr<KivStorage2>& storage, const QString& md5Ext);

    void startTemp();
    bool isTemp() const { return temp_.has_value(); }
    void endTemp();
    // The entry stored under the name (its buffer brought back), or none.
    std::optional<KivTempStorage> tempStorageWithName(const QString& name);
    void addTempStoragWithDict(const QVariantMap& dict, const QByteArray& data);
    // A callback the file readers call for every picture they read.
    TempDataBlock tempDataBlock();
    // How the temporary import turns a picture into a buffer: patterns (no
    // "psdColorMode") and PSD layers. The preset code installs the first; the
    // second is KivTiledBuffer::storageFromDictPSD unless replaced.
    void setPatternStorageMaker(TempStorageMaker maker) { patternMaker_ = std::move(maker); }
    void setPSDStorageMaker(TempStorageMaker maker) { psdMaker_ = std::move(maker); }

    // --- Files and machine facts --------------------------------------------------
    // The per-process temporary directory that holds the swap files.
    QString temporaryDirectory() const;
    void setTemporaryDirectory(const QString& path) { temporaryDirectory_ = path; }
    void deleteTempFiles();
    uint64_t freeDiskSpace() const;
    static uint64_t installedRAM();
    static uint64_t installedVRAM() { return 0; }
    // Bytes, swapped bytes and counts per name group.
    QString logRegisteredStorages() const;

    // How a packed buffer is filled with its plain colour when it comes back; the
    // operation graph installs it. Without one the buffer is filled unpacked.
    using PackedFill = std::function<void(KivStorage2&, const Color&)>;
    void setPackedFill(PackedFill fill) { packedFill_ = std::move(fill); }
    const PackedFill& packedFill() const { return packedFill_; }

    ~KivStorageManager();

private:
    friend class KivStorage2;

    KivStorageManager();
    void init2();
    // Re-counts one buffer's bytes and its place in the age index.
    void storageDidChange(KivStorage2& storage);
    void dropFromIndex(KivStorage2& storage);
    bool isSwapCandidate(const KivStorage2& storage) const;
    // Swaps the oldest candidates while the budget is exceeded by `request`.
    void swapWhileOver(uint64_t request);
    void cleanupAll();

    std::map<int64_t, std::shared_ptr<KivStorage2>> registry_;
    // Every resident registered buffer by touch counter, the least recently
    // touched first (the earlier registered first on equal counters). A touch
    // moves a buffer to the back in constant time.
    std::list<KivStorage2*> ageList_;
    std::vector<std::shared_ptr<KivAuxStorage>> auxStorages_;
    std::vector<std::shared_ptr<KivAuxStorage>> ramAuxStorages_;
    std::vector<std::shared_ptr<KivAuxStorage>> sizeStorages_;
    std::shared_ptr<KivStorage2> clearStorage_;
    int64_t nextIdentifier_ = 1;
    int64_t nextTouchCounter_ = 0;
    int64_t nextSizeStorageNumber_ = 1;
    uint64_t wholeStorageMemory_ = 0;
    uint64_t reserved_ = 0;
    uint64_t usedRAMMemory_ = 0;
    uint64_t totalMemory_ = 0;
    uint64_t maxImageSize_ = 0;
    uint64_t maxImagePixels_ = 0;
    int32_t cpuCores_ = 1;
    bool twoGBOrMoreDevice_ = false;
    bool threeGBOrMoreDevice_ = false;
    bool swapping_ = false;
    std::optional<QStringList> saved_;
    std::optional<QHash<QString, std::shared_ptr<KivStorage2>>> loaded_;
    std::optional<QHash<QString, KivTempStorage>> temp_;
    TempStorageMaker patternMaker_;
    TempStorageMaker psdMaker_;
    PackedFill packedFill_;
    QString temporaryDirectory_;
};
