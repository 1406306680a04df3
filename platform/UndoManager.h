#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Undo and redo stacks of steps, each step a group of registered undo actions
// (closures; whatever they capture, for example their target, they hold
// strongly).
//
// - Groups nest; everything registered inside a top-level group, nested groups
//   included, is one step. Undo runs a step's actions in reverse order.
// - Grouping by event (on by default): a registration or a beginUndoGrouping()
//   made outside any group first opens a group that the end of the current
//   main-queue turn closes, so everything of one turn is one step. Switched
//   off, an explicit group is a step of its own, and a registration outside any
//   group is a step of its own.
// - levelsOfUndo() > 0 limits each stack to that many steps; the oldest go first.
// - disableUndoRegistration() and enableUndoRegistration() move a counter that
//   never goes below zero; registrations are ignored while it is above zero.
// - A registration made outside undo and redo clears the redo stack.
//   Registrations made while undoing form the redo step (named after the undone
//   step unless renamed), those made while redoing the undo step.
// - undo() and redo() act on the top step, outside any group: an open
//   event-turn group is closed first; inside an explicit group they do nothing.
// - Empty groups leave no step.
//
// Notifications are posted on the default centre with the manager as sender.
// Main thread only.
class UndoManager {
public:
    static const QString CheckpointNotification;          // "NSUndoManagerCheckpointNotification"
    static const QString WillUndoChangeNotification;      // "NSUndoManagerWillUndoChangeNotification"
    static const QString DidUndoChangeNotification;       // "NSUndoManagerDidUndoChangeNotification"
    static const QString WillRedoChangeNotification;      // "NSUndoManagerWillRedoChangeNotification"
    static const QString DidRedoChangeNotification;       // "NSUndoManagerDidRedoChangeNotification"
    static const QString DidCloseUndoGroupNotification;   // "NSUndoManagerDidCloseUndoGroupNotification"

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Registers one undo action in the open group.
    void registerUndo(std::function<void()> action);
    // Registers `action` on `target`, which the step holds strongly.
    template <class T>
    void registerUndoWithTarget(const std::shared_ptr<T>& target, std::function<void(T&)> action) {
        if (!target || !action) return;
        registerUndo([target, action = std::move(action)] { action(*target); });
    }

    void beginUndoGrouping();
    void endUndoGrouping();
    // Open groups, the event-turn group and the step formed by undo or redo included.
    int groupingLevel() const { return level_; }

    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groupsByEvent) { groupsByEvent_ = groupsByEvent; }

    // 0 means unlimited.
    int levelsOfUndo() const { return levels_; }
    void setLevelsOfUndo(int levels);

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration() {
        if (disabled_ > 0) --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Names the step being built (the open top-level group, or the step that
    // the running undo or redo forms); with no group open, the top undo step.
    void setActionName(const QString& name);
    // Name of the step undo() would act on (while undoing: the step being undone).
    QString undoActionName() const;
    // Name of the step redo() would act on (while redoing: the step being redone).
    QString redoActionName() const;

    // Number of complete steps on each stack.
    std::size_t undoCount() const { return undoStack_.size(); }
    std::size_t redoCount() const { return redoStack_.size(); }

private:
    struct Group {
        std::vector<std::function<void()>> actions;
        QString name;
    };
    using GroupPtr = std::shared_ptr<Group>;

    void closeTopGroup();
    void openEventGroupIfNeeded();
    void scheduleEventGroupClose();
    void closeEventGroup();
    void performTopStep(bool undo);
    void trim(std::vector<GroupPtr>& stack) const;
    void post(const QString& name);

    std::vector<GroupPtr> undoStack_;
    std::vector<GroupPtr> redoStack_;
    GroupPtr open_;                  // the top-level group being built
    const Group* performing_ = nullptr;  // the step being undone or redone
    int level_ = 0;
    int baseLevel_ = 0;              // 1 while undoing or redoing: the group they form
    int disabled_ = 0;
    int levels_ = 0;
    bool groupsByEvent_ = true;
    bool eventGroupOpen_ = false;
    std::weak_ptr<int> pendingClose_;  // alive while a task that closes the event-turn group is queued
    bool undoing_ = false;
    bool redoing_ = false;
    std::shared_ptr<int> alive_;     // tells scheduled tasks whether the manager still exists
};
