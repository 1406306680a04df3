#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

// What the tests of windows under a window manager share: waiting for the
// window system's answers, and whether a window manager runs on the display.
namespace windowsystem {

// Runs the event loop until the condition holds; false when it never did
// within a generous number of turns.
inline bool runUntil(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 3000 && !condition(); ++turn) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// A window manager has taken the display: its root window names one.
inline bool windowManagerRuns() {
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty()) return false;
    QProcess query;
    query.start(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return query.waitForFinished(30000) && query.exitCode() == 0 &&
           query.readAllStandardOutput().contains("window id");
}

}  // namespace windowsystem
