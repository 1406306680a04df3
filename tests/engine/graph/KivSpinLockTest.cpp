#include "engine/graph/KivSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads taking the lock over and over: never two inside at once, and every
// update made inside survives (a plain counter, not an atomic one).
TEST(KivSpinLockTest, HoldersNeverOverlapAndTheirWritesAreSeen) {
    constexpr int kThreads = 8, kRounds = 20000;
    KivSpinLock lock;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long long counter = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                const std::lock_guard<KivSpinLock> hold(lock);
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                ++counter;
                inside.fetch_sub(1);
            }
        });
    go.store(true);
    for (std::thread& each : threads) each.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, static_cast<long long>(kThreads) * kRounds);
}

}  // namespace
