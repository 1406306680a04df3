#pragma once

#include "app/canvas/MVCanvasController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MVAppController.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/MediaClock.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the program's event loop until the condition holds; false when it never
// did within a generous number of turns. For the drivers of the end-to-end
// tests, which run inside the real program. A driver that put the program on
// the manual media clock lets 10 ms of it pass at each turn, so the program's
// timers fire by turns of the wait, however slowly the machine runs them.
inline bool runEventsUntil(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 6000; ++turn) {
        if (condition()) return true;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        if (MediaClock::isManual()) MediaClock::advance(0.010);
    }
    return condition();
}

// Nothing runs, no progress alert is up and the canvas shows what the document holds.
inline bool programIsIdle(const MVMainViewController& mainView) {
    const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    MVAppController* app = MVAppController::sharedInstance();
    const MVDocumentCanvas* shown = mainView.shownCanvas();
    const bool drawn = !shown || !shown->controller() ||
                       (shown->controller()->refresh() == MVCanvasRefreshNone && !shown->controller()->process());
    return drawn && !processing.isProcessing() && !processing.hasToolGestureStarted() && app &&
           app->progressAlerts().empty();
}
