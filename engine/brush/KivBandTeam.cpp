#include "engine/brush/KivBandTeam.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <immintrin.h>

namespace {

// How long a helper with nothing to do keeps looking before it gives its worker
// back: longer than the gap between one dab's pieces of work and the next's,
// short enough that the pool is free again soon after the stroke's call.
constexpr std::chrono::microseconds kLookTime{100};

// The most bands one piece of work is cut into (they are counted in 16 bits).
constexpr int kMostBands = 0xFFFF;

// A hint to the core between looks at the ticket, not a sleep.
inline void waitAMoment() { _mm_pause(); }

}  // namespace

// The work in hand as one ticket: its number (upper 32 bits), its band count
// (16 bits) and the next band to take (the low 16 bits). A band is taken by
// moving the ticket on, so that a helper late from an earlier piece can never
// take a band of this one with that piece's function.
struct KivBandTeam::State {
    std::atomic<uint64_t> ticket{0};
    std::atomic<const std::function<void(int)>*> band{nullptr};
    std::atomic<int> done{0};
    std::atomic<std::size_t> helpers{0};
    std::atomic<bool> closing{false};

    // Takes the next band of the work in hand and lays it; false when none is left.
    bool layNextBand() {
        uint64_t ticket = this->ticket.load(std::memory_order_acquire);
        int next = 0;
        do {
            next = int(ticket & 0xFFFF);
            if (next >= int((ticket >> 16) & 0xFFFF)) return false;
        } while (!this->ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                                     std::memory_order_acquire));
        // The caller waits for this band before it hands over other work: the function is this piece's.
        (*band.load(std::memory_order_acquire))(next);
        done.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }

    // A helper: lays bands as they come until it has looked for kLookTime in vain.
    void help() {
        auto idleSince = std::chrono::steady_clock::now();
        while (!closing.load(std::memory_order_relaxed)) {
            if (layNextBand()) {
                idleSince = std::chrono::steady_clock::now();
                continue;
            }
            for (int i = 0; i < 64; ++i) waitAMoment();
            if (std::chrono::steady_clock::now() - idleSince > kLookTime) break;
        }
        helpers.fetch_sub(1, std::memory_order_acq_rel);
    }
};

namespace {

// Starts helper `index` of `count` (numbered from 1), which first starts helpers
// 2·index and 2·index + 1.
void startHelper(const std::shared_ptr<KivBandTeam::State>& state, std::size_t index, std::size_t count) {
    dispatchAsyncGlobal([state, index, count] {
        for (std::size_t child = 2 * index; child <= std::min(count, 2 * index + 1); ++child)
            startHelper(state, child, count);
        state->help();
    });
}

}  // namespace

KivBandTeam::KivBandTeam() : state_(std::make_shared<State>()) {}

KivBandTeam::~KivBandTeam() { state_->closing.store(true); }

void KivBandTeam::run(int count, std::size_t helpers, const std::function<void(int)>& band) {
    if (count <= 0) return;
    const std::size_t workers = dispatchWorkerCount();
    helpers = std::min({helpers, std::size_t(count - 1), workers > 0 ? workers - 1 : 0});
    if (helpers == 0 || count > kMostBands) {
        for (int i = 0; i < count; ++i) band(i);
        return;
    }
    State& state = *state_;
    const uint64_t number = (state.ticket.load() >> 32) + 1;
    state.band.store(&band, std::memory_order_release);
    state.done.store(0, std::memory_order_release);
    state.ticket.store(number << 32 | uint64_t(count) << 16, std::memory_order_release);
    // Helpers still looking from the last piece take bands at once; the missing ones are started.
    const std::size_t awake = state.helpers.load(std::memory_order_acquire);
    if (awake < helpers) {
        state.helpers.fetch_add(helpers - awake, std::memory_order_acq_rel);
        startHelper(state_, 1, helpers - awake);
    }
    while (state.layNextBand()) {
    }
    // The bands helpers took are short: waiting for them is looking, not sleeping.
    while (state.done.load(std::memory_order_acquire) < count) waitAMoment();
    state.band.store(nullptr, std::memory_order_release);
}
