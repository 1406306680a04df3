// The display loop's decisions: levels by zoom, the refresh state, the ants' pattern.
#include "CanvasFixture.h"

#include "engine/selection/KivSelectionRenderer.h"

#include <vector>

namespace {

// The pairs close to each other mark the steps: 0.7 is still level 1 and 0.69 is level 2, 0.5 is
// level 2 and 0.349 is level 3. A tiny zoom such as 0.01 stays at level 4, while zero, negative
// and enlarging zooms give level 1.
TEST(MVCanvasControllerLevels, TheLevelFollowsTheZoom) {
    const struct {
        float zoom;
        int32_t level;
    } cases[] = {{1.0f, 1}, {0.7f, 1}, {0.69f, 2}, {0.5f, 2}, {0.349f, 3}, {0.3f, 3},
                 {0.1f, 4}, {0.01f, 4}, {0.0f, 1}, {-2.0f, 1}, {8.0f, 1}};
    for (const auto& c : cases) EXPECT_EQ(MVCanvasController::mipmapLevelForZoom(c.zoom), c.level) << c.zoom;
}

// Keeps the order of the groups, so the comparisons below also check where a run starts and how it
// wraps.
std::vector<int> groupsOf(const std::vector<MVCanvasController::AntGroup>& groups, bool black) {
    std::vector<int> numbers;
    for (const auto& g : groups)
        if (g.black == black) numbers.push_back(g.group);
    return numbers;
}

TEST(MVCanvasControllerAnts, ThePatternHasHalfBlackAndMovesWithThePhase) {
    auto one = MVCanvasController::marchingAntsGroups(1, 0);
    EXPECT_EQ(groupsOf(one, true), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groupsOf(one, false), (std::vector<int>{4, 5, 6, 7}));
    // Scale 2: 8 black, 6 white and 2 left out of 16; one tick later everything moves by one.
    auto two = MVCanvasController::marchingAntsGroups(2, 15);
    // Phase 15 is the last of the 16 groups, so the black run starts there and wraps to 0. The
    // white run follows from 7 to 12, which leaves out 13 and 14.
    EXPECT_EQ(groupsOf(two, true), (std::vector<int>{15, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(groupsOf(two, false), (std::vector<int>{7, 8, 9, 10, 11, 12}));
}

// At every scale the canvas draws among the groups the outline was sorted into
// at that scale: each group at most once, half of them black in one run, and
// none beyond the renderer's count (a fractional scale such as 1.5 has 12).
TEST(MVCanvasControllerAnts, ThePatternUsesTheRenderersGroupsAtEveryScale) {
    // Black is half of the groups; white can be fewer, with the rest left undrawn: scale 1.5 has
    // 12 groups, 6 black, 5 white and one left out. Scales 4 and 6 both have 32.
    const struct {
        double scale;
        int groups, black, white;
    } cases[] = {{1, 8, 4, 4}, {1.25, 10, 5, 5}, {1.5, 12, 6, 5}, {2, 16, 8, 6},
                 {2.5, 20, 10, 7}, {3, 24, 12, 8}, {4, 32, 16, 10}, {6, 32, 16, 10}, {0.5, 4, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(KivSelectionRenderer::numberOfGroupsForFactor(float(c.scale)), c.groups) << c.scale;
        // Phase 31 lies beyond the smaller group counts and has to wrap: with 12 groups the black
        // run starts at 31 % 12 = 7.
        for (const int phase : {0, 7, 31}) {
            const auto groups = MVCanvasController::marchingAntsGroups(c.scale, phase);
            const auto black = groupsOf(groups, true), white = groupsOf(groups, false);
            EXPECT_EQ(int(black.size()), c.black) << c.scale;
            EXPECT_EQ(int(white.size()), c.white) << c.scale;
            std::vector<int> seen(size_t(c.groups), 0);
            for (const auto& g : groups) {
                // These bounds are asserted, not just expected, because the group is used as an
                // index into seen right after.
                ASSERT_GE(g.group, 0) << c.scale;
                ASSERT_LT(g.group, c.groups) << c.scale;
                EXPECT_EQ(++seen[size_t(g.group)], 1) << c.scale << " group " << g.group;
            }
            EXPECT_EQ(black.front(), phase % c.groups) << c.scale;
        }
    }
}

using MVCanvasControllerTest = CanvasFixture;

TEST_F(MVCanvasControllerTest, RefreshNotificationsChooseTheirStrength) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(0, 0, 1, 1));
    runFrames();
    canvas->refresh();
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshDirty);
    EXPECT_TRUE(controller->process());
    // Brings the state back to none before the next request, since a pending refresh would affect
    // the strength read after it.
    runFrames();
    canvas->fullRefresh();
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshFull);
    runFrames();
    // Synchronous requests are processed and shown before they return.
    canvas->fullRefreshSynchronously();
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshNone);
    EXPECT_FALSE(controller->process());
    canvas->updateCanvasContentSynchronously();
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshNone);
}

TEST_F(MVCanvasControllerTest, ADirtyRequestAfterAFullOneIsShownAsFull) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(0, 0, 1, 1));
    runFrames();
    // A black point beside the document, which only a full pass clears.
    const auto& glView = controller->glDisplayView();
    // The half coordinates are the centre of pixel (50, 10), which lies outside the 32 × 32
    // document.
    float point[2] = {50.5f, 10.5f};
    glView->prepareAntsForOpenGLDisplay(point, 1);
    glView->prepareToDisplay();
    glView->drawMarchingAnts(point, 1, Color::blackColor());
    glView->display();
    // Proves that the point really reached the screen; without this, the background found there
    // later would say nothing about the full pass.
    expectColour(shownAt(50, 10), 0, 0, 0);

    canvas->fullRefresh();
    canvas->refresh();
    // The weaker request must not replace the stronger one. If it did, the next frame would leave
    // the black point in place and the background check below would fail.
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshFull);
    runFrames();
    expectColour(shownAt(50, 10), 0.2, 0.2, 0.2);
    expectColour(shownAt(4, 4), 0, 0, 1);
}

TEST_F(MVCanvasControllerTest, FramesWaitWhileTheWindowIsHidden) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(1, 1, 0, 1));
    view->hide();
    // The refresh stays pending while the window is hidden, so runFrames() ends by its limit of
    // four passes instead of waiting forever.
    runFrames();
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshFull);
    view->show();
    runFrames();
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshNone);
    expectColour(shownAt(4, 4), 1, 1, 0);
}

TEST_F(MVCanvasControllerTest, ATransformChangeSetsTheLevelForTheZoom) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(1, 0, 0, 1));
    // A zoom of 0.3 belongs to level 3, as in the table of the levels test.
    canvas->setCanvasTransform(CGAffineTransformMake(0.3, 0, 0, 0.3, 0, 0));
    EXPECT_EQ(image->mipmapLevel(), 3);
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshFull);
    // A controller whose document has gone ignores other canvases' changes.
    controller->setEnabled(false);
    const auto other = KivCanvas::init(nullptr);
    auto gone = KivImage3::initWithSize(CGSizeMake(8, 8));
    auto orphan = MVCanvasController::initWithDocument(
        gone, nullptr, [](MVDisplayLink::Frame frame) { return MVDisplayLink::manualLinkWithFrame(std::move(frame)); });
    // The document is cleaned up and the test's reference dropped while the second controller
    // lives on, so the change that follows finds that controller without its document.
    gone->cleanup();
    gone.reset();
    other->setCanvasTransform(CGAffineTransformMake(0.1, 0, 0, 0.1, 0, 0));
    EXPECT_EQ(orphan->refresh(), MVCanvasRefreshNone);
    // The fixture's teardown cleans up only its own controller, so this one has to be cleaned up
    // here.
    orphan->cleanup();
}

}  // namespace
