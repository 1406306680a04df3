/*
 * Checks a SerialQueue in its two modes. With manual mode off, tasks run on a thread of the queue
 * and the test waits on a promise; with it on, tasks wait until runPending() runs them on the
 * calling thread.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

TEST(SerialQueueTest, RunsTasksOneAfterAnotherInOrderOffTheCallingThread) {
    SerialQueue::setManual(false);
    SerialQueue queue("serial");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> finished;
    for (int index = 0; index < 20; ++index) {
        queue.async([&, index](const SerialQueue::CancelQuery&) {
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back(index);
            threads.push_back(std::this_thread::get_id());
            // The last task releases the waiting test, which by then can rely on the 19 earlier
            // ones having run.
            if (index == 19) finished.set_value();
        });
    }
    finished.get_future().wait();
    std::vector<int> expected(20);
    for (int index = 0; index < 20; ++index) expected[index] = index;
    EXPECT_EQ(order, expected);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    // One thread ran all 20 tasks.
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 20);
}

TEST(SerialQueueTest, CancellingDropsWaitingTasksAndTellsTheRunningOne) {
    // The mode is taken when the queue is built: this one stays manual although the setting is
    // turned off again at once.
    SerialQueue::setManual(true);
    SerialQueue queue("manual");
    SerialQueue::setManual(false);
    std::vector<std::string> log;
    queue.async([&](const SerialQueue::CancelQuery& isCancelled) {
        log.push_back(isCancelled() ? "first cancelled at start" : "first runs");
        // The query is live: it answers false before this call and true after it, within the same
        // task.
        queue.cancelAllOperations();  // as the user's cancel, while it runs
        log.push_back(isCancelled() ? "first told" : "first not told");
    });
    queue.async([&](const SerialQueue::CancelQuery&) { log.push_back("second runs"); });
    EXPECT_EQ(queue.pendingCount(), 2u);
    // Two tasks were waiting, but the first dropped the second, so one ran.
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"first runs", "first told"}));

    // Work queued after a cancel runs as usual.
    queue.async([&](const SerialQueue::CancelQuery& isCancelled) { log.push_back(isCancelled() ? "x" : "third runs"); });
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(log.back(), "third runs");
}
