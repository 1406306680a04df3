#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace {

// The processors this process may run on: those of its affinity mask (a
// container's share, or what taskset left it), else every hardware thread.
// Workers beyond them only take turns on the same processors, and the pixel
// loops' helpers, which wait spinning for one another, then wait for nothing
// but a turn.
unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::thread::hardware_concurrency();
}

}  // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::max(2u, usableProcessors()));
    return pool;
}

WorkerPool::WorkerPool(unsigned threadCount) {
    threads_.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i) threads_.emplace_back([this] { workerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::async(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::workerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping with nothing left
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

namespace {
// What one apply shares with its helpers. It owns a copy of the block, so a
// helper that starts after the caller has returned finds nothing left to run and
// never touches the caller's frame.
struct ApplyState {
    ApplyState(std::size_t count, std::function<void(std::size_t)> b) : n(count), block(std::move(b)) {}
    const std::size_t n;
    std::function<void(std::size_t)> block;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::size_t finished = 0;  // indices done (run, failed or skipped)
    std::size_t active = 0;    // threads inside work()
    std::exception_ptr firstError;
    std::mutex mutex;
    std::condition_variable allDone;

    // Takes indices until none are left; after a failure the remaining indices
    // are taken without running.
    void work() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++active;
        }
        std::size_t ran = 0;
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            ++ran;
            if (failed.load(std::memory_order_relaxed)) continue;
            try {
                block(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!firstError) firstError = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished += ran;
        --active;
        if (finished == n && active == 0) allDone.notify_all();
    }
};
}  // namespace

void WorkerPool::apply(std::size_t n, const std::function<void(std::size_t)>& block) {
    if (n == 0) return;
    if (n == 1) {
        block(0);
        return;
    }
    auto state = std::make_shared<ApplyState>(n, block);
    const std::size_t helpers = std::min<std::size_t>(n - 1, threads_.size());
    for (std::size_t i = 0; i < helpers; ++i) {
        async([state] { state->work(); });
    }
    state->work();
    std::unique_lock<std::mutex> lock(state->mutex);
    state->allDone.wait(lock, [&] { return state->finished == state->n && state->active == 0; });
    // No helper runs the block any more (one that starts later finds no index left):
    // its copy, and whatever it captured, goes here on the caller.
    state->block = nullptr;
    if (state->firstError) std::rethrow_exception(state->firstError);
}
