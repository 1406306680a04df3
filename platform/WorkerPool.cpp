#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <memory>

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()));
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
struct ApplyState {
    explicit ApplyState(std::size_t count, const std::function<void(std::size_t)>& b) : n(count), block(b) {}
    const std::size_t n;
    const std::function<void(std::size_t)>& block;
    std::atomic<std::size_t> next{0};
    std::size_t finished = 0;
    std::mutex mutex;
    std::condition_variable allDone;

    // Takes indices until none are left; returns how many this caller ran.
    void work() {
        std::size_t ran = 0;
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            block(i);
            ++ran;
        }
        if (ran > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            finished += ran;
            if (finished == n) allDone.notify_all();
        }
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
    state->allDone.wait(lock, [&] { return state->finished == state->n; });
}
