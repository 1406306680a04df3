/*
 * Times KivHistogram over a generated RGBA picture against a hand-written threaded count of the
 * same bytes, then compares one bin of the two results. Both sides use three threads, so the ratio
 * reflects the work done rather than the core count. The storage manager is reset and given its
 * directory and core count before the storage is created, and is reset again at the end while the
 * temporary directory still exists.
 */
#include "bench/BenchReference.h"

#include "engine/adjustments/KivHistogram.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kHistogramWidth = 4000;
constexpr int kHistogramHeight = 3000;
constexpr int kHistogramThreads = 3;

// The least a count of the same bytes does: the six rows counted by a plain
// loop on three threads, each into its own table, summed at the end.
void referenceCount(const uint8_t* pixels, std::array<uint32_t, 1536>& total) {
    // Six rows of 256 bins lie end to end: the four channels at 0, 256, 512 and 768, saturation at
    // 1024 and the largest colour channel at 1280. A table for each thread lets the counting run
    // without locks or atomics.
    std::array<std::array<uint32_t, 1536>, kHistogramThreads> tables{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kHistogramThreads; ++t)
        threads.emplace_back([&, t] {
            auto& table = tables[std::size_t(t)];
            // Thread t takes rows t, t + 3, t + 6 and so on, so each row is counted exactly once.
            for (int y = t; y < kHistogramHeight; y += kHistogramThreads) {
                const uint8_t* p = pixels + std::size_t(y) * kHistogramWidth * 4;
                for (int x = 0; x < kHistogramWidth; ++x, p += 4) {
                    const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
                    ++table[p[0]];
                    ++table[256 + p[1]];
                    ++table[512 + p[2]];
                    ++table[768 + p[3]];
                    ++table[1280 + std::size_t(high)];
                    // Near-grey pixels are left out of the saturation row, which also keeps high
                    // above 0 for the division. With high 200 and low 100, 127.5 rounds to 128 and
                    // bin 1152 goes up.
                    if (high - low > 10) ++table[1024 + std::size_t(std::lround(255.0f * float(high - low) / float(high)))];
                }
            }
        });
    for (auto& thread : threads) thread.join();
    // The caller passes the same array on every run, so old counts must be cleared or they would
    // add up.
    total.fill(0);
    for (const auto& table : tables)
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += table[i];
}

// The histogram of a 4000 × 3000 picture on three workers against the plain count.
void BM_HistogramCount(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivStorageManager::sharedInstance().setCpuCores(kHistogramThreads);
    auto source =
        KivStorage2::initWithSize(CGSizeMake(kHistogramWidth, kHistogramHeight), std::nullopt, KivPixelFormat::RGBA8);
    source->allocRAM();
    for (int y = 0; y < kHistogramHeight; ++y)
        for (int x = 0; x < kHistogramWidth; ++x) {
            // The casts wrap modulo 256: x = 100, y = 50 gives 750, stored as 238. Alpha stays
            // within 128 to 255.
            uint8_t* p = source->data8() + std::size_t(y) * std::size_t(source->bytesPerRow()) + std::size_t(x) * 4;
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(x ^ y);
            p[2] = uint8_t(y * 3);
            p[3] = uint8_t(128 + (x + y) % 128);
        }
    KivHistogram histogram;
    std::array<uint32_t, 1536> reference{};
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(histogram.generateHistogramFromStorage(source.get(), nullptr)); },
        [&] { referenceCount(source->data8(), reference); });
    // Only the bin for value 200 is compared, at index 1480 of the reference.
    if (histogram.countAt(KivHistogram::Value, 200) != reference[1280 + 200]) state.SkipWithError("the counts differ");
    histogram.cleanup();
    source->cleanup();
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_HistogramCount)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
