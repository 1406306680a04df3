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

}  // namespace

std::shared_ptr<MainTimer> MainTimer::scheduledTimer(double delay, Task task) {
    Scheduler& s = scheduler();
    const double fireTime = MediaClock::now() + std::max(delay, 0.0);
    auto timer = std::make_shared<MainTimer>(fireTime, std::move(task), s.nextOrder++);
    if (!timer->isValid()) return timer;
    s.pending.push_back(timer);
    if (s.context) {
        const auto milliseconds = static_cast<int>(std::ceil(std::max(delay, 0.0) * 1000.0));
        QTimer::singleShot(milliseconds, s.context.data(), [] { MainTimer::fireDueTimers(); });
    }
    return timer;
}

void MainTimer::invalidate() {
    task_ = nullptr;
    auto& pending = scheduler().pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(), [this](const auto& t) { return t.get() == this; }),
                  pending.end());
}

std::size_t MainTimer::fireDueTimers() {
    std::size_t ran = 0;
    for (;;) {
        auto& pending = scheduler().pending;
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
    for (const auto& timer : s.pending) timer->task_ = nullptr;
    s.pending.clear();
    s.context = nullptr;
}
