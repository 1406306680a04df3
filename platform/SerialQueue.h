#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A queue of work that runs one task at a time, in the order given, on a
// thread of its own (an operation queue limited to one operation). Cancelling
// drops the tasks not yet started and tells the running one through the
// query it was handed. Destroying the queue cancels and waits for the
// running task. Tests make queues that hold their tasks until `runPending()`
// runs them on the test's thread (`setManual`), so nothing waits on a thread.
class SerialQueue {
public:
    // Whether the task has been cancelled since it was queued.
    using CancelQuery = std::function<bool()>;
    using Task = std::function<void(const CancelQuery& isCancelled)>;

    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& name() const { return name_; }
    void async(Task task);
    void cancelAllOperations();
    // Tasks queued and not yet started.
    std::size_t pendingCount() const;

    // Queues made while manual is on hold their tasks for `runPending`.
    static void setManual(bool manual);
    // Runs the held tasks (those queued meanwhile too) on the calling thread; how many ran.
    std::size_t runPending();

private:
    struct Entry {
        Task task;
        std::uint64_t generation = 0;
    };
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<Entry> tasks;
        std::uint64_t generation = 0;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<Shared>& shared, Entry entry);

    QString name_;
    bool manual_ = false;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread worker_;
};
