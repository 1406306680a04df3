/*
 * Exercises the handles and shapes that tools place over the canvas: where they sit in document
 * and view space, how they snap, where a touch hits them, and the geometry of lines and ellipses.
 * Checks that come down to one number are rows of a table, whose closures take a document and
 * return a value to compare. The other tests change the document's snapping step or transform, or
 * drop the document, and see how a helper already in place responds. A location is converted
 * through the document, so a helper is given its document first.
 */
#include "engine/tools/KivClosedLineHelper.h"
#include "engine/tools/KivCrossHelper.h"
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivDotTextMoveHelper.h"
#include "engine/tools/KivDotTextWidthHelper.h"
#include "engine/tools/KivEllipseHelper.h"
#include "engine/tools/KivEmptyHelper.h"
#include "engine/tools/KivHelperView.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"

#include "engine/document/KivCanvas.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include "tests/engine/tools/ToolTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using tooltests::ToolEnvironment;

// A helper of the given kind at a view location on the fake canvas (2 points
// per pixel, shifted by (10, 20)).
template <class Helper>
std::shared_ptr<Helper> helperAtView(const std::shared_ptr<KivToolDocument>& document, CGPoint view) {
    auto helper = std::make_shared<Helper>();
    // The document has to come before the location: a helper that cannot reach one ignores a new
    // location, as AHelperWithoutItsDocumentStaysPut shows.
    helper->setCanvas(document);
    helper->setLocationInViewSpace(view);
    return helper;
}

// One row of the table. The table is built before any fixture exists, so the closure receives the
// document when it runs. Results are doubles, with yes and no written as 1 and 0.
struct WorkedExample {
    const char* what;
    std::function<double(const std::shared_ptr<KivToolDocument>&)> actual;
    double expected;
};

// The offsets are in view points from the helper's centre, so the canvas scale of 2 does not enter
// into them.
double hit(const KivImageHelper& helper, double dx, double dy) {
    const CGPoint centre = helper.locationInViewSpace();
    return helper.isTouchedAtScreenLocation(CGPoint{centre.x + dx, centre.y + dy}) ? 1.0 : 0.0;
}

// Three sides of 10 make 30 for the open line, and the side back to the start makes 40 for the
// closed one. The parameter is the base type, so the closed helper's extra side has to come
// through a virtual call.
float squareLength(KivLineHelper&& line) {
    line.setPointsFromArray({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    return line.lineLength();
}

const CGPoint kCentre{200, 200};

// View values follow from view = document × 2 + (10, 20). A document y of 3.5 snaps to 4 and so
// lies at view y 28; view x 33 is document 11.5, which snaps to 12 and comes back as view x 34.
const WorkedExample kWorkedExamples[] = {
    {"unsnapped x stays",
     [](const auto& d) {
         auto h = helperAtView<KivDotHelper>(d, kCentre);
         h->setLocationInDocumentSpace({10.6, 3.5});
         return h->locationInDocumentSpace().x;
     },
     10.6},
    {"pixel-snapped x", [](const auto& d) {
         auto h = helperAtView<KivDotHelper>(d, kCentre);
         h->setSnapToPixels(true);
         h->setLocationInDocumentSpace({10.6, 3.5});
         return h->locationInDocumentSpace().x;
     }, 11.0},
    {"pixel-snapped y (half away from zero)", [](const auto& d) {
         auto h = helperAtView<KivDotHelper>(d, kCentre);
         h->setSnapToPixels(true);
         h->setLocationInDocumentSpace({10.6, 3.5});
         return h->locationInDocumentSpace().y;
     }, 4.0},
    {"view location follows the snapped point", [](const auto& d) {
         auto h = helperAtView<KivDotHelper>(d, kCentre);
         h->setSnapToPixels(true);
         h->setLocationInDocumentSpace({10.6, 3.5});
         return h->locationInViewSpace().y;
     }, 4.0 * 2 + 20},
    {"view location given is snapped", [](const auto& d) {
         auto h = helperAtView<KivDotHelper>(d, kCentre);
         h->setSnapToPixels(true);
         h->setLocationInViewSpace({33, 47});  // document (11.5, 13.5)
         return h->locationInViewSpace().x;
     }, 12.0 * 2 + 10},
    {"no snapping distance with guideline snapping off", [](const auto& d) {
         // The largest double stands for nothing within reach, so any real distance compares as
         // smaller.
         return helperAtView<KivDotHelper>(d, {3, 4})->snappingDistance().width;
     }, std::numeric_limits<double>::max()},
    {"dot hit at 39.9 points", [](const auto& d) { return hit(*helperAtView<KivDotHelper>(d, kCentre), 39.9, 0); }, 1},
    {"dot missed at 40 points", [](const auto& d) { return hit(*helperAtView<KivDotHelper>(d, kCentre), 0, 40); }, 0},
    {"square hit 20 left and above", [](const auto& d) {
         // The square reaches 20 points each way from its centre. Its left and top edges count as
         // inside and its right edge does not, which is why 20 to the right misses in the next
         // row.
         return hit(*helperAtView<KivImageHelper>(d, kCentre), -20, -20);
     }, 1},
    {"square missed 20 right", [](const auto& d) { return hit(*helperAtView<KivImageHelper>(d, kCentre), 20, 0); }, 0},
    {"text move dot, 30 below", [](const auto& d) {
         // The touch area of this dot is shifted upwards: 30 below misses, while 30 and even 50
         // above hit, beyond the 40 at which a plain dot already misses.
         return hit(*helperAtView<KivDotTextMoveHelper>(d, kCentre), 0, 30);
     }, 0},
    {"text move dot, 30 above", [](const auto& d) {
         return hit(*helperAtView<KivDotTextMoveHelper>(d, kCentre), 0, -30);
     }, 1},
    {"text move dot, 50 above (radius 56)", [](const auto& d) {
         return hit(*helperAtView<KivDotTextMoveHelper>(d, kCentre), 0, -50);
     }, 1},
    {"text width dot, 30 left", [](const auto& d) {
         // Here the shift is sideways: the same 30 points miss on the left and hit on the right.
         return hit(*helperAtView<KivDotTextWidthHelper>(d, kCentre), -30, 0);
     }, 0},
    {"text width dot, 30 right", [](const auto& d) {
         return hit(*helperAtView<KivDotTextWidthHelper>(d, kCentre), 30, 0);
     }, 1},
    {"cross never hit", [](const auto& d) { return hit(*helperAtView<KivCrossHelper>(d, kCentre), 0, 0); }, 0},
    {"empty probe never hit", [](const auto& d) { return hit(*helperAtView<KivEmptyHelper>(d, kCentre), 0, 0); }, 0},
    {"empty probe never movable", [](const auto& d) {
         auto h = helperAtView<KivEmptyHelper>(d, kCentre);
         // The request is ignored, so code that makes all its helpers movable cannot turn the
         // probe into a handle.
         h->setMovable(true);
         return h->movable() ? 1.0 : 0.0;
     }, 0},
    {"closed square length", [](const auto&) { return double(squareLength(KivClosedLineHelper())); }, 40},
    {"open square length", [](const auto&) { return double(squareLength(KivLineHelper())); }, 30},
    {"closed line of two points", [](const auto&) {
         // With two points the closing side would only retrace the 3-4-5 segment and give 10, so
         // it is not counted.
         KivClosedLineHelper line;
         line.setPointsFromArray({{0, 0}, {3, 4}});
         return double(line.lineLength());
     }, 5},
    {"last point of an empty line", [](const auto&) { return KivLineHelper().lastPoint().x; }, 0},
    {"moving the only point replaces it", [](const auto&) {
         KivLineHelper line;
         line.addPoint({1, 1});
         line.moveLastPointTo({7, 8});
         // Packs two checks into one number: one point with x 7 gives 107, while a point added
         // instead of replaced would give 207.
         return double(line.numberOfPoints()) * 100 + line.lastPoint().x;
     }, 107},
    {"ellipse polygon points", [](const auto&) {
         KivEllipseHelper ellipse;
         ellipse.setEllipseBounds(CGRectMake(0, 0, 100, 100));
         return double(ellipse.ellipsePoints().size());
     }, 361},
    {"ellipse points' largest error from radius 50", [](const auto&) {
         KivEllipseHelper ellipse;
         ellipse.setEllipseBounds(CGRectMake(0, 0, 100, 100));
         // The bounds put the centre at (50, 50) with a radius of 50. Keeping the largest error
         // lets a single stray point fail the row.
         double worst = 0;
         for (const CGPoint& p : ellipse.ellipsePoints())
             worst = std::max(worst, std::abs(std::hypot(p.x - 50, p.y - 50) - 50));
         return worst;
     }, 0},
};

class KivImageHelperTest : public ::testing::Test {
protected:
    void TearDown() override { MainQueue::shared().reset(); }
    ToolEnvironment environment;
};

TEST_F(KivImageHelperTest, WorkedExamples) {
    // The rows share one document, so a row must not change its scale, origin or snapping step, or
    // later rows would be measured against other values.
    for (const auto& example : kWorkedExamples) {
        SCOPED_TRACE(example.what);
        // The tolerance absorbs floating-point rounding. The row that expects the largest double
        // still passes, since equal values differ by 0.
        EXPECT_NEAR(example.actual(environment.document), example.expected, 1e-9);
    }
}

TEST_F(KivImageHelperTest, GuidelineSnappingAppliesOnlyWhileSwitchedOn) {
    environment.document->snapStep = 5.0;
    auto dot = helperAtView<KivDotHelper>(environment.document, kCentre);
    dot->setLocationInDocumentSpace({12, 13});
    // The step set on the document has no effect by itself; the helper's own switch decides
    // whether it is used.
    EXPECT_EQ(dot->locationInDocumentSpace(), CGPointMake(12, 13));
    dot->setSnapToGuidelines(true);
    dot->setLocationInDocumentSpace({12, 13});
    // With a step of 5, 12 goes down to 10 and 13 up to 15. The point as given is kept beside the
    // snapped one.
    EXPECT_EQ(dot->locationInDocumentSpace(), CGPointMake(10, 15));
    EXPECT_EQ(dot->unsnappedLocationInDocumentSpace(), CGPointMake(12, 13));
}

// A pan and a zoom move resting handles, shown or hidden, to stay over their
// document points; the view is centred on the location on whole points.
TEST_F(KivImageHelperTest, HandlesFollowTheCanvasTransform) {
    auto& document = *environment.document;
    auto shown = helperAtView<KivDotHelper>(environment.document, {0, 0});
    // Snapping is switched on before the point is set, so (30.4, 40.6) is held as (30, 41) and the
    // new transform starts from those whole pixels.
    shown->setSnapToPixels(true);
    shown->setLocationInDocumentSpace({30.4, 40.6});
    auto hidden = helperAtView<KivCrossHelper>(environment.document, {0, 0});
    hidden->setLocationInDocumentSpace({7, 9});
    hidden->hide();

    document.scale = 3.0;
    document.origin = CGPoint{-15.5, 4.0};
    // The notification makes the helpers work out their view locations again from the document
    // points they keep.
    NotificationCenter::defaultCenter()->postNotificationName(KivCanvas::TransformDidChangeNotification);

    EXPECT_EQ(shown->locationInDocumentSpace(), CGPointMake(30, 41));
    // The location keeps its half point, 90 - 15.5 = 74.5; only the frame is rounded to whole
    // points.
    EXPECT_EQ(shown->locationInViewSpace(), CGPointMake(30 * 3 - 15.5, 41 * 3 + 4));
    EXPECT_EQ(hidden->locationInViewSpace(), CGPointMake(7 * 3 - 15.5, 9 * 3 + 4));
    // round(74.5) = 75, less half the 40-point view.
    EXPECT_EQ(shown->frame(), CGRectMake(55, 107, 40, 40));
}

TEST_F(KivImageHelperTest, AHelperWithoutItsDocumentStaysPut) {
    // A document of the test's own, so that the reset below drops the last reference. A helper
    // that kept its document alive would move to (500, 500) and fail the check.
    auto document = std::make_shared<tooltests::FakeDocument>();
    auto dot = helperAtView<KivDotHelper>(document, {50, 60});
    document.reset();
    dot->setLocationInViewSpace({500, 500});
    NotificationCenter::defaultCenter()->postNotificationName(KivCanvas::TransformDidChangeNotification);
    EXPECT_EQ(dot->locationInViewSpace(), CGPointMake(50, 60));
}

// Hiding by alpha only makes the view transparent. The hit test does not look at the alpha, so a
// drag can go on with the handle out of sight.
TEST_F(KivImageHelperTest, AlphaHideKeepsTheHandleTouchable) {
    auto dot = helperAtView<KivDotHelper>(environment.document, kCentre);
    dot->alphaHide();
    EXPECT_EQ(dot->view()->alpha(), 0.0);
    EXPECT_TRUE(dot->isTouchedAtScreenLocation(kCentre));
    dot->alphaShow();
    EXPECT_EQ(dot->view()->alpha(), 1.0);
}

}  // namespace
