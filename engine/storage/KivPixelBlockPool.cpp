#include "engine/storage/KivPixelBlockPool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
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

}  // namespace

KivPixelBlockPool& KivPixelBlockPool::shared() {
    // Never destroyed: buffers may give their blocks back while the program ends.
    static auto* const pool = new KivPixelBlockPool();
    return *pool;
}

KivPixelBlockPool::~KivPixelBlockPool() {
    drain();
    for (const auto& [start, region] : regions_) unmap(start, region.bytes);
}

uint8_t* KivPixelBlockPool::take(uint64_t bytes) {
    if (bytes < kSmallestBlock) return nullptr;
    const std::lock_guard<std::mutex> guard(mutex_);
    // The one given back last, the likeliest still in the caches.
    const auto range = bySize_.equal_range(bytes);
    if (range.first == range.second) return nullptr;
    const auto found = std::prev(range.second);
    const auto entry = kept_.find(found->second);
    uint8_t* const block = entry->second.block;
    keptBytes_ -= bytes;
    kept_.erase(entry);
    bySize_.erase(found);
    return block;
}

uint8_t* KivPixelBlockPool::cutBlock(uint64_t bytes) {
    const uint64_t size = roundedUp(bytes, kPage);
    auto current = regions_.find(current_);
    if (current == regions_.end() || current->second.used + size > current->second.bytes) {
        const uint64_t regionBytes = std::max(kRegionBytes, roundedUp(size, kHugePage));
        uint8_t* const start = mapAligned(regionBytes);
        if (!start) return nullptr;
        // The region left behind goes once its last block does.
        if (current != regions_.end() && current->second.live == 0) {
            unmap(current->first, current->second.bytes);
            mappedBytes_ -= current->second.bytes;
            regions_.erase(current);
        }
        current_ = reinterpret_cast<uintptr_t>(start);
        current = regions_.emplace(current_, Region{regionBytes, 0, 0}).first;
        mappedBytes_ += regionBytes;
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
        const std::lock_guard<std::mutex> guard(mutex_);
        // A region's memory is never handed out twice without being returned to the kernel: it reads zero.
        if (uint8_t* const block = cutBlock(bytes)) return block;
    }
    return static_cast<uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes));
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
                } else if (found->first == current_) {
                    (void)madvise(reinterpret_cast<void*>(found->first), region.used, MADV_DONTNEED);
                    region.used = 0;
                } else {
                    unmap(found->first, region.bytes);
                    mappedBytes_ -= region.bytes;
                    regions_.erase(found);
                }
                return;
            }
        }
    }
    std::free(block);
}

void KivPixelBlockPool::give(uint8_t* block, uint64_t bytes) {
    if (!block) return;
    if (bytes < kSmallestBlock || bytes > kKeptBytes) {
        release(block, bytes);
        return;
    }
    std::vector<std::pair<uint8_t*, uint64_t>> freed;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        while (keptBytes_ + bytes > kKeptBytes && !kept_.empty()) {
            const auto oldest = kept_.begin();
            const auto range = bySize_.equal_range(oldest->second.bytes);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == oldest->first) {
                    bySize_.erase(it);
                    break;
                }
            keptBytes_ -= oldest->second.bytes;
            freed.emplace_back(oldest->second.block, oldest->second.bytes);
            kept_.erase(oldest);
        }
        const uint64_t order = nextOrder_++;
        kept_.emplace(order, Kept{block, bytes});
        bySize_.emplace(bytes, order);
        keptBytes_ += bytes;
    }
    for (const auto& [each, length] : freed) release(each, length);
}

void KivPixelBlockPool::drain() {
    std::map<uint64_t, Kept> freed;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        freed.swap(kept_);
        bySize_.clear();
        keptBytes_ = 0;
    }
    for (const auto& [order, kept] : freed) release(kept.block, kept.bytes);
}

uint64_t KivPixelBlockPool::keptBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return keptBytes_;
}

uint64_t KivPixelBlockPool::mappedBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return mappedBytes_;
}
