#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivSelectLassoTool.h"
#include "engine/tools/KivSelectPolyLassoTool.h"

#include "tests/engine/tools/SelectToolDocumentTest.h"
#include "tests/support/ImageComparison.h"

#include "platform/UndoManager.h"

#include <cmath>

namespace {

// The lasso and the polygon lasso on a real document's mask.
class KivSelectLassoToolsTest : public SelectToolDocumentTest {
protected:
    void SetUp() override {
        SelectToolDocumentTest::SetUp();
        poly = std::dynamic_pointer_cast<KivSelectPolyLassoTool>(KivSelectPolyLassoTool::itemClass().instantiate());
        ASSERT_TRUE(poly);
        poly->activate();
    }
    void TearDown() override {
        poly->deactivate();
        poly.reset();
        SelectToolDocumentTest::TearDown();
    }

    // A touch that lifts where it went down.
    void tap(KivTool& target, CGPoint at) {
        const auto begin = KivEvent::testEventWithLocation(at, KivEventPhase::Began);
        target.setInitialEvent(begin);
        target.beginWithEvent(begin);
        target.endWithEvent(KivEvent::testEventWithLocation(at, KivEventPhase::Ended));
        // At zoom 1 the start dot's reach of 40 points covers this small
        // document; a zoomed-in view gives it this reach in document pixels.
        if (poly->dotHelper()) poly->dotHelper()->setTouchRadius(3);
    }
    void taps(const std::vector<CGPoint>& points) {
        for (const CGPoint& p : points) tap(*poly, p);
    }
    std::size_t steps() const { return image->undoManager()->undoCount(); }
    std::size_t vertices() const { return poly->lineHelper() ? poly->lineHelper()->numberOfPoints() : 0; }

    std::shared_ptr<KivSelectPolyLassoTool> poly;
};

// The polygon's closing rules: three vertices and a touch on the start dot
// select the triangle as one step; fewer drop the polygon without a step,
// also a second tap on the dot just beside the first.
TEST_F(KivSelectLassoToolsTest, ThePolygonClosesOnTheStartDotWithThreeVertices) {
    const CGPoint a{5, 5}, b{35, 5}, c{5, 25};
    struct Case {
        std::vector<CGPoint> taps;
        QString selected;
    };
    for (const Case& test : std::vector<Case>{{{a, b, c, a}, "5 5 30 20"}, {{a, b, a}, ""}, {{a, {6, 6}}, ""}}) {
        const std::size_t before = steps();
        taps(test.taps);
        EXPECT_FALSE(poly->lineHelper()) << test.taps.size();
        EXPECT_FALSE(poly->dotHelper());
        EXPECT_FALSE(poly->selectingInProgress());
        if (test.selected.isEmpty()) {
            EXPECT_EQ(steps(), before) << test.taps.size();
            EXPECT_FALSE(image->selectable() && image->select()->hasSelection());
        } else {
            EXPECT_EQ(steps(), before + 1);
            EXPECT_TRUE(image->undoManager()->undoActionName().contains("\"Polygon Lasso\""));
            // The triangle: its right-angle corner in, the far side of its long edge out.
            EXPECT_EQ(selectedRect().section(' ', 0, 1), test.selected.section(' ', 0, 1));
            EXPECT_TRUE(image->select()->isPixelSelectedAtLocation({7, 7}));
            EXPECT_FALSE(image->select()->isPixelSelectedAtLocation({30, 20}));
            image->select()->deselect();
        }
    }
}

// A first tap cannot close; a first drag places the second vertex where it lifts.
TEST_F(KivSelectLassoToolsTest, AFirstTapStartsAndAFirstDragPlacesTwoVertices) {
    tap(*poly, {5, 5});
    EXPECT_EQ(vertices(), 1u);
    EXPECT_TRUE(poly->selectingInProgress());
    poly->cancel();
    tooltests::dragTool(*poly, {5, 5}, {30, 20});
    ASSERT_EQ(vertices(), 2u);
    EXPECT_EQ(poly->lineHelper()->lastPoint(), CGPointMake(30, 20));
}

// The controls and their keys: Return needs three vertices and changes nothing
// before; Delete removes the last vertex and on the only one drops the polygon;
// Escape drops it; other keys and keys without a polygon are not taken.
TEST_F(KivSelectLassoToolsTest, TheKeysFollowTheControls) {
    EXPECT_FALSE(poly->keyDown(KivSelectPolyLassoTool::CancelKey));
    taps({{5, 5}, {35, 5}});
    EXPECT_TRUE(poly->canUndo());
    EXPECT_TRUE(poly->canCancel());
    EXPECT_FALSE(poly->canDone());
    const std::size_t before = steps();
    EXPECT_TRUE(poly->keyDown(KivSelectPolyLassoTool::DoneKey));
    EXPECT_EQ(vertices(), 2u);
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(poly->keyDown(0));

    tap(*poly, {5, 25});
    EXPECT_TRUE(poly->canDone());
    EXPECT_TRUE(poly->keyDown(KivSelectPolyLassoTool::DoneKey));
    EXPECT_FALSE(poly->lineHelper());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(image->select()->isPixelSelectedAtLocation({7, 7}));

    // Outside the triangle, so the first touch does not drag the selection.
    taps({{36, 28}, {20, 28}});
    EXPECT_TRUE(poly->keyDown(KivSelectPolyLassoTool::RemoveLastPointKey));
    EXPECT_EQ(vertices(), 1u);
    EXPECT_FALSE(poly->canUndo());
    poly->removeLastPoint();
    EXPECT_FALSE(poly->lineHelper());
    EXPECT_FALSE(poly->selectingInProgress());

    taps({{36, 28}, {20, 28}});
    EXPECT_TRUE(poly->keyDown(KivSelectPolyLassoTool::CancelKey));
    EXPECT_FALSE(poly->lineHelper());
    EXPECT_EQ(steps(), before + 1);
}

// The hovering pointer moves the open end; Remove Last Point keeps it there.
TEST_F(KivSelectLassoToolsTest, TheOpenEndFollowsTheHoveringPointer) {
    taps({{5, 5}, {35, 5}});
    poly->mouseMovedWithEvent(KivEvent::testEventWithLocation({20, 25}, KivEventPhase::Moved));
    ASSERT_EQ(vertices(), 3u);
    EXPECT_EQ(poly->lineHelper()->lastPoint(), CGPointMake(20, 25));
    EXPECT_TRUE(poly->toolCursorLabel().isEmpty());
    poly->removeLastPoint();
    ASSERT_EQ(vertices(), 2u);
    EXPECT_EQ(poly->lineHelper()->lastPoint(), CGPointMake(20, 25));
    poly->mouseMovedWithEvent(KivEvent::testEventWithLocation({5, 5}, KivEventPhase::Moved));
    EXPECT_EQ(poly->toolCursorLabel(), "Close");
}

// The lasso of one stroke with hard edges and "Blur Radius" 2.5 against the
// triangle filled on the CPU at pixel centres and feathered by a Gaussian of
// radius 2 (weights reaching 1/255 one pixel past the radius, edges clamped).
TEST_F(KivSelectLassoToolsTest, TheLassoFeathersItsPolygonByTheWholeBlurRadius) {
    const auto lasso = std::dynamic_pointer_cast<KivSelectLassoTool>(KivSelectLassoTool::itemClass().instantiate());
    ASSERT_TRUE(lasso);
    lasso->activate();
    lasso->properties()->setInteger(1, KivSelectLassoTool::HardEdgesKey);
    lasso->properties()->setFloat(2.5f, KivSelectLassoTool::BlurRadiusKey);
    const std::vector<CGPoint> triangle{{6.3, 5.3}, {33.7, 7.2}, {9.4, 24.6}};
    const auto begin = KivEvent::testEventWithLocation({6, 5}, KivEventPhase::Began);
    lasso->setInitialEvent(begin);
    lasso->beginWithEvent(begin);
    for (const CGPoint& p : triangle) lasso->moveWithEvent(KivEvent::testEventWithLocation(p, KivEventPhase::Moved));
    lasso->endWithEvent(KivEvent::testEventWithLocation(triangle.back(), KivEventPhase::Ended));
    EXPECT_TRUE(image->undoManager()->undoActionName().contains("\"Lasso\""));
    EXPECT_FALSE(lasso->lineHelper());

    std::vector<float> plane(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = false;
            for (std::size_t i = 0, j = triangle.size() - 1; i < triangle.size(); j = i++) {
                const CGPoint p = triangle[i], q = triangle[j];
                if ((p.y > y + 0.5) != (q.y > y + 0.5) &&
                    x + 0.5 < (q.x - p.x) * (y + 0.5 - p.y) / (q.y - p.y) + p.x)
                    inside = !inside;
            }
            plane[std::size_t(y * 40 + x)] = inside ? 255.0f : 0.0f;
        }
    const int radius = 2;
    const double a = (radius + 1) * (radius + 1) / std::log(255.0);
    std::vector<double> weights{1.0};
    for (int i = 1; i <= radius + 1; ++i) weights.push_back(std::max(0.0, std::exp(-i * i / a) - 1.0 / 255));
    double total = weights[0];
    for (std::size_t i = 1; i < weights.size(); ++i) total += 2 * weights[i];
    const auto blur = [&](int count, int stride, int lines, int lineStride) {
        for (int l = 0; l < lines; ++l) {
            std::vector<float> line(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) line[std::size_t(k)] = plane[std::size_t(l * lineStride + k * stride)];
            for (int k = 0; k < count; ++k) {
                double sum = 0;
                for (int t = -int(weights.size()) + 1; t < int(weights.size()); ++t)
                    sum += weights[std::size_t(std::abs(t))] * line[std::size_t(std::clamp(k + t, 0, count - 1))];
                plane[std::size_t(l * lineStride + k * stride)] = float(sum / total);
            }
        }
    };
    blur(40, 1, 30, 40);
    blur(30, 40, 40, 1);
    std::vector<uint8_t> expected(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) expected[i] = uint8_t(std::lround(plane[i]));
    EXPECT_TRUE(testsupport::pixelBytesNear(maskBytes(), expected, 40, 30, 1, 2));

    // Fewer than three points select nothing and record nothing.
    const std::size_t before = steps();
    tooltests::dragTool(*lasso, {2, 2}, {30, 20});
    EXPECT_EQ(steps(), before);
    lasso->deactivate();
}

}  // namespace
