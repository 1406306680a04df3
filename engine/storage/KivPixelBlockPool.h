#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

// RAM blocks of pixels given back by buffers, kept for the next buffer that
// asks for a block of the same size: a stroke, a filter's result tiles and
// their undo copies free and take blocks of a few sizes over and over, and a
// block taken again is neither mapped by the kernel page by page nor cleared
// by it. A block comes back as it was left, or reading zero: whoever takes one
// for cleared pixels clears it, unless the pool cleared it already. Only blocks
// of at least kSmallestBlock bytes are kept; every thread may take and give.
//
// A pool that prepares regions on another thread also clears the blocks given
// back there, the newest first, one at a time: a stroke's tiles given back
// when it is undone or cleared come back cleared for the next stroke, whose
// first dabs then wait for no memset (takeCleared). The block being cleared
// is still kept: whoever asks for one of its size and finds no other, ages
// the blocks (releaseIdle) or drains the pool waits for it, a memset's time.
//
// Fresh memory is what costs: on these virtual machines the kernel clears
// every new page, and a page it has handed back to the host is faulted in
// from the host again, several milliseconds per 2 MB. So the pool keeps a
// large share of the machine's memory while the program works (keptBytes at
// most budget(), an eighth of the physical memory), in two kinds:
// - as left: the newest given back, at most asLeftBudget() (256 MB or a
//   sixteenth of the memory, whichever is less), mapped and ready to be
//   written;
// - lazily freed: the rest, their pages marked free (MADV_FREE) at once but
//   still mapped, which the kernel takes back only when it needs memory (they
//   then read zero) and which otherwise cost no fault when written again.
// A block is taken newest first, as left before lazily freed. Blocks age on
// the pool's clock (seconds, injected): one left untaken for kIdleSeconds is
// freed lazily, and one lazily freed for kLazySeconds goes back to the kernel
// (which may hand its pages back to the host, so the wait is long). Ages are
// looked at whenever blocks are given or taken, by releaseIdle(), and, so
// that an idle program lets its blocks go, by a main-thread timer armed while
// the pool keeps any block: it fires when the oldest is due (a little after),
// and again until nothing is kept. Past the budget the oldest go back at once,
// and the storage manager drains the pool before it swaps any buffer out.
//
// New blocks of at least kSmallestBlock bytes are cut from regions of the
// address space mapped for them, aligned and asked to be backed by huge
// pages: a fresh block then costs the kernel a fault or two per 2 MB instead
// of one per 4 KB page. Whenever blocks begin to be cut from a new region, the
// next one is mapped and faulted in on the worker pool, a few huge pages on
// each worker, so that a thread asking for fresh blocks (a stroke reaching new
// tiles, a filter's results and undo copies) seldom waits for the kernel; a
// region mapped at once for want of a spare (the first) has the rest of it
// faulted in there as well. A
// region goes back to the kernel once every block cut from it has; the pages
// of a block let go before then are returned at once.
// In builds that watch memory, a block is out of bounds while the pool holds it.
class KivPixelBlockPool {
public:
    static constexpr uint64_t kSmallestBlock = 64 * 1024;
    // The least budget, whatever the machine.
    static constexpr uint64_t kLeastKeptBytes = 96ull * 1024 * 1024;
    // The address space mapped at a time for new blocks (more for a larger block).
    static constexpr uint64_t kRegionBytes = 32ull * 1024 * 1024;
    static constexpr double kIdleSeconds = 10;
    static constexpr double kLazySeconds = 60;
    // How long after a block falls due the idle timer fires, so that it finds it due.
    static constexpr double kIdleTimerSlack = 0.5;
    // The most kept as left, whatever the machine.
    static constexpr uint64_t kMostAsLeftBytes = 256ull * 1024 * 1024;

    using Clock = std::function<double()>;
    // Runs a task later on another thread.
    using Prepare = std::function<void(std::function<void()>)>;
    // Runs a task on the main thread once `delay` seconds have passed on the clock, from any thread.
    using Schedule = std::function<void(double delay, std::function<void()>)>;

    static KivPixelBlockPool& shared();
    // The budget for a machine of `physicalBytes`: an eighth of it, at least kLeastKeptBytes.
    static uint64_t budgetForPhysicalMemory(uint64_t physicalBytes);
    // What may be kept as left: a sixteenth of it, at most kMostAsLeftBytes.
    static uint64_t asLeftBudgetForPhysicalMemory(uint64_t physicalBytes);

    // A pool on the media clock keeping the budgets for this machine,
    // preparing its spare regions on the worker pool, its idle timer a MainTimer.
    KivPixelBlockPool();
    // Without `prepare`, every region is mapped when it is needed and no spare
    // is kept; without `schedule`, there is no idle timer. The pool outlives
    // the tasks it schedules.
    KivPixelBlockPool(uint64_t budget, uint64_t asLeftBudget, Clock clock, Prepare prepare = nullptr,
                      Schedule schedule = nullptr);

    // A kept block of exactly `bytes`, or null when there is none; one not
    // cleared by the pool before one that is.
    uint8_t* take(uint64_t bytes);
    // A kept block of exactly `bytes` the pool has cleared (all zero), or null when there is none.
    uint8_t* takeCleared(uint64_t bytes);
    // A new block of `bytes`, all zero when `cleared`; null when there is no
    // memory for it. It goes back through give (or release).
    uint8_t* allocate(uint64_t bytes, bool cleared);
    // Keeps the block (from allocate or the C allocator, `bytes` long) or lets it go.
    void give(uint8_t* block, uint64_t bytes);
    // Lets the block go at once: back to its region or to the C allocator.
    void release(uint8_t* block, uint64_t bytes) noexcept;
    // Frees every kept block (memory pressure, tests).
    void drain();
    // Frees lazily, or lets go, the blocks that have waited long enough.
    void releaseIdle();
    uint64_t budget() const { return budget_; }
    uint64_t asLeftBudget() const { return asLeftBudget_; }
    // Every block kept, and of them those lazily freed.
    uint64_t keptBytes() const;
    uint64_t lazyBytes() const;
    // The address space of the regions still mapped.
    uint64_t mappedBytes() const;

    ~KivPixelBlockPool();
    KivPixelBlockPool(const KivPixelBlockPool&) = delete;
    KivPixelBlockPool& operator=(const KivPixelBlockPool&) = delete;

private:
    struct Kept {
        uint8_t* block = nullptr;
        uint64_t bytes = 0;
        double since = 0;  // when it was given back, or freed lazily
        bool cleared = false;  // all zero since the pool cleared it
    };
    // Kept blocks of one kind, by the order they came (the oldest first) and by size.
    struct Shelf {
        std::map<uint64_t, Kept> byOrder;
        std::set<std::tuple<uint64_t, bool, uint64_t>> bySize;  // (bytes, cleared, order)
        uint64_t bytes = 0;

        void put(uint64_t order, const Kept& kept);
        // The newest of exactly the size, cleared or not.
        std::optional<Kept> takeSized(uint64_t size, bool cleared);
        // The newest not cleared, of any size.
        std::optional<std::pair<uint64_t, Kept>> takeNewestUncleared();
        // The oldest, when it came before `before`.
        std::optional<Kept> takeOldest(double before);
    };
    struct Region {
        uint64_t bytes = 0;  // mapped
        uint64_t used = 0;   // cut into blocks, from the start
        uint64_t live = 0;   // blocks cut and not yet released
    };
    // A block cut from a new region or the current one; null without memory. Under the lock.
    uint8_t* cutBlock(uint64_t bytes);
    // Has a region mapped and faulted in through `prepare_`, to be the spare.
    void prepareSpare();
    // Has the region's pages from `from` faulted in through `prepare_`; the
    // region was held live for it and is let go of when done.
    void faultInRest(uintptr_t region, uint64_t from);
    // A region none of whose blocks is live any more: the current one is cut
    // from its start again, any other returned to the kernel. Under the lock.
    void regionEmptied(std::map<uintptr_t, Region>::iterator found);
    // Moves what has waited too long, or leaves no room for `incoming` more
    // bytes, off the shelves: the blocks to be freed lazily into `toLazy`,
    // those to let go into `toRelease`. Under the lock.
    void sortOut(uint64_t incoming, std::map<uint64_t, Kept>& toLazy, std::map<uint64_t, Kept>& toRelease);
    // Frees the blocks lazily and shelves them as such, lets the others go.
    void finish(std::map<uint64_t, Kept>& toLazy, std::map<uint64_t, Kept>& toRelease);
    // When ageing next acts on a kept block; none when nothing is kept. Under the lock.
    std::optional<double> nextAgeing() const;
    // Has the idle timer fire `delay` seconds from now.
    void armIdleTimer(double delay);
    // The idle timer's task: ages the blocks, then arms the timer again or leaves it unarmed.
    void idleTimerFired();
    // The clearing task: clears the blocks kept as left, the newest first, until none is left uncleared.
    void clearKept();

    const uint64_t budget_;
    const Clock clock_;
    const Prepare prepare_;
    const Schedule schedule_;
    const uint64_t asLeftBudget_;
    mutable std::mutex mutex_;
    // By their start address.
    std::map<uintptr_t, Region> regions_;
    uintptr_t current_ = 0;  // the region new blocks are cut from; 0 for none
    uint64_t mappedBytes_ = 0;
    // A region of kRegionBytes already faulted in, the next to cut blocks from.
    uint8_t* spare_ = nullptr;
    bool preparing_ = false;
    bool wantsSpare_ = false;  // a region was begun: prepareSpare() once out of the lock
    // A region mapped at once was begun, from this offset: faultInRest() once out of the lock.
    std::optional<std::pair<uintptr_t, uint64_t>> wantsRest_;
    bool clearing_ = false;    // the clearing task is asked for or running
    uint64_t clearingBytes_ = 0;  // the size of the block off its shelf being cleared; 0 for none
    uint64_t clearedCount_ = 0;   // blocks the clearing task has finished with
    std::condition_variable clearedOne_;
    // The newest block of the size (of those cleared only, when `onlyCleared`),
    // waiting for the one being cleared when it is of the size and no other is kept.
    std::optional<Kept> takeKept(std::unique_lock<std::mutex>& lock, uint64_t bytes, bool onlyCleared);
    // Waits until no block is off its shelf being cleared.
    void waitForClearing(std::unique_lock<std::mutex>& lock);
    Shelf asLeft_;
    Shelf lazy_;
    uint64_t nextOrder_ = 0;
    // When the armed idle timer fires; none while it is not armed.
    std::optional<double> idleTimerDue_;
};
