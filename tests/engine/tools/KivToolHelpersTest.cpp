/*
 * Exercises what a tool offers around its drawing work: on-canvas helpers, modifier keys, a
 * temporary undo manager, delayed guideline hiding, context menu requests, distance totals and
 * pointer tests. Calls go to one test tool, and their effects are read back from string logs kept
 * by the fake document, the tool and the helpers, so a comparison covers both which calls came and
 * their order. Helper creation, the keyboard state and the processing manager are process-wide and
 * are put back after each test. Time moves only when a test advances the media clock.
 */
#include "engine/tools/KivImageHelperDelegate.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolSettings.h"

#include "engine/graph/KivProcessingManager.h"

#include "platform/NotificationCenter.h"

#include "tests/engine/tools/TestTools.h"
#include "tests/engine/tools/ToolTestFixtures.h"

#include <gtest/gtest.h>

namespace {

using tooltests::TestHelper;
using tooltests::TestTool;
using tooltests::ToolEnvironment;

class KivToolHelpersTest : public ::testing::Test {
protected:
    // These three outlive a test. The factory in particular can hold a lambda with references to a
    // finished test's locals, so it must be dropped before another test asks for a helper.
    void TearDown() override {
        KivImageHelper::setFactory(nullptr);
        KivModifierKeys::reset();
        KivProcessingManager::resetSharedInstance();
    }
    ToolEnvironment environment;
    std::shared_ptr<TestTool> tool = TestTool::make(QStringLiteral("KivPaintTool"));
};

TEST_F(KivToolHelpersTest, RemovingAllHelpersHidesEachInOrderAndLeavesAnEmptyList) {
    // Removing from an empty list is allowed and leaves it empty.
    tool->removeAllHelpers();
    EXPECT_TRUE(tool->helpersArr().empty());

    QStringList log;
    auto a = std::make_shared<TestHelper>(CGPoint{0, 0}, true, &log);
    auto b = std::make_shared<TestHelper>(CGPoint{5, 5}, true, &log);
    tool->addHelper(a);
    tool->addHelper(b);
    // Adding a helper gives it the active document as its canvas and shows it at once.
    EXPECT_EQ(a->canvas_, environment.document);
    EXPECT_EQ(log, QStringList({"show", "show"}));
    tool->removeHelper(a);
    ASSERT_EQ(tool->helpersArr().size(), 1u);
    EXPECT_EQ(tool->helpersArr().front(), b);
    tool->removeAllHelpers();
    EXPECT_TRUE(tool->helpersArr().empty());
    // One hide comes from removing the first helper alone, the other from removing the rest. A
    // helper already removed is not hidden again.
    EXPECT_EQ(log, QStringList({"show", "show", "hide", "hide"}));
}

TEST_F(KivToolHelpersTest, TheNearestMovableHelperWinsAndTheFirstAddedWinsATie) {
    // A plain helper (a line) is never grabbed, however near.
    class LineHelper : public KivHelper {
    public:
        void setCanvas(const std::shared_ptr<KivToolDocument>&) override {}
        void show() override {}
        void hide() override {}
    };
    tool->addHelper(std::make_shared<LineHelper>());
    // This one sits exactly on the first point asked for, yet it is not movable and so must lose
    // to helpers ten points away.
    auto fixed = std::make_shared<TestHelper>(CGPoint{100, 100}, false);
    auto first = std::make_shared<TestHelper>(CGPoint{110, 100});
    auto second = std::make_shared<TestHelper>(CGPoint{90, 100});
    auto far = std::make_shared<TestHelper>(CGPoint{300, 300});
    // The order of adding matters: both candidates are 10 points from (100, 100), and the earlier
    // one is expected to win.
    for (const auto& h : {fixed, first, second, far}) tool->addHelper(h);

    EXPECT_EQ(tool->nearestMovabletHelperAtScreenLocation(CGPoint{100, 100}), first);
    // Here the distances are 1 and 19, so the nearer helper wins although it was added later.
    EXPECT_EQ(tool->nearestMovabletHelperAtScreenLocation(CGPoint{91, 100}), second);
    // No distance limit: the nearest is chosen even when it is not under the finger.
    EXPECT_EQ(tool->nearestMovabletHelperAtScreenLocation(CGPoint{250, 250}), far);
    // Choosing and grabbing are separate questions. The nearest helper is about 71 points away (50
    // on each axis), so it is chosen but not draggable until it accepts touches from everywhere.
    EXPECT_FALSE(tool->isDraggableHelperBelowScreenLocation(CGPoint{250, 250}));
    far->receiveAll = true;
    EXPECT_TRUE(tool->isDraggableHelperBelowScreenLocation(CGPoint{250, 250}));
    EXPECT_TRUE(tool->isDraggableHelperBelowScreenLocation(CGPoint{112, 104}));

    // Stores where each helper stands, movable or not, in coordinates that are half the screen's
    // here: 100 becomes 50 and 300 becomes 150.
    tool->updateHelpersInitialLocations();
    EXPECT_EQ(fixed->initial, CGPointMake(50, 50));
    EXPECT_EQ(far->initial, CGPointMake(150, 150));
}

TEST_F(KivToolHelpersTest, NoHelperToChooseWithoutMovableImageHelpers) {
    EXPECT_EQ(tool->nearestMovabletHelperAtScreenLocation(CGPoint{0, 0}), nullptr);
    EXPECT_FALSE(tool->isDraggableHelperBelowScreenLocation(CGPoint{0, 0}));
    // Without the on-canvas helpers there is nothing to make.
    EXPECT_EQ(tool->addMovableDotHelper(), nullptr);
    // A helper that could not be made is not put into the list as a null entry.
    EXPECT_TRUE(tool->helpersArr().empty());
}

TEST_F(KivToolHelpersTest, CreatedHelpersAreMovableAsTheirKindSays) {
    QList<KivImageHelper::Kind> made;
    // The factory hands out helpers that are not movable, so a true result below can only have
    // been set by the tool.
    KivImageHelper::setFactory([&](KivImageHelper::Kind kind) {
        made << kind;
        return std::make_shared<TestHelper>(CGPoint{0, 0}, false);
    });
    EXPECT_FALSE(tool->addDotHelper()->movable());
    EXPECT_TRUE(tool->addMovableDotHelper()->movable());
    EXPECT_TRUE(tool->addMovablePivotHelper()->movable());
    EXPECT_FALSE(tool->addEmptyHelper()->movable());
    // The movable dot is requested as an ordinary dot. Only the movable flag set afterwards tells
    // the two apart, so the list shows the same kind twice.
    EXPECT_EQ(made, QList<KivImageHelper::Kind>({KivImageHelper::Kind::Dot, KivImageHelper::Kind::Dot,
                                                  KivImageHelper::Kind::Pivot, KivImageHelper::Kind::Empty}));
    EXPECT_EQ(tool->helpersArr().size(), 4u);
}

TEST_F(KivToolHelpersTest, HelperDragsReachTheDelegateWithSnappingAroundThem) {
    // Writes into the test's list by reference, so that list has to be declared first and outlive
    // the delegate.
    class Delegate : public KivImageHelperDelegate {
    public:
        explicit Delegate(QStringList& log) : log_(log) {}
        void beginHelper(KivImageHelper&) override { log_ << "begin"; }
        void moveHelper(KivImageHelper&) override { log_ << "move"; }
        void endHelper(KivImageHelper&) override { log_ << "end"; }

    private:
        QStringList& log_;
    };
    QStringList log;
    auto delegate = std::make_shared<Delegate>(log);
    // The helper logs its snapping calls to the same list as the delegate, which makes the order
    // between the two visible.
    TestHelper helper(CGPoint{0, 0}, true, &log);
    helper.setDelegate(delegate);
    tool->beginHelper(helper);
    tool->moveHelper(helper);
    tool->endHelper(helper);
    // Snapping is already on when the delegate hears of the start, and stays on until it has
    // handled the end. The guide line goes before snapping does.
    EXPECT_EQ(log, QStringList({"snap on", "begin", "move", "end", "line off", "snap off"}));
}

TEST_F(KivToolHelpersTest, OnlyCommandAndOptionChangesReachTheTool) {
    tool->flagsChanged(KivModifierKeys::Shift);
    tool->flagsChanged(0);
    EXPECT_TRUE(tool->log.isEmpty());
    tool->flagsChanged(KivModifierKeys::Command);
    EXPECT_EQ(tool->log, QStringList({"command"}));
    tool->log.clear();
    // The new flags are compared with the previous ones, and one call can report two changes:
    // Command went away and Option came.
    tool->flagsChanged(KivModifierKeys::Option);  // command released, option pressed
    EXPECT_EQ(tool->log, QStringList({"command", "option"}));
    tool->log.clear();
    // Option is unchanged, and Shift is new but not reported, which leaves Command alone.
    tool->flagsChanged(KivModifierKeys::Option | KivModifierKeys::Command | KivModifierKeys::Shift);
    EXPECT_EQ(tool->log, QStringList({"command"}));
    // The whole set is remembered, Shift included, although Shift was not passed on.
    EXPECT_EQ(tool->previousKeyboardFlags(), KivModifierKeys::Option | KivModifierKeys::Command | KivModifierKeys::Shift);
}

TEST_F(KivToolHelpersTest, ModifierQueriesReadTheKeyboardAndQtModifiersMapAsOnAMac) {
    KivModifierKeys::setSource([] { return KivModifierKeys::Shift | KivModifierKeys::Option; });
    EXPECT_TRUE(tool->isShiftKeyDown());
    EXPECT_TRUE(tool->isOptionKeyDown());
    EXPECT_FALSE(tool->isControlKeyDown());
    EXPECT_FALSE(tool->isCommandKeyDown());
    // On macOS Qt swaps the two names: ControlModifier stands for the Command key and MetaModifier
    // for the Control key.
    EXPECT_EQ(KivModifierKeys::flagsFromQtModifiers(Qt::ControlModifier | Qt::AltModifier),
              KivModifierKeys::Command | KivModifierKeys::Option);
    EXPECT_EQ(KivModifierKeys::flagsFromQtModifiers(Qt::MetaModifier | Qt::ShiftModifier),
              KivModifierKeys::Control | KivModifierKeys::Shift);
}

TEST_F(KivToolHelpersTest, TheTemporaryUndoManagerStandsInForTheDocumentsUntilItEnds) {
    tool->startTempUndoManager();
    ASSERT_TRUE(tool->tempUndoManager());
    // Tool and document hold the same manager, so undo steps registered through either end up in
    // one place.
    EXPECT_EQ(environment.document->tempUndoManager, tool->tempUndoManager());
    tool->endTempUndoManagerIfNeeded();
    EXPECT_FALSE(tool->tempUndoManager());
    EXPECT_FALSE(environment.document->isUsingTempUndoManager());
    // A second end finds no manager and does nothing, so the log shows a single end.
    tool->endTempUndoManagerIfNeeded();
    EXPECT_EQ(environment.document->log, QStringList({"startTempUndo", "endTempUndo"}));
}

TEST_F(KivToolHelpersTest, EndingATemporaryUndoManagerWithoutADocumentDoesNothing) {
    KivToolDocument::reset();
    // With the document gone, the manager is given to the tool directly. The tool keeps it, since
    // ending needs a document to work on.
    tool->setTempUndoManager(std::make_shared<UndoManager>());
    tool->endTempUndoManagerIfNeeded();
    EXPECT_TRUE(tool->tempUndoManager());
}

TEST_F(KivToolHelpersTest, DynamicGuidelinesGoATenthOfASecondLaterUnlessAGestureStarted) {
    tool->hideDynamicGuidelines();
    // Advancing the clock runs work that has come due, so the delay is tested without waiting:
    // nothing at 0.09, the refresh at 0.1.
    MediaClock::advance(0.09);
    EXPECT_TRUE(environment.document->log.isEmpty());
    MediaClock::advance(0.01);
    EXPECT_EQ(environment.document->log, QStringList({"fullRefresh"}));

    environment.document->log.clear();
    tool->hideDynamicGuidelines();
    MediaClock::advance(0.05);
    // The gesture starts halfway through the delay. When the tenth of a second is over, the
    // pending refresh is dropped.
    KivProcessingManager::sharedInstance().toolGestureStarted();
    MediaClock::advance(0.05);
    EXPECT_TRUE(environment.document->log.isEmpty());
}

TEST_F(KivToolHelpersTest, AContextMenuRequestCarriesTheEventAndTheObjectWhenGiven) {
    QList<QVariantMap> requests;
    // Serves only as an identity: its address is what the observer is registered and later removed
    // under.
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter()->addObserver(observer.get(), KivTool::ContextMenuRequestNotification, nullptr,
                                                     [&](const Notification& n) { requests << n.object().toMap(); });
    auto event = KivEvent::testEventWithLocation(CGPoint{1, 1}, KivEventPhase::Began);
    tool->rightMouseEvent(event);
    tool->showContextMenuWithEvent(event, QStringList({"Layer 1"}));
    // Removed before the assertion below, which leaves the test at once when it fails and would
    // otherwise leave an observer pointing at dead locals.
    NotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_EQ(requests.size(), 2);
    // A plain right click has no object, and the key is absent then, not present with an empty
    // value.
    EXPECT_EQ(requests[0].keys(), QStringList({"event"}));
    EXPECT_EQ(requests[0].value("event").value<std::shared_ptr<KivEvent>>(), event);
    EXPECT_EQ(requests[1].value("object").toStringList(), QStringList({"Layer 1"}));
}

TEST_F(KivToolHelpersTest, TheDrawnDistanceAddsToBothTotals) {
    UserDefaults::standardUserDefaults()->setDouble(100.0, KivToolSettings::DrawDistance2Key);
    tool->setDrawDistance(12.5f);
    // Adds the distance to both stored totals, 0 + 12.5 and 100 + 12.5, and then sets the tool's
    // own counter to zero, so another update does not count the same stroke twice.
    tool->updateDrawDistance();
    EXPECT_FLOAT_EQ(KivToolSettings::floatForKey(KivToolSettings::DrawDistance1Key), 12.5f);
    EXPECT_FLOAT_EQ(KivToolSettings::floatForKey(KivToolSettings::DrawDistance2Key), 112.5f);
    EXPECT_FLOAT_EQ(tool->drawDistance(), 0.0f);
}

TEST_F(KivToolHelpersTest, PointerTestsUseTheCanvasViewAndTheRulerBands) {
    // The fake view is 800 × 600 points.
    auto at = [](double x, double y) {
        auto event = KivEvent::init();
        event->setScreenLocation(CGPoint{x, y});
        return event;
    };
    EXPECT_TRUE(tool->eventOverCanvasView(*at(0, 0)));
    // The far edge is outside: a view 800 points wide ends just before x = 800.
    EXPECT_FALSE(tool->eventOverCanvasView(*at(800, 10)));
    // The directional tests compare strictly. The canvas begins after x = 0 and the ruler band
    // after x = 18, so 1 and 19 are the first whole points inside.
    EXPECT_FALSE(tool->mouseOverCanvasViewLeftToRight(*at(0, 10)));
    EXPECT_TRUE(tool->mouseOverCanvasViewLeftToRight(*at(1, 10)));
    EXPECT_FALSE(tool->mouseOverRulerViewLeftToRight(*at(18, 10)));
    EXPECT_TRUE(tool->mouseOverRulerViewLeftToRight(*at(19, 10)));
    EXPECT_FALSE(tool->mouseOverRulerViewBottomToTop(*at(10, 62)));
    EXPECT_TRUE(tool->mouseOverRulerViewBottomToTop(*at(10, 63)));
    // Vertically the canvas is entered below y = 600, its height, while the ruler test above
    // changes between 62 and 63.
    EXPECT_FALSE(tool->mouseOverCanvasViewBottomToTop(*at(10, 600)));
    EXPECT_TRUE(tool->mouseOverCanvasViewBottomToTop(*at(10, 599)));
}

}  // namespace
