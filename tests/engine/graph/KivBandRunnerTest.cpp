#include "engine/graph/KivBandRunner.h"

#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

// Piece after piece through one runner, as a wet brush hands over its dabs and
// pick-ups, with helpers still looking from the piece before: every band of
// each piece runs exactly once, whether helpers are asked for or not, fewer
// than the bands or more. A helper running a band with an earlier piece's
// function would reach that piece's counts, gone by then (the sanitizers see
// it), and leave this piece's short.
TEST(KivBandRunnerTest, EveryBandOfEachPieceRunsOnceWithItsOwnFunction) {
    struct Case {
        std::size_t count, helpers;
    };
    const Case cases[] = {{1, 3}, {2, 0}, {7, 1}, {64, 3}, {200, 7}, {5, 100}};
    KivBandRunner runner(KivBandRunner::kLookTime);
    for (int round = 0; round < 20; ++round)
        for (const Case& c : cases) {
            std::vector<std::atomic<int>> runs(c.count);
            for (auto& each : runs) each.store(0);
            std::atomic<int> strays{0};
            runner.runPiece(c.count, c.helpers, [&](std::size_t band) {
                if (band >= c.count) {
                    strays.fetch_add(1);
                    return;
                }
                runs[band].fetch_add(1);
            });
            EXPECT_EQ(strays.load(), 0);
            for (std::size_t band = 0; band < c.count; ++band)
                EXPECT_EQ(runs[band].load(), 1) << "band " << band << " of " << c.count;
        }
}

// A runner let go while its helpers still look for work leaves them nothing to
// reach: the next runner's work runs whole (the sanitizers see any stray access).
TEST(KivBandRunnerTest, ARunnerLetGoWhileItsHelpersLookIsLeftBehindSafely) {
    for (int round = 0; round < 10; ++round) {
        auto runner = std::make_unique<KivBandRunner>(KivBandRunner::kLookTime);
        std::atomic<int> ran{0};
        runner->runPiece(32, 4, [&](std::size_t) { ran.fetch_add(1); });
        runner.reset();
        EXPECT_EQ(ran.load(), 32);
    }
    KivBandRunner next(KivBandRunner::kLookTime);
    std::atomic<int> ran{0};
    next.runPiece(16, 2, [&](std::size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 16);
}

// Helpers looking for a next piece, let go, give their workers back at once
// however long they would look: afterwards every worker of the pool takes a
// task of its own together (kept looking, all but one would be held).
TEST(KivBandRunnerTest, LetGoHelpersFreeTheirWorkersAtOnce) {
    const std::size_t workers = dispatchWorkerCount();
    ASSERT_GE(workers, 2u);
    KivBandRunner runner(std::chrono::hours(1));
    // Every band waits until the caller and all of the pool's workers but one
    // have each taken one, so that those workers all end the piece looking.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<std::size_t> joined{0};
    runner.runPiece(4 * workers, workers - 1, [&](std::size_t) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (threads.insert(std::this_thread::get_id()).second) joined.fetch_add(1);
        }
        while (joined.load() < workers) KivBandRunner::relax();
    });
    runner.letGo();
    auto started = std::make_shared<std::atomic<std::size_t>>(0);
    auto finished = std::make_shared<std::atomic<std::size_t>>(0);
    for (std::size_t i = 0; i < workers; ++i)
        dispatchAsyncGlobal([started, finished, workers] {
            started->fetch_add(1);
            while (started->load() < workers) KivBandRunner::relax();
            finished->fetch_add(1);
        });
    while (finished->load() < workers) KivBandRunner::relax();
    EXPECT_EQ(finished->load(), workers);
}

// More bands than one piece counts run as several pieces, each band once, in either form.
TEST(KivBandRunnerTest, ManyBandsRunAsSeveralPiecesEachBandOnce) {
    const std::size_t count = 3 * 0xFFFF + 5;
    KivBandRunner runner(KivBandRunner::kLookTime);
    for (const bool pieces : {false, true}) {
        std::vector<std::atomic<int>> runs(count);
        for (auto& each : runs) each.store(0);
        const auto band = [&](std::size_t index) { runs[index].fetch_add(1, std::memory_order_relaxed); };
        if (pieces)
            runner.runPiece(count, 3, band);
        else
            KivBandRunner::run(count, 3, band);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i) wrong += runs[i].load() != 1;
        EXPECT_EQ(wrong, 0u) << (pieces ? "piece after piece" : "one-off");
    }
}

// A band of a piece that throws: the caller gets the error, and the runner's next piece runs whole.
TEST(KivBandRunnerTest, AThrowingPieceLeavesTheRunnerWhole) {
    KivBandRunner runner(KivBandRunner::kLookTime);
    EXPECT_THROW(runner.runPiece(50, 3,
                                 [](std::size_t band) {
                                     if (band == 0) throw std::runtime_error("band");
                                 }),
                 std::runtime_error);
    std::atomic<int> ran{0};
    runner.runPiece(50, 3, [&](std::size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace
