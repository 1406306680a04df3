#include "engine/graph/KivBandRunner.h"

#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(KivBandRunnerTest, HelpersGrowWithTheWorkUpToTheBandsAndThePool) {
    const std::size_t workers = dispatchWorkerCount();
    struct Case {
        double pixels;
        std::size_t bands, helpers;
    };
    const double unit = KivBandRunner::kPixelsPerHelper;
    for (const Case& c : std::vector<Case>{
             {0, 16, 0},
             {unit, 16, 0},                                // the caller alone pays for itself
             {2 * unit - 1, 16, 0},
             {2 * unit, 16, 1},
             {4.5 * unit, 16, std::min<std::size_t>(3, workers)},
             {1000 * unit, 4, std::min<std::size_t>(3, workers)},  // one band beyond the caller's each
             {1000 * unit, 1, 0},
             {1000 * unit, 1000, workers},
         }) {
        EXPECT_EQ(KivBandRunner::helpersFor(c.pixels, c.bands), c.helpers) << c.pixels << " px in " << c.bands;
    }
}

TEST(KivBandRunnerTest, RunsEveryBandOnceWhateverTheHelpers) {
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(37), std::size_t(500)}) {
        for (const std::size_t helpers : {std::size_t(0), std::size_t(1), std::size_t(3), dispatchWorkerCount() + 4}) {
            std::vector<std::atomic<int>> runs(count);
            std::set<std::thread::id> threads;
            std::mutex mutex;
            KivBandRunner::run(count, helpers, [&](std::size_t band) {
                runs[band].fetch_add(1);
                const std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
            });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << i << " of " << count;
            EXPECT_LE(threads.size(), helpers + 1);
        }
    }
}

TEST(KivBandRunnerTest, ABandThatThrowsSkipsTheRestAndTheCallerGetsTheError) {
    for (const std::size_t helpers : {std::size_t(0), std::size_t(3)}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(KivBandRunner::run(200, helpers,
                                        [&](std::size_t band) {
                                            ran.fetch_add(1);
                                            if (band == 0) throw std::runtime_error("band");
                                        }),
                     std::runtime_error);
        // The caller alone stops at the failing band; with helpers, whatever
        // began before the failure was seen ran, and nothing runs after the call.
        const int settled = ran.load();
        if (helpers == 0) {
            EXPECT_EQ(settled, 1);
        }
        EXPECT_GE(settled, 1);
        KivBandRunner::run(8, helpers, [](std::size_t) {});
        EXPECT_EQ(ran.load(), settled);
    }
}

}  // namespace
