/*
 * Builds polygons with the polygonal lasso by synthetic taps and checks that the buttons in the
 * options bar allow just what the number of vertices permits. Taps go straight to the tool, while
 * presses go through the buttons as mouse clicks. The tool's line helper is the shared state: it
 * holds the vertices and is gone once a polygon is closed or cancelled.
 */
#include "OptionsFixtures.h"

#include "app/panels/options/MVSelectPolyLassoToolController.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivSelectPolyLassoTool.h"

#include <QPushButton>

namespace {

using optionsfixtures::OptionsTest;

class MVSelectPolyLassoToolControllerTest : public OptionsTest {
protected:
    void SetUp() override {
        // The base comes first: it sets up the host and container that activating the tool needs.
        OptionsTest::SetUp();
        lasso = std::dynamic_pointer_cast<KivSelectPolyLassoTool>(activate(QStringLiteral("KivSelectPolyLassoTool")));
        ASSERT_NE(lasso, nullptr);
        ASSERT_TRUE(std::dynamic_pointer_cast<MVSelectPolyLassoToolController>(host->toolController()));
    }
    void TearDown() override {
        // Gives up the test's hold on the tool before the base takes down the rest.
        lasso.reset();
        OptionsTest::TearDown();
    }

    // Searches by object name, so it relies on the buttons being named like their titles.
    QPushButton* button(const QString& title) const { return host->optionsView()->findChild<QPushButton*>(title); }
    // Which of Done, Remove Last Point and Cancel can be pressed.
    std::vector<bool> enabled() const {
        std::vector<bool> states;
        for (const char* title : {"Done", "Remove Last Point", "Cancel"}) {
            const QPushButton* b = button(QLatin1String(title));
            // A missing or hidden button counts as one that can't be pressed.
            states.push_back(b && b->isVisible() && b->isEnabled());
        }
        return states;
    }
    // Begins and ends at the same point, which adds one vertex. The initial event is set before
    // the tool begins.
    void tap(CGPoint at) {
        const auto begin = KivEvent::testEventWithLocation(at, KivEventPhase::Began);
        lasso->setInitialEvent(begin);
        lasso->beginWithEvent(begin);
        lasso->endWithEvent(KivEvent::testEventWithLocation(at, KivEventPhase::Ended));
    }
    void press(const QString& title) {
        QPushButton* b = button(title);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    // No line helper means no polygon under way, counted as 0 vertices.
    std::size_t vertices() const { return lasso->lineHelper() ? lasso->lineHelper()->numberOfPoints() : 0; }

    std::shared_ptr<KivSelectPolyLassoTool> lasso;
};

// The buttons follow the polygon under way: Cancel from the first vertex,
// Remove Last Point from the second, Done from the third.
TEST_F(MVSelectPolyLassoToolControllerTest, TheButtonsFollowWhatThePolygonAllows) {
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    const std::vector<std::pair<CGPoint, std::vector<bool>>> steps{
        {{10, 10}, {false, false, true}}, {{200, 10}, {false, true, true}}, {{10, 150}, {true, true, true}}};
    // The taps add up in one polygon, so each row expects the state after one, two and three
    // vertices.
    for (const auto& [at, expected] : steps) {
        tap(at);
        EXPECT_EQ(enabled(), expected) << vertices() << " vertices";
    }
}

// Each press does what its key does; a disabled Done leaves a two-vertex
// polygon as it is.
TEST_F(MVSelectPolyLassoToolControllerTest, ThePressesRemoveThePointCancelAndClose) {
    tap({10, 10});
    tap({200, 10});
    // Qt gives a disabled button no click, so two vertices must remain.
    press(QStringLiteral("Done"));
    EXPECT_EQ(vertices(), 2u);

    tap({10, 150});
    press(QStringLiteral("Remove Last Point"));
    EXPECT_EQ(vertices(), 2u);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));

    // Puts the third vertex back, without which Done would be disabled again.
    tap({10, 150});
    press(QStringLiteral("Done"));
    EXPECT_EQ(lasso->lineHelper(), nullptr);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));

    tap({10, 10});
    tap({200, 10});
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(lasso->lineHelper(), nullptr);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    // Cancel drops the polygon but leaves the lasso as the active tool.
    EXPECT_EQ(container->activeTool(), lasso);
}

}  // namespace
