#pragma once

#include <cstddef>
#include <functional>

// Runs the bands of a CPU pixel loop on the calling thread and on helpers from
// the worker pool. The caller wakes one helper only; each helper, as it starts,
// wakes the next two of the tree before laying bands. Waking a sleeping worker
// costs the waker tens of microseconds on a virtual machine, so a caller
// waking every helper itself (as dispatchApply does) spends more time on the
// wakes than on its share of a tile's bands; in the tree the wakes spread over
// the helpers, which have nothing else to do then. Bands are taken in order,
// each by whoever comes first; a helper that starts after every band is taken
// returns at once and wakes no one.
class KivBandRunner {
public:
    // Pixels of a loop's work (about a microsecond's worth a thousand pixels)
    // that pay for waking one helper.
    static constexpr double kPixelsPerHelper = 32.0 * 1024.0;

    // The helpers worth waking for `pixels` of work cut into `bands` bands: one
    // for every kPixelsPerHelper beyond the first, at most one per band beyond
    // the caller's and one per worker of the pool.
    static std::size_t helpersFor(double pixels, std::size_t bands);

    // Runs band(0) … band(count − 1), each exactly once, on the caller and at
    // most `helpers` workers, and returns when all have run. After a band
    // throws, the bands not yet begun are skipped and the first exception is
    // rethrown here.
    static void run(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& band);

    // One step of a thread waiting spinning for another: the processor's pause, or a yield.
    static void relax();
};
