/*
 * Turns presses on a tool button into undo or redo steps, or into opening the history list. Mouse
 * events go to the recogniser, which calls back for taps, long presses and highlighting; tapAction
 * takes one step, and the repeater calls it again during a held press. The undo manager is held
 * weakly and locked at each use, so a vanished one reads as null and disables the button unless
 * showPopover_ is set. Notifications and setters lead to updateButton, which works out the enabled
 * state afresh.
 */
#include "app/controls/MVUndoButton.h"

#include "app/controls/MVUndoTableViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "foundation/KivObserver.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "foundation/UIColorUIKit.h"
#include "platform/UndoManager.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace {

// Without a controller or an active document nothing can object, so the answer is true.
bool activeDocumentCanShowMenu() {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    return !document || document->canShowMenu();
}

}  // namespace

MVUndoButton::MVUndoButton(const std::shared_ptr<UndoManager>& undoManager, QWidget* parent)
    : QToolButton(parent), undoManager_(undoManager),
      recognizer_(
          *this, [this](LongPressState state, bool inside) { undoLongPressAction(state, inside); },
          [this] { tapAction(); }, [this](bool highlighted) { setHighlighted(highlighted); }),
      repeat_([this] { tapAction(); }) {
    setText(QStringLiteral("Undo"));
    setAutoFillBackground(true);
    setHighlighted(false);
    // The registration names no manager, so setUndoManager need not renew it; didUndoOrRedo reads
    // the state from the button's own manager.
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

// An empty function set through setCanShowMenu brings back the active document's answer.
bool MVUndoButton::canShowMenu() const { return canShowMenu_ ? canShowMenu_() : activeDocumentCanShowMenu(); }

void MVUndoButton::setRedo(bool redo) {
    redo_ = redo;
    setText(redo ? QStringLiteral("Redo") : QStringLiteral("Undo"));
    // The direction decides whether canRedo or canUndo is asked, so the enabled state must be
    // worked out again.
    updateButton();
}

void MVUndoButton::setLongpress(bool longpress) {
    longpress_ = longpress;
    recognizer_.setMinimumPressDuration(longpress ? 0.1 : 0.25);
}

void MVUndoButton::setShowPopover(bool showPopover) {
    showPopover_ = showPopover;
    updateButton();
}

// --- Steps and state ---------------------------------------------------------------------------

void MVUndoButton::tapAction() {
    // Without a manager nothing happens, not even the list. A redo button with nothing to redo
    // also stays idle; only the undo side falls through to presentPopover.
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
        // Kept enabled even with no step to take, because a disabled button would get no press and
        // the list could not be opened.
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
    // The callback looks up the button and the main view again, so it holds even if either went
    // away during the dismissal. Permission is asked only here, so another open panel is closed
    // even when the list is then refused.
    app->dismissPopoverIfNecessary(false, [self](bool) {
        MVAppController* main = MVAppController::sharedInstance();
        if (!self || !main || !self->canShowMenu()) return;
        self->showUndoController(*main);
    });
}

void MVUndoButton::showUndoController(MVAppController& app) {
    if (!undoController_) {
        const QPointer<MVUndoButton> self(this);
        // Both functions go through the guarded pointer: the list sees a manager set later on the
        // button, and gets null or false once the button is gone.
        undoController_ = new MVUndoTableViewController(
            [self]() -> std::shared_ptr<UndoManager> { return self ? self->undoManager() : nullptr; },
            [self] { return self && self->canShowMenu(); });
    }
    // Gives the list its fixed size before it is presented and measured below; calls after the
    // first return at once.
    undoController_->viewDidLoad();
    // Below the button in a horizontal tool bar, else at its left.
    app.presentPanel(undoController_, this);
    QWidget* view = undoController_->parentWidget();
    if (horizontal_ || !view) return;
    const QPoint anchor = mapTo(window(), QPoint(0, height() / 2));
    // Puts the list's right edge at the middle of the button's left edge. With that point at (150,
    // 300) in the view, a list of 200 x 100 starts at (-50, 250), and the clamp moves it to x = 0.
    QPoint origin = view->mapFrom(window(), anchor) -
                    QPoint(undoController_->width(), undoController_->height() / 2);
    // The inner max keeps the upper bound from falling below 0 when the list is larger than the
    // view, since std::clamp requires ordered bounds.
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
        // Ends any earlier repetition first, so that one held press drives the steps.
        stopLongPressTimers();
        tapAction();
        if (longpress_) repeat_.startAfterDelay(recognizer_.recognitionTime());
        break;
    case LongPressState::Changed:
        // Only Began starts the repeater, so sliding back onto the button does not resume it.
        if (!insideBounds) stopLongPressTimers();
        break;
    case LongPressState::Ended:
    case LongPressState::Cancelled:
        stopLongPressTimers();
        break;
    }
}

// --- Pointer ---------------------------------------------------------------------------------------------

void MVUndoButton::mousePressEvent(QMouseEvent* event) { event->setAccepted(recognizer_.mousePress(*event)); }

void MVUndoButton::mouseMoveEvent(QMouseEvent* event) {
    if (recognizer_.mouseMove(*event)) event->accept();
}

void MVUndoButton::mouseReleaseEvent(QMouseEvent* event) {
    if (recognizer_.mouseRelease(*event)) event->accept();
}
