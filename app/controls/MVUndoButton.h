#pragma once

#include "app/controls/MVActionRepeat.h"
#include "app/controls/MVLongPressRecognizer.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

class KivObserver;
class MVAppController;
class MVUndoTableViewController;
class Notification;
class UndoManager;

// The tool bar's undo button (or, configured with setRedo, its redo button): a
// tap undoes or redoes one step of the document's undo manager; held, it steps
// once when the long press is recognised, again 0.3 s later and then every
// 0.1 s until the pointer lifts or leaves the button (with `longpress`). With
// `showPopover` a long press opens the undo history list beside the button
// instead, and an undo tap with nothing to undo opens it too; a second long
// press closes it. The list is a panel of the main view (MVAppController).
//
// The press durations and repeat intervals run on platform/MainTimer, so tests
// move the media clock instead of waiting. Main thread only.
class MVUndoButton : public QToolButton {
public:
    // Whether the document is free to act on undo, redo and the history list
    // (no blocking screen, gesture or effect in progress).
    using Permission = std::function<bool()>;

    // A button acting on `undoManager`, which it holds weakly.
    explicit MVUndoButton(const std::shared_ptr<UndoManager>& undoManager, QWidget* parent = nullptr);
    ~MVUndoButton() override;

    std::shared_ptr<UndoManager> undoManager() const { return undoManager_.lock(); }
    // Another document became active.
    void setUndoManager(const std::shared_ptr<UndoManager>& undoManager);
    // The active document's canShowMenu unless set.
    void setCanShowMenu(Permission canShowMenu);
    bool canShowMenu() const;

    bool redo() const { return redo_; }
    void setRedo(bool redo);
    bool longpress() const { return longpress_; }
    // Also sets the long press's minimum duration: 0.1 s with repetition, 0.25 s without.
    void setLongpress(bool longpress);
    bool showPopover() const { return showPopover_; }
    void setShowPopover(bool showPopover);
    // The list opens below the button (a horizontal tool bar) instead of at its left.
    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool horizontal) { horizontal_ = horizontal; }
    // How long a press must last to count as a long press (0.5 s until setLongpress).
    double minimumPressDuration() const { return recognizer_.minimumPressDuration(); }

    // One step: redo when possible (redo button); undo when possible, else the
    // history list (undo button).
    void tapAction();
    // Opens the history list as the main view's panel (closing any other
    // panel first), or closes it when it is open. Nothing without a main view.
    void presentPopover();
    // Enabled with `showPopover`, else while there is a step to take.
    void updateButton();
    void didUndoOrRedo(const Notification& notification);
    void setHighlighted(bool highlighted);

    // The states of the long press as it is recognised and followed.
    using LongPressState = MVLongPressRecognizer::State;
    void undoLongPressAction(LongPressState state, bool insideBounds = true);
    void stopLongPressTimers() { repeat_.stop(); }

    // The history list, made the first time it is shown; null before.
    MVUndoTableViewController* undoController() const { return undoController_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showUndoController(MVAppController& app);

    std::weak_ptr<UndoManager> undoManager_;
    Permission canShowMenu_;
    bool redo_ = false;
    bool longpress_ = false;
    bool showPopover_ = false;
    bool horizontal_ = false;
    MVLongPressRecognizer recognizer_;
    MVActionRepeat repeat_;
    std::vector<std::shared_ptr<KivObserver>> observers_;
    QPointer<MVUndoTableViewController> undoController_;
};
