#include "app/controls/MVUndoButton.h"

#include "app/controls/MVUndoTableViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "foundation/KivObserver.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "foundation/UIColorUIKit.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// A press that moves further than this before it is held long enough is no long press.
constexpr double AllowableMovement = 10.0;
constexpr float RepeatDelay = 0.2f;
constexpr float RepeatInterval = 0.1f;

bool activeDocumentCanShowMenu() {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    return !document || document->canShowMenu();
}

}  // namespace

MVUndoButton::MVUndoButton(const std::shared_ptr<UndoManager>& undoManager, QWidget* parent)
    : QToolButton(parent), undoManager_(undoManager) {
    setText(QStringLiteral("Undo"));
    setAutoFillBackground(true);
    setHighlighted(false);
    for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification,
                                UndoManager::DidCloseUndoGroupNotification})
        observers_.push_back(KivObserver::observeNotification(name, this, &MVUndoButton::didUndoOrRedo));
    updateButton();
}

MVUndoButton::~MVUndoButton() {
    stopLongPressTimers();
    // The main view holds the list while it is shown; the button owns it.
    delete undoController_.data();
}

void MVUndoButton::setUndoManager(const std::shared_ptr<UndoManager>& undoManager) {
    undoManager_ = undoManager;
    updateButton();
}

void MVUndoButton::setCanShowMenu(Permission canShowMenu) { canShowMenu_ = std::move(canShowMenu); }

bool MVUndoButton::canShowMenu() const { return canShowMenu_ ? canShowMenu_() : activeDocumentCanShowMenu(); }

void MVUndoButton::setRedo(bool redo) {
    redo_ = redo;
    setText(redo ? QStringLiteral("Redo") : QStringLiteral("Undo"));
    updateButton();
}

void MVUndoButton::setLongpress(bool longpress) {
    longpress_ = longpress;
    minimumPressDuration_ = longpress ? 0.1 : 0.25;
}

void MVUndoButton::setShowPopover(bool showPopover) {
    showPopover_ = showPopover;
    updateButton();
}

// --- Steps and state ---------------------------------------------------------------------------

void MVUndoButton::tapAction() {
    const auto manager = undoManager();
    if (!manager) return;
    if (redo_) {
        if (manager->canRedo()) manager->redo();
    } else if (manager->canUndo()) {
        manager->undo();
    } else {
        presentPopover();
    }
}

void MVUndoButton::updateButton() {
    if (showPopover_) {
        setEnabled(true);
        return;
    }
    const auto manager = undoManager();
    setEnabled(manager && (redo_ ? manager->canRedo() : manager->canUndo()));
}

void MVUndoButton::didUndoOrRedo(const Notification&) {
    if (!isHidden()) updateButton();
}

void MVUndoButton::setHighlighted(bool highlighted) {
    setDown(highlighted);
    QPalette colours = palette();
    colours.setColor(QPalette::Button,
                     highlighted ? qColorFromColor(navigationBarEditModeBlue()) : QColor(Qt::transparent));
    setPalette(colours);
}

// --- The history list ----------------------------------------------------------------------------

void MVUndoButton::presentPopover() {
    if (!showPopover_) return;
    // The list is a panel of the main view, which shows one panel at a time.
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // A second long press closes the list.
    if (undoController_ && app->dismissControllerIfVisible(undoController_)) return;
    const QPointer<MVUndoButton> self(this);
    app->dismissPopoverIfNecessary(false, [self](bool) {
        MVAppController* main = MVAppController::sharedInstance();
        if (!self || !main || !self->canShowMenu()) return;
        self->showUndoController(*main);
    });
}

void MVUndoButton::showUndoController(MVAppController& app) {
    if (!undoController_) {
        const QPointer<MVUndoButton> self(this);
        undoController_ = new MVUndoTableViewController(
            [self]() -> std::shared_ptr<UndoManager> { return self ? self->undoManager() : nullptr; },
            [self] { return self && self->canShowMenu(); });
    }
    undoController_->viewDidLoad();
    // Below the button in a horizontal tool bar, else at its left.
    app.presentPanel(undoController_, this);
    QWidget* view = undoController_->parentWidget();
    if (horizontal_ || !view) return;
    const QPoint anchor = mapTo(window(), QPoint(0, height() / 2));
    QPoint origin = view->mapFrom(window(), anchor) -
                    QPoint(undoController_->width(), undoController_->height() / 2);
    origin.setX(std::clamp(origin.x(), 0, std::max(0, view->width() - undoController_->width())));
    origin.setY(std::clamp(origin.y(), 0, std::max(0, view->height() - undoController_->height())));
    undoController_->move(origin);
}

// --- Long press ------------------------------------------------------------------------------------

void MVUndoButton::undoLongPressAction(LongPressState state, bool insideBounds) {
    if (showPopover_) {
        if (state == LongPressState::Began) presentPopover();
        return;
    }
    switch (state) {
    case LongPressState::Began:
        stopLongPressTimers();
        tapAction();
        if (longpress_) startLongPressTimerAfterDelay();
        break;
    case LongPressState::Changed:
        if (!insideBounds) stopLongPressTimers();
        break;
    case LongPressState::Ended:
    case LongPressState::Cancelled:
        stopLongPressTimers();
        break;
    }
}

void MVUndoButton::startLongPressTimerAfterDelay() {
    stopLongPressTimers();
    const QPointer<MVUndoButton> self(this);
    delayLongPressTimer_ = MainTimer::scheduledTimer(RepeatDelay, [self] {
        if (self) self->touchDelayLongPressAction();
    });
}

void MVUndoButton::touchDelayLongPressAction() {
    stopLongPressTimers();
    scheduleRepeat();
}

void MVUndoButton::scheduleRepeat() {
    const QPointer<MVUndoButton> self(this);
    longPressTimer_ = MainTimer::scheduledTimer(RepeatInterval, [self] {
        if (!self || !self->longPressTimer_) return;
        // Repeats until stopped.
        self->scheduleRepeat();
        self->touchLongPressAction();
    });
}

void MVUndoButton::touchLongPressAction() { tapAction(); }

void MVUndoButton::stopLongPressTimers() {
    stopDelayLongPressTimer();
    stopLongPressTimer();
}

void MVUndoButton::stopLongPressTimer() {
    if (longPressTimer_) longPressTimer_->invalidate();
    longPressTimer_.reset();
}

void MVUndoButton::stopDelayLongPressTimer() {
    if (delayLongPressTimer_) delayLongPressTimer_->invalidate();
    delayLongPressTimer_.reset();
}

// --- Pointer ---------------------------------------------------------------------------------------------

void MVUndoButton::recogniseLongPress() {
    recogniseTimer_.reset();
    if (!pressed_) return;
    longPressRecognised_ = true;
    undoLongPressAction(LongPressState::Began);
}

void MVUndoButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressed_ = true;
    longPressRecognised_ = false;
    pressPosition_ = event->position().toPoint();
    setHighlighted(true);
    const QPointer<MVUndoButton> self(this);
    if (recogniseTimer_) recogniseTimer_->invalidate();
    recogniseTimer_ = MainTimer::scheduledTimer(minimumPressDuration_, [self] {
        if (self) self->recogniseLongPress();
    });
}

void MVUndoButton::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    event->accept();
    const QPoint position = event->position().toPoint();
    if (longPressRecognised_) {
        undoLongPressAction(LongPressState::Changed, rect().contains(position));
        return;
    }
    const QPoint travel = position - pressPosition_;
    if (std::hypot(travel.x(), travel.y()) > AllowableMovement && recogniseTimer_) {
        // Dragged away before it was held long enough: neither a long press nor a tap.
        recogniseTimer_->invalidate();
        recogniseTimer_.reset();
        pressed_ = false;
        setHighlighted(false);
    }
}

void MVUndoButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    event->accept();
    pressed_ = false;
    setHighlighted(false);
    if (recogniseTimer_) recogniseTimer_->invalidate();
    recogniseTimer_.reset();
    if (longPressRecognised_) {
        longPressRecognised_ = false;
        undoLongPressAction(LongPressState::Ended);
    } else if (rect().contains(event->position().toPoint())) {
        tapAction();
    }
}
