#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class KivObserver;
class MainTimer;
class Notification;
class QListWidget;
class UndoManager;

// The undo history list: a small panel beside the undo button with an "Undo"
// and a "Redo" row, each followed by the title of the step it would take,
// greyed and inert when there is none. Picking a row takes that step and the
// list stays open; it reloads 0.1 s after the last of a burst of steps.
//
// Its rows read the undo manager the source gives at each reload; it follows
// the undo and redo of the manager that was current when it was first shown.
// Main thread only.
class MVUndoTableViewController : public QWidget {
public:
    using UndoManagerSource = std::function<std::shared_ptr<UndoManager>()>;
    using Permission = std::function<bool()>;

    static constexpr int RowHeight = 50;
    static constexpr int PreferredWidth = 200;
    static constexpr int PreferredHeight = 100;
    // How long after an undo or redo the rows are read again.
    static constexpr double ReloadDelay = 0.1;

    MVUndoTableViewController(UndoManagerSource undoManager, Permission canShowMenu, QWidget* parent = nullptr);
    ~MVUndoTableViewController() override;

    const QStringList& undoTitleArray() const { return undoTitleArray_; }
    QListWidget* tableView() const { return tableView_; }

    // Observes the current undo manager, sizes the list and fills the rows; once,
    // before the first showing.
    void viewDidLoad();
    bool isViewLoaded() const { return loaded_; }
    // Row 0 undoes, row 1 redoes, when the document allows it.
    void didSelectRowAtIndexPath(int row);
    // A step was taken: reload a moment later.
    void updateUndoRedo(const Notification& notification);
    void updateUndoRedo2();
    // Fills the two rows from the current undo manager.
    void reloadData();

private:
    void cellForRowAtIndexPath(int row);

    UndoManagerSource undoManager_;
    Permission canShowMenu_;
    QStringList undoTitleArray_;
    QListWidget* tableView_ = nullptr;
    bool loaded_ = false;
    std::shared_ptr<KivObserver> undoManagerObserver_;
    std::shared_ptr<KivObserver> redoManagerObserver_;
    std::shared_ptr<MainTimer> updateUndoRedoTimer_;
};
