#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivHelperOverlay.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"

#include "tests/engine/tools/FreehandTestSupport.h"
#include "tests/engine/tools/TestTools.h"

#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/document/KivCanvas.h"
#include "engine/properties/KivProperties.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using freehandtests::FreehandToolTest;
using tooltests::TestHelper;

// The canvas shows the document at two screen points a pixel, from the
// origin, so a screen point (x, y) is the document point (x/2, y/2).
class KivFreehandModesTest : public FreehandToolTest {
protected:
    void SetUp() override {
        FreehandToolTest::SetUp();
        environment.document->origin = CGPoint{0, 0};
        KivImageHelper::setFactory([](KivImageHelper::Kind) { return std::make_shared<TestHelper>(CGPoint{0, 0}, false); });
    }
    void TearDown() override {
        KivImageHelper::setFactory(nullptr);
        FreehandToolTest::TearDown();
    }
    void useMode(KivFreehandTool::DrawingMode mode) { tool->brushSettings()->setInteger(int(mode), KivBrushKey::drawingMode); }
    // A drag through the screen points, or a tap with one point.
    void gesture(const std::vector<CGPoint>& screen) {
        begin(screen.front());
        for (std::size_t i = 1; i < screen.size(); ++i) move(screen[i]);
        end(screen.back());
    }
    std::vector<std::shared_ptr<KivPaintStroke>> allDabs() const {
        std::vector<std::shared_ptr<KivPaintStroke>> dabs;
        for (const auto& draw : drawable->draws) dabs.insert(dabs.end(), draw.dabs.begin(), draw.dabs.end());
        return dabs;
    }
    bool anyDabNear(CGPoint p, double radius) const {
        for (const auto& dab : allDabs())
            if (std::hypot(dab->location().x - p.x, dab->location().y - p.y) <= radius) return true;
        return false;
    }
};

struct TapCase {
    const char* name;
    KivFreehandTool::DrawingMode mode;
};

class KivFreehandModesTapTest : public KivFreehandModesTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(KivFreehandModesTapTest, ATapPaintsNothingAndRecordsNoStep) {
    useMode(GetParam().mode);
    gesture({{100, 100}});
    EXPECT_TRUE(allDabs().empty());
    EXPECT_TRUE(drawable->blits.isEmpty());
    EXPECT_EQ(tool->lineHelper(), nullptr);
    EXPECT_TRUE(tool->helpersArr().empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, KivFreehandModesTapTest,
                         ::testing::Values(TapCase{"Line", KivFreehandTool::Line},
                                           TapCase{"Rectangle", KivFreehandTool::Rectangle},
                                           TapCase{"Ellipse", KivFreehandTool::Ellipse}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KivFreehandModesTest, ALineIsPaintedAtFullPressureAndCommittedOnce) {
    useMode(KivFreehandTool::Line);
    begin({100, 100});
    move({200, 140});
    ASSERT_TRUE(tool->lineHelper());
    EXPECT_EQ(tool->lineHelper()->points(), (std::vector<CGPoint>{{50, 50}, {100, 70}}));
    EXPECT_TRUE(tool->lineHelper()->isVisible());
    move({300, 100});
    EXPECT_TRUE(allDabs().empty());
    end({300, 100});

    const auto dabs = allDabs();
    ASSERT_GT(dabs.size(), 10u);
    for (const auto& dab : dabs) {
        EXPECT_NEAR(dab->location().y, 50, 1e-3);
        EXPECT_GE(dab->location().x, 50 - 1e-3);
        EXPECT_LE(dab->location().x, 150 + 1e-3);
        EXPECT_FLOAT_EQ(dab->pressure(), 1.0f);
    }
    for (const auto& draw : drawable->draws) EXPECT_FALSE(draw.display);
    EXPECT_EQ(drawable->blits, QStringList{tool->name()});
    EXPECT_TRUE(tool->helpersArr().empty());
}

// Dragged up and to the left, the rectangle still spans the two corners.
TEST_F(KivFreehandModesTest, ARectangleFollowsADragInAnyDirection) {
    useMode(KivFreehandTool::Rectangle);
    begin({300, 300});
    move({200, 250});
    move({100, 100});
    EXPECT_TRUE(CGRectEqualToRect(tool->shapeBounds(), CGRectMake(50, 50, 100, 100)));
    EXPECT_EQ(tool->lineHelper()->points(),
              (std::vector<CGPoint>{{150, 150}, {50, 150}, {50, 50}, {150, 50}, {150, 150}}));
    end({100, 100});

    const auto dabs = allDabs();
    ASSERT_GT(dabs.size(), 20u);
    for (const auto& dab : dabs) {
        const CGPoint p = dab->location();
        const bool onSide = std::abs(p.x - 50) < 1e-3 || std::abs(p.x - 150) < 1e-3 || std::abs(p.y - 50) < 1e-3 ||
                            std::abs(p.y - 150) < 1e-3;
        EXPECT_TRUE(onSide) << p.x << "," << p.y;
    }
    for (const CGPoint side : {CGPoint{100, 150}, CGPoint{50, 100}, CGPoint{100, 50}, CGPoint{150, 100}})
        EXPECT_TRUE(anyDabNear(side, 10)) << side.x << "," << side.y;
    EXPECT_EQ(drawable->blits.size(), 1);
}

TEST_F(KivFreehandModesTest, AnEllipseIsAClosedOutlineOfADegreeAPoint) {
    useMode(KivFreehandTool::Ellipse);
    begin({100, 100});
    move({200, 150});
    move({300, 200});
    const auto& outline = tool->lineHelper()->points();
    ASSERT_EQ(outline.size(), 361u);
    EXPECT_NEAR(outline.front().x, outline.back().x, 1e-9);
    EXPECT_NEAR(outline.front().y, outline.back().y, 1e-9);
    end({300, 200});

    ASSERT_GT(allDabs().size(), 20u);
    for (const auto& dab : allDabs()) {
        const double dx = (dab->location().x - 100) / 50, dy = (dab->location().y - 75) / 25;
        EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.01);
    }
    EXPECT_EQ(drawable->blits.size(), 1);
}

struct PolygonCase {
    const char* name;
    CGPoint finishAt;
    bool closed;
};

class KivFreehandPolygonTest : public KivFreehandModesTest, public ::testing::WithParamInterface<PolygonCase> {};

// Vertices placed touch by touch; a touch on the start dot closes the polygon
// with a last side back to the first vertex, one on the end dot leaves it open.
TEST_P(KivFreehandPolygonTest, TheDotTouchedLastDecidesWhetherThePolygonCloses) {
    useMode(KivFreehandTool::Polygon);
    gesture({{100, 100}});
    gesture({{300, 100}});
    gesture({{300, 300}});
    EXPECT_EQ(tool->lineHelper()->points(), (std::vector<CGPoint>{{50, 50}, {150, 50}, {150, 150}, {150, 150}}));
    EXPECT_EQ(tool->polygonEndHelper()->locationInDocumentSpace(), CGPointMake(150, 150));
    EXPECT_TRUE(allDabs().empty());
    gesture({GetParam().finishAt});

    EXPECT_TRUE(anyDabNear({100, 50}, 5));
    EXPECT_TRUE(anyDabNear({150, 100}, 5));
    EXPECT_EQ(anyDabNear({100, 100}, 5), GetParam().closed);
    EXPECT_EQ(drawable->blits.size(), 1);
    EXPECT_EQ(tool->lineHelper(), nullptr);
    EXPECT_TRUE(tool->helpersArr().empty());
}

INSTANTIATE_TEST_SUITE_P(Finishes, KivFreehandPolygonTest,
                         ::testing::Values(PolygonCase{"OnTheStartDot", {102, 98}, true},
                                           PolygonCase{"OnTheEndDot", {298, 303}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the program's own dots the polygon's outline and dots are shown over
// the canvas, a tap on the start dot closes it, and the finished polygon leaves
// nothing on the canvas.
TEST_F(KivFreehandModesTest, TheRealStartDotClosesThePolygonAndEverythingLeavesTheCanvas) {
    KivImageHelper::installDefaultFactory();
    environment.document->canvasObject = KivCanvas::init(std::make_shared<NotificationCenter>());
    const auto overlay = KivHelperOverlay::forCanvas(environment.document->canvasObject);
    useMode(KivFreehandTool::Polygon);
    gesture({{100, 100}});
    gesture({{300, 100}});
    gesture({{300, 300}});
    ASSERT_TRUE(std::dynamic_pointer_cast<KivDotHelper>(tool->polygonEndHelper()));
    EXPECT_EQ(tool->polygonEndHelper()->locationInViewSpace(), CGPointMake(300, 300));
    EXPECT_GE(overlay->views().size(), 3u);  // the outline and the start and end dots
    gesture({{130, 95}});  // 30 points off the start dot, inside its radius of 40

    EXPECT_TRUE(anyDabNear({100, 100}, 5));
    EXPECT_TRUE(tool->helpersArr().empty());
    EXPECT_TRUE(overlay->views().empty());
}

// The first touch ending on its own start only lets the polygon finish; a
// second tap there finishes it with no length, painting nothing.
TEST_F(KivFreehandModesTest, TwoTapsOnOneSpotEndThePolygonWithoutPainting) {
    useMode(KivFreehandTool::Polygon);
    gesture({{100, 100}});
    ASSERT_TRUE(tool->lineHelper());
    EXPECT_EQ(tool->lineHelper()->points().size(), 2u);
    EXPECT_TRUE(tool->canFinishPolygon());
    EXPECT_EQ(tool->helpersArr().size(), 3u);
    gesture({{100, 100}});
    EXPECT_TRUE(allDabs().empty());
    EXPECT_TRUE(drawable->blits.isEmpty());
    EXPECT_TRUE(tool->helpersArr().empty());
}

// The rubber band follows a hovering pointer, and a freehand stroke abandons
// the polygon under way.
TEST_F(KivFreehandModesTest, TheRubberBandFollowsThePointerUntilAFreehandStrokeAbandonsThePolygon) {
    useMode(KivFreehandTool::Polygon);
    gesture({{100, 100}});
    auto hover = KivEvent::init();
    hover->setSnappedLocation(CGPoint{80, 60});
    hover->setScreenLocation(CGPoint{160, 120});
    tool->mouseMovedWithEvent(hover);
    EXPECT_EQ(tool->lineHelper()->points().back(), CGPointMake(80, 60));
    useMode(KivFreehandTool::Freehand);
    begin({400, 400});
    EXPECT_EQ(tool->lineHelper(), nullptr);
    EXPECT_TRUE(tool->helpersArr().empty());
}

}  // namespace
