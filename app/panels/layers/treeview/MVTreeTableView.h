#pragma once

#include <QItemSelectionModel>
#include <QTreeView>

#include <functional>
#include <memory>

class MainTimer;

// The table under a tree view: a flat list of rows whose widgets are the
// client's cells, scrolled by pixels. A click selects on release; pressing a
// row and holding it still for 0.3 s (on platform/MainTimer) starts a long
// press whose changes, end and cancellation (Escape, focus lost) go to the
// long-press handler. While user interaction is off the table ignores input
// other than that long press. Main thread only.
class MVTreeTableView : public QTreeView {
public:
    enum class LongPressState { Began, Changed, Ended, Cancelled };
    // The state and the pointer's position in the viewport.
    using LongPressHandler = std::function<void(LongPressState state, QPoint position)>;
    // Decides a click's selection command for a row (redirecting it itself when it likes).
    using SelectionFilter =
        std::function<QItemSelectionModel::SelectionFlags(const QModelIndex& index, QItemSelectionModel::SelectionFlags proposed)>;

    static constexpr double MinimumPressDuration = 0.3;
    // How far the pointer may wander before the hold counts.
    static constexpr int AllowableMovement = 10;

    explicit MVTreeTableView(QWidget* parent = nullptr);
    ~MVTreeTableView() override;

    void setLongPressHandler(LongPressHandler handler) { longPressHandler_ = std::move(handler); }
    void setSelectionFilter(SelectionFilter filter) { selectionFilter_ = std::move(filter); }
    // Whether the event being handled now came from the user (a click or a key).
    bool isHandlingUserInput() const { return handlingUserInput_; }
    bool isLongPressActive() const { return longPressActive_; }
    // Where the pointer is in the viewport during a long press.
    QPoint longPressPosition() const { return longPressPosition_; }

    bool userInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    // The vertical scroll offset in pixels.
    int contentOffsetY() const;
    void setContentOffsetY(int offset);

    // The rows are laid out on the main queue's next turn; then `completion`
    // runs once (a later reload's completion replaces a pending one).
    bool isReloading() const { return isReloading_; }
    void reloadDataWithCompletion(std::function<void()> completion);
    // Lays out the rows now.
    void layoutRows() { executeDelayedItemsLayout(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void recogniseLongPress();
    void stopRecognising();
    void endLongPress(LongPressState state);

    LongPressHandler longPressHandler_;
    SelectionFilter selectionFilter_;
    bool handlingUserInput_ = false;
    bool userInteractionEnabled_ = true;
    bool pressed_ = false;
    bool longPressActive_ = false;
    QPoint pressPosition_;
    QPoint longPressPosition_;
    std::shared_ptr<MainTimer> recogniseTimer_;
    bool isReloading_ = false;
    std::function<void()> reloadCompletion_;
};
