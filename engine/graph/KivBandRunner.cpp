#include "engine/graph/KivBandRunner.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How long the caller, out of bands, looks for the helpers to finish theirs
// before it sleeps: a band lasts tens of microseconds, a sleep and a wake as long.
constexpr std::chrono::microseconds kSpinTime{200};

// What one run shares with its helpers. It owns a copy of the band, so that a
// helper starting after the caller has returned finds no band left and never
// touches the caller's frame.
struct Run {
    Run(std::size_t count, std::size_t helperCount, std::function<void(std::size_t)> b)
        : bands(count), helpers(helperCount), band(std::move(b)) {}
    const std::size_t bands;
    const std::size_t helpers;
    std::function<void(std::size_t)> band;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};  // bands run, failed or skipped
    std::atomic<bool> failed{false};
    std::atomic<bool> callerSleeps{false};
    std::exception_ptr firstError;
    std::mutex mutex;
    std::condition_variable allDone;

    bool done() const { return finished.load() == bands; }

    // Takes bands until none is left; after a failure the rest are taken without running.
    void work() {
        for (std::size_t i = next.fetch_add(1); i < bands; i = next.fetch_add(1)) {
            if (!failed.load(std::memory_order_relaxed)) {
                try {
                    band(i);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (!firstError) firstError = std::current_exception();
                    failed.store(true);
                }
            }
            if (finished.fetch_add(1) + 1 == bands && callerSleeps.load()) {
                { const std::lock_guard<std::mutex> lock(mutex); }
                allDone.notify_all();
            }
        }
    }
};

// Starts helper `index` (numbered from 1), which first starts helpers 2·index and 2·index + 1.
void startHelper(const std::shared_ptr<Run>& run, std::size_t index) {
    dispatchAsyncGlobal([run, index] {
        if (run->next.load() >= run->bands) return;
        for (std::size_t child = 2 * index; child <= std::min(run->helpers, 2 * index + 1); ++child)
            startHelper(run, child);
        run->work();
    });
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
    const auto shared = std::make_shared<Run>(count, helpers, band);
    startHelper(shared, 1);
    shared->work();
    if (!shared->done()) {
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        while (!shared->done() && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 32 && !shared->done(); ++i) KivBandRunner::relax();
        }
        if (!shared->done()) {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->callerSleeps.store(true);
            shared->allDone.wait(lock, [&] { return shared->done(); });
        }
    }
    // No helper runs a band any more: the copy, and whatever it refers to, goes here on the caller.
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        error = shared->firstError;
        shared->band = nullptr;
    }
    if (error) std::rethrow_exception(error);
}
