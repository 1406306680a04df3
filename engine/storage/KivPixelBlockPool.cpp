#include "engine/storage/KivPixelBlockPool.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kPage = 4096;
constexpr uint64_t kHugePage = 2ull * 1024 * 1024;

uint64_t roundedUp(uint64_t bytes, uint64_t unit) { return (bytes + unit - 1) / unit * unit; }

// Anonymous memory of `bytes` (a multiple of the huge page) starting on a huge
// page, zero until written; null when the kernel has none.
uint8_t* mapAligned(uint64_t bytes) {
    void* const mapped =
        mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = roundedUp(start, kHugePage);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = start + bytes + kHugePage;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    (void)madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    // Only the blocks cut from it may be touched (in builds that watch memory).
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(aligned), bytes);
    return reinterpret_cast<uint8_t*>(aligned);
}

// Returns a region to the kernel; memory mapped there later starts unwatched.
void unmap(uintptr_t start, uint64_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(start), bytes);
    munmap(reinterpret_cast<void*>(start), bytes);
}

// Marks the whole pages of the block free: the kernel takes them back only
// when it needs memory, and until then they are written again without a fault.
void freeLazily(uint8_t* block, uint64_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = roundedUp(start, kPage), last = (start + bytes) / kPage * kPage;
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_FREE);
}

}  // namespace

KivPixelBlockPool& KivPixelBlockPool::shared() {
    // Never destroyed: buffers may give their blocks back while the program ends.
    static auto* const pool = new KivPixelBlockPool();
    return *pool;
}

uint64_t KivPixelBlockPool::budgetForPhysicalMemory(uint64_t physicalBytes) {
    return std::max(kLeastKeptBytes, physicalBytes / 8);
}

uint64_t KivPixelBlockPool::asLeftBudgetForPhysicalMemory(uint64_t physicalBytes) {
    return std::min(kMostAsLeftBytes, physicalBytes / 16);
}

namespace {

uint64_t physicalMemory() {
    return uint64_t(std::max(sysconf(_SC_PHYS_PAGES), 0L)) * uint64_t(std::max(sysconf(_SC_PAGESIZE), 0L));
}

// A MainTimer, scheduled on the main thread.
void scheduleOnMainTimer(double delay, std::function<void()> task) {
    auto schedule = [delay, task = std::move(task)] { (void)MainTimer::scheduledTimer(delay, task); };
    if (MainQueue::shared().isMainThread()) {
        schedule();
    } else {
        MainQueue::shared().async(std::move(schedule));
    }
}

}  // namespace

KivPixelBlockPool::KivPixelBlockPool()
    : KivPixelBlockPool(budgetForPhysicalMemory(physicalMemory()), asLeftBudgetForPhysicalMemory(physicalMemory()),
                        &MediaClock::now, &dispatchAsyncGlobal, &scheduleOnMainTimer) {}

KivPixelBlockPool::KivPixelBlockPool(uint64_t budget, uint64_t asLeftBudget, Clock clock, Prepare prepare,
                                     Schedule schedule)
    : budget_(budget),
      clock_(std::move(clock)),
      prepare_(std::move(prepare)),
      schedule_(std::move(schedule)),
      asLeftBudget_(asLeftBudget) {}

KivPixelBlockPool::~KivPixelBlockPool() {
    drain();
    for (const auto& [start, region] : regions_) unmap(start, region.bytes);
}

void KivPixelBlockPool::Shelf::put(uint64_t order, const Kept& kept) {
    byOrder.emplace(order, kept);
    bySize.emplace(kept.bytes, kept.cleared, order);
    bytes += kept.bytes;
}

std::optional<KivPixelBlockPool::Kept> KivPixelBlockPool::Shelf::takeSized(uint64_t size, bool cleared) {
    // The last entry of the size and kind is its newest.
    const auto next = bySize.upper_bound({size, cleared, std::numeric_limits<uint64_t>::max()});
    if (next == bySize.begin()) return std::nullopt;
    const auto found = std::prev(next);
    if (std::get<0>(*found) != size || std::get<1>(*found) != cleared) return std::nullopt;
    const auto entry = byOrder.find(std::get<2>(*found));
    const Kept kept = entry->second;
    bytes -= kept.bytes;
    byOrder.erase(entry);
    bySize.erase(found);
    return kept;
}

std::optional<std::pair<uint64_t, KivPixelBlockPool::Kept>> KivPixelBlockPool::Shelf::takeNewestUncleared() {
    for (auto entry = byOrder.rbegin(); entry != byOrder.rend(); ++entry) {
        if (entry->second.cleared) continue;
        const std::pair<uint64_t, Kept> found = *entry;
        bySize.erase({found.second.bytes, false, found.first});
        bytes -= found.second.bytes;
        byOrder.erase(found.first);
        return found;
    }
    return std::nullopt;
}

std::optional<KivPixelBlockPool::Kept> KivPixelBlockPool::Shelf::takeOldest(double before) {
    if (byOrder.empty() || !(byOrder.begin()->second.since < before)) return std::nullopt;
    const auto oldest = byOrder.begin();
    const Kept kept = oldest->second;
    bySize.erase({kept.bytes, kept.cleared, oldest->first});
    bytes -= kept.bytes;
    byOrder.erase(oldest);
    return kept;
}

void KivPixelBlockPool::sortOut(uint64_t incoming, std::map<uint64_t, Kept>& toLazy,
                                std::map<uint64_t, Kept>& toRelease) {
    const double now = clock_();
    const double idleSince = now - kIdleSeconds;
    constexpr double kAny = std::numeric_limits<double>::infinity();
    uint64_t goingLazy = 0;
    const auto moveToLazy = [&](const Kept& kept) {
        // Pages freed lazily read zero when the kernel takes them: a cleared block stays cleared.
        toLazy.emplace(nextOrder_++, Kept{kept.block, kept.bytes, now, kept.cleared});
        goingLazy += kept.bytes;
    };
    while (const auto kept = lazy_.takeOldest(now - kLazySeconds)) toRelease.emplace(nextOrder_++, *kept);
    while (const auto kept = asLeft_.takeOldest(idleSince)) moveToLazy(*kept);
    while (asLeft_.bytes + incoming > asLeftBudget_ && !asLeft_.byOrder.empty()) moveToLazy(*asLeft_.takeOldest(kAny));
    // Past the budget the oldest lazily freed go first, then those about to be.
    while (asLeft_.bytes + lazy_.bytes + goingLazy + incoming > budget_ &&
           (!lazy_.byOrder.empty() || !toLazy.empty())) {
        if (const auto kept = lazy_.takeOldest(kAny)) {
            toRelease.emplace(nextOrder_++, *kept);
        } else {
            const auto oldest = toLazy.begin();
            goingLazy -= oldest->second.bytes;
            toRelease.emplace(nextOrder_++, oldest->second);
            toLazy.erase(oldest);
        }
    }
}

void KivPixelBlockPool::finish(std::map<uint64_t, Kept>& toLazy, std::map<uint64_t, Kept>& toRelease) {
    for (const auto& [order, kept] : toRelease) release(kept.block, kept.bytes);
    if (toLazy.empty()) return;
    // Outside the lock: the pages are advised before any taker may write them.
    for (const auto& [order, kept] : toLazy) freeLazily(kept.block, kept.bytes);
    const std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [order, kept] : toLazy) lazy_.put(order, kept);
}

uint8_t* KivPixelBlockPool::take(uint64_t bytes) {
    if (bytes < kSmallestBlock) return nullptr;
    std::map<uint64_t, Kept> toLazy, toRelease;
    std::optional<Kept> found;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        sortOut(0, toLazy, toRelease);
        found = takeKept(lock, bytes, false);
    }
    finish(toLazy, toRelease);
    if (!found) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(found->block, bytes);
    return found->block;
}

uint8_t* KivPixelBlockPool::takeCleared(uint64_t bytes) {
    if (bytes < kSmallestBlock) return nullptr;
    std::optional<Kept> found;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        found = takeKept(lock, bytes, true);
    }
    if (!found) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(found->block, bytes);
    return found->block;
}

std::optional<KivPixelBlockPool::Kept> KivPixelBlockPool::takeKept(std::unique_lock<std::mutex>& lock, uint64_t bytes,
                                                                   bool onlyCleared) {
    for (;;) {
        // The one given back last, the likeliest still in the caches; one as left before one freed lazily.
        std::optional<Kept> found;
        for (Shelf* shelf : {&asLeft_, &lazy_}) {
            for (const bool cleared : {false, true}) {
                if (!found && (cleared || !onlyCleared)) found = shelf->takeSized(bytes, cleared);
            }
        }
        if (found || clearingBytes_ != bytes) return found;
        // The block being cleared is back on its shelf in about a memset's time, sooner than a new one is faulted in.
        const uint64_t count = clearedCount_;
        clearedOne_.wait(lock, [&] { return clearedCount_ != count; });
    }
}

void KivPixelBlockPool::waitForClearing(std::unique_lock<std::mutex>& lock) {
    while (clearingBytes_ != 0) {
        const uint64_t count = clearedCount_;
        clearedOne_.wait(lock, [&] { return clearedCount_ != count; });
    }
}

void KivPixelBlockPool::clearKept() {
    for (;;) {
        std::optional<std::pair<uint64_t, Kept>> next;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            next = asLeft_.takeNewestUncleared();
            if (!next) {
                clearing_ = false;
                return;
            }
            clearingBytes_ = next->second.bytes;
        }
        Kept& kept = next->second;
        ASAN_UNPOISON_MEMORY_REGION(kept.block, kept.bytes);
        std::memset(kept.block, 0, kept.bytes);
        ASAN_POISON_MEMORY_REGION(kept.block, kept.bytes);
        kept.cleared = true;
        {
            // Shelved again in its place by age.
            const std::lock_guard<std::mutex> guard(mutex_);
            asLeft_.put(next->first, kept);
            clearingBytes_ = 0;
            ++clearedCount_;
        }
        clearedOne_.notify_all();
    }
}

uint8_t* KivPixelBlockPool::cutBlock(uint64_t bytes) {
    const uint64_t size = roundedUp(bytes, kPage);
    auto current = regions_.find(current_);
    if (current == regions_.end() || current->second.used + size > current->second.bytes) {
        const uint64_t regionBytes = std::max(kRegionBytes, roundedUp(size, kHugePage));
        uint8_t* start = nullptr;
        bool fresh = false;
        if (regionBytes == kRegionBytes && spare_) {
            start = std::exchange(spare_, nullptr);
        } else {
            start = mapAligned(regionBytes);
            if (!start) return nullptr;
            mappedBytes_ += regionBytes;
            fresh = true;
        }
        // The region left behind goes once its last block does.
        if (current != regions_.end() && current->second.live == 0) {
            unmap(current->first, current->second.bytes);
            mappedBytes_ -= current->second.bytes;
            regions_.erase(current);
        }
        current_ = reinterpret_cast<uintptr_t>(start);
        current = regions_.emplace(current_, Region{regionBytes, 0, 0}).first;
        if (prepare_ && !preparing_ && !spare_) wantsSpare_ = preparing_ = true;
        // Mapped now for want of a spare: the rest of it, past this block, is
        // faulted in on the workers too, the region held live meanwhile.
        if (prepare_ && fresh && regionBytes > roundedUp(size, kHugePage)) {
            wantsRest_ = {current_, size};
            ++current->second.live;
        }
    }
    Region& region = current->second;
    uint8_t* const block = reinterpret_cast<uint8_t*>(current->first + region.used);
    region.used += size;
    ++region.live;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    return block;
}

void KivPixelBlockPool::prepareSpare() {
    prepare_([this] {
        uint8_t* const start = mapAligned(kRegionBytes);
        if (start) {
            // Each worker faults in a few huge pages.
            const std::size_t chunks = kRegionBytes / kHugePage;
            dispatchApply(chunks, [start](std::size_t i) {
                (void)madvise(start + i * kHugePage, kHugePage, MADV_POPULATE_WRITE);
            });
        }
        const std::lock_guard<std::mutex> guard(mutex_);
        preparing_ = false;
        if (!start) return;
        if (spare_) {
            unmap(reinterpret_cast<uintptr_t>(start), kRegionBytes);
        } else {
            spare_ = start;
            mappedBytes_ += kRegionBytes;
        }
    });
}

uint8_t* KivPixelBlockPool::allocate(uint64_t bytes, bool cleared) {
    bytes = std::max<uint64_t>(bytes, 1);
    if (bytes >= kSmallestBlock) {
        uint8_t* block = nullptr;
        bool wantsSpare = false;
        std::optional<std::pair<uintptr_t, uint64_t>> rest;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            // A region's memory is never handed out twice without being returned to the kernel: it reads zero.
            block = cutBlock(bytes);
            wantsSpare = std::exchange(wantsSpare_, false);
            rest = std::exchange(wantsRest_, std::nullopt);
        }
        // The next region is made ready while this one is cut up.
        if (wantsSpare) prepareSpare();
        if (rest) faultInRest(rest->first, rest->second);
        if (block) return block;
    }
    return static_cast<uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes));
}

void KivPixelBlockPool::regionEmptied(std::map<uintptr_t, Region>::iterator found) {
    if (found->first == current_) {
        (void)madvise(reinterpret_cast<void*>(found->first), found->second.used, MADV_DONTNEED);
        found->second.used = 0;
    } else {
        unmap(found->first, found->second.bytes);
        mappedBytes_ -= found->second.bytes;
        regions_.erase(found);
    }
}

void KivPixelBlockPool::faultInRest(uintptr_t region, uint64_t from) {
    prepare_([this, region, from] {
        uint64_t bytes = 0;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            bytes = regions_.at(region).bytes;
        }
        const uint64_t first = roundedUp(from, kHugePage);
        if (first < bytes) {
            const std::size_t chunks = (bytes - first) / kHugePage;
            dispatchApply(chunks, [region, first](std::size_t i) {
                (void)madvise(reinterpret_cast<void*>(region + first + i * kHugePage), kHugePage, MADV_POPULATE_WRITE);
            });
        }
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto found = regions_.find(region);
        if (--found->second.live == 0) regionEmptied(found);
    });
}

void KivPixelBlockPool::release(uint8_t* block, uint64_t bytes) noexcept {
    if (!block) return;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto address = reinterpret_cast<uintptr_t>(block);
        auto found = regions_.upper_bound(address);
        if (found != regions_.begin()) {
            --found;
            Region& region = found->second;
            if (address < found->first + region.bytes) {
                --region.live;
                ASAN_POISON_MEMORY_REGION(block, bytes);
                if (region.live > 0) {
                    // The others still live: its pages go back now, and read zero if ever touched again.
                    (void)madvise(block, roundedUp(bytes, kPage), MADV_DONTNEED);
                } else {
                    regionEmptied(found);
                }
                return;
            }
        }
    }
    // Out of bounds while it was kept.
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    std::free(block);
}

void KivPixelBlockPool::give(uint8_t* block, uint64_t bytes) {
    if (!block) return;
    if (bytes < kSmallestBlock || bytes > asLeftBudget_) {
        release(block, bytes);
        return;
    }
    // Poisoned before any other thread may take it.
    ASAN_POISON_MEMORY_REGION(block, bytes);
    std::map<uint64_t, Kept> toLazy, toRelease;
    bool arm = false, clear = false;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // Room is made before the block is shelved: should shelving fail, the caller lets the block go.
        sortOut(bytes, toLazy, toRelease);
        const double now = clock_();
        asLeft_.put(nextOrder_++, Kept{block, bytes, now});
        clear = prepare_ && !std::exchange(clearing_, true);
        // Armed when there was nothing to age, or again when it should long have fired (its timer was dropped).
        if (schedule_ && (!idleTimerDue_ || *idleTimerDue_ + kIdleSeconds < now)) {
            idleTimerDue_ = now + kIdleSeconds + kIdleTimerSlack;
            arm = true;
        }
    }
    finish(toLazy, toRelease);
    if (arm) armIdleTimer(kIdleSeconds + kIdleTimerSlack);
    if (clear) prepare_([this] { clearKept(); });
}

std::optional<double> KivPixelBlockPool::nextAgeing() const {
    std::optional<double> next;
    if (!asLeft_.byOrder.empty()) next = asLeft_.byOrder.begin()->second.since + kIdleSeconds;
    if (!lazy_.byOrder.empty()) {
        const double due = lazy_.byOrder.begin()->second.since + kLazySeconds;
        next = next ? std::min(*next, due) : due;
    }
    return next;
}

void KivPixelBlockPool::armIdleTimer(double delay) {
    schedule_(delay, [this] { idleTimerFired(); });
}

void KivPixelBlockPool::idleTimerFired() {
    releaseIdle();
    double delay = 0;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        const double now = clock_();
        const std::optional<double> next = nextAgeing();
        if (!next) {
            idleTimerDue_.reset();
            return;
        }
        delay = std::max(*next - now, 0.0) + kIdleTimerSlack;
        idleTimerDue_ = now + delay;
    }
    armIdleTimer(delay);
}

void KivPixelBlockPool::releaseIdle() {
    std::map<uint64_t, Kept> toLazy, toRelease;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitForClearing(lock);
        sortOut(0, toLazy, toRelease);
    }
    finish(toLazy, toRelease);
}

void KivPixelBlockPool::drain() {
    std::map<uint64_t, Kept> freed;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitForClearing(lock);
        if (spare_) {
            unmap(reinterpret_cast<uintptr_t>(std::exchange(spare_, nullptr)), kRegionBytes);
            mappedBytes_ -= kRegionBytes;
        }
        for (Shelf* shelf : {&asLeft_, &lazy_}) {
            freed.insert(shelf->byOrder.begin(), shelf->byOrder.end());
            *shelf = Shelf();
        }
    }
    for (const auto& [order, kept] : freed) release(kept.block, kept.bytes);
}

uint64_t KivPixelBlockPool::keptBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return asLeft_.bytes + lazy_.bytes + clearingBytes_;
}

uint64_t KivPixelBlockPool::lazyBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return lazy_.bytes;
}

uint64_t KivPixelBlockPool::mappedBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return mappedBytes_;
}
