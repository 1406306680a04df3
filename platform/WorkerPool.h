#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed pool of worker threads standing in for the global concurrent queues.
class WorkerPool {
public:
    // The process-wide pool, one thread per processor the process may run on
    // (at least two).
    static WorkerPool& shared();

    explicit WorkerPool(unsigned threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

    // Runs the task on some worker, later.
    void async(std::function<void()> task);

    // Runs block(0) … block(n − 1), each exactly once, spread over the workers and
    // the calling thread, and returns when all have finished. Safe to call from a worker.
    // When a call throws, the indices not yet started are skipped, every thread
    // still running one finishes, and the first exception is rethrown here.
    void apply(std::size_t n, const std::function<void(std::size_t)>& block);

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};
