#include "platform/Dispatch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The cost of one dispatchApply over three row bands, as the CPU pixel loops use it.
void BM_DispatchApplyThreeBands(benchmark::State& state) {
    std::vector<unsigned char> rows(512 * 512 * 4);
    for (auto _ : state) {
        dispatchApply(3, [&](std::size_t k) {
            for (std::size_t y = k; y < 512; y += 3) std::memset(rows.data() + y * 2048, int(y), 2048);
        });
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(BM_DispatchApplyThreeBands);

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
