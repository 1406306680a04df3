#pragma once

#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"

// The progress alert that is up with its button, done appearing; none when no alert is shown.
inline MVProgressAlert* shownProgressAlert() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return nullptr;
    for (MVProgressAlert* alert : app->progressAlerts())
        if (alert->isVisible() && alert->button() && !alert->isBeingPresented()) return alert;
    return nullptr;
}
