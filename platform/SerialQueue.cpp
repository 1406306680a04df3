/*
 * Runs queued tasks one after another, on a worker thread or, for a manual queue, inside
 * runPending(). The mutex in Shared guards the task list, the stop flag and a generation counter.
 * Each entry carries the generation it was queued under, and cancelling raises the counter, so
 * run() and the query given to the task can tell that the entry is out of date.
 */
#include "platform/SerialQueue.h"

#include <atomic>

namespace {

std::atomic<bool>& manualQueues() {
    static std::atomic<bool> manual{false};
    return manual;
}

}  // namespace

void SerialQueue::setManual(bool manual) { manualQueues() = manual; }

// The manual setting is read once here; changing it later does not affect this queue.
SerialQueue::SerialQueue(QString name) : name_(std::move(name)), manual_(manualQueues()) {
    if (manual_) return;
    worker_ = std::thread([shared = shared_] {
        for (;;) {
            Entry entry;
            {
                std::unique_lock<std::mutex> lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
                // Waking with no tasks left means the queue is stopping, so the thread ends.
                if (shared->tasks.empty()) return;
                entry = std::move(shared->tasks.front());
                shared->tasks.pop_front();
            }
            // Run without the lock, so that the task may queue or cancel work. A cancel that slips
            // in after the entry was taken is caught by the first check in run().
            run(shared, std::move(entry));
        }
    });
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        // Makes the running task's query answer true, so that it can end early; join() below waits
        // for it.
        ++shared_->generation;
        shared_->tasks.clear();
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SerialQueue::run(const std::shared_ptr<Shared>& shared, Entry entry) {
    const std::uint64_t generation = entry.generation;
    const CancelQuery isCancelled = [shared, generation] {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        // An entry queued at generation 3 counts as cancelled once cancelAllOperations() has moved
        // the counter to 4.
        return shared->generation != generation;
    };
    if (entry.task && !isCancelled()) entry.task(isCancelled);
}

void SerialQueue::async(Task task) {
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        // The stamp is taken under the same lock as the push, so a task queued after a cancel
        // belongs to the new generation.
        shared_->tasks.push_back({std::move(task), shared_->generation});
    }
    shared_->wake.notify_one();
}

void SerialQueue::cancelAllOperations() {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->generation;
    shared_->tasks.clear();
}

std::size_t SerialQueue::pendingCount() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->tasks.size();
}

std::size_t SerialQueue::runPending() {
    if (!manual_) return 0;
    std::size_t ran = 0;
    for (;;) {
        Entry entry;
        {
            const std::lock_guard<std::mutex> lock(shared_->mutex);
            if (shared_->tasks.empty()) return ran;
            entry = std::move(shared_->tasks.front());
            shared_->tasks.pop_front();
        }
        run(shared_, std::move(entry));
        ++ran;
    }
}
