#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

// RAM blocks of pixels given back by buffers, kept for the next buffer that
// asks for a block of the same size: a tile's CPU loops free and take blocks
// of a few sizes over and over, and a block taken again is neither mapped by
// the kernel page by page nor cleared by it. A block comes back as it was
// left: whoever takes one for cleared pixels clears it. Only blocks of at
// least kSmallestBlock bytes are kept, at most kKeptBytes of them in all,
// the oldest given back first to go; every thread may take and give.
//
// New blocks of at least kSmallestBlock bytes are cut from regions of the
// address space mapped for them, aligned and asked to be backed by huge
// pages: a fresh block then costs the kernel a fault or two per 2 MB instead
// of one per 4 KB page. A region goes back to the kernel once every block cut
// from it has; the pages of a block let go before then are returned at once.
class KivPixelBlockPool {
public:
    static constexpr uint64_t kSmallestBlock = 64 * 1024;
    static constexpr uint64_t kKeptBytes = 96ull * 1024 * 1024;
    // The address space mapped at a time for new blocks (more for a larger block).
    static constexpr uint64_t kRegionBytes = 32ull * 1024 * 1024;

    static KivPixelBlockPool& shared();

    // A kept block of exactly `bytes`, or null when there is none.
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
    uint64_t keptBytes() const;
    // The address space of the regions still mapped.
    uint64_t mappedBytes() const;

    KivPixelBlockPool() = default;
    ~KivPixelBlockPool();
    KivPixelBlockPool(const KivPixelBlockPool&) = delete;
    KivPixelBlockPool& operator=(const KivPixelBlockPool&) = delete;

private:
    struct Kept {
        uint8_t* block = nullptr;
        uint64_t bytes = 0;
    };
    struct Region {
        uint64_t bytes = 0;  // mapped
        uint64_t used = 0;   // cut into blocks, from the start
        uint64_t live = 0;   // blocks cut and not yet released
    };
    // A block cut from a new region or the current one; null without memory. Under the lock.
    uint8_t* cutBlock(uint64_t bytes);

    mutable std::mutex mutex_;
    // By their start address.
    std::map<uintptr_t, Region> regions_;
    uintptr_t current_ = 0;  // the region new blocks are cut from; 0 for none
    uint64_t mappedBytes_ = 0;
    // By the order they were given back, so that the oldest goes first.
    std::map<uint64_t, Kept> kept_;
    std::multimap<uint64_t, uint64_t> bySize_;  // bytes → order
    uint64_t nextOrder_ = 0;
    uint64_t keptBytes_ = 0;
};
