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
class KivPixelBlockPool {
public:
    static constexpr uint64_t kSmallestBlock = 64 * 1024;
    static constexpr uint64_t kKeptBytes = 96ull * 1024 * 1024;

    static KivPixelBlockPool& shared();

    // A kept block of exactly `bytes`, or null when there is none.
    uint8_t* take(uint64_t bytes);
    // Keeps the block (from the C allocator, `bytes` long) or frees it.
    void give(uint8_t* block, uint64_t bytes);
    // Frees every kept block (memory pressure, tests).
    void drain();
    uint64_t keptBytes() const;

    KivPixelBlockPool() = default;
    ~KivPixelBlockPool();
    KivPixelBlockPool(const KivPixelBlockPool&) = delete;
    KivPixelBlockPool& operator=(const KivPixelBlockPool&) = delete;

private:
    struct Kept {
        uint8_t* block = nullptr;
        uint64_t bytes = 0;
    };
    mutable std::mutex mutex_;
    // By the order they were given back, so that the oldest goes first.
    std::map<uint64_t, Kept> kept_;
    std::multimap<uint64_t, uint64_t> bySize_;  // bytes → order
    uint64_t nextOrder_ = 0;
    uint64_t keptBytes_ = 0;
};
