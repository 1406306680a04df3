#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Every benchmark carries its own lower bound: a reference doing the least work
// that gives the same result (liblz4 on the same bytes, a memcpy of the same
// pixels). Both run in each iteration, one after the other, so that a busy
// machine slows both alike; the benchmark's time is the measured work's, and the
// counters give the reference's time per iteration ("reference_ms") and the ratio
// of the two ("x_reference": 2 means twice the reference's time). Register with
// UseManualTime(). `untimed` runs after both, outside the measurement (clearing up
// what the work made).
template <typename Work, typename Reference, typename Untimed = void (*)()>
void measureAgainstReference(benchmark::State& state, Work&& work, Reference&& reference,
                             Untimed&& untimed = [] {}) {
    using Clock = std::chrono::steady_clock;
    double workSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const auto middle = Clock::now();
        reference();
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(middle - start).count();
        workSeconds += seconds;
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
        untimed();
    }
    if (state.iterations() > 0 && referenceSeconds > 0) {
        state.counters["reference_ms"] = 1000.0 * referenceSeconds / double(state.iterations());
        state.counters["x_reference"] = workSeconds / referenceSeconds;
    }
}
