/*
 * Checks that a freehand tool's symmetry handles and the axis stored in the image's properties
 * stay in step, in both directions. The axis is two points under the symmP keys; from them the
 * tool makes one line, a dot at each end and a pivot in the middle. Tests either write the
 * properties and have the tool update its handles, or drag a handle and read the properties back.
 * The document records guide and refresh calls in its log, and the fixture gathers info bar texts,
 * so the order of side effects can be checked too. Handles have to be added, by a switch update,
 * an action or activation, before a test can look at them or drag them.
 */
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"

#include "tests/engine/tools/TestTools.h"
#include "tests/engine/tools/ToolTestFixtures.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivActionTarget.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesAction.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivStorageManager.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using tooltests::FakeDocument;
using tooltests::TestHelper;
using tooltests::ToolEnvironment;

// A canvas over a real image, whose property set holds the symmetry axis.
class SymmetryDocument : public FakeDocument {
public:
    // The size fixes the numbers in the reset test: the centre is at 500,300.
    std::shared_ptr<KivImage3> image = KivImage3::initWithSize(CGSizeMake(1000, 600));

    std::shared_ptr<KivProperties> imageProperties() const override { return image->properties(); }
    // Both resets go to the real image, so the axis the tests read back is the one the image works
    // out itself.
    void resetSymmetryToHorizontal() override { image->resetSymmetryToHorizontal(); }
    void resetSymmetryToVertical() override { image->resetSymmetryToVertical(); }
    void configureDynamicGuidesForHandle() override { log << "configureGuides"; }
    void updateDynamicGuidesWithRect(CGRect rect) override {
        // Notes the origin of the rect, which lets the pivot test see where the guides were asked
        // for.
        log << QStringLiteral("guides %1,%2").arg(rect.origin.x).arg(rect.origin.y);
    }
    void resetDynamicGuides() override { log << "resetGuides"; }
    void fullRefreshSynchronously() override { log << "syncRefresh"; }
};

class SymmetryTool : public KivFreehandTool {
public:
    qint64 type() const override { return 2; }
    int drawableMode() const override { return 5; }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }
    bool symmetryAllowed() const override { return true; }

protected:
    friend class KivPresetItem;
    SymmetryTool() = default;
};

class KivFreehandSymmetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this local copy of the shared pointer, so the source holds the
        // document itself and does not go through the fixture.
        auto shown = document;
        KivToolDocument::setSource([shown] { return shown; });
        // Every kind of handle becomes a TestHelper that starts at the origin, so a location seen
        // later was set by the tool. The factory captures the fixture and therefore has to be
        // cleared in TearDown.
        KivImageHelper::setFactory([this](KivImageHelper::Kind) {
            auto helper = std::make_shared<TestHelper>(CGPoint{0, 0});
            made.push_back(helper);
            return helper;
        });
        // A notification without a text adds an empty string, which the pivot test reads as a
        // cleared info bar.
        NotificationCenter::defaultCenter()->addObserver(this, KivInfoBarRequestNotification, nullptr,
                                                         [this](const Notification& note) {
                                                             infoBar << note.object().toMap().value("text").toString();
                                                         });
        // Made last, when the document source and the handle factory are already in place.
        tool = KivPresetItem::make<SymmetryTool>();
    }
    // The order matters: the callbacks that capture the fixture go first, then the tool, then the
    // image. The main queue is drained before the shared storage and processing managers are
    // reset, since queued work may still use them.
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        KivImageHelper::setFactory(nullptr);
        tool.reset();
        document->image->cleanup();
        MainQueue::shared().drain();
        KivStorageManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
    }

    KivProperties& settings() { return *document->image->properties(); }
    // Writes the properties alone. Handles already shown stay where they are until the tool is
    // told to update them. The values are stored as floats, so fractions come back slightly
    // rounded.
    void setAxis(CGPoint p1, CGPoint p2) {
        settings().setFloat(float(p1.x), "symmP1X");
        settings().setFloat(float(p1.y), "symmP1Y");
        settings().setFloat(float(p2.x), "symmP2X");
        settings().setFloat(float(p2.y), "symmP2Y");
    }
    // A button of the tool's panel bound to the action.
    void trigger(const QString& name) {
        const auto action = tool->properties()->propActionForActionName(name);
        // A failed assertion leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(action && action->target());
        action->target()->performAction(name);
    }
    // A drag as the touch pipeline makes it: initial locations noted, the handle moved by the delta.
    void drag(const std::shared_ptr<KivImageHelper>& helper, CGPoint delta) {
        // The initial locations are noted before the handle moves, because the drag is measured
        // from them. The drag is left open, and a test that needs its end calls endHelper itself.
        tool->updateHelpersInitialLocations();
        tool->beginHelper(*helper);
        const CGPoint at = helper->locationInDocumentSpace();
        helper->setLocationInDocumentSpace(CGPoint{at.x + delta.x, at.y + delta.y});
        tool->moveHelper(*helper);
    }

    // Declared first, so it is built before the document and the tool and destroyed after them.
    ToolEnvironment environment;
    std::shared_ptr<SymmetryDocument> document = std::make_shared<SymmetryDocument>();
    std::shared_ptr<SymmetryTool> tool;
    std::vector<std::shared_ptr<TestHelper>> made;
    QStringList infoBar;
};

// The settings of one case and what they should show. handlesShown is compared with the handles'
// movable state, and is not looked at when lines is 0.
struct SwitchCase {
    const char* name;
    bool enabled, visible, editable;
    qint64 count;
    std::size_t lines;
    bool handlesShown;
};

class KivFreehandSymmetrySwitchTest : public KivFreehandSymmetryTest,
                                      public ::testing::WithParamInterface<SwitchCase> {};

// The switches decide what is shown. Strokes are mirrored once across the
// axis whatever the count, so every count shows the one axis line.
TEST_P(KivFreehandSymmetrySwitchTest, TheSwitchesDecideWhichHandlesAreShown) {
    const SwitchCase& c = GetParam();
    setAxis(CGPoint{100, 50}, CGPoint{300, 450});
    settings().setBool(c.enabled, "symmEnabled");
    settings().setBool(c.visible, "symmVisible");
    settings().setBool(c.editable, "symmEditable");
    settings().setInteger(c.count, "symmCount");
    tool->updateSymmFromSwitch();

    ASSERT_EQ(tool->symmLineHelpers().size(), c.lines);
    // Four handles are the line, its two end dots and the pivot.
    EXPECT_EQ(tool->helpersArr().size(), c.lines == 0 ? 0u : 4u);
    // The canvas is refreshed even when the switches leave nothing to show, so that handles shown
    // earlier disappear.
    EXPECT_EQ(document->log.last(), QStringLiteral("syncRefresh"));
    // With no line there is no front element to read and there are no handles to compare.
    if (c.lines == 0) return;
    const auto& line = *tool->symmLineHelpers().front();
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(line.points(), (std::vector<CGPoint>{{100, 50}, {300, 450}}));
    EXPECT_EQ(tool->symmP1DotHelper()->locationInDocumentSpace(), CGPointMake(100, 50));
    EXPECT_EQ(tool->symmP2DotHelper()->locationInDocumentSpace(), CGPointMake(300, 450));
    // The pivot lies half way between the ends: (100 + 300) / 2 = 200 and (50 + 450) / 2 = 250.
    EXPECT_EQ(tool->symmCenterPivotHelper()->locationInDocumentSpace(), CGPointMake(200, 250));
    // Switching editing off keeps the line visible but makes the dots and the pivot immovable.
    for (const auto& h : {tool->symmP1DotHelper(), tool->symmP2DotHelper(), tool->symmCenterPivotHelper()})
        EXPECT_EQ(h->movable(), c.handlesShown);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Switches, KivFreehandSymmetrySwitchTest,
    ::testing::Values(SwitchCase{"AllOn", true, true, true, 2, 1, true},
                      SwitchCase{"FiveMirrorsShowOneAxis", true, true, true, 5, 1, true},
                      SwitchCase{"NotEditable", true, true, false, 2, 1, false},
                      SwitchCase{"Hidden", true, false, true, 2, 0, false},
                      SwitchCase{"Disabled", false, true, true, 2, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A count changed while the handles are shown rebuilds them, never leaving an
// update to address a line that is not there.
TEST_F(KivFreehandSymmetryTest, ChangingTheCountKeepsTheOneAxisLine) {
    settings().setBool(true, "symmEnabled");
    tool->addSymmetryHelpersIfNecessary();
    ASSERT_EQ(tool->symmLineHelpers().size(), 1u);
    settings().setInteger(7, "symmCount");
    setAxis(CGPoint{10, 10}, CGPoint{20, 30});
    // Runs while the handles are still those made before the count became 7, which is the moment a
    // line index taken from the count would go wrong.
    tool->updateSymmHelpersFromProperties();
    tool->updateSymmFromSwitch();
    ASSERT_EQ(tool->symmLineHelpers().size(), 1u);
    EXPECT_EQ(tool->symmLineHelpers().front()->points(), (std::vector<CGPoint>{{10, 10}, {20, 30}}));
    // Still four and not eight: the rebuilt handles replace the earlier ones.
    EXPECT_EQ(tool->helpersArr().size(), 4u);
}

TEST_F(KivFreehandSymmetryTest, DraggingThePivotMovesTheWholeAxis) {
    settings().setBool(true, "symmEnabled");
    // The pivot starts at 0,50. Moved by 12.7,-3.2 it reaches 12.7,46.8, and both ends shift by
    // the same amount, so the second end goes from 0,100 to 12.7,96.8.
    setAxis(CGPoint{0, 0}, CGPoint{0, 100});
    tool->addSymmetryHelpersIfNecessary();
    const auto pivot = tool->symmCenterPivotHelper();
    drag(pivot, CGPoint{12.7, -3.2});
    EXPECT_TRUE(tool->movingSymmetryHelper());
    EXPECT_TRUE(tool->snapToDynamicGuides());
    EXPECT_NEAR(settings().floatForKey("symmP1X"), 12.7, 1e-5);
    EXPECT_NEAR(settings().floatForKey("symmP1Y"), -3.2, 1e-5);
    EXPECT_NEAR(settings().floatForKey("symmP2X"), 12.7, 1e-5);
    EXPECT_NEAR(settings().floatForKey("symmP2Y"), 96.8, 1e-5);
    const auto& line = tool->symmLineHelpers().front()->points();
    EXPECT_NEAR(line[1].y, 96.8, 1e-5);
    // The first text comes from beginning the drag and the second from the move. The delta is cut
    // to whole numbers, not rounded: 12.7 shows as 12.
    EXPECT_EQ(infoBar, QStringList({QStringLiteral("Delta: 0,0 Angle: -90.0°"),
                                    QStringLiteral("Delta: 12,-3 Angle: -90.0°")}));
    tool->endHelper(*pivot);
    EXPECT_FALSE(tool->movingSymmetryHelper());
    EXPECT_FALSE(tool->snapToDynamicGuides());
    EXPECT_EQ(infoBar.last(), QString());
    // During the move the guides are updated at the pivot's new place, but the synchronous refresh
    // waits for the end of the drag.
    EXPECT_EQ(document->log, QStringList({"configureGuides", "guides 12.7,46.8", "resetGuides", "syncRefresh"}));
}

TEST_F(KivFreehandSymmetryTest, DraggingADotMovesOneEndAndShowsItsPlace) {
    settings().setBool(true, "symmEnabled");
    setAxis(CGPoint{100, 100}, CGPoint{200, 100});
    tool->addSymmetryHelpersIfNecessary();
    const auto dot = tool->symmP2DotHelper();
    drag(dot, CGPoint{-100, 100});
    // The dragged end goes from 200,100 to 100,200, the first end stays at 100,100, and the pivot
    // follows to the new middle, 100,150.
    EXPECT_EQ(settings().floatForKey("symmP2X"), 100);
    EXPECT_EQ(settings().floatForKey("symmP2Y"), 200);
    EXPECT_EQ(settings().floatForKey("symmP1X"), 100);
    EXPECT_EQ(tool->symmCenterPivotHelper()->locationInDocumentSpace(), CGPointMake(100, 150));
    // The angle fits the direction from the second end to the first: atan2(0, -100) is 180 degrees
    // before the move and atan2(-100, 0) is -90 after it.
    EXPECT_EQ(infoBar, QStringList({QStringLiteral("Point: 200.0,100.0 Angle: 180.0°"),
                                    QStringLiteral("Point: 100.0,200.0 Angle: -90.0°")}));
}

// The two actions put the axis back through the centre and show it.
TEST_F(KivFreehandSymmetryTest, TheActionsResetTheAxisAndShowIt) {
    // Hidden, with another count and an axis far from the centre, so each value checked below must
    // have been written by the action.
    settings().setBool(false, "symmVisible");
    settings().setInteger(4, "symmCount");
    setAxis(CGPoint{1, 2}, CGPoint{3, 4});
    trigger(QStringLiteral("symmVertical"));
    EXPECT_TRUE(settings().boolForKey("symmEnabled"));
    EXPECT_TRUE(settings().boolForKey("symmVisible"));
    EXPECT_EQ(settings().integerForKey("symmCount"), 2);
    // The action's name is not the direction of the line: symmVertical lays it across the width at
    // y 300, and symmHorizontal lays it down the height at x 500.
    EXPECT_EQ(tool->symmLineHelpers().front()->points(), (std::vector<CGPoint>{{0, 300}, {1000, 300}}));
    EXPECT_EQ(document->log.last(), QStringLiteral("syncRefresh"));
    trigger(QStringLiteral("symmHorizontal"));
    EXPECT_EQ(tool->symmLineHelpers().front()->points(), (std::vector<CGPoint>{{500, 0}, {500, 600}}));
    EXPECT_EQ(tool->helpersArr().size(), 4u);
}

// The document moves the axis itself when the image changes size and asks the
// tool by name to redraw the handles where the axis now lies.
TEST_F(KivFreehandSymmetryTest, TheHandlesFollowAnAxisTheDocumentMoved) {
    settings().setBool(true, "symmEnabled");
    tool->addSymmetryHelpersIfNecessary();
    setAxis(CGPoint{40, 0}, CGPoint{40, 90});
    // The method is found by its name as a string, so renaming it in the tool would fail here at
    // run time and not when compiling.
    static_cast<KivActionTarget&>(*tool).performAction(QStringLiteral("updateSymmHelpersFromProperties"));
    ASSERT_EQ(tool->symmLineHelpers().size(), 1u);
    EXPECT_EQ(tool->symmLineHelpers().front()->points(), (std::vector<CGPoint>{{40, 0}, {40, 90}}));
    EXPECT_EQ(tool->symmCenterPivotHelper()->locationInDocumentSpace(), CGPointMake(40, 45));
}

// Handles come with the tool on a canvas and go with it.
TEST_F(KivFreehandSymmetryTest, HandlesComeWithActivationAndGoWithDeactivation) {
    settings().setBool(true, "symmEnabled");
    // Activation alone adds the handles from the stored settings; no switch update is needed.
    tool->activate();
    EXPECT_EQ(tool->helpersArr().size(), 4u);
    tool->deactivate();
    EXPECT_TRUE(tool->helpersArr().empty());
    EXPECT_TRUE(tool->symmLineHelpers().empty());
    // After deactivation the handle accessors return null, so callers have to check before using
    // them.
    EXPECT_EQ(tool->symmP1DotHelper(), nullptr);
}

}  // namespace
