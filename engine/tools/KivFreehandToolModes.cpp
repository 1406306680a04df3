/*
 * Turns line, rectangle, ellipse and polygon gestures into brush strokes. The shared state is
 * lineHelper_: a begin handler creates it, the move handlers rewrite its points, and the end
 * handlers paint those same points, so the stroke matches the outline on screen. While it is null
 * no shape is under way and moves are ignored. The stroke state is reset once per shape and not
 * per side, because paintPath carries spacing and length from one side to the next. A polygon
 * differs in that its helpers outlive each touch until a finishing one.
 */
#include "engine/tools/KivFreehandTool.h"

#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolDrawable.h"

#include "engine/brush/KivPaintNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Lines, rectangles, ellipses and polygons: the shape follows the finger as an
// outline and is painted with the brush as a chain of straight paths when the
// finger lifts, then committed at once as one undo step.

namespace {

// Null when there is no active document, so callers check before using it.
std::shared_ptr<KivToolDrawable> activeShapeDrawable() {
    const auto document = KivToolDocument::active();
    return document ? document->activeDrawable() : nullptr;
}

// The corners may come in either order: (10, 40) and (4, 50) give origin (4, 40) and size 6 by 10,
// so width and height are never negative.
CGRect rectangleSpannedBy(CGPoint a, CGPoint b) {
    return CGRect{CGPoint{std::min(a.x, b.x), std::min(a.y, b.y)}, CGSize{std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

}  // namespace

// Leaving lineHelper_ null matters beyond the display: polygonBeginWithEvent starts a new polygon
// only when it is. canFinishPolygon_ is left as it was and cleared by that next begin.
void KivFreehandTool::removeHelpersIfExist() {
    for (auto* helper : {&polygonStartHelper_, &polygonEndHelper_}) {
        if (!*helper) continue;
        removeHelper(*helper);
        helper->reset();
    }
    if (lineHelper_) {
        removeHelper(lineHelper_);
        lineHelper_.reset();
    }
}

void KivFreehandTool::mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event && drawingMode() == Polygon) polygonMouseMoveWithEvent(*event);
}

// The velocity of -1 and direction of -10 are the same starting values the members are declared
// with.
void KivFreehandTool::resetStrokeState() {
    lastRemainder_ = lastRemainder2_ = 0.0f;
    initialVelocity_ = -1.0f;
    initialDirection_ = -10.0f;
    strokeLength_ = 0.0f;
    strokeFullLength_ = 0.0f;
    strokeLengthWhenEndingStarted_ = EndingNotStarted;
}

// All points start on one spot, so the move handlers can address them by index from the first move
// on.
void KivFreehandTool::startOutline(CGPoint location, std::size_t points) {
    resetStrokeState();
    lineHelper_ = std::make_shared<KivLineHelper>();
    for (std::size_t i = 0; i < points; ++i) lineHelper_->addPoint(location);
    addHelper(lineHelper_);
}

void KivFreehandTool::commitShape() {
    if (const auto drawable = activeShapeDrawable()) drawable->blitWithReason(name());
}

// Painting -----------------------------------------------------------------------------------------------

void KivFreehandTool::paintLineFrom(CGPoint from, CGPoint to, bool stylus) {
    // Shapes are painted at full pressure, without speed or tilt.
    const auto node = [](CGPoint p) {
        return KivPaintNode::bezierNodeWithAnchorPoint(KivPrPointMake(p.x, p.y, 1.0, 0.0, -1.0, 0.0));
    };
    const auto drawable = activeShapeDrawable();
    // Done before each side, so the drawable has its settings when paintPath draws the dabs.
    if (drawable) updateParametersOfDrawable(*drawable);
    KivPaintPath path;
    path.stylus = stylus;
    path.setNodes({node(from), node(to)});
    paintPath(path, drawable);
}

// Five rectangle points give four sides; an empty list or a single point paints nothing.
void KivFreehandTool::paintPolygon(const std::vector<CGPoint>& points, bool stylus) {
    // Each side is a path of its own; the spacing and length carry from side
    // to side, so dabs run on evenly round the corners.
    for (std::size_t i = 1; i < points.size(); ++i) paintLineFrom(points[i - 1], points[i], stylus);
}

// Commits whether or not a dab was drawn, so callers rule out empty shapes first. The commit
// follows the last side, which keeps all sides in one undo step.
void KivFreehandTool::paintShape(const std::vector<CGPoint>& points, bool stylus) {
    refreshCanvas_ = false;
    paintPolygon(points, stylus);
    commitShape();
}

// Line -----------------------------------------------------------------------------------------------------

void KivFreehandTool::lineBeginWithEvent(const KivEvent& event) { startOutline(event.snappedLocation(), 2); }

void KivFreehandTool::lineMoveWithEvent(const KivEvent& event) {
    if (lineHelper_) lineHelper_->moveLastPointTo(event.snappedLocation());
}

void KivFreehandTool::lineEndWithEvent(const KivEvent& event) {
    // A tap that never moved paints nothing, and neither does a drag that came back to its exact
    // start. The line ends where the last move left it; the end event supplies only the stylus
    // flag.
    if (lineHelper_ && moved()) {
        const CGPoint a = lineHelper_->pointAtIndex(0), b = lineHelper_->pointAtIndex(1);
        if (a.x != b.x || a.y != b.y) paintShape({a, b}, event.stylus());
    }
    removeHelpersIfExist();
}

// Rectangle --------------------------------------------------------------------------------------------------

void KivFreehandTool::rectangleBeginWithEvent(const KivEvent& event) { startOutline(event.snappedLocation(), 5); }

void KivFreehandTool::rectangleMoveWithEvent(const KivEvent& event) {
    if (!lineHelper_) return;
    const CGPoint c = event.snappedLocation();
    if (const auto& first = initialEvent()) shapeBounds_ = rectangleSpannedBy(first->snappedLocation(), c);
    // Point 0 stays fixed and the others follow the finger: from (10, 10) to (30, 20) the corners
    // are (30, 10), (30, 20), (10, 20), and point 4 repeats point 0 to close the outline.
    const CGPoint p0 = lineHelper_->pointAtIndex(0);
    lineHelper_->movePointAtIndex(1, CGPoint{c.x, p0.y});
    lineHelper_->movePointAtIndex(2, c);
    lineHelper_->movePointAtIndex(3, CGPoint{p0.x, c.y});
    lineHelper_->movePointAtIndex(4, p0);
}

void KivFreehandTool::rectangleEndWithEvent(const KivEvent& event) {
    if (lineHelper_ && moved()) {
        const CGPoint a = lineHelper_->pointAtIndex(0), c = lineHelper_->pointAtIndex(2);
        // Only coinciding corners are refused; a rectangle flat in one direction still has length
        // and is painted.
        if (a.x != c.x || a.y != c.y) paintShape(lineHelper_->points(), event.stylus());
    }
    removeHelpersIfExist();
}

// Ellipse -----------------------------------------------------------------------------------------------------

void KivFreehandTool::ellipseBeginWithEvent(const KivEvent& event) {
    (void)event;
    // The outline starts empty because each move replaces the whole point list.
    startOutline(CGPoint{0, 0}, 0);
}

void KivFreehandTool::ellipseMoveWithEvent(const KivEvent& event) {
    if (!lineHelper_) return;
    if (const auto& first = initialEvent())
        shapeBounds_ = rectangleSpannedBy(first->snappedLocation(), event.snappedLocation());
    // Bounds of 40 by 20 at the origin give (40, 10) for t = 0 and (20, 0) for a quarter turn.
    const double x = shapeBounds_.origin.x, y = shapeBounds_.origin.y;
    const double w = shapeBounds_.size.width, h = shapeBounds_.size.height;
    std::vector<CGPoint> points;
    // One point a degree; the last lands within rounding of the first and closes the outline.
    for (double t = 0.0; t < 2.0 * std::numbers::pi; t += std::numbers::pi / 180.0)
        points.push_back(CGPoint{x + w / 2 + (w / 2) * std::cos(t), y + h / 2 - (h / 2) * std::sin(t)});
    lineHelper_->setPointsFromArray(std::move(points));
}

void KivFreehandTool::ellipseEndWithEvent(const KivEvent& event) {
    // Unlike the rectangle, both extents must be above zero.
    if (lineHelper_ && moved() && shapeBounds_.size.width > 0 && shapeBounds_.size.height > 0)
        paintShape(lineHelper_->points(), event.stylus());
    removeHelpersIfExist();
}

// Polygon ------------------------------------------------------------------------------------------------------

void KivFreehandTool::polygonBeginWithEvent(const KivEvent& event) {
    // Later touches find the polygon already under way and leave the work to the move and end
    // handlers. The first one adds two points: the fixed first vertex and the loose end that
    // follows the pointer.
    if (lineHelper_) return;
    const CGPoint at = event.snappedLocation();
    lineHelper_ = std::make_shared<KivLineHelper>();
    lineHelper_->addPoint(at);
    lineHelper_->addPoint(at);
    addHelper(lineHelper_);
    for (auto* dot : {&polygonStartHelper_, &polygonEndHelper_}) {
        *dot = KivImageHelper::make(KivImageHelper::Kind::Dot);
        if (!*dot) continue;
        (*dot)->setMovable(false);
        addHelper(*dot);
        (*dot)->setLocationInDocumentSpace(at);
    }
    resetStrokeState();
    // Both dots still lie on the first vertex, so without this the very first touch would count as
    // a finishing one.
    canFinishPolygon_ = false;
}

CGPoint KivFreehandTool::polygonStartLocation() const {
    if (polygonStartHelper_) return polygonStartHelper_->locationInDocumentSpace();
    return lineHelper_ ? lineHelper_->pointAtIndex(0) : CGPoint{0, 0};
}

// Returning the dot's own location lets polygonEndWithEvent recognise a hit by plain equality. The
// end dot is tested first, so where both dots are touched the polygon finishes open.
CGPoint KivFreehandTool::pointSnappedToPolygonStartOrEnd(const KivEvent& event) const {
    const CGPoint screen = event.screenLocation();
    if (polygonEndHelper_ && polygonEndHelper_->isTouchedAtScreenLocation(screen))
        return polygonEndHelper_->locationInDocumentSpace();
    if (polygonStartHelper_ && polygonStartHelper_->isTouchedAtScreenLocation(screen))
        return polygonStartHelper_->locationInDocumentSpace();
    return event.snappedLocation();
}

void KivFreehandTool::polygonMoveWithEvent(const KivEvent& event) {
    if (!lineHelper_) return;
    const CGPoint a = pointSnappedToPolygonStartOrEnd(event);
    // Leaving the first vertex once is enough; coming back does not clear the flag. Hovering sets
    // it too, since it runs through here.
    if (a != polygonStartLocation()) canFinishPolygon_ = true;
    lineHelper_->moveLastPointTo(a);
}

void KivFreehandTool::polygonMouseMoveWithEvent(const KivEvent& event) { polygonMoveWithEvent(event); }

void KivFreehandTool::polygonEndWithEvent(const KivEvent& event) {
    if (!lineHelper_) return;
    const CGPoint a = pointSnappedToPolygonStartOrEnd(event);
    const CGPoint start = polygonStartLocation();
    const bool onEnd = polygonEndHelper_ && a == polygonEndHelper_->locationInDocumentSpace();
    if (canFinishPolygon_ && onEnd) {
        // Finished open, with the vertices placed so far.
    } else if (canFinishPolygon_ && a == start) {
        // Finished closed: a last side back to the first vertex.
        lineHelper_->addPoint(a);
    } else {
        // Fixes the loose end as a vertex and adds a new loose end on top of it. From [s, s], a
        // touch at b gives [s, b, b] and moves the end dot to b. A first tap on s itself adds no
        // point but does allow finishing from then on.
        lineHelper_->moveLastPointTo(a);
        if (a != start) {
            lineHelper_->addPoint(a);
            if (polygonEndHelper_) polygonEndHelper_->setLocationInDocumentSpace(a);
        }
        canFinishPolygon_ = true;
        return;
    }
    // A polygon finished without leaving its first vertex has no length, so it is dropped without
    // a commit, and its helpers go all the same.
    if (lineHelper_->lineLength() > 0) paintShape(lineHelper_->points(), event.stylus());
    removeHelpersIfExist();
}
