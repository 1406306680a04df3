#include "engine/graph/KivBandRunner.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// How long the caller, out of bands, looks for the helpers to finish theirs
// before it sleeps: a band lasts tens of microseconds, a sleep and a wake as long.
constexpr std::chrono::microseconds kSpinTime{200};

// The most bands one piece is cut into (they are counted in 16 bits); more run as several pieces.
constexpr std::size_t kMostBands = 0xFFFF;

}  // namespace

// What a caller shares with its helpers. The piece in hand is one ticket: its
// number (upper 32 bits), its band count (16 bits) and the next band to take
// (the low 16 bits). A band is taken by moving the ticket on, so that a helper
// late from an earlier piece can never take a band of this one with that
// piece's function; and the caller waits for every band taken before it
// returns, so the function a band is run with is always still there.
struct KivBandRunner::State {
    explicit State(std::chrono::microseconds look) : lookTime(look) {}
    const std::chrono::microseconds lookTime;  // zero: a helper out of bands leaves at once
    std::atomic<uint64_t> ticket{0};
    std::atomic<const std::function<void(std::size_t)>*> band{nullptr};
    std::atomic<std::size_t> finished{0};  // bands of the piece run, failed or skipped
    std::atomic<std::size_t> helpers{0};   // looking helpers started and not yet gone
    std::atomic<bool> closing{false};
    // Moved on by letGo(): a helper that finds it moved since it began looking leaves.
    std::atomic<uint64_t> letGoCount{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> callerSleeps{false};
    std::exception_ptr firstError;
    std::mutex mutex;
    std::condition_variable allDone;

    static std::size_t countOf(uint64_t ticket) { return std::size_t((ticket >> 16) & 0xFFFF); }

    bool bandsLeft() const {
        const uint64_t now = ticket.load(std::memory_order_acquire);
        return std::size_t(now & 0xFFFF) < countOf(now);
    }

    // Takes the next band of the piece in hand and runs it (after a failure,
    // skips it); false when none is left.
    bool layNextBand() {
        uint64_t now = ticket.load(std::memory_order_acquire);
        std::size_t next = 0;
        do {
            next = std::size_t(now & 0xFFFF);
            if (next >= countOf(now)) return false;
        } while (!ticket.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        if (!failed.load(std::memory_order_relaxed)) {
            try {
                (*band.load(std::memory_order_acquire))(next);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!firstError) firstError = std::current_exception();
                failed.store(true);
            }
        }
        if (finished.fetch_add(1) + 1 == countOf(now) && callerSleeps.load()) {
            { const std::lock_guard<std::mutex> lock(mutex); }
            allDone.notify_all();
        }
        return true;
    }

    // A helper: runs bands as they come; out of bands, leaves at once, or
    // after looking for lookTime in vain.
    void help() {
        const bool looks = lookTime.count() > 0;
        const uint64_t letGoAtStart = letGoCount.load(std::memory_order_acquire);
        auto idleSince = std::chrono::steady_clock::now();
        while (!closing.load(std::memory_order_relaxed)) {
            if (layNextBand()) {
                if (looks) idleSince = std::chrono::steady_clock::now();
                continue;
            }
            if (!looks) return;
            for (int i = 0; i < 64; ++i) KivBandRunner::relax();
            if (letGoCount.load(std::memory_order_acquire) != letGoAtStart) break;
            if (std::chrono::steady_clock::now() - idleSince > lookTime) break;
        }
        if (looks) helpers.fetch_sub(1, std::memory_order_acq_rel);
    }
};

namespace {

using State = KivBandRunner::State;

// Starts helper `index` of `count` (numbered from 1), which first starts helpers
// 2·index and 2·index + 1. A helper of a one-off piece that starts after every
// band is taken has nothing to do and wakes no one.
void startHelper(const std::shared_ptr<State>& state, std::size_t index, std::size_t count) {
    dispatchAsyncGlobal([state, index, count] {
        if (state->lookTime.count() == 0 && !state->bandsLeft()) return;
        for (std::size_t child = 2 * index; child <= std::min(count, 2 * index + 1); ++child)
            startHelper(state, child, count);
        state->help();
    });
}

// Runs one piece of at most kMostBands bands with 1 ≤ helpers < count.
void runOne(const std::shared_ptr<State>& shared, std::size_t count, std::size_t helpers,
            const std::function<void(std::size_t)>& band) {
    State& state = *shared;
    const uint64_t number = (state.ticket.load() >> 32) + 1;
    state.band.store(&band, std::memory_order_release);
    state.finished.store(0);
    state.failed.store(false);
    state.callerSleeps.store(false);
    state.ticket.store(number << 32 | uint64_t(count) << 16, std::memory_order_release);
    if (state.lookTime.count() == 0) {
        startHelper(shared, 1, helpers);
    } else {
        // Helpers still looking from the last piece take bands at once; the missing ones are started.
        const std::size_t awake = state.helpers.load(std::memory_order_acquire);
        if (awake < helpers) {
            state.helpers.fetch_add(helpers - awake, std::memory_order_acq_rel);
            startHelper(shared, 1, helpers - awake);
        }
    }
    while (state.layNextBand()) {
    }
    const auto done = [&] { return state.finished.load() == count; };
    if (!done()) {
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        while (!done() && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 32 && !done(); ++i) KivBandRunner::relax();
        }
        if (!done()) {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.callerSleeps.store(true);
            state.allDone.wait(lock, done);
        }
    }
    // No helper runs a band of this piece any more.
    state.band.store(nullptr, std::memory_order_release);
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        std::swap(error, state.firstError);
    }
    if (error) std::rethrow_exception(error);
}

void runInPieces(const std::shared_ptr<State>& state, std::size_t count, std::size_t helpers,
                 const std::function<void(std::size_t)>& band) {
    if (count <= kMostBands) {
        runOne(state, count, helpers, band);
        return;
    }
    for (std::size_t first = 0; first < count; first += kMostBands) {
        const std::size_t size = std::min(kMostBands, count - first);
        const std::function<void(std::size_t)> part = [&band, first](std::size_t i) { band(first + i); };
        if (size < 2) {
            part(0);
        } else {
            runOne(state, size, std::min(helpers, size - 1), part);
        }
    }
}

}  // namespace

void KivBandRunner::relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

std::size_t KivBandRunner::helpersFor(double pixels, std::size_t bands) {
    if (bands < 2 || !(pixels >= 2 * kPixelsPerHelper)) return 0;
    const double wanted = pixels / kPixelsPerHelper - 1;
    return std::min({std::size_t(wanted), bands - 1, dispatchWorkerCount()});
}

void KivBandRunner::run(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& band) {
    if (count == 0) return;
    helpers = std::min(helpers, count - 1);
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) band(i);
        return;
    }
    runInPieces(std::make_shared<State>(std::chrono::microseconds{0}), count, helpers, band);
}

KivBandRunner::KivBandRunner(std::chrono::microseconds lookTime) : state_(std::make_shared<State>(lookTime)) {}

KivBandRunner::~KivBandRunner() { state_->closing.store(true); }

void KivBandRunner::letGo() { state_->letGoCount.fetch_add(1, std::memory_order_acq_rel); }

void KivBandRunner::runPiece(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& band) {
    if (count == 0) return;
    const std::size_t workers = dispatchWorkerCount();
    helpers = std::min({helpers, count - 1, workers > 0 ? workers - 1 : 0});
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) band(i);
        return;
    }
    runInPieces(state_, count, helpers, band);
}
