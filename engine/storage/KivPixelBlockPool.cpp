#include "engine/storage/KivPixelBlockPool.h"

#include <cstdlib>
#include <iterator>
#include <vector>

KivPixelBlockPool& KivPixelBlockPool::shared() {
    // Never destroyed: buffers may give their blocks back while the program ends.
    static auto* const pool = new KivPixelBlockPool();
    return *pool;
}

KivPixelBlockPool::~KivPixelBlockPool() { drain(); }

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

void KivPixelBlockPool::give(uint8_t* block, uint64_t bytes) {
    if (!block) return;
    if (bytes < kSmallestBlock || bytes > kKeptBytes) {
        std::free(block);
        return;
    }
    std::vector<uint8_t*> freed;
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
            freed.push_back(oldest->second.block);
            kept_.erase(oldest);
        }
        const uint64_t order = nextOrder_++;
        kept_.emplace(order, Kept{block, bytes});
        bySize_.emplace(bytes, order);
        keptBytes_ += bytes;
    }
    for (uint8_t* each : freed) std::free(each);
}

void KivPixelBlockPool::drain() {
    std::map<uint64_t, Kept> freed;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        freed.swap(kept_);
        bySize_.clear();
        keptBytes_ = 0;
    }
    for (const auto& [order, kept] : freed) std::free(kept.block);
}

uint64_t KivPixelBlockPool::keptBytes() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return keptBytes_;
}
