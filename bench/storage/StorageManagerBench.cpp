#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A fresh manager with its swap files in a directory of its own.
struct FreshManager {
    FreshManager() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    }
    ~FreshManager() { KivStorageManager::resetSharedInstance(); }
    QTemporaryDir directory;
};

// Swapping 100 painted 512 × 512 tiles out to files and bringing them back to the GPU.
void BM_SwapOutAndBack100Tiles(benchmark::State& state) {
    FreshManager fresh;
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    for (int i = 0; i < 100; ++i) {
        auto tile = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
        tile->lockInRAMToWrite();
        std::memset(tile->data8(), 40 + i, tile->sizeInBytes());
        tile->unlock();
        tiles.push_back(tile);
    }
    for (auto _ : state) {
        for (const auto& tile : tiles) {
            if (!tile->swap()) {
                state.SkipWithError("a tile could not be swapped out");
                return;
            }
        }
        for (const auto& tile : tiles) tile->moveToVRAM();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 100 * 1048576);
}
BENCHMARK(BM_SwapOutAndBack100Tiles)->Unit(benchmark::kMillisecond);

// Choosing the least recently used victim among 20,000 registered buffers, as the
// budget is exceeded while tiles are touched in random order. Every tile is small
// and held in RAM so that the choice, not the pixel traffic, is measured.
void BM_LeastRecentlyUsedChoiceAmong20000(benchmark::State& state) {
    FreshManager fresh;
    auto& manager = KivStorageManager::sharedInstance();
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    tiles.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        auto tile = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, KivPixelFormat::RGBA8);
        tile->allocRAM();
        tile->setSwapEvenWhenRam(true);
        // Some are locked in RAM and stay resident: the search passes over them.
        if (i % 100 == 0) tile->setSwapEvenWhenRam(false);
        tiles.push_back(tile);
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, tiles.size() - 1);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) tiles[pick(random)]->touch();
        benchmark::DoNotOptimize(manager.oldestNotSwappedStorage());
    }
}
BENCHMARK(BM_LeastRecentlyUsedChoiceAmong20000);

}  // namespace
