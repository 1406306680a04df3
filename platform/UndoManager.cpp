/*
 * Collects undo actions into groups and replays them as steps. Registrations go into open_, and
 * when the nesting level returns to zero closeTopGroup() moves that group to the undo stack.
 * performTopStep() serves both undo and redo: it runs the top step of one stack while open_
 * gathers what the actions register, then pushes the result on the other stack. With grouping by
 * event, a task on the main queue closes the group that the turn opened.
 */
#include "platform/UndoManager.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

const QString UndoManager::CheckpointNotification = QStringLiteral("NSUndoManagerCheckpointNotification");
const QString UndoManager::WillUndoChangeNotification = QStringLiteral("NSUndoManagerWillUndoChangeNotification");
const QString UndoManager::DidUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString UndoManager::WillRedoChangeNotification = QStringLiteral("NSUndoManagerWillRedoChangeNotification");
const QString UndoManager::DidRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");
const QString UndoManager::DidCloseUndoGroupNotification =
    QStringLiteral("NSUndoManagerDidCloseUndoGroupNotification");

UndoManager::UndoManager() : alive_(std::make_shared<int>(0)) {}

UndoManager::~UndoManager() = default;

void UndoManager::post(const QString& name) {
    NotificationCenter::defaultCenter()->postNotificationName(name, this);
}

void UndoManager::registerUndo(std::function<void()> action) {
    // An empty function is refused here because calling it later, during undo, would throw.
    if (!action || disabled_ > 0) return;
    if (!undoing_ && !redoing_) redoStack_.clear();
    bool ownStep = false;
    if (level_ == 0) {
        if (groupsByEvent_) {
            openEventGroupIfNeeded();
        } else {
            open_ = std::make_shared<Group>();
            level_ = 1;
            // With no group open and event grouping off, this action gets a group of its own,
            // closed again right after the push.
            ownStep = true;
        }
    }
    open_->actions.push_back(std::move(action));
    if (ownStep) endUndoGrouping();
}

void UndoManager::openEventGroupIfNeeded() {
    if (level_ != 0 || !groupsByEvent_) return;
    open_ = std::make_shared<Group>();
    level_ = 1;
    eventGroupOpen_ = true;
    scheduleEventGroupClose();
}

void UndoManager::scheduleEventGroupClose() {
    // One queued task is enough: while its ticket lives, further requests add nothing.
    if (!pendingClose_.expired()) return;
    // The ticket lives as long as the queued task, whether it runs or is dropped.
    auto ticket = std::make_shared<int>(0);
    pendingClose_ = ticket;
    // The task captures a bare `this`, so it must test this weak pointer before touching the
    // manager.
    std::weak_ptr<int> alive = alive_;
    MainQueue::shared().async([this, alive, ticket] {
        if (!alive.expired()) closeEventGroup();
    });
}

void UndoManager::closeEventGroup() {
    // Groups opened inside the turn's group and still open keep it open; it is
    // closed at the end of the turn in which they close.
    if (eventGroupOpen_ && level_ == 1 && !undoing_ && !redoing_) endUndoGrouping();
}

void UndoManager::beginUndoGrouping() {
    // With event grouping on and no group open, the level goes from 0 to 1 here and to 2 below;
    // the matching end brings it back to 1.
    openEventGroupIfNeeded();
    post(CheckpointNotification);
    if (level_ == 0) open_ = std::make_shared<Group>();
    ++level_;
}

void UndoManager::endUndoGrouping() {
    // While a step is performed baseLevel_ is 1, so an unmatched end inside an action cannot close
    // the group being formed.
    if (level_ <= baseLevel_) return;  // nothing open that this call may close
    post(CheckpointNotification);
    --level_;
    if (level_ == 0) {
        closeTopGroup();
    } else if (level_ == 1 && eventGroupOpen_) {
        // A close task that ran while the inner group was open did nothing, so the event group
        // needs a new one.
        scheduleEventGroupClose();
    }
    post(DidCloseUndoGroupNotification);
}

void UndoManager::closeTopGroup() {
    eventGroupOpen_ = false;
    GroupPtr group = std::move(open_);
    if (group && !group->actions.empty()) {
        undoStack_.push_back(std::move(group));
        trim(undoStack_);
    }
}

void UndoManager::trim(std::vector<GroupPtr>& stack) const {
    if (levels_ <= 0 || stack.size() <= static_cast<std::size_t>(levels_)) return;
    // Drops from the front, the oldest end: with five steps and a limit of three, the first two
    // go.
    stack.erase(stack.begin(), stack.end() - levels_);
}

void UndoManager::setLevelsOfUndo(int levels) {
    levels_ = std::max(0, levels);
    trim(undoStack_);
    trim(redoStack_);
}

bool UndoManager::canUndo() const {
    // While undoing, open_ holds the coming redo step, so it counts for canRedo() and not here.
    if (!undoing_ && open_ && !open_->actions.empty()) return true;
    return !undoStack_.empty();
}

bool UndoManager::canRedo() const {
    if (undoing_ && open_ && !open_->actions.empty()) return true;
    return !redoStack_.empty();
}

void UndoManager::undo() { performTopStep(true); }

void UndoManager::redo() { performTopStep(false); }

void UndoManager::performTopStep(bool undo) {
    if (undoing_ || redoing_) return;
    if (level_ == 1 && eventGroupOpen_) endUndoGrouping();
    if (level_ != 0) return;  // an explicit group is open
    std::vector<GroupPtr>& from = undo ? undoStack_ : redoStack_;
    std::vector<GroupPtr>& to = undo ? redoStack_ : undoStack_;
    if (from.empty()) return;

    post(CheckpointNotification);
    post(undo ? WillUndoChangeNotification : WillRedoChangeNotification);
    // An observer may have recorded a step of its own, which empties the redo stack.
    if (from.empty()) return;
    // This copy keeps the step alive while its actions run, even if one of them lowers the limit
    // and trims the stack.
    const GroupPtr step = from.back();
    (undo ? undoing_ : redoing_) = true;
    performing_ = step.get();
    // What the actions register forms the opposite step, named like this one.
    open_ = std::make_shared<Group>();
    open_->name = step->name;
    level_ = baseLevel_ = 1;
    for (auto it = step->actions.rbegin(); it != step->actions.rend(); ++it) (*it)();

    // Searched for rather than popped, since the actions may have changed the stack meanwhile.
    if (auto done = std::find(from.begin(), from.end(), step); done != from.end()) from.erase(done);
    GroupPtr formed = std::move(open_);
    // Groups an action left open are closed by this reset; their registrations are not lost,
    // because nested groups share open_.
    level_ = baseLevel_ = 0;
    performing_ = nullptr;
    if (!formed->actions.empty()) {
        to.push_back(std::move(formed));
        trim(to);
    }
    // Observers of the did-notifications still see the manager undoing or redoing.
    post(undo ? DidUndoChangeNotification : DidRedoChangeNotification);
    undoing_ = redoing_ = false;
}

void UndoManager::setActionName(const QString& name) {
    // An open group takes the name even while it is empty; if it closes without actions, the name
    // goes with it.
    if (open_) {
        open_->name = name;
    } else if (!undoStack_.empty()) {
        undoStack_.back()->name = name;
    }
}

QString UndoManager::undoActionName() const {
    // The step stays on its stack while it runs, but performing_ names it even if it has been
    // trimmed away.
    if (undoing_ && performing_) return performing_->name;
    if (!undoing_ && open_ && !open_->actions.empty()) return open_->name;
    return undoStack_.empty() ? QString() : undoStack_.back()->name;
}

QString UndoManager::redoActionName() const {
    if (redoing_ && performing_) return performing_->name;
    if (undoing_ && open_ && !open_->actions.empty()) return open_->name;
    return redoStack_.empty() ? QString() : redoStack_.back()->name;
}
