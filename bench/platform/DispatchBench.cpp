#include "bench/BenchReference.h"
#include "platform/Dispatch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The cost of one dispatchApply over three row bands of a 1 MiB tile, as the CPU
// pixel loops use it; against the same three bands run one after another on
// the calling thread.
void BM_DispatchApplyThreeBands(benchmark::State& state) {
    std::vector<unsigned char> rows(512 * 512 * 4);
    const auto band = [&](std::size_t k) {
        for (std::size_t y = k; y < 512; y += 3) std::memset(rows.data() + y * 2048, int(y + k), 2048);
    };
    measureAgainstReference(
        state,
        [&] {
            dispatchApply(3, band);
            benchmark::DoNotOptimize(rows.data());
        },
        [&] {
            for (std::size_t k = 0; k < 3; ++k) band(k);
            benchmark::DoNotOptimize(rows.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(BM_DispatchApplyThreeBands)->UseManualTime();

// Plain memory bandwidth, to hold the pixel benchmarks against.
void BM_Memcpy64MiB(benchmark::State& state) {
    std::vector<unsigned char> a(64 << 20, 1), b(64 << 20);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy64MiB);

}  // namespace
