/*
 * Checks how the controller routes undo and redo from buttons and gestures to the right history
 * and reports the result. The active document supplies either the image's undo manager or a tool's
 * own; running a step there leads to the info bar text, the button states and, for image steps,
 * entries in the document's log. The tests put steps straight into a manager, trigger the
 * controller and then compare these results. Time comes from MediaClock, which a test moves by
 * hand.
 */
#include "ShellFixtures.h"

#include "engine/properties/NSUndoManagerDetails.h"

#include <QAction>

namespace {

using shellfixtures::FakeDocument;
using shellfixtures::ShellTest;

// Records a step named `title` that can be undone and redone: each run of its
// action registers the action again, for the opposite direction.
void addStep(UndoManager& manager, const QString& title) {
    // The action has to register itself again, so it needs a handle to itself. A strong one stored
    // inside it would form a cycle and never be freed, hence the weak one. The closures held by
    // the manager own it, and it is released with the last of them. An undo runs it and leaves a
    // redo step; the redo runs it again and leaves an undo step.
    const auto flip = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakFlip = flip;
    *flip = [&manager, weakFlip] {
        if (const auto again = weakFlip.lock()) manager.registerUndo([again] { (*again)(); });
    };
    // With grouping by event off, the explicit begin and end close the step at once, so it can be
    // undone without a turn of the event loop.
    manager.setGroupsByEvent(false);
    manager.beginUndoGrouping();
    manager.registerUndo([flip] { (*flip)(); });
    manager.setActionName(title);
    manager.endUndoGrouping();
}

class MVAppControllerUndo : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        document = std::make_shared<FakeDocument>();
        documents->active = document;
        documents->open = {document};
        undoButton = new QAction("Undo", view.get());
        redoButton = new QAction("Redo", view.get());
        controller->setUndoButton(undoButton);
        controller->setRedoButton(redoButton);
        controller->setUndoHistoryPresenter([this] { ++historyShown; });
    }
    void TearDown() override {
        document.reset();
        ShellTest::TearDown();
    }

    QString infoBarText() const {
        // A hidden bar reads as empty text, so one comparison covers both visibility and wording.
        return controller->isInfoBarVisible() ? controller->infoBarView()->text() : QString();
    }

    std::shared_ptr<FakeDocument> document;
    QAction* undoButton = nullptr;
    QAction* redoButton = nullptr;
    int historyShown = 0;
};

TEST_F(MVAppControllerUndo, UndoAndRedoNameTheStepForASecondAndApplyItsDetails) {
    addStep(*document->imageManager, "Brush");
    controller->undoButtonTapped();
    EXPECT_FALSE(document->imageManager->canUndo());
    EXPECT_EQ(infoBarText(), "Undo Brush");
    // The details are applied as a pair, a start for the direction and then a finish. The log is
    // not cleared between calls, so the redo below adds two more entries.
    EXPECT_EQ(document->log, (std::vector<QString>{"startUndo", "finish"}));
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_TRUE(redoButton->isEnabled());
    MediaClock::advance(1.0);
    EXPECT_FALSE(controller->isInfoBarVisible());

    controller->redoFromGesture();
    EXPECT_TRUE(document->imageManager->canUndo());
    EXPECT_EQ(infoBarText(), "Redo Brush");
    EXPECT_EQ(document->log, (std::vector<QString>{"startUndo", "finish", "startRedo", "finish"}));
    EXPECT_TRUE(undoButton->isEnabled());
    EXPECT_FALSE(redoButton->isEnabled());
}

TEST_F(MVAppControllerUndo, WhileStepsAreRemovedNothingIsShownOrApplied) {
    addStep(*document->imageManager, "Brush");
    startRemovingUndo(*document->imageManager);
    // The step is really undone here; what the surrounding calls suppress is the info bar and the
    // log entries.
    document->imageManager->undo();
    finishRemovingUndo(*document->imageManager);
    EXPECT_FALSE(controller->isInfoBarVisible());
    EXPECT_TRUE(document->log.empty());
}

TEST_F(MVAppControllerUndo, GesturesAndButtonsActOnlyWhenTheMenuMayShow) {
    struct Case {
        bool menuAllowed;
        bool hasStep;
        bool gestureUndoes;
        bool buttonUndoes;
        int historyShown;  // by the button
    };
    const std::vector<Case> cases = {
        {true, true, true, true, 0},
        {true, false, false, false, 1},   // nothing to undo: the button opens the history list
        {false, true, false, false, 0},   // a blocking screen is up
        {false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // The trace number holds both flags as digits: 11, 10, 1 and 0 for the four rows.
        SCOPED_TRACE(c.menuAllowed * 10 + c.hasStep);
        for (const bool byButton : {false, true}) {
            // Each run gets a fresh manager, as a step undone by the gesture would otherwise be
            // missing when the button is tried.
            document->imageManager = std::make_shared<UndoManager>();
            document->menuAllowed = c.menuAllowed;
            historyShown = 0;
            if (c.hasStep) addStep(*document->imageManager, "Fill");
            if (byButton) {
                controller->undoButtonTapped();
            } else {
                controller->undoFromGesture();
            }
            // An empty manager also reports that it cannot undo, so only a row that had a step can
            // count as undone.
            const bool undone = c.hasStep && !document->imageManager->canUndo();
            EXPECT_EQ(undone, byButton ? c.buttonUndoes : c.gestureUndoes) << byButton;
            EXPECT_EQ(historyShown, byButton ? c.historyShown : 0) << byButton;
        }
    }
}

TEST_F(MVAppControllerUndo, AToolsOwnHistoryIsUsedEvenWhileTheMenuMayNotShow) {
    document->toolManager = std::make_shared<UndoManager>();
    document->usingTemp = true;
    document->menuAllowed = false;
    addStep(*document->imageManager, "Brush");
    addStep(*document->toolManager, "Move");
    controller->updateUndoButtons();
    EXPECT_TRUE(undoButton->isEnabled());

    controller->undoFromGesture();
    EXPECT_FALSE(document->toolManager->canUndo());
    EXPECT_TRUE(document->imageManager->canUndo());  // the image's steps wait
    EXPECT_EQ(infoBarText(), "Undo Move");
    EXPECT_TRUE(document->log.empty());  // a tool's steps carry no image details
    // The image still has its Brush step, so a disabled button shows that the state follows the
    // tool's history alone.
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_TRUE(redoButton->isEnabled());

    controller->redoButtonTapped();
    EXPECT_TRUE(document->toolManager->canUndo());
    EXPECT_EQ(infoBarText(), "Redo Move");
}

TEST_F(MVAppControllerUndo, SwitchingDocumentsTearsDownTheOldCanvasAndFollowsTheNewOne) {
    addStep(*document->imageManager, "Brush");
    controller->updateUndoButtons();
    EXPECT_TRUE(undoButton->isEnabled());

    const auto next = std::make_shared<FakeDocument>();
    MVDocumentInterface* old = document.get();
    NotificationCenter::defaultCenter()->postNotification(
        Notification(MVDocumentInterface::WillResignActiveNotification, old));
    EXPECT_EQ(document->log, (std::vector<QString>{"removeCanvas"}));

    // The new document is made active before the notification goes out, so a handler that asks for
    // the active document finds the new one.
    documents->active = next;
    MVDocumentInterface* activated = next.get();
    NotificationCenter::defaultCenter()->postNotification(
        Notification(MVDocumentInterface::DidBecomeActiveNotification, activated));
    EXPECT_FALSE(undoButton->isEnabled());  // the new document has no steps
    EXPECT_TRUE(next->log.empty());

    // Steps of a document that is no longer active show nothing.
    document->imageManager->undo();
    EXPECT_FALSE(controller->isInfoBarVisible());
}

TEST_F(MVAppControllerUndo, WithoutADocumentTheButtonsAreOff) {
    documents->active = nullptr;
    controller->updateUndoButtons();
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_FALSE(redoButton->isEnabled());
    controller->undoButtonTapped();
    controller->redoFromGesture();
    // With a document but no steps the button would open the history list; without a document it
    // must not do that either.
    EXPECT_EQ(historyShown, 0);
}

}  // namespace
