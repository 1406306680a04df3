/*
 * Checks that a parallel apply runs its indexes once, waits for them and hands on exceptions, and
 * that the main queue runs its tasks in order on the main thread. The main queue is one shared
 * object, so its tests reset it before posting. They also turn it by hand with runOne or drain,
 * since a block sent there from a worker finishes only when the main thread takes a turn.
 */
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Dispatch, ApplyRunsEveryIndexExactlyOnceAndWaits) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        std::vector<std::atomic<int>> hits(n);
        dispatchApply(n, [&](std::size_t i) {
            // Yielding on every seventh index mixes up the progress of the threads, which makes an
            // index run twice or an early return likelier to show.
            if (i % 7 == 0) std::this_thread::yield();
            hits[i].fetch_add(1);
        });
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(hits[i].load(), 1) << "n=" << n << " i=" << i;
    }
}

TEST(Dispatch, ApplyFromInsideAWorkerDoesNotDeadlock) {
    WorkerPool pool(1);  // one worker: a nested apply must be carried by the caller
    std::atomic<int> total{0};
    // Two outer calls of three inner ones give 6. An outer call that waited for the only worker
    // while occupying it would never end.
    pool.apply(2, [&](std::size_t) { pool.apply(3, [&](std::size_t) { total.fetch_add(1); }); });
    EXPECT_EQ(total.load(), 6);
}

TEST(Dispatch, AThrowingBlockIsRethrownOnTheCallerAfterEveryRunningCallEnded) {
    WorkerPool pool(4);
    for (const std::size_t failing : {std::size_t{0}, std::size_t{37}}) {
        std::atomic<int> running{0};
        std::atomic<int> ran{0};
        std::vector<std::atomic<int>> hits(200);
        const auto apply = [&](bool everyIndexThrows) {
            pool.apply(hits.size(), [&, everyIndexThrows](std::size_t i) {
                running.fetch_add(1);
                // The destructor also runs when the throw below unwinds the block, so running is 0
                // only once each call that began has left.
                struct Leave {
                    std::atomic<int>& running;
                    ~Leave() { running.fetch_sub(1); }
                } leave{running};
                hits[i].fetch_add(1);
                ran.fetch_add(1);
                std::this_thread::yield();
                if (everyIndexThrows || i == failing) throw std::runtime_error("pixel routine failed");
            });
        };
        // One failing index, then every index failing on every thread.
        for (const bool everyIndexThrows : {false, true}) {
            running = 0;
            ran = 0;
            for (auto& hit : hits) hit = 0;
            EXPECT_THROW(apply(everyIndexThrows), std::runtime_error);
            EXPECT_EQ(running.load(), 0);
            const int ranAtReturn = ran.load();
            EXPECT_GE(ranAtReturn, 1);
            // How many indexes still start after a failure depends on timing, so only the limits
            // are checked: at least one ran, none twice.
            for (const auto& hit : hits) EXPECT_LE(hit.load(), 1);
            // Nothing runs after the caller got the exception.
            pool.apply(8, [](std::size_t) {});
            EXPECT_EQ(ran.load(), ranAtReturn);
        }
    }
}

TEST(MainQueue, RunsTasksInOrderOneTurnAtATime) {
    MainQueue& queue = MainQueue::shared();
    queue.reset();
    std::vector<int> order;
    queue.async([&] {
        order.push_back(1);
        queue.async([&] { order.push_back(3); });  // posted during a turn: runs after those already queued
    });
    queue.async([&] { order.push_back(2); });
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(queue.pendingCount(), 2u);
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue.runOne());
}

TEST(MainQueue, SyncFromAWorkerRunsOnTheMainThread) {
    MainQueue& queue = MainQueue::shared();
    queue.reset();
    EXPECT_TRUE(isMainThread());
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        EXPECT_FALSE(isMainThread());
        // Blocks this worker until the loop below runs the block. Joining before that loop would
        // leave both threads waiting for each other.
        dispatchSyncMain([&] { ranOnMain = isMainThread(); });
        returned = true;
    });
    while (!returned) {
        queue.runOne();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(ranOnMain.load());
    bool inline_ = false;
    dispatchSyncMain([&] { inline_ = true; });  // on the main thread: at once
    EXPECT_TRUE(inline_);
}

}  // namespace
