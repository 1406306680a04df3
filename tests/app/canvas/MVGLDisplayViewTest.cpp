// What the GL view draws around the document.
#include "CanvasPathFixture.h"

#include "engine/document/KivImageSelect.h"

namespace {

using MVGLDisplayViewTest = CanvasPathFixture;
INSTANTIATE_CANVAS_PATHS(MVGLDisplayViewTest);

TEST_P(MVGLDisplayViewTest, TheShadowNeedsThirtyPointsOnScreen) {
    // Below the bottom border: the shadow darkens the background at 30 points.
    const struct {
        double side;
        bool shadow;
    } cases[] = {{30, true}, {29, false}};
    for (const auto& c : cases) {
        showDocument(CGSizeMake(c.side, c.side), Color::colorWithRed(1, 1, 1, 1));
        runFrames();
        const int below = static_cast<int>(c.side) + 2;
        EXPECT_EQ(shownAt(10, below).redF() < 0.15, c.shadow) << c.side << " points: " << shownAt(10, below).redF();
        // The one-point black border lies just outside the document either way.
        expectColour(shownAt(static_cast<int>(c.side), 10), 0, 0, 0);
        expectColour(shownAt(10, 10), 1, 1, 1);
        controller->cleanup();
        image->cleanup();
    }
}

TEST_P(MVGLDisplayViewTest, AQuarterTurnHasNoShadow) {
    // Turned a quarter about the view's corner and moved back into view.
    showDocument(CGSizeMake(40, 40), Color::colorWithRed(1, 1, 1, 1), CGAffineTransformMake(0, 1, -1, 0, 40, 0));
    runFrames();
    EXPECT_FALSE(controller->glDisplayView()->canDrawShadow());
    expectColour(shownAt(10, 42), 0.2, 0.2, 0.2);
    expectColour(shownAt(10, 10), 1, 1, 1);
}

// Pixels that differ between two pictures of the screen.
int changedPixels(const QImage& before, const QImage& after) {
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
    return changed;
}

TEST_P(MVGLDisplayViewTest, MarchingAntsOutlineTheSelectionAndNothingMarksAnEmptyOne) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(1, 1, 1, 1), CGAffineTransformMake(1, 0, 0, 1, 8, 8));
    runFrames();
    // No selection: nothing is drawn at the view's centre.
    expectColour(shownAt(kViewWidth / 2, kViewHeight / 2), 1, 1, 1);
    const QImage before = view->grabFramebuffer();

    image->select()->selectAll();
    ASSERT_TRUE(image->select()->hasSelection());
    controller->fullRefresh();
    runFrames();
    // Black and white ants along the document's edge.
    EXPECT_GT(changedPixels(before, view->grabFramebuffer()), 0);
    image->select()->deselect();
    controller->fullRefresh();
    runFrames();
    EXPECT_EQ(changedPixels(before, view->grabFramebuffer()), 0);
}

}  // namespace
