/*
 * Keeps pending one-shot timers in a single static scheduler and runs them when their media-clock
 * time has come. scheduledTimer() queues a timer and calls wakeAt(), which starts a Qt timer if a
 * context is attached. That Qt timer, or MediaClock::advance(), enters fireDueTimers(), which
 * picks the earliest due timer on each pass until none is due. Nothing here is locked, so all of
 * it has to stay on the main thread.
 */
#include "platform/MainTimer.h"

#include "platform/MediaClock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Scheduler {
    std::vector<std::shared_ptr<MainTimer>> pending;
    std::size_t nextOrder = 0;
    QPointer<QObject> context;
};

Scheduler& scheduler() {
    static Scheduler s;
    return s;
}

// Starts a Qt timer that fires the due timers at `fireTime`, when attached.
// Should it wake a little early, it starts another for the earliest one left.
void wakeAt(double fireTime) {
    Scheduler& s = scheduler();
    if (!s.context) return;
    const double delay = std::max(fireTime - MediaClock::now(), 0.0);
    // Rounded up so that a delay of 0.0004 s waits 1 ms rather than 0, and capped at 1e9 ms so
    // that the cast fits an int.
    const auto milliseconds = static_cast<int>(std::min(std::ceil(delay * 1000.0), 1.0e9));
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, s.context.data(), [] {
        MainTimer::fireDueTimers();
        const auto& pending = scheduler().pending;
        if (pending.empty()) return;
        double earliest = pending.front()->fireTime();
        for (const auto& timer : pending) earliest = std::min(earliest, timer->fireTime());
        // After an early wake-up the timer is still pending: 2 ms short, it gets a new 2 ms wait.
        // Later timers than half a second are not rearmed here.
        if (earliest <= MediaClock::now() + 0.5) wakeAt(earliest);
    });
}

}  // namespace

std::shared_ptr<MainTimer> MainTimer::scheduledTimer(double delay, Task task) {
    Scheduler& s = scheduler();
    const double fireTime = MediaClock::now() + std::max(delay, 0.0);
    auto timer = std::make_shared<MainTimer>(fireTime, std::move(task), s.nextOrder++);
    // An empty task gives back a timer that is invalid from the start and is not queued.
    if (!timer->isValid()) return timer;
    s.pending.push_back(timer);
    wakeAt(fireTime);
    return timer;
}

void MainTimer::invalidate() {
    task_ = nullptr;
    auto& pending = scheduler().pending;
    // Erasing may release the last reference to this timer, so no member is touched afterwards.
    pending.erase(std::remove_if(pending.begin(), pending.end(), [this](const auto& t) { return t.get() == this; }),
                  pending.end());
}

std::size_t MainTimer::fireDueTimers() {
    std::size_t ran = 0;
    for (;;) {
        auto& pending = scheduler().pending;
        // The clock and the list are read afresh on each pass, since a task may schedule or
        // invalidate timers, which would leave old iterators dangling.
        const double now = MediaClock::now();
        auto due = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if ((*it)->fireTime_ > now) continue;
            if (due == pending.end() || (*it)->fireTime_ < (*due)->fireTime_ ||
                ((*it)->fireTime_ == (*due)->fireTime_ && (*it)->order_ < (*due)->order_))
                due = it;
        }
        if (due == pending.end()) return ran;
        std::shared_ptr<MainTimer> timer = *due;
        pending.erase(due);
        // Moved to a local so that the timer is already invalid while its task runs, and so that
        // invalidate() called from the task does not destroy the running function.
        Task task = std::move(timer->task_);
        timer->task_ = nullptr;
        if (task) {
            task();
            ++ran;
        }
    }
}

std::size_t MainTimer::pendingCount() {
    return scheduler().pending.size();
}

void MainTimer::attachToEventLoop(QObject* context) {
    scheduler().context = context;
}

void MainTimer::reset() {
    Scheduler& s = scheduler();
    // Handles still held by callers then report isValid() as false.
    for (const auto& timer : s.pending) timer->task_ = nullptr;
    s.pending.clear();
    s.context = nullptr;
}
