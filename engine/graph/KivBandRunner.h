#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

// Runs the bands of a CPU pixel loop on the calling thread and on helpers from
// the worker pool. The caller wakes one helper only; each helper, as it starts,
// wakes the next two of the tree before laying bands. Waking a sleeping worker
// costs the waker tens of microseconds on a virtual machine, so a caller
// waking every helper itself (as dispatchApply does) spends more time on the
// wakes than on its share of a tile's bands; in the tree the wakes spread over
// the helpers, which have nothing else to do then. Bands are taken in order,
// each by whoever comes first; the caller lays bands too, so the work is done
// even when no helper comes.
//
// Two forms. A one-off piece of work runs through the static run(): a helper
// that starts after every band is taken returns at once and wakes no one. A
// caller that sends piece after piece within a short while (a wet brush's
// pick-up and dab, dab after dab) holds a runner made with a look time and
// sends its pieces through runPiece(): a helper that finds no band left keeps
// looking for that long before it gives its worker back, so the next piece
// finds it awake instead of paying for a wake-up (as much as the piece itself).
// Such a runner has one caller at a time; its helpers hold the shared state,
// not the runner, which may go while they still look: they then leave.
class KivBandRunner {
public:
    // Pixels of a loop's work (about a microsecond's worth a thousand pixels)
    // that pay for waking one helper.
    static constexpr double kPixelsPerHelper = 32.0 * 1024.0;

    // How long the helpers of a runner sent piece after piece look for the next
    // one: longer than the gap between one dab's pieces of work and the next's,
    // short enough that the pool is free again soon after the stroke's call.
    static constexpr std::chrono::microseconds kLookTime{100};

    // The helpers worth waking for `pixels` of work cut into `bands` bands: one
    // for every kPixelsPerHelper beyond the first, at most one per band beyond
    // the caller's and one per worker of the pool.
    static std::size_t helpersFor(double pixels, std::size_t bands);

    // Runs band(0) … band(count − 1), each exactly once, on the caller and at
    // most `helpers` workers, and returns when all have run. After a band
    // throws, the bands not yet begun are skipped and the first exception is
    // rethrown here.
    static void run(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& band);

    // A runner for piece after piece whose helpers look for `lookTime` before leaving.
    explicit KivBandRunner(std::chrono::microseconds lookTime);
    ~KivBandRunner();
    KivBandRunner(const KivBandRunner&) = delete;
    KivBandRunner& operator=(const KivBandRunner&) = delete;

    // As run(), for one piece of the series; helpers still looking from the
    // last piece take bands at once. At most one worker fewer than the pool
    // has helps, since looking helpers keep theirs.
    void runPiece(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& band);

    // The helpers looking for a next piece give their workers back at once:
    // the series has ended for now, and whoever uses the pool next (the
    // composite of what the pieces drew) would otherwise find it busy with
    // them until their look time is up. The next piece wakes helpers anew.
    void letGo();

    // One step of a thread waiting spinning for another: the processor's pause, or a yield.
    static void relax();

    struct State;

private:
    std::shared_ptr<State> state_;
};
