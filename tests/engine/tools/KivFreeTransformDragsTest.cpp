#include "engine/tools/KivFreeTransformTool.h"

#include "tests/engine/tools/FreeTransformToolFixture.h"

#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivRequests.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

namespace {

using freetransformtests::kDegree;
using freetransformtests::KivFreeTransformToolTest;

// The frame of these tests: 200 × 100 at the origin, pivot in the middle (100, 50).
const CGRect kFrame = CGRectMake(0, 0, 200, 100);
const CGPoint kPivot = CGPointMake(100, 50);
const std::vector<CGPoint> kFrameCorners = {CGPointMake(0, 0), CGPointMake(200, 0), CGPointMake(0, 100), CGPointMake(200, 100)};

CGPoint around(CGPoint centre, double radius, double degrees) {
    return CGPointMake(centre.x + radius * std::cos(degrees * kDegree), centre.y + radius * std::sin(degrees * kDegree));
}

// The frame's corners turned by the angle and scaled by s about the pivot.
std::vector<CGPoint> turned(double degrees, double s) {
    std::vector<CGPoint> result;
    const double c = std::cos(degrees * kDegree), n = std::sin(degrees * kDegree);
    for (const CGPoint& p : kFrameCorners) {
        const double x = p.x - kPivot.x, y = p.y - kPivot.y;
        result.push_back(CGPointMake(kPivot.x + s * (c * x - n * y), kPivot.y + s * (n * x + c * y)));
    }
    return result;
}

std::vector<CGPoint> shifted(const std::vector<CGPoint>& points, std::vector<CGPoint> by) {
    for (std::size_t i = 0; i < by.size(); ++i) by[i] = CGPointMake(points[i].x + by[i].x, points[i].y + by[i].y);
    return by;
}

// Rotate mode: the right edge handle dragged round the pivot turns the frame in
// 15° steps with "rotateStep", and scales it by how far the handle is pulled
// from the pivot: twice as far doubles it.
TEST_F(KivFreeTransformToolTest, RotateModeTurnsInStepsAndScalesByTheDistance) {
    struct Case {
        const char* name;
        double degrees, radius;
        int step;
        double expectedDegrees;
    };
    const Case cases[] = {
        {"20° with steps", 20, 100, 1, 15},
        {"23° with steps", 23, 100, 1, 30},
        {"twice as far", 0, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activateOn(kFrame);
        setOption("mode", 2);
        setOption("rotateStep", c.step);
        const CGPoint target = around(kPivot, c.radius, c.degrees);
        drag({CGPointMake(200, 50), target});
        // The handle lands on whole pixels on this first event: the scale follows where it landed.
        const double scale = std::hypot(std::round(target.x) - kPivot.x, std::round(target.y) - kPivot.y) / 100;
        expectCorners(turned(c.expectedDegrees, scale));
        EXPECT_FALSE(tool->isSnappingToPixelsEnabled()) << "a rotate drag ends pixel snapping";
        tool->cancel();
    }
}

// What one drag does in each of the other modes, from the untouched frame.
TEST_F(KivFreeTransformToolTest, HandleDragsReshapeTheFrameByMode) {
    struct Case {
        const char* name;
        int mode;
        std::vector<std::pair<const char*, int>> options;
        bool perspectiveAllowed;
        CGPoint from, to;
        std::vector<CGPoint> expected;
    };
    const CGPoint none = CGPointZero;
    const Case cases[] = {
        {"move: top-left slides along the diagonal only", 3, {}, true, CGPointMake(0, 0), CGPointMake(10, 30),
         shifted(kFrameCorners, {CGPointMake(20, 10), CGPointMake(20, 10), CGPointMake(20, 10), CGPointMake(20, 10)})},
        {"perspective without pivot: top-left +10 moves top-right -10", 5, {}, true, CGPointMake(0, 0), CGPointMake(10, 0),
         shifted(kFrameCorners, {CGPointMake(10, 0), CGPointMake(-10, 0), none, none})},
        {"skew, text layer: a corner changes nothing", 4, {}, false, CGPointMake(200, 0), CGPointMake(230, 20), kFrameCorners},
        {"skew, text layer: the top edge slides along itself", 4, {}, false, CGPointMake(100, 0), CGPointMake(130, 7),
         shifted(kFrameCorners, {CGPointMake(30, 0), CGPointMake(30, 0), none, none})},
        {"skew about the pivot: the bottom edge slides the other way", 4, {{"skewPivot", 1}}, false, CGPointMake(100, 0),
         CGPointMake(130, 7), shifted(kFrameCorners, {CGPointMake(30, 0), CGPointMake(30, 0), CGPointMake(-30, 0), CGPointMake(-30, 0)})},
        {"scale, ratio: corner about the opposite corner", 1, {{"scaleRatio", 1}}, true, CGPointMake(200, 100), CGPointMake(300, 150),
         {CGPointMake(0, 0), CGPointMake(300, 0), CGPointMake(0, 150), CGPointMake(300, 150)}},
        {"scale, ratio and pivot: corner about the pivot", 1, {{"scaleRatio", 1}, {"scalePivot", 1}}, true, CGPointMake(200, 100),
         CGPointMake(300, 150), {CGPointMake(-100, -50), CGPointMake(300, -50), CGPointMake(-100, 150), CGPointMake(300, 150)}},
        {"scale, ratio: right edge about the left edge's middle", 1, {{"scaleRatio", 1}}, true, CGPointMake(200, 50),
         CGPointMake(240, 50), {CGPointMake(0, -10), CGPointMake(240, -10), CGPointMake(0, 110), CGPointMake(240, 110)}},
        {"scale, no ratio: right edge along its axis", 1, {{"scaleRatio", 0}}, true, CGPointMake(200, 50), CGPointMake(240, 70),
         {CGPointMake(0, 0), CGPointMake(240, 0), CGPointMake(0, 100), CGPointMake(240, 100)}},
        {"free: the right edge moves parallel to itself", 6, {}, true, CGPointMake(200, 50), CGPointMake(240, 70),
         shifted(kFrameCorners, {none, CGPointMake(40, 20), none, CGPointMake(40, 20)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->setPerspectiveTransformAllowed(c.perspectiveAllowed);
        activateOn(kFrame);
        setOption("mode", c.mode);
        for (const char* key : {"scalePivot", "skewPivot"}) setOption(key, 0);
        setOption("scaleRatio", 1);
        for (const auto& [key, value] : c.options) setOption(key, value);
        drag({c.from, c.to});
        expectCorners(c.expected);
        EXPECT_EQ(tool->sentTransform(), frameTransform(kFrame));
        tool->cancel();
    }
}

// The pivot snaps within 10 view points to the centre or to a handle, the
// centre winning when nearer; farther it stays where it was dropped.
TEST_F(KivFreeTransformToolTest, PivotDropSnapsToTheCentreOrAHandle) {
    const CGPoint centre = CGPointMake(W / 2.0, H / 2.0);
    const double off = 8 / std::sqrt(2.0), far = 11 / std::sqrt(2.0);
    struct Case {
        const char* name;
        CGPoint drop, expected;
    };
    const Case cases[] = {
        {"8 from the top-right corner", CGPointMake(W + off, -off), CGPointMake(W, 0)},
        // 8 from the centre, 9 from the top edge's handle at (16, 0).
        {"8 from the centre, 9 from a handle", CGPointMake(22, 17.0 / 24 + 6), centre},
        {"11 from everything", CGPointMake(W + far, -far), CGPointMake(W + far, -far)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate();
        drag({centre, c.drop});
        const CGPoint pivot = tool->centerHelper()->locationInDocumentSpace();
        EXPECT_NEAR(pivot.x, c.expected.x, 1e-6);
        EXPECT_NEAR(pivot.y, c.expected.y, 1e-6);
        tool->cancel();
    }
}

// A drag on no handle: inside the frame it moves it (on one axis with
// "moveOneAxis"); starting outside it turns the frame about the pivot, except
// in Move mode, where it moves it too. In Rotate mode it turns the frame
// wherever it starts.
TEST_F(KivFreeTransformToolTest, BodyDragsMoveOrTurnTheFrame) {
    struct Case {
        const char* name;
        int mode, oneAxis;
        CGPoint from, to;
        std::vector<CGPoint> expected;
        bool turns;
    };
    const Case cases[] = {
        {"inside", 1, 0, CGPointMake(60, 30), CGPointMake(90, 40), turned(0, 1), false},
        {"inside, one axis: (30, 10) moves (30, 0)", 1, 1, CGPointMake(60, 30), CGPointMake(90, 40), turned(0, 1), false},
        {"outside in Scale mode turns without scaling", 1, 0, CGPointMake(300, 50), CGPointMake(100, 250), turned(90, 1),
         true},
        {"outside in Move mode moves", 3, 0, CGPointMake(300, 50), CGPointMake(310, 60), turned(0, 1), false},
        {"inside in Rotate mode turns", 2, 0, CGPointMake(150, 50), CGPointMake(100, 100), turned(90, 1), true},
        {"outside in Rotate mode turns", 2, 0, CGPointMake(300, 50), CGPointMake(100, 250), turned(90, 1), true},
    };
    const std::vector<CGPoint> moves[] = {
        {CGPointMake(30, 10), CGPointMake(30, 10), CGPointMake(30, 10), CGPointMake(30, 10)},
        {CGPointMake(30, 0), CGPointMake(30, 0), CGPointMake(30, 0), CGPointMake(30, 0)},
        {CGPointZero, CGPointZero, CGPointZero, CGPointZero},
        {CGPointMake(10, 10), CGPointMake(10, 10), CGPointMake(10, 10), CGPointMake(10, 10)},
        {CGPointZero, CGPointZero, CGPointZero, CGPointZero},
        {CGPointZero, CGPointZero, CGPointZero, CGPointZero},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        activateOn(kFrame);
        setOption("mode", c.mode);
        setOption("moveOneAxis", c.oneAxis);
        drag({c.from, c.to});
        expectCorners(shifted(c.expected, moves[i]));
        EXPECT_EQ(tool->isSnappingToPixelsEnabled(), !c.turns) << "only a turn ends pixel snapping";
        tool->undo();
        expectCorners(kFrameCorners);
        tool->cancel();
    }
}

// A body move snaps the candidate whose guideline is nearest; one that meets
// a crossing of guidelines (both axes) wins over equally near one-axis snaps.
TEST_F(KivFreeTransformToolTest, BodyMoveSnapsTheBestCandidateToTheGuidelines) {
    for (const char* key : {"snapToImageBounds", "snapToImageCenter", "snapToLayerBounds", "snapToLayerCenter"})
        image->properties()->setBool(false, QLatin1String(key));
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> guidelines;
        CGPoint expected;
    };
    const Case cases[] = {
        {"the top-right corner 3 from a vertical line", {{233, KivGuidelineDirectionVertical}}, CGPointMake(33, 10)},
        // The top-right corner and the left edge snap on one axis 2 away; the top-left corner on both.
        {"the top-left corner at a crossing",
         {{28, KivGuidelineDirectionVertical}, {12, KivGuidelineDirectionHorizontal}},
         CGPointMake(28, 12)},
    };
    showOnCanvas(1);
    auto& guides = *image->guidelines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [location, direction] : c.guidelines)
            ASSERT_TRUE(guides.addGuidelineAtLocation(location, direction, false));
        activateOn(kFrame);
        setOption("snap", 1);
        drag({CGPointMake(60, 30), CGPointMake(90, 40)});
        expectCorners(shifted(kFrameCorners, std::vector<CGPoint>(4, c.expected)));
        tool->cancel();
        while (!guides.staticGuidelines().empty()) guides.deleteGuideline(guides.staticGuidelines()[0]);
    }
}

// A Rotate or Scale drag of a handle the pivot sits on, or a Skew drag of the
// edge the pivot sits on, leaves the frame and the document's matrix as they
// were; no mode ever gives a corner that is not finite.
TEST_F(KivFreeTransformToolTest, DragOfTheHandleUnderThePivotStaysFinite) {
    struct Handle {
        const char* name;
        CGPoint location;
        bool edge;
    };
    const Handle handles[] = {{"top-right corner", CGPointMake(200, 0), false}, {"right edge", CGPointMake(200, 50), true}};
    for (const Handle& handle : handles)
        for (int mode = 1; mode <= 6; ++mode)
            for (int ratio = 0; ratio <= 1; ++ratio) {
                SCOPED_TRACE(testing::Message() << handle.name << ", mode " << mode << ", ratio " << ratio);
                activateOn(kFrame);
                for (const char* key : {"scalePivot", "skewPivot", "perspectivePivot"}) setOption(key, 1);
                setOption("scaleRatio", ratio);
                setOption("mode", mode);
                type("cx", handle.location.x);
                type("cy", handle.location.y);
                const KivPerspectiveTransform before = tool->sentTransform();
                drag({handle.location, CGPointMake(handle.location.x + 30, handle.location.y + 20)});
                for (const CGPoint& p : corners()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                if (mode == 1 || mode == 2 || (mode == 4 && handle.edge)) {
                    expectCorners(kFrameCorners);
                    EXPECT_EQ(tool->sentTransform(), before);
                }
                tool->cancel();
            }
}

// Arrow nudges: one document pixel (ten with Shift) down to zoom 0.9, one
// screen point below it.
TEST_F(KivFreeTransformToolTest, NudgesKeepToAScreenPointAtSmallZoom) {
    struct Case {
        int direction;
        bool more;
        double zoom;
        CGPoint expected;
    };
    const Case cases[] = {
        {2, false, 0.5, CGPointMake(2, 0)},  {2, true, 0.5, CGPointMake(20, 0)}, {0, false, 1, CGPointMake(0, -1)},
        {1, true, 1, CGPointMake(0, 10)},    {3, false, 0.9, CGPointMake(-1 / 0.9, 0)}, {4, false, 1, CGPointZero},
    };
    for (const Case& c : cases) {
        const CGPoint step = KivFreeTransformTool::nudgeStep(c.direction, c.more, c.zoom);
        EXPECT_NEAR(step.x, c.expected.x, 1e-6) << c.direction << " at " << c.zoom;
        EXPECT_NEAR(step.y, c.expected.y, 1e-6) << c.direction << " at " << c.zoom;
    }
    // On a canvas at zoom 0.5 the right arrow moves the frame two pixels.
    showOnCanvas(0.5);
    activateOn(kFrame);
    EXPECT_TRUE(tool->keyDown(KivTransformTool::RightKey));
    MainQueue::shared().drain();
    expectCorners(shifted(kFrameCorners, std::vector<CGPoint>(4, CGPointMake(2, 0))));
    tool->undo();
    expectCorners(kFrameCorners);
}

// A scale or rotate step is one click and one step of the tool's history.
TEST_F(KivFreeTransformToolTest, ScaleAndRotateStepsAreOneUndoStepEach) {
    activateOn(kFrame);
    tool->scaleUp();
    MainQueue::shared().drain();
    EXPECT_NEAR(tool->currentScale().x, 202, 1e-3);
    EXPECT_NEAR(tool->currentScale().y, 101, 1e-3);
    EXPECT_EQ(tool->tempUndoManager()->undoCount(), 1u);
    tool->rotateRight();
    MainQueue::shared().drain();
    EXPECT_NEAR(tool->currentRotateAngle(), kDegree, 1e-6);
    EXPECT_EQ(tool->tempUndoManager()->undoCount(), 2u);
    tool->scaleDown();
    tool->scaleDown();
    MainQueue::shared().drain();
    EXPECT_NEAR(tool->currentScale().x, 198, 1e-2);
    EXPECT_NEAR(tool->currentScale().y, 99, 1e-2);
    tool->undo();
    tool->undo();
    EXPECT_NEAR(tool->currentRotateAngle(), 0, 1e-9);
    EXPECT_NEAR(tool->currentScale().x, 202, 1e-3);
    tool->undo();
    expectCorners(kFrameCorners);
}

// The info bar's lines, in the order offset, scale, angle; the tool sends
// them every half second while it is active.
TEST_F(KivFreeTransformToolTest, InfoLinesShowOffsetScaleAndAngle) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> typed;
        int ratio;
        QString expected;
    };
    const Case cases[] = {
        {"untouched", {}, 1, QString()},
        {"moved", {{"moveX", 5}, {"moveY", -3}}, 1, QStringLiteral("Offset: 5, -3")},
        {"scaled evenly", {{"scaleX", 300}}, 1, QStringLiteral("Scale: 150.0%")},
        {"scaled unevenly", {{"scaleX", 300}, {"scaleY", 120}}, 0, QStringLiteral("Scale: 150.0%, 120.0%")},
        {"turned", {{"rotateAngle", 12.5 * kDegree}}, 1, QStringLiteral("Angle: 12.5°")},
        {"all three",
         {{"moveX", 5}, {"scaleX", 300}, {"rotateAngle", 12.5 * kDegree}},
         1,
         QStringLiteral("Offset: 5, 0\nScale: 150.0%\nAngle: 12.5°")},
    };
    QStringList sent;
    NotificationCenter::defaultCenter()->addObserver(this, KivInfoBarRequestNotification, nullptr, [&sent](const Notification& note) {
        sent << note.object().toMap().value(QStringLiteral("text")).toString();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->setActivateData({{QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(CGRectMake(0, 0, 200, 100))}});
        setOption("scaleRatio", c.ratio);
        activate();
        for (const auto& [key, value] : c.typed) type(key, value);
        EXPECT_EQ(tool->infoText(), c.expected);
        sent.clear();
        MediaClock::advance(0.5);
        MainTimer::fireDueTimers();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.front(), c.expected) << "an empty text hides the bar";
        tool->cancel();
    }
    sent.clear();
    MediaClock::advance(1);
    MainTimer::fireDueTimers();
    EXPECT_TRUE(sent.isEmpty()) << "the timer stops with the tool";
    NotificationCenter::defaultCenter()->removeObserver(this);
}

}  // namespace
