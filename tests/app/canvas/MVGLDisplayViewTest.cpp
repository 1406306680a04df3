// What the GL view draws around the document.
#include "CanvasFixture.h"

namespace {

using MVGLDisplayViewTest = CanvasFixture;

TEST_F(MVGLDisplayViewTest, TheShadowNeedsThirtyPointsOnScreen) {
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

TEST_F(MVGLDisplayViewTest, AQuarterTurnHasNoShadow) {
    // Turned a quarter about the view's corner and moved back into view.
    showDocument(CGSizeMake(40, 40), Color::colorWithRed(1, 1, 1, 1), CGAffineTransformMake(0, 1, -1, 0, 40, 0));
    runFrames();
    EXPECT_FALSE(controller->glDisplayView()->canDrawShadow());
    expectColour(shownAt(10, 42), 0.2, 0.2, 0.2);
    expectColour(shownAt(10, 10), 1, 1, 1);
}

}  // namespace
