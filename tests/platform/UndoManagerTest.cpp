/*
 * Exercises UndoManager through a small model whose setter registers its own inverse. Most rules
 * are covered by a table of short operation lists, each run on a fresh manager and compared with
 * the expected value, step counts and names. A turn of the event loop is played by draining
 * MainQueue, where the manager puts the task that closes the turn's step. The later tests look at
 * what the table cannot show: names during an undo, notifications, the lifetime of targets and a
 * lost turn-end task.
 */
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A value whose every change registers its inverse, the usual pattern of the
// engine's undoable setters.
struct Model {
    UndoManager& undo;
    int value = 0;
    // During an undo this same registration lands in the redo step, and during a redo in the undo
    // step, so one setter serves both ways. With 1 set over 0, undoing calls set(0), which
    // registers set(1) for redo.
    void set(int newValue) {
        const int old = value;
        value = newValue;
        undo.registerUndo([this, old] { set(old); });
    }
};

// One instruction for run(). Set, Levels and ByEvent read arg, and Name reads name; the defaults
// let the other kinds be written as the kind alone.
struct Op {
    enum Kind { Set, Begin, End, Turn, Undo, Redo, Name, Disable, Enable, Levels, ByEvent } kind;
    int arg = 0;
    QString name = {};
};

// The state after the operations and a last drain. Names left out are expected to be empty.
struct Expect {
    int value;
    std::size_t undoSteps;
    std::size_t redoSteps;
    QString undoName = {};
    QString redoName = {};
};

struct Scenario {
    const char* title;
    std::vector<Op> ops;
    Expect expect;
};

class UndoManagerScenario : public ::testing::Test {
protected:
    // The queue and the default centre are shared by the whole process, so tasks and observers of
    // an earlier test are dropped first.
    void SetUp() override {
        MainQueue::shared().reset();
        NotificationCenter::resetDefaultCenter();
    }
    void TearDown() override { MainQueue::shared().reset(); }
};

// Plays the operations in order. Turn drains the queue, which runs the task that closes the step
// of the current turn.
void run(UndoManager& manager, Model& model, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Set: model.set(op.arg); break;
        case Op::Begin: manager.beginUndoGrouping(); break;
        case Op::End: manager.endUndoGrouping(); break;
        case Op::Turn: MainQueue::shared().drain(); break;
        case Op::Undo: manager.undo(); break;
        case Op::Redo: manager.redo(); break;
        case Op::Name: manager.setActionName(op.name); break;
        case Op::Disable: manager.disableUndoRegistration(); break;
        case Op::Enable: manager.enableUndoRegistration(); break;
        case Op::Levels: manager.setLevelsOfUndo(op.arg); break;
        case Op::ByEvent: manager.setGroupsByEvent(op.arg != 0); break;
        }
    }
}

TEST_F(UndoManagerScenario, Table) {
    using O = Op;
    // In "levels keep the newest steps" the limit of 2 drops the step back to 0 when the third
    // arrives. Two undos go from 3 to 2 to 1, the third finds nothing, and the result is value 1
    // with 0 undo and 2 redo steps. In the double-disable case one enable is not enough, so
    // setting 1 goes unrecorded; setting 2 is recorded after the second enable, and undo returns
    // to 1.
    const std::vector<Scenario> scenarios = {
        {"nested groups fold into one step",
         {{O::ByEvent, 0}, {O::Begin}, {O::Set, 1}, {O::Begin}, {O::Set, 2}, {O::End}, {O::Set, 3}, {O::End}, {O::Undo}},
         {0, 0, 1}},
        {"redo of a nested step replays all of it",
         {{O::ByEvent, 0}, {O::Begin}, {O::Set, 1}, {O::Begin}, {O::Set, 2}, {O::End}, {O::End}, {O::Undo}, {O::Redo}},
         {2, 1, 0}},
        {"registrations of one turn are one step",
         {{O::Set, 1}, {O::Set, 2}, {O::Turn}, {O::Set, 3}, {O::Turn}, {O::Undo}},
         {2, 1, 1}},
        {"explicit groups of one turn fold into the turn's step",
         {{O::Set, 1}, {O::Begin}, {O::Set, 2}, {O::End}, {O::Begin}, {O::Set, 3}, {O::End}, {O::Turn}, {O::Undo}},
         {0, 0, 1}},
        {"a group open across turns keeps the turn's step open until it closes",
         {{O::Begin}, {O::Set, 1}, {O::Turn}, {O::Set, 2}, {O::End}, {O::Turn}, {O::Set, 3}, {O::Turn}},
         {3, 2, 0}},
        {"without grouping by event each registration is a step",
         {{O::ByEvent, 0}, {O::Set, 1}, {O::Set, 2}, {O::Undo}},
         {1, 1, 1}},
        {"without grouping by event an explicit group is a step of its own",
         {{O::Set, 1}, {O::Turn}, {O::ByEvent, 0}, {O::Begin}, {O::Set, 2}, {O::End}, {O::ByEvent, 1}, {O::Set, 3},
          {O::Turn}},
         {3, 3, 0}},
        {"undo closes the open turn's step first",
         {{O::Set, 1}, {O::Turn}, {O::Set, 2}, {O::Set, 3}, {O::Undo}},
         {1, 1, 1}},
        {"undo inside an explicit group does nothing",
         {{O::ByEvent, 0}, {O::Begin}, {O::Set, 1}, {O::Undo}, {O::End}},
         {1, 1, 0}},
        {"levels keep the newest steps",
         {{O::Levels, 2}, {O::Set, 1}, {O::Turn}, {O::Set, 2}, {O::Turn}, {O::Set, 3}, {O::Turn}, {O::Undo}, {O::Undo},
          {O::Undo}},
         {1, 0, 2}},
        {"lowering the levels drops the oldest steps at once",
         {{O::Set, 1}, {O::Turn}, {O::Set, 2}, {O::Turn}, {O::Set, 3}, {O::Turn}, {O::Levels, 1}},
         {3, 1, 0}},
        {"levels count top-level groups, not registrations",
         {{O::Levels, 1}, {O::ByEvent, 0}, {O::Begin}, {O::Set, 1}, {O::Set, 2}, {O::Set, 3}, {O::End}, {O::Undo}},
         {0, 0, 1}},
        {"registration stays off until every disable is matched",
         {{O::Disable}, {O::Disable}, {O::Enable}, {O::Set, 1}, {O::Enable}, {O::Set, 2}, {O::Turn}, {O::Undo}},
         {1, 0, 1}},
        {"the disable counter never goes below zero",
         {{O::Enable}, {O::Enable}, {O::Disable}, {O::Set, 1}, {O::Turn}},
         {1, 0, 0}},
        {"undo forms the redo step and redo the undo step",
         {{O::Set, 1}, {O::Turn}, {O::Set, 2}, {O::Turn}, {O::Undo}, {O::Undo}, {O::Redo}},
         {1, 1, 1}},
        {"a new registration clears redo",
         {{O::Set, 1}, {O::Turn}, {O::Set, 2}, {O::Turn}, {O::Undo}, {O::Set, 5}, {O::Turn}},
         {5, 2, 0}},
        {"the redo step carries the undone step's name",
         {{O::Set, 1}, {O::Name, 0, "Paint"}, {O::Turn}, {O::Set, 2}, {O::Name, 0, "Fill"}, {O::Turn}, {O::Undo}},
         {1, 1, 1, "Paint", "Fill"}},
        {"the name survives undo and redo",
         {{O::Set, 1}, {O::Name, 0, "Paint"}, {O::Turn}, {O::Undo}, {O::Redo}},
         {1, 1, 0, "Paint", ""}},
        {"an empty group leaves no step",
         {{O::ByEvent, 0}, {O::Begin}, {O::Begin}, {O::End}, {O::End}, {O::Undo}},
         {0, 0, 0}},
        {"unbalanced ends are ignored",
         {{O::ByEvent, 0}, {O::End}, {O::Begin}, {O::Set, 1}, {O::End}, {O::End}},
         {1, 1, 0}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        // Drops a turn-end task left by the previous scenario, whose manager no longer exists.
        MainQueue::shared().reset();
        UndoManager manager;
        Model model{manager};
        run(manager, model, scenario.ops);
        // Closes a step that the operations left open for the turn, so that the counts below are
        // final.
        MainQueue::shared().drain();
        EXPECT_EQ(model.value, scenario.expect.value);
        EXPECT_EQ(manager.undoCount(), scenario.expect.undoSteps);
        EXPECT_EQ(manager.redoCount(), scenario.expect.redoSteps);
        EXPECT_EQ(manager.canUndo(), scenario.expect.undoSteps > 0);
        EXPECT_EQ(manager.canRedo(), scenario.expect.redoSteps > 0);
        EXPECT_EQ(manager.undoActionName(), scenario.expect.undoName);
        EXPECT_EQ(manager.redoActionName(), scenario.expect.redoName);
        // No scenario may end with a group still open, the one with surplus ends included.
        EXPECT_EQ(manager.groupingLevel(), 0);
    }
}

TEST_F(UndoManagerScenario, NamesTheStepBeingBuiltAndTheStepBeingUndone) {
    UndoManager manager;
    // Without grouping by event no turn step is wrapped around the groups, so the explicit ends
    // alone decide when a step is complete.
    manager.setGroupsByEvent(false);
    std::vector<QString> seen;
    Model model{manager};
    manager.beginUndoGrouping();
    manager.beginUndoGrouping();
    model.set(1);
    manager.setActionName("Inner");  // names the top-level step
    // This closes the inner group only; the top-level group is still open, so the later name
    // "Outer" replaces "Inner" on the same step.
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), "Inner");  // the open step counts as the next undo
    manager.setActionName("Outer");
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), "Outer");
    manager.setActionName("Renamed");  // no group open: the top undo step
    EXPECT_EQ(manager.undoActionName(), "Renamed");

    // With no group open and grouping by event off, this registration becomes a step of its own,
    // above "Renamed".
    manager.registerUndo([&] {
        // While undoing, the step being undone is the undo step; the step
        // being formed is the redo step and starts with the same name.
        manager.registerUndo([] {});
        seen.push_back(manager.undoActionName());
        seen.push_back(manager.redoActionName());
        // Changes the redo step being formed, not the step being undone.
        manager.setActionName("Redo it");
    });
    manager.setActionName("Last");
    manager.undo();
    EXPECT_EQ(seen, (std::vector<QString>{"Last", "Last"}));
    EXPECT_EQ(manager.redoActionName(), "Redo it");
    // The step called "Last" has left the undo stack, so the one below it is next.
    EXPECT_EQ(manager.undoActionName(), "Renamed");
}

TEST_F(UndoManagerScenario, PostsNotificationsWithTheManagerAsSender) {
    UndoManager manager;
    UndoManager other;
    Model model{manager};
    std::vector<QString> log;
    auto center = NotificationCenter::defaultCenter();
    for (const QString& name : {UndoManager::CheckpointNotification, UndoManager::WillUndoChangeNotification,
                                UndoManager::DidUndoChangeNotification, UndoManager::WillRedoChangeNotification,
                                UndoManager::DidRedoChangeNotification, UndoManager::DidCloseUndoGroupNotification}) {
        // The manager is given as the sender filter, which keeps the notifications of the second
        // manager out of the log. The name is captured by value because the loop variable changes.
        center->addObserver(&log, name, &manager, [&, name](const Notification& n) {
            QString entry = name.mid(13);  // without "NSUndoManager"
            // The suffix records the manager's state at the moment of posting. The expected logs
            // show that the Will notifications come before the undoing or redoing state is set and
            // the Did notifications before it is cleared.
            if (manager.isUndoing()) entry += " undoing";
            if (manager.isRedoing()) entry += " redoing";
            EXPECT_EQ(n.senderAs<UndoManager>(), &manager);
            log.push_back(entry);
        });
    }
    model.set(1);
    EXPECT_TRUE(log.empty());  // opening the turn's step posts nothing
    MainQueue::shared().drain();
    EXPECT_EQ(log, (std::vector<QString>{"CheckpointNotification", "DidCloseUndoGroupNotification"}));
    log.clear();
    manager.undo();
    EXPECT_EQ(log, (std::vector<QString>{"CheckpointNotification", "WillUndoChangeNotification",
                                         "DidUndoChangeNotification undoing"}));
    log.clear();
    manager.redo();
    EXPECT_EQ(log, (std::vector<QString>{"CheckpointNotification", "WillRedoChangeNotification",
                                         "DidRedoChangeNotification redoing"}));
    log.clear();
    other.registerUndo([] {});
    // The second manager posts to the same default centre while its step is closed and undone.
    MainQueue::shared().drain();
    other.undo();
    EXPECT_TRUE(log.empty());  // another manager's notifications
}

TEST_F(UndoManagerScenario, StepsHoldTheirTargetsUntilTheyGo) {
    struct Target {
        // Points to a counter outside the target, so the count can still be read after the target
        // is gone.
        int* undone;
    };
    int undone = 0;
    auto target = std::make_shared<Target>(Target{&undone});
    std::weak_ptr<Target> weak = target;
    {
        UndoManager manager;
        // The action receives the target as a parameter, so the step's own hold on it is what
        // keeps it alive.
        manager.registerUndoWithTarget<Target>(target, [](Target& t) { ++*t.undone; });
        target.reset();
        EXPECT_FALSE(weak.expired());  // the step keeps it
        // Closes the turn's open step, then runs it. The action registers nothing, so no redo step
        // takes over the hold on the target.
        manager.undo();
        EXPECT_EQ(undone, 1);
        EXPECT_TRUE(weak.expired());  // the undone step is gone and formed no redo step
        auto again = std::make_shared<Target>(Target{&undone});
        weak = again;
        // This step is never undone; it is there to be released by the manager's destructor.
        manager.registerUndoWithTarget<Target>(again, [](Target&) {});
    }
    EXPECT_TRUE(weak.expired());  // the manager's steps went with it
    MainQueue::shared().drain();  // the destroyed manager's pending turn-end task does nothing
}

// Setting 1 opens a step and queues its closing task, which the reset then loses. After the undo,
// setting 2 has to queue a new task: the first drain closes 2 and 3 as one step and the second
// closes 4, two steps in all. If the manager still took the lost task as pending, the drains would
// close nothing and 4 would join the same step.
TEST_F(UndoManagerScenario, ADroppedTurnEndTaskIsScheduledAgain) {
    UndoManager manager;
    Model model{manager};
    model.set(1);
    MainQueue::shared().reset();  // the task that would close the step is gone
    manager.undo();               // closes the step and undoes it
    model.set(2);
    model.set(3);
    MainQueue::shared().drain();
    model.set(4);
    MainQueue::shared().drain();
    EXPECT_EQ(manager.undoCount(), 2u);
}

}  // namespace
