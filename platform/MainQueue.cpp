/*
 * Holds a locked queue of tasks that runOne() takes from the front, one per call. async() appends
 * and, while a context is attached, posts an event that calls runOne(); sync() builds on async()
 * and blocks until its task has run. Tasks run with the mutex released, so they may post more.
 */
#include "platform/MainQueue.h"

#include <QMetaObject>
#include <QObject>

MainQueue& MainQueue::shared() {
    static MainQueue queue;
    return queue;
}

MainQueue::MainQueue() : mainThread_(std::this_thread::get_id()) {}

void MainQueue::async(std::function<void()> task) {
    QPointer<QObject> context;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        context = context_;
    }
    if (context) {
        QMetaObject::invokeMethod(context, [this] { runOne(); }, Qt::QueuedConnection);
    }
}

void MainQueue::sync(const std::function<void()>& task) {
    // Queueing here would wait for a turn that this thread itself has to run, so the task goes
    // ahead of those pending.
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool finished = false;
    async([&] {
        task();
        std::lock_guard<std::mutex> lock(doneMutex);
        finished = true;
        // Notified under the lock, because the waiter may return and destroy the condition once it
        // can take the lock.
        doneCondition.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCondition.wait(lock, [&] { return finished; });
}

bool MainQueue::isMainThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void MainQueue::setMainThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(mutex_);
    mainThread_ = id;
}

void MainQueue::attachToEventLoop(QObject* context) {
    std::size_t pending = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        context_ = context;
        // Counted in the same locked section that sets the context, so no task is missed: 3
        // waiting here bring 3 events, and later ones post their own.
        pending = tasks_.size();
    }
    if (context) {
        for (std::size_t i = 0; i < pending; ++i) {
            QMetaObject::invokeMethod(context, [this] { runOne(); }, Qt::QueuedConnection);
        }
    }
}

bool MainQueue::runOne() {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

std::size_t MainQueue::drain(std::size_t maxTurns) {
    std::size_t turns = 0;
    while (turns < maxTurns && runOne()) ++turns;
    return turns;
}

std::size_t MainQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

void MainQueue::reset() {
    // Destroyed after the lock is released, since what the tasks capture may call back into the
    // queue on destruction.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(tasks_);
        context_ = nullptr;
    }
}
