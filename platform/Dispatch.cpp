/*
 * Forwards each dispatch call to one of two shared objects: concurrent and background work goes to
 * the worker pool, work bound to the main thread and the thread test to the main queue.
 */
#include "platform/Dispatch.h"

#include "platform/MainQueue.h"
#include "platform/WorkerPool.h"

void dispatchApply(std::size_t n, const std::function<void(std::size_t)>& block) {
    WorkerPool::shared().apply(n, block);
}

void dispatchAsyncGlobal(std::function<void()> task) { WorkerPool::shared().async(std::move(task)); }

void dispatchAsyncMain(std::function<void()> task) { MainQueue::shared().async(std::move(task)); }

void dispatchSyncMain(const std::function<void()>& task) { MainQueue::shared().sync(task); }

bool isMainThread() { return MainQueue::shared().isMainThread(); }

std::size_t dispatchWorkerCount() { return WorkerPool::shared().threadCount(); }
