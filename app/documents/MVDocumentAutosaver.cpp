/*
 * Turns document changes into timed save requests. An armed timer ends in a call to the document,
 * which then decides what to do; the callbacks do not test whether the program is busy. That test
 * and the start of the retry timer are separate public calls, to be combined by the caller. Both
 * timers stay held until a reset drops them, and while one is held it blocks arming another of its
 * kind.
 */
#include "app/documents/MVDocumentAutosaver.h"

#include "app/documents/MVDocumentAutosaverProtocol.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/tools/KivTool.h"
#include "platform/MainTimer.h"

std::shared_ptr<MVDocumentAutosaver> MVDocumentAutosaver::initWithDocument(
    const std::weak_ptr<MVDocumentAutosaverProtocol>& document) {
    std::shared_ptr<MVDocumentAutosaver> autosaver(new MVDocumentAutosaver(document));
    // The timer callbacks capture this weak reference, so a running timer neither keeps the
    // autosaver alive nor reaches it after destruction.
    autosaver->self_ = autosaver;
    return autosaver;
}

MVDocumentAutosaver::~MVDocumentAutosaver() { resetAutosavingTimer(); }

double MVDocumentAutosaver::autosavingDelay() {
    // The setting is in minutes: 5 gives 300.0 seconds, and 0 gives 0.0, which isEnabled() takes
    // as off.
    return static_cast<double>(MVSettings::integerForKey(MVSettingDocumentAutosavingPeriod)) * 60.0;
}

void MVDocumentAutosaver::setAutosavingTimer() {
    if (!isEnabled() || periodicAutosavingTimer_) return;
    // Fired at the delay itself, which lies within the tolerance.
    periodicAutosavingTimer_ = MainTimer::scheduledTimer(autosavingDelay(), [weak = self_] {
        if (const auto self = weak.lock()) self->autosavingTimerDidFire();
    });
}

void MVDocumentAutosaver::resetAutosavingTimer() {
    if (periodicAutosavingTimer_) periodicAutosavingTimer_->invalidate();
    periodicAutosavingTimer_.reset();
    if (retryAutosavingTimer_) retryAutosavingTimer_->invalidate();
    retryAutosavingTimer_.reset();
}

bool MVDocumentAutosaver::shouldRetryAutosaveAttempt() const {
    if (const MVAppController* app = MVAppController::sharedInstance()) {
        if (app->isPresentingModalControllers() || app->isPresentingMenu()) return true;
    }
    const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    if (processing.hasToolGestureStarted() || processing.hasControlGestureStarted()) return true;
    if (const auto document = document_.lock()) {
        if (document->isDocumentApplyingAnEffectInProgress() || document->isDocumentVideoProcessingInProgress())
            return true;
    }
    const auto tool = std::dynamic_pointer_cast<KivTool>(KivPresetGroup::activeTool());
    // With no active tool, or one that is not a KivTool, nothing here stands in the way of saving.
    return tool && !tool->saveAllowed();
}

void MVDocumentAutosaver::rescheduleAutosaveAttempt() {
    if (!isEnabled() || retryAutosavingTimer_) return;
    scheduleRetry();
}

void MVDocumentAutosaver::scheduleRetry() {
    // Repeats every interval until reset.
    retryAutosavingTimer_ = MainTimer::scheduledTimer(RetryInterval, [weak = self_] {
        const auto self = weak.lock();
        if (!self) return;
        // The next retry is armed before the document is asked. If the save completes within that
        // call and resets the timers, the new one is dropped too; armed afterwards, it would
        // survive the reset and keep retrying.
        self->scheduleRetry();
        self->autosavingTimerDidFire();
    });
}

void MVDocumentAutosaver::periodicAutosavingDelayDidChange() {
    const bool pending = periodicAutosavingTimer_ && periodicAutosavingTimer_->isValid();
    if (!isEnabled()) {
        resetAutosavingTimer();
    } else if (pending) {
        // The wait starts over with the new period: changing 5 minutes to 10 after 3 have passed
        // means a full 10 from now.
        resetAutosavingTimer();
        setAutosavingTimer();
    } else if (retryAutosavingTimer_) {
        resetAutosavingTimer();
    }
}

void MVDocumentAutosaver::autosavingTimerDidFire() {
    if (const auto document = document_.lock()) document->documentShouldAutosave();
}
