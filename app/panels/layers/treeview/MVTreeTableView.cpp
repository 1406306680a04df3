/*
 * Separates clicks, long presses and programmatic changes on a flat QTreeView. A left press starts
 * a timer and is also passed to QTreeView; from there a release before the timer fires is a click,
 * a move too far is neither, and the timer firing turns the press into a long press that takes
 * over moves, release and keys. Selection is decided in selectionCommand, which QTreeView calls
 * while the user-input mark is set, so listeners can tell a user's choice from one made in code.
 * Reloading defers the layout to the main queue and reports when it is done.
 */
#include "app/panels/layers/treeview/MVTreeTableView.h"

#include "platform/MainQueue.h"
#include "platform/MainTimer.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

namespace {

// Runs `handler` with the user-input mark set.
template <typename Handler>
void asUserInput(bool& mark, Handler&& handler) {
    // The earlier value is restored instead of false, so a nested call does not clear the mark
    // while the outer handler is still running.
    const bool was = mark;
    mark = true;
    handler();
    mark = was;
}

}  // namespace

MVTreeTableView::MVTreeTableView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setHeaderHidden(true);
    // Rows may differ in height, so Qt must ask for the size hint of single rows instead of
    // reusing the first one's.
    setUniformRowHeights(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAutoScroll(false);
    setFrameShape(QFrame::NoFrame);
    header()->setStretchLastSection(true);
}

MVTreeTableView::~MVTreeTableView() { stopRecognising(); }

int MVTreeTableView::contentOffsetY() const { return verticalScrollBar()->value(); }

void MVTreeTableView::setContentOffsetY(int offset) { verticalScrollBar()->setValue(offset); }

void MVTreeTableView::reloadDataWithCompletion(std::function<void()> completion) {
    // Stays true until the completion has run, so code called from there still sees a reload in
    // progress.
    isReloading_ = true;
    reloadCompletion_ = std::move(completion);
    const QPointer<MVTreeTableView> self(this);
    MainQueue::shared().async([self] {
        // Two reloads before the queue turns leave two blocks waiting. The first lays out and runs
        // the newest completion, then clears the flag, and the second returns here.
        if (!self || !self->isReloading_) return;
        self->executeDelayedItemsLayout();
        const auto completion = std::move(self->reloadCompletion_);
        self->reloadCompletion_ = nullptr;
        if (completion) completion();
        // The completion may have destroyed the view, so the pointer is tested again.
        if (self) self->isReloading_ = false;
    });
}

// --- The long press --------------------------------------------------------------------------------------

void MVTreeTableView::recogniseLongPress() {
    // Without a timer, mouseMoveEvent no longer measures how far the pointer strayed.
    recogniseTimer_.reset();
    if (!pressed_) return;
    longPressActive_ = true;
    longPressPosition_ = pressPosition_;
    if (longPressHandler_) longPressHandler_(LongPressState::Began, longPressPosition_);
}

void MVTreeTableView::stopRecognising() {
    if (recogniseTimer_) recogniseTimer_->invalidate();
    recogniseTimer_.reset();
}

// Also drops a press that was not recognised yet; the handler hears nothing then, because it was
// never told of a beginning.
void MVTreeTableView::endLongPress(LongPressState state) {
    stopRecognising();
    pressed_ = false;
    if (!longPressActive_) return;
    // Cleared before the handler runs, so isLongPressActive() is already false inside it.
    longPressActive_ = false;
    if (longPressHandler_) longPressHandler_(state, longPressPosition_);
}

void MVTreeTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || longPressActive_) {
        event->accept();
        // Other buttons reach QTreeView but start no hold, and during a long press a further
        // button is swallowed.
        if (userInteractionEnabled_ && !longPressActive_) asUserInput(handlingUserInput_, [&] { QTreeView::mousePressEvent(event); });
        return;
    }
    pressed_ = true;
    pressPosition_ = event->position().toPoint();
    stopRecognising();
    const QPointer<MVTreeTableView> self(this);
    recogniseTimer_ = MainTimer::scheduledTimer(MinimumPressDuration, [self] {
        if (self) self->recogniseLongPress();
    });
    if (userInteractionEnabled_) asUserInput(handlingUserInput_, [&] { QTreeView::mousePressEvent(event); });
    event->accept();
}

void MVTreeTableView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint position = event->position().toPoint();
    // Moves are not passed to QTreeView, neither here nor below, so dragging the pointer cannot
    // extend a selection.
    if (longPressActive_) {
        longPressPosition_ = position;
        if (longPressHandler_) longPressHandler_(LongPressState::Changed, position);
        return;
    }
    // Moving away before the hold is recognised is neither a long press nor a click.
    if (pressed_ && recogniseTimer_) {
        const QPoint travel = position - pressPosition_;
        // The limit is the straight distance: a travel of (6, 8) is exactly 10 and still holds,
        // (8, 8) is about 11.3 and gives the press up.
        if (std::hypot(travel.x(), travel.y()) > AllowableMovement) {
            stopRecognising();
            pressed_ = false;
        }
    }
}

void MVTreeTableView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (longPressActive_) {
        longPressPosition_ = event->position().toPoint();
        endLongPress(LongPressState::Ended);
        return;
    }
    // False when the pointer strayed too far, so that releasing the button then picks no row.
    const bool click = pressed_;
    stopRecognising();
    pressed_ = false;
    if (click && userInteractionEnabled_) asUserInput(handlingUserInput_, [&] { QTreeView::mouseReleaseEvent(event); });
}

void MVTreeTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click is one more click.
    mousePressEvent(event);
}

void MVTreeTableView::keyPressEvent(QKeyEvent* event) {
    if (longPressActive_) {
        // Other keys are swallowed, so the selection cannot move by keyboard during a long press.
        if (event->key() == Qt::Key_Escape) endLongPress(LongPressState::Cancelled);
        event->accept();
        return;
    }
    if (!userInteractionEnabled_) {
        event->accept();
        return;
    }
    asUserInput(handlingUserInput_, [&] { QTreeView::keyPressEvent(event); });
}

void MVTreeTableView::focusOutEvent(QFocusEvent* event) {
    endLongPress(LongPressState::Cancelled);
    QTreeView::focusOutEvent(event);
}

void MVTreeTableView::wheelEvent(QWheelEvent* event) {
    if (!userInteractionEnabled_) {
        event->accept();
        return;
    }
    QTreeView::wheelEvent(event);
}

QItemSelectionModel::SelectionFlags MVTreeTableView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
    QItemSelectionModel::SelectionFlags proposed = QTreeView::selectionCommand(index, event);
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        // A row is picked when the click ends, so that holding it can start a drag instead.
        return QItemSelectionModel::NoUpdate;
    }
    if (event && event->type() == QEvent::MouseButtonRelease) {
        proposed = selectionMode() == QAbstractItemView::MultiSelection
                       ? QItemSelectionModel::Toggle | QItemSelectionModel::Rows
                       : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        // A Ctrl-click on the selected row in single selection proposes to deselect it, where a
        // plain click would select it again.
        if (static_cast<const QMouseEvent*>(event)->modifiers() & Qt::ControlModifier &&
            selectionMode() == QAbstractItemView::SingleSelection && selectionModel() &&
            selectionModel()->isSelected(index))
            proposed = QItemSelectionModel::Deselect | QItemSelectionModel::Rows;
    }
    // Key presses and calls without an event keep QTreeView's own proposal, but they pass the
    // filter as well.
    if (!index.isValid() || !selectionFilter_ || proposed == QItemSelectionModel::NoUpdate) return proposed;
    return selectionFilter_(index, proposed);
}
