#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the program's event loop until the condition holds; false when it never
// did within a generous number of turns. For the drivers of the end-to-end
// tests, which run inside the real program.
inline bool runEventsUntil(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 6000; ++turn) {
        if (condition()) return true;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}
