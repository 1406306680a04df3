#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

// How a sample's time grows with its dabs: the least-squares line through
// (dabs, milliseconds) of every sample, its slope as "sample_ms_per_dab" and
// its value at no dab as "sample_ms_fixed" (what a sample costs whatever it
// lays: the composite of what it changed, the call's set-up). Where samples'
// dab counts differ, this tells whether the slow samples are slow because they
// lay more dabs (the slope) or because of what every sample does (the fixed
// part). Nothing is reported when the counts are all the same.
inline void reportSampleDabFit(benchmark::State& state, const std::vector<double>& samples,
                               const std::vector<int>& dabs) {
    const std::size_t n = samples.size();
    if (n < 2 || dabs.size() != n) return;
    double meanDabs = 0, meanMs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanDabs += dabs[i];
        meanMs += samples[i];
    }
    meanDabs /= double(n);
    meanMs /= double(n);
    double covariance = 0, variance = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = dabs[i] - meanDabs;
        covariance += d * (samples[i] - meanMs);
        variance += d * d;
    }
    if (variance <= 0) return;
    const double slope = covariance / variance;
    state.counters["sample_ms_per_dab"] = slope;
    state.counters["sample_ms_fixed"] = meanMs - slope * meanDabs;
}
