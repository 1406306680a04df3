#include "engine/storage/KivPixelBlockPool.h"

#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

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
    : KivPixelBlockPool(budgetForPhysicalMemory(physicalMemory()), budgetForPhysicalMemory(physicalMemory()),
                        &MediaClock::now, &scheduleOnMainTimer) {}

KivPixelBlockPool::KivPixelBlockPool(uint64_t budget, uint64_t asLeftBudget, Clock clock, Schedule schedule)
    : budget_(budget),
      clock_(std::move(clock)),
      schedule_(std::move(schedule)),
      asLeftBudget_(asLeftBudget) {}

KivPixelBlockPool::~KivPixelBlockPool() {
    drain();
    for (const auto& [start, region] : regions_) unmap(start, region.bytes);
}

void KivPixelBlockPool::Shelf::put(uint64_t order, const Kept& kept) {
    byOrder.emplace(order, kept);
    bySize.emplace(kept.bytes, order);
    bytes += kept.bytes;
}

std::optional<KivPixelBlockPool::Kept> KivPixelBlockPool::Shelf::takeSized(uint64_t size) {
    // The last entry of the size is its newest.
    const auto next = bySize.upper_bound({size, std::numeric_limits<uint64_t>::max()});
    if (next == bySize.begin()) return std::nullopt;
    const auto found = std::prev(next);
    if (found->first != size) return std::nullopt;
    const auto entry = byOrder.find(found->second);
    const Kept kept = entry->second;
    bytes -= kept.bytes;
    byOrder.erase(entry);
    bySize.erase(found);
    return kept;
}

std::optional<KivPixelBlockPool::Kept> KivPixelBlockPool::Shelf::takeOldest(double before) {
    if (byOrder.empty() || !(byOrder.begin()->second.since < before)) return std::nullopt;
    const auto oldest = byOrder.begin();
    const Kept kept = oldest->second;
    bySize.erase({kept.bytes, oldest->first});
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
        toLazy.emplace(nextOrder_++, Kept{kept.block, kept.bytes, now});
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
        const std::lock_guard<std::mutex> guard(mutex_);
        sortOut(0, toLazy, toRelease);
        found = takeKept(bytes);
    }
    finish(toLazy, toRelease);
    if (!found) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(found->block, bytes);
    return found->block;
}

std::optional<KivPixelBlockPool::Kept> KivPixelBlockPool::takeKept(uint64_t bytes) {
    // The one given back last, the likeliest still in the caches; one as left before one freed lazily.
    for (Shelf* shelf : {&asLeft_, &lazy_})
        if (auto found = shelf->takeSized(bytes)) return found;
    return std::nullopt;
}

uint8_t* KivPixelBlockPool::cutBlock(uint64_t bytes) {
    const uint64_t size = roundedUp(bytes, kPage);
    auto current = regions_.find(current_);
    if (current == regions_.end() || current->second.used + size > current->second.bytes) {
        const uint64_t regionBytes = std::max(kRegionBytes, roundedUp(size, kHugePage));
        // Its pages are faulted in as the blocks cut from it are first written.
        uint8_t* const start = mapAligned(regionBytes);
        if (!start) return nullptr;
        mappedBytes_ += regionBytes;
        // The region left behind goes once its last block does.
        if (current != regions_.end() && current->second.live == 0) {
            unmap(current->first, current->second.bytes);
            mappedBytes_ -= current->second.bytes;
            regions_.erase(current);
        }
        current_ = reinterpret_cast<uintptr_t>(start);
        current = regions_.emplace(current_, Region{regionBytes, 0, 0}).first;
    }
    Region& region = current->second;
    uint8_t* const block = reinterpret_cast<uint8_t*>(current->first + region.used);
    region.used += size;
    ++region.live;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    return block;
}

uint8_t* KivPixelBlockPool::allocate(uint64_t bytes, bool cleared) {
    bytes = std::max<uint64_t>(bytes, 1);
    if (bytes >= kSmallestBlock) {
        uint8_t* block = nullptr;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            // A region's memory is never handed out twice without being returned to the kernel: it reads zero.
            block = cutBlock(bytes);
        }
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
    bool arm = false;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // Room is made before the block is shelved: should shelving fail, the caller lets the block go.
        sortOut(bytes, toLazy, toRelease);
        const double now = clock_();
        asLeft_.put(nextOrder_++, Kept{block, bytes, now});
        // Armed when there was nothing to age, or again when it should long have fired (its timer was dropped).
        if (schedule_ && (!idleTimerDue_ || *idleTimerDue_ + kIdleSeconds < now)) {
            idleTimerDue_ = now + kIdleSeconds + kIdleTimerSlack;
            arm = true;
        }
    }
    finish(toLazy, toRelease);
    if (arm) armIdleTimer(kIdleSeconds + kIdleTimerSlack);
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
        const std::lock_guard<std::mutex> guard(mutex_);
        sortOut(0, toLazy, toRelease);
    }
    finish(toLazy, toRelease);
}

void KivPixelBlockPool::drain() {
    std::map<uint64_t, Kept> freed;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        for (Shelf* shelf : {&asLeft_, &lazy_}) {
            freed.insert(shelf->byOrder.begin(), shelf->byOrder.end());
            *shelf = Shelf();
        }
    }
    for (const auto& [order, kept] : freed) release(kept.block, kept.bytes);
}

uint64_t KivPixelBlockPool::keptBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return asLeft_.bytes + lazy_.bytes;
}

uint64_t KivPixelBlockPool::lazyBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return lazy_.bytes;
}

uint64_t KivPixelBlockPool::mappedBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return mappedBytes_;
}
