/*
 * Keeps a switch in step with the cloud controller by polling it. The user's turn goes straight to
 * the controller, and each tick copies the controller's state back into the switch, whatever
 * became of the request. The ticks form a chain in which each one schedules its successor; the
 * chain starts in the constructor, stops when the row loses its parent and starts again when it
 * gets one.
 */
#include "app/browser/cloud/MVPrefICloudSwitchCell.h"

#include "app/browser/cloud/MVCloudController.h"
#include "platform/MainTimer.h"

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>

MVPrefICloudSwitchCell::MVPrefICloudSwitchCell(const QString& caption, QWidget* parent)
    : MVPrefSwitchCell(caption, parent) {
    setObjectName(QStringLiteral("MVPrefICloudSwitchCell"));
    updateValue();
    runTimer();
}

MVPrefICloudSwitchCell::~MVPrefICloudSwitchCell() { killTimer(); }

void MVPrefICloudSwitchCell::runTimer() {
    // The constructor and each new parent both come here; a second chain would go on beside the
    // first.
    if (updateTimer_) return;
    const QPointer<MVPrefICloudSwitchCell> cell = this;
    // A repeating timer: each tick schedules the next one.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [cell, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!cell) return;
        cell->updateValue();
        // The function holds itself only weakly, since a strong reference would be a cycle that
        // never frees it. tick_ is the owner, so once killTimer() drops it the lock fails and the
        // chain ends, even from within a tick.
        if (const auto next = weakTick.lock()) cell->updateTimer_ = MainTimer::scheduledTimer(UpdateInterval, *next);
    };
    tick_ = tick;
    updateTimer_ = MainTimer::scheduledTimer(UpdateInterval, *tick);
}

void MVPrefICloudSwitchCell::killTimer() {
    if (updateTimer_) updateTimer_->invalidate();
    updateTimer_.reset();
    tick_.reset();
}

bool MVPrefICloudSwitchCell::event(QEvent* event) {
    const bool handled = MVPrefSwitchCell::event(event);
    // Looked at after the base class has handled the event.
    if (event->type() == QEvent::ParentChange) didMoveToSuperview();
    return handled;
}

void MVPrefICloudSwitchCell::didMoveToSuperview() {
    if (parentWidget()) {
        runTimer();
    } else {
        killTimer();
    }
}

void MVPrefICloudSwitchCell::updateValue() {
    // setChecked emits signals when the state changes. Unblocked, a refresh could pass for the
    // user's turn and ask the controller to switch storage.
    const QSignalBlocker quiet(switchControl());
    switchControl()->setChecked(MVCloudController::sharedController()->iCloudEnabled());
}

void MVPrefICloudSwitchCell::valueChanged(bool on) { MVCloudController::sharedController()->enableiCloud(on); }
