#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// Splits one piece of pixel work, cut into bands of rows, across the calling
// thread and helpers from the worker pool, for work that comes again and
// again within a short while (a wet brush's pick-up and dab, dab after dab):
// a helper that finds no band left keeps looking for a short while before it
// gives its worker back, so the next piece finds it awake instead of paying
// for a wake-up (tens of microseconds on a virtual machine, as much as the
// piece itself). Missing helpers are started one from the other, the caller
// waking only the first. The caller lays bands too, so the work is done even
// when no helper comes.
//
// One caller at a time (the main thread). Helpers hold the shared state, not
// the team: the team may go while they still look, and they then leave.
class KivBandTeam {
public:
    KivBandTeam();
    ~KivBandTeam();
    KivBandTeam(const KivBandTeam&) = delete;
    KivBandTeam& operator=(const KivBandTeam&) = delete;

    // Runs band(0) … band(count − 1), each once, on the caller and up to
    // `helpers` helpers (no more than the pool has threads, less one), and
    // returns when all are done. Bands must not throw and must not overlap.
    void run(int count, std::size_t helpers, const std::function<void(int)>& band);

    struct State;

private:
    std::shared_ptr<State> state_;
};
