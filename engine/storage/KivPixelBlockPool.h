#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

// RAM blocks of pixels given back by buffers, kept for the next buffer that
// asks for a block of the same size: a stroke, a filter's result tiles and
// their undo copies free and take blocks of a few sizes over and over, and a
// block taken again is neither mapped by the kernel page by page nor cleared
// by it. A block comes back as it was left, or reading zero: whoever takes one
// for cleared pixels clears it itself, on its own thread, and only then (a
// block taken to be overwritten whole is never cleared). Only blocks of at
// least kSmallestBlock bytes are kept; every thread may take and give.
//
// Fresh memory is what costs: on these virtual machines the kernel clears
// every new page, and a page it has handed back to the host is faulted in
// from the host again, several milliseconds per 2 MB. So the pool keeps a
// large share of the machine's memory while the program works (keptBytes at
// most budget(), an eighth of the physical memory), in two kinds:
// - as left: every block given back and not yet idle, up to the whole budget
//   (asLeftBudget()), mapped and ready to be written;
// - lazily freed: blocks left untaken for kIdleSeconds, their pages marked
//   free (MADV_FREE) but still mapped, which the kernel takes back only when
//   it needs memory (they then read zero).
// Nothing is freed lazily the moment it comes back: on these virtual
// machines the first write to each 4 KB page of a lazily freed block traps to
// the host (no fault the kernel counts; 2.6 to 3.5 ms a MB, about 11 µs a
// page), so writing such a block again costs more than a fresh block backed
// by huge pages (0.15 ms a MB when the host has the memory at hand, 1.6 when
// it has not). Closing a document and opening the next gives back and takes
// again the blocks of every layer at once (about 1 GB for twenty layers of
// 4000 × 3000); kept as left, they are written again at the speed of a memcpy.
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
// of one per 4 KB page. Nothing is mapped or faulted in ahead of need: a
// region is mapped when a block does not fit in the current one, and its
// pages are faulted in by whoever first writes them, so the kernel clears
// only memory the program uses, on the thread that uses it, and no worker
// competes with the painting for the processor or the kernel's page lock. A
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

    using Clock = std::function<double()>;
    // Runs a task on the main thread once `delay` seconds have passed on the clock, from any thread.
    using Schedule = std::function<void(double delay, std::function<void()>)>;

    static KivPixelBlockPool& shared();
    // The budget for a machine of `physicalBytes`: an eighth of it, at least kLeastKeptBytes.
    static uint64_t budgetForPhysicalMemory(uint64_t physicalBytes);

    // A pool on the media clock keeping the budget for this machine, all of it
    // as left, its idle timer a MainTimer.
    KivPixelBlockPool();
    // Without `schedule`, there is no idle timer. The pool outlives the tasks it schedules.
    KivPixelBlockPool(uint64_t budget, uint64_t asLeftBudget, Clock clock, Schedule schedule = nullptr);

    // A kept block of exactly `bytes`, holding what it was left with (or
    // zeros where the kernel took its pages back), or null when there is none.
    uint8_t* take(uint64_t bytes);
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
    };
    // Kept blocks of one kind, by the order they came (the oldest first) and by size.
    struct Shelf {
        std::map<uint64_t, Kept> byOrder;
        std::set<std::pair<uint64_t, uint64_t>> bySize;  // (bytes, order)
        uint64_t bytes = 0;

        void put(uint64_t order, const Kept& kept);
        // The newest of exactly the size.
        std::optional<Kept> takeSized(uint64_t size);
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

    const uint64_t budget_;
    const Clock clock_;
    const Schedule schedule_;
    const uint64_t asLeftBudget_;
    mutable std::mutex mutex_;
    // By their start address.
    std::map<uintptr_t, Region> regions_;
    uintptr_t current_ = 0;  // the region new blocks are cut from; 0 for none
    uint64_t mappedBytes_ = 0;
    // The newest block of the size, as left before lazily freed. Under the lock.
    std::optional<Kept> takeKept(uint64_t bytes);
    Shelf asLeft_;
    Shelf lazy_;
    uint64_t nextOrder_ = 0;
    // When the armed idle timer fires; none while it is not armed.
    std::optional<double> idleTimerDue_;
};
