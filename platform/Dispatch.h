#pragma once

#include <cstddef>
#include <functional>

// The dispatch calls the engine uses, on the main queue and the worker pool.

// Runs block(0) … block(n − 1) concurrently on the worker pool and waits for all.
void dispatchApply(std::size_t n, const std::function<void(std::size_t)>& block);
// Runs the task later on a worker (a global queue).
void dispatchAsyncGlobal(std::function<void()> task);
// Runs the task on the main thread at a later turn.
void dispatchAsyncMain(std::function<void()> task);
// Runs the task on the main thread and waits (at once when already there).
void dispatchSyncMain(const std::function<void()>& task);
bool isMainThread();
// How many threads the worker pool has.
std::size_t dispatchWorkerCount();
