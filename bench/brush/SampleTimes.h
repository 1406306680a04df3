#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

// The value at the fraction `p` of the sorted values (0 for none).
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// The median, 95th and 99th percentile of the samples' times, in milliseconds;
// given each sample's dabs too, the mean dabs of the samples at or above the 99th.
inline void reportSampleTimes(benchmark::State& state, const std::vector<double>& samples,
                              const std::vector<int>& dabs = {}) {
    state.counters["sample_median_ms"] = percentile(samples, 0.5);
    state.counters["sample_p95_ms"] = percentile(samples, 0.95);
    const double p99 = percentile(samples, 0.99);
    state.counters["sample_p99_ms"] = p99;
    if (dabs.empty() || dabs.size() != samples.size()) return;
    double slowDabs = 0;
    int slow = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] >= p99) {
            slowDabs += dabs[i];
            ++slow;
        }
    if (slow > 0) state.counters["sample_p99_dabs"] = slowDabs / slow;
}

// The processor time of every thread of the process so far, in seconds.
inline double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The page faults the process has taken so far (each a page, or a huge page,
// the kernel mapped, most of them cleared first).
inline int64_t processPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
}

// What a painter waits for and what it costs the machine: the wall seconds
// and the processor seconds of all threads spent on `runs` passes of `dabs`
// dabs in all, as dabs per second of each ("dabs_per_s", "dabs_per_cpu_s"),
// the processor seconds a pass ("cpu_ms") and their ratio to the wall time
// ("cpu_over_wall": above 1 is work spread over several threads).
inline void reportDabRates(benchmark::State& state, int64_t dabs, double wallSeconds, double cpuSeconds,
                           int64_t runs) {
    if (runs <= 0 || wallSeconds <= 0) return;
    state.counters["dabs"] = double(dabs) / double(runs);
    state.counters["dabs_per_s"] = double(dabs) / wallSeconds;
    state.counters["wall_ms"] = 1000.0 * wallSeconds / double(runs);
    state.counters["cpu_ms"] = 1000.0 * cpuSeconds / double(runs);
    state.counters["cpu_over_wall"] = cpuSeconds / wallSeconds;
    if (cpuSeconds > 0) state.counters["dabs_per_cpu_s"] = double(dabs) / cpuSeconds;
}
