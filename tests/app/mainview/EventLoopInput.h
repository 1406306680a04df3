#pragma once

#include "tests/app/mainview/EventLoopWait.h"

#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `input` from the program's own event loop, as the window system's
// events arrive, rather than from inside a driver's step (whose nested waits
// keep alive what the input deletes later); true once it ran.
inline bool deliverFromEventLoop(QWidget& window, const std::function<void()>& input) {
    bool ran = false;
    QTimer::singleShot(0, &window, [&ran, input] {
        input();
        ran = true;
    });
    return runEventsUntil([&] { return ran; });
}
