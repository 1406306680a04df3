#pragma once

#include <QPointer>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

// The main queue: work that must run on the main thread, one task per turn.
// Any thread may post. In the program the queue is attached to the Qt event
// loop, which runs one task per posted event; tests leave it detached and run
// turns themselves with runOne() or drain(), so nothing waits on wall time.
class MainQueue {
public:
    static MainQueue& shared();

    // Posts a task to run on the main thread after everything posted before it.
    void async(std::function<void()> task);
    // Runs the task on the main thread and waits for it; runs it at once when
    // called on the main thread. Never call from a thread the main thread is waiting for.
    void sync(const std::function<void()>& task);

    bool isMainThread() const;
    // Declares the calling thread (by default) the main thread.
    void setMainThread(std::thread::id id = std::this_thread::get_id());

    // After this, each posted task also posts one event to `context`'s thread
    // event loop, which then runs one turn. Passing null detaches.
    void attachToEventLoop(QObject* context);

    // Runs the oldest pending task; false when there was none. Main thread only.
    bool runOne();
    // Runs turns until the queue is empty (tasks posted meanwhile included) or
    // `maxTurns` have run; returns how many ran.
    std::size_t drain(std::size_t maxTurns = static_cast<std::size_t>(-1));
    std::size_t pendingCount() const;

    // Drops pending tasks and detaches; for tests.
    void reset();

private:
    MainQueue();

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::function<void()>> tasks_;
    std::thread::id mainThread_;
    QPointer<QObject> context_;
};
