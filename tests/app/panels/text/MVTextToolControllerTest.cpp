// The text tool panel's placement arithmetic: the editor's unit scale, its
// magnification filter by zoom, and the whole lines a line-wide setting changes.
#include "app/panels/text/MVTextToolController.h"

#include <gtest/gtest.h>

namespace {

using Range = KivTextTool::Range;

TEST(MVTextToolControllerTest, UnitScaleIsTheDocumentsPixelsPerPointOnTheScreen) {
    EXPECT_NEAR(MVTextToolController::unitScale(1, 300, 2, 1), 300.0 / 2 / 72, 1e-12);
    EXPECT_NEAR(MVTextToolController::unitScale(1, 300, 2, 1), 2.083, 0.001);
    // A layer drawn at half size, zoomed in twice, on a screen of scale 1.
    EXPECT_NEAR(MVTextToolController::unitScale(0.5, 144, 1, 2), 2.0, 1e-12);
    EXPECT_EQ(MVTextToolController::unitScale(1, 300, 0, 1), 0.0);
}

TEST(MVTextToolControllerTest, RenderingIsMagnifiedSmoothlyOnlyBelowOrAtTwiceExceptAtOne) {
    const struct {
        double zoom;
        bool linear;
    } cases[] = {{1, false}, {0.5, true}, {2, true}, {2.5, false}};
    for (const auto& c : cases) EXPECT_EQ(MVTextToolController::interpolationForZoom(c.zoom), c.linear) << c.zoom;
}

TEST(MVTextToolControllerTest, WholeLinesReachFromLineBreakToLineBreak) {
    const QString text = QStringLiteral("one\ntwo\nthree");
    const struct {
        Range selection;
        Range lines;
    } cases[] = {
        {{5, 0}, {4, 3}},    // a caret in the middle line
        {{0, 0}, {0, 3}},    // at the start
        {{13, 0}, {8, 5}},   // at the end
        {{2, 4}, {0, 7}},    // across a break
        {{4, 4}, {4, 3}},    // a line with its break: not the next line
        {{99, 0}, {8, 5}},   // past the end: the last line
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVTextToolController::wholeLinesRange(text, c.selection), c.lines)
            << c.selection.location << "+" << c.selection.length;
}

}  // namespace
