// The free transform tool's drags: a handle reshapes the frame by the mode,
// the pivot snaps to the centre and the handles, and a drag on no handle moves
// or turns the whole frame.
#include "engine/tools/KivFreeTransformTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivBestSnap.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivFreeTransformToolSupport.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/KivPointList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace kivfreetransform;

}  // namespace

// Gestures --------------------------------------------------------------------------------------

void KivFreeTransformTool::beginHelper(KivImageHelper& helper) {
    // The base class runs first, then the matrices are rebuilt, because the scale, move and
    // perspective steps of this drag project through them or start from the initial locations.
    KivTransformTool::beginHelper(helper);
    if (!hasFrame()) return;
    updateMatrices();
    useFlippedVariables_ = false;
    // The rotate, scale, skew and perspective steps measure from the pivot's initial location, so
    // it is pinned to where the pivot stands now. Without this a drag would turn or scale about
    // the place the pivot had at some earlier gesture.
    center_->setInitialLocationInDocumentSpace(center_->locationInDocumentSpace());
    pivotPointCentered_ = isPivotPointCentered();
}

// The base class handles the helper first, and the mode's step then reads the helper's current
// location as the place the user wants. The steps work from initial locations, so each call
// recomputes the whole frame and no error builds up over a long drag.
void KivFreeTransformTool::moveHelper(KivImageHelper& helper) {
    KivTransformTool::moveHelper(helper);
    if (!hasFrame()) return;
    if (&helper == center_.get()) {
        // Once dragged, the pivot no longer counts as centred, so moveFrameWithBody stops offering
        // it and the edges as snapping candidates.
        pivotPointCentered_ = false;
        moveCenterHelper();
        updateProperties();
        updateGuidelines();
        return;
    }
    const int corner = cornerIndex(&helper), edge = edgeIndex(&helper);
    if (corner < 0 && edge < 0) return;
    // Pixel snapping goes for good in the modes that turn or lean the frame;
    // before an edge's step, after a corner's (and after a free edge's).
    const int mode = static_cast<int>(properties()->integerForKey(QStringLiteral("mode")));
    const bool unsnapping = mode != ModeScale && mode != ModeMove;
    if (unsnapping && edge >= 0 && mode != ModeFree) disableSnappingToPixels();
    const bool moved = moveFrameHandle(helper, corner, edge);
    if (unsnapping) disableSnappingToPixels();
    // A degenerate step, or one that would put a corner at infinity, leaves the frame as it was.
    const auto corners = cornerLocations();
    if (!moved || !std::all_of(corners.begin(), corners.end(), isFinitePoint)) restoreInitialCorners();
    updateAll();
}

void KivFreeTransformTool::endHelper(KivImageHelper& helper) {
    // The undo entry takes the locations held from the start of the drag, not the current ones, so
    // a single undo takes back the whole gesture.
    KivTransformTool::endHelper(helper);
    registerHelpersUndo(undoInitialHelpersLocations());
    if (const auto image = activeImage())
        if (const auto canvas = image->canvas()) canvas->updateCanvasContent();
}

void KivFreeTransformTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!hasFrame() || !event) return;
    useFlippedVariables_ = false;
    pivotPointCentered_ = isPivotPointCentered();
    // Kept so that endWithEvent can tell whether the drag changed anything. The inside or outside
    // choice is also made just once, at the starting point, so a drag that crosses the frame's
    // border does not switch between moving and turning.
    eventBeginHelperLocations_ = undoCurrentHelpersLocations();
    (KivPointInPolygon(cornerPoints(), event->location()) ? dragInside_ : dragOutside_) = true;
}

void KivFreeTransformTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    dragInside_ = dragOutside_ = false;
    // A press and release that leaves the five locations equal registers no undo entry.
    if (eventBeginHelperLocations_ != undoCurrentHelpersLocations()) registerHelpersUndo(eventBeginHelperLocations_);
    if (const auto image = activeImage())
        if (const auto canvas = image->canvas()) canvas->updateCanvasContent();
}

// Drag geometry ---------------------------------------------------------------------------------

CGPoint KivFreeTransformTool::normalizedDeltaOfPoint(CGPoint p, CGPoint p0, CGPoint p1) {
    // Gives, for each axis on its own, how far p has gone from p0 towards p1. With p0 = (0,0), p1
    // = (100,50) and p = (25,25) the result is (0.25, 0.5). A zero span is replaced by 0.0001 to
    // avoid dividing by zero.
    const auto ratio = [](double num, double den) { return num / (den == 0 ? 0.0001 : den); };
    CGPoint k = CGPointMake(ratio(p.x - p0.x, p1.x - p0.x), ratio(p.y - p0.y, p1.y - p0.y));
    const auto nil = [](double v) { return std::abs(v) < 1e-8; };
    // When neither p nor p1 differs from p0 on one axis, that axis has no fraction of its own and
    // takes the other's. With p0 = (0,0), p1 = (0,50) and p = (0,10), y gives 0.2 and x becomes
    // 0.2 too, so a proportional scale stays proportional.
    if (nil(p.x - p0.x) && nil(p1.x - p0.x)) k.x = k.y;
    else if (nil(p.y - p0.y) && nil(p1.y - p0.y)) k.y = k.x;
    return k;
}

// Expects p on the line through p0 and p1, and takes the fraction on the axis with the longer
// span, where the division is most exact. It is negative when p lies behind p0. The two end points
// must differ, or this divides zero by zero.
double KivFreeTransformTool::normalizedDistanceOfPoint(CGPoint p, CGPoint p0, CGPoint p1) {
    const CGPoint d = sub(p1, p0);
    return std::abs(d.x) > std::abs(d.y) ? (p.x - p0.x) / d.x : (p.y - p0.y) / d.y;
}

double KivFreeTransformTool::distanceOfPoint(CGPoint p, CGPoint p0, CGPoint p1) {
    // Positive when p is closer to p1 than p0 was: with p0 at 50 and p at 30 from p1 the result is
    // 20. It is negative when p has moved away.
    return lengthF(sub(p0, p1)) - lengthF(sub(p, p1));
}

CGPoint KivFreeTransformTool::initialCorner(int corner) const { return corners_[corner]->initialLocationInDocumentSpace(); }

CGPoint KivFreeTransformTool::projectPointToEdge(CGPoint point, int edge) const {
    // The line runs through the initial corners, so it stays put while the current corners move
    // during the drag.
    return projectOnLine(point, initialCorner(kEdgeCorners[edge][0]), initialCorner(kEdgeCorners[edge][1]));
}

double KivFreeTransformTool::distancePointToEdge(CGPoint point, int edge) const {
    return lengthF(sub(point, projectPointToEdge(point, edge)));
}

int KivFreeTransformTool::nearestEdgeConnectedToCorner(int corner) const {
    const int first = kCornerEdges[corner][0], second = kCornerEdges[corner][1];
    // Compares the corner's current place with its two initial edge lines, so the choice can
    // change in mid-drag as the pointer moves. It has to be asked before the corner is put on
    // either line, since its distance to that line would then be zero. A tie goes to the first
    // edge.
    const CGPoint p = corners_[corner]->locationInDocumentSpace();
    return distancePointToEdge(p, second) < distancePointToEdge(p, first) ? second : first;
}

void KivFreeTransformTool::snapHelperToEdge(KivImageHelper& helper, int edge) const {
    helper.setSnappingLine(initialCorner(kEdgeCorners[edge][0]), initialCorner(kEdgeCorners[edge][1]));
    helper.setUseSnappingLine(true);
}

void KivFreeTransformTool::moveHelperWithDelta(KivImageHelper& helper, CGPoint delta) {
    // Counted from the initial location, so calling this again with a new delta replaces the
    // earlier move and does not add to it.
    helper.setLocationInDocumentSpace(add(helper.initialLocationInDocumentSpace(), delta));
}

void KivFreeTransformTool::moveHelperTowards(KivImageHelper& helper, CGPoint target, double k) {
    const CGPoint h0 = helper.initialLocationInDocumentSpace();
    // A k of 0 leaves the helper at its initial location, 1 puts it on the target, and a negative
    // k pushes it away. Scaling by a factor s about the target is therefore k = 1 - s.
    helper.setLocationInDocumentSpace(add(h0, mul(sub(target, h0), k)));
}

void KivFreeTransformTool::moveHelperAway(KivImageHelper& helper, CGPoint from, double distance) {
    const CGPoint h0 = helper.initialLocationInDocumentSpace();
    const CGPoint away = sub(h0, from);
    const double length = std::hypot(away.x, away.y);
    // A helper that starts on the point itself has no direction to leave in, so it stays. A
    // negative distance brings the helper closer instead.
    helper.setLocationInDocumentSpace(length > 0 ? add(h0, mul(away, distance / length)) : h0);
}

void KivFreeTransformTool::moveHelperTowardsWithDelta(KivImageHelper& helper, CGPoint target, CGPoint k,
                                                      bool originalSpace) const {
    // With originalSpace set, the target and k must already be in the coordinates of the
    // untransformed rectangle. The helper is taken there, moved on each axis by its own fraction,
    // and brought back, so a turned frame scales along its own sides and not along the document's
    // axes.
    CGPoint q = helper.initialLocationInDocumentSpace();
    if (originalSpace) q = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, q.x, q.y);
    q = CGPointMake(q.x + k.x * (target.x - q.x), q.y + k.y * (target.y - q.y));
    if (originalSpace) q = KivPerspectiveTransformApplyToPoint(perspTransform_, q.x, q.y);
    helper.setLocationInDocumentSpace(q);
}

void KivFreeTransformTool::updateSnappingDistanceForHelper(KivImageHelper& helper, CGPoint delta) {
    // Placed once freely and once with the guidelines, so the helper records how far it snapped.
    const bool snapping = helper.snapToGuidelines();
    helper.setSnapToGuidelines(false);
    moveHelperWithDelta(helper, delta);
    helper.setSnapToGuidelines(true);
    moveHelperWithDelta(helper, delta);
    helper.setSnapToGuidelines(false);
    // Only the flag is put back. The helper stays where the second placement left it, and
    // moveFrameWithBody reads that location when this helper wins the snap.
    helper.setSnapToGuidelines(snapping);
}

double KivFreeTransformTool::steppedAngle(double angle) const {
    if (!properties()->boolForKey(QStringLiteral("rotateStep"))) return angle;
    // The step is 15 degrees: 20 degrees is 1.33 steps and becomes 15, while 23 degrees is 1.53
    // steps and becomes 30.
    constexpr double step = kPi / 12;
    return std::round(angle / step) * step;
}

void KivFreeTransformTool::restoreInitialCorners() {
    for (const auto& h : corners_) h->setLocationInDocumentSpace(h->initialLocationInDocumentSpace());
}

// Handle drags ----------------------------------------------------------------------------------

bool KivFreeTransformTool::moveFrameHandle(KivImageHelper& helper, int corner, int edge) {
    // False means that the drag has no usable geometry, and moveHelper then puts the corners back.
    // Either corner or edge is negative when the handle is of the other kind, so each case tests
    // the sign before using it as an index.
    switch (properties()->integerForKey(QStringLiteral("mode"))) {
        case ModeScale: return corner >= 0 ? scaleMoveCornerHelper(corner) : scaleMoveEdgeHelper(edge);
        case ModeRotate: return rotateMoveHelper(helper);
        case ModeMove: moveMoveHelper(helper); return true;
        case ModeSkew:
            if (corner >= 0) skewMoveCornerHelper(corner);
            return corner >= 0 || skewMoveEdgeHelper(edge);
        case ModePerspective:
            corner >= 0 ? perspectiveMoveCornerHelper(corner) : static_cast<void>(slideEdgeAlongItself(edge));
            return true;
        case ModeFree:
            // A corner dragged in this mode needs no step, as the helper's own location is already
            // the result. An edge carries its two corners along by its own shift.
            if (edge >= 0) {
                const CGPoint d = sub(helper.locationInDocumentSpace(), helper.initialLocationInDocumentSpace());
                for (const int c : kEdgeCorners[edge]) moveHelperWithDelta(*corners_[c], d);
            }
            return true;
        default: return true;
    }
}

bool KivFreeTransformTool::scaleMoveCornerHelper(int corner) {
    KivImageHelper& h = *corners_[corner];
    const CGPoint h0 = h.initialLocationInDocumentSpace();
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("scalePivot"));
    // The numbers 3 - corner pair the diagonals, 0 with 3 and 1 with 2, so without the pivot the
    // scale holds the opposite corner still.
    const CGPoint anchor = aroundPivot ? center_->initialLocationInDocumentSpace() : initialCorner(3 - corner);
    // True for a drag without the pivot whatever the transform is. Only a pivot inside a
    // perspective frame makes the free scale work on document axes.
    const bool affine = !aroundPivot || KivPerspectiveTransformIsAffine(perspTransform_);
    CGPoint p = h.locationInDocumentSpace(), p0 = h0, p1 = anchor;
    bool originalSpace = false;
    if (properties()->boolForKey(QStringLiteral("scaleRatio"))) {
        h.setSnappingLine(h0, anchor);
        h.setUseSnappingLine(true);
        // On the line from corner to anchor both axis fractions are equal, which is what keeps the
        // proportions in the shared code below.
        p = projectOnLine(p, h0, anchor);
    } else if (affine) {
        originalSpace = true;
        p = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, p.x, p.y);
        p0 = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, p0.x, p0.y);
        p1 = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, p1.x, p1.y);
    }
    // A pivot on the dragged corner leaves nothing to scale from.
    if (lengthF(sub(p1, p0)) == 0) return false;
    const CGPoint k = normalizedDeltaOfPoint(p, p0, p1);
    // For an untransformed frame from (0,0) to (100,100), dragging the corner at (100,100) to
    // (150,80) gives k = (-0.5, 0.2). The corner at (100,0) goes to (150,0), the one at (0,100) to
    // (0,80), and the anchor at (0,0) stays.
    for (const auto& c : corners_) moveHelperTowardsWithDelta(*c, p1, k, originalSpace);
    return true;
}

bool KivFreeTransformTool::scaleMoveEdgeHelper(int edge) {
    KivImageHelper& h = *edges_[edge];
    // Opposite edges differ only in the lowest bit of their index, 0 with 1 and 2 with 3, so
    // flipping that bit finds the other one.
    const int opposite = edge ^ 1;
    const CGPoint e0 = h.initialLocationInDocumentSpace(), o0 = edges_[opposite]->initialLocationInDocumentSpace();
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("scalePivot"));
    // k tells where the still line lies between the dragged edge (0) and the opposite one (1).
    // Without the pivot it is 1, which holds the opposite edge in place.
    const double k = aroundPivot ? edgeAxisFractionAtPoint(edge, center_->initialLocationInDocumentSpace()) : 1.0;
    const CGPoint anchor = add(e0, mul(sub(o0, e0), k));
    h.setSnappingLine(e0, o0);
    h.setUseSnappingLine(true);
    // A pivot on the dragged edge's line leaves nothing to scale from.
    if (lengthF(sub(anchor, e0)) == 0) return false;
    const double f = normalizedDistanceOfPoint(projectOnLine(h.locationInDocumentSpace(), e0, o0), e0, anchor);
    if (properties()->boolForKey(QStringLiteral("scaleRatio"))) {
        for (const auto& c : corners_) moveHelperTowards(*c, anchor, f);
        return true;
    }
    // Each side edge is scaled along itself about its own point at fraction k, so the frame keeps
    // the lean of its sides. For a side 100 long with k = 0.5 and f = 0.2 the target is at 50, and
    // the ends move from 0 to 10 and from 100 to 90.
    for (const auto& side : edgeHelpersConnectedToEdgeHelper(edges_[edge].get())) {
        const auto c1 = cornerHelperConnectedEdge(side.get(), edges_[edge].get());
        const auto c2 = cornerHelperConnectedEdge(side.get(), edges_[opposite].get());
        if (!c1 || !c2) continue;
        const CGPoint c10 = c1->initialLocationInDocumentSpace();
        const CGPoint target = add(c10, mul(sub(c2->initialLocationInDocumentSpace(), c10), k));
        moveHelperTowards(*c1, target, f);
        moveHelperTowards(*c2, target, f);
    }
    return true;
}

bool KivFreeTransformTool::rotateMoveHelper(KivImageHelper& helper) {
    const CGPoint pivot = center_->initialLocationInDocumentSpace();
    const CGPoint from = sub(helper.initialLocationInDocumentSpace(), pivot), to = sub(helper.locationInDocumentSpace(), pivot);
    const float radius = lengthF(from);
    // A handle on the pivot has no angle or distance to follow.
    if (radius == 0) return false;
    const double delta = steppedAngle(std::atan2(to.y, to.x) - std::atan2(from.y, from.x));
    // The frame also scales by the change in distance, so the handle follows the pointer. A handle
    // dragged from (10,0) to (0,20) about the pivot turns the frame 90 degrees and doubles it. The
    // angle step rounds the turn only, not this scale.
    const double s = lengthF(to) / radius;
    for (const auto& c : corners_)
        c->setLocationInDocumentSpace(add(pivot, mul(rotated(sub(c->initialLocationInDocumentSpace(), pivot), delta), s)));
    return true;
}

void KivFreeTransformTool::moveMoveHelper(KivImageHelper& helper) {
    const auto opposite = oppositeHelper(&helper);
    if (!opposite) return;
    const CGPoint h0 = helper.initialLocationInDocumentSpace(), o0 = opposite->initialLocationInDocumentSpace();
    helper.setSnappingLine(h0, o0);
    helper.setUseSnappingLine(true);
    // A handle in this mode moves the frame only along the line to its opposite handle. The part
    // of the drag across that line is dropped, and the four corners get the same shift.
    const CGPoint d = sub(projectOnLine(helper.locationInDocumentSpace(), h0, o0), h0);
    for (const auto& c : corners_) moveHelperWithDelta(*c, d);
}

void KivFreeTransformTool::skewMoveCornerHelper(int corner) {
    KivImageHelper& h = *corners_[corner];
    const CGPoint h0 = h.initialLocationInDocumentSpace();
    if (!perspectiveTransformAllowed_) {
        // An affine-only frame stays a parallelogram: a corner alone does not skew it.
        h.setLocationInDocumentSpace(h0);
        return;
    }
    // The edge is chosen first, from the free location, and only then is the corner projected onto
    // that edge's line.
    const int edge = nearestEdgeConnectedToCorner(corner);
    h.setLocationInDocumentSpace(projectPointToEdge(h.locationInDocumentSpace(), edge));
    snapHelperToEdge(h, edge);
    if (properties()->boolForKey(QStringLiteral("skewPivot")))
        corners_[3 - corner]->setLocationInDocumentSpace(sub(initialCorner(3 - corner), sub(h.locationInDocumentSpace(), h0)));
}

CGPoint KivFreeTransformTool::slideEdgeAlongItself(int edge) {
    KivImageHelper& h = *edges_[edge];
    const CGPoint c = projectPointToEdge(h.locationInDocumentSpace(), edge);
    snapHelperToEdge(h, edge);
    const CGPoint d = sub(c, h.initialLocationInDocumentSpace());
    // Both corners get the same shift along the edge's line, so the edge keeps its length and
    // direction. The opposite edge is not touched here; the shift is returned so that
    // skewMoveEdgeHelper can work out its share.
    for (const int corner : kEdgeCorners[edge]) moveHelperWithDelta(*corners_[corner], d);
    return d;
}

bool KivFreeTransformTool::skewMoveEdgeHelper(int edge) {
    const int opposite = edge ^ 1;
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("skewPivot"));
    const double dP = aroundPivot ? distancePointToEdge(center_->initialLocationInDocumentSpace(), edge) : 0.0;
    // A pivot on the dragged edge's line gives no lever to lean the frame about.
    if (aroundPivot && dP == 0) return false;
    const CGPoint d = slideEdgeAlongItself(edge);
    for (const int corner : kEdgeCorners[opposite]) {
        // The shift falls off evenly with distance from the dragged edge, is zero at the pivot and
        // changes sign beyond it. For a corner 100 away, a pivot at 50 gives -1 and a pivot at 25
        // gives -3. Without the pivot m is 0, which sets the opposite corners to their initial
        // places.
        const double m = aroundPivot ? -(distancePointToEdge(initialCorner(corner), edge) - dP) / dP : 0.0;
        moveHelperWithDelta(*corners_[corner], mul(d, m));
    }
    return true;
}

void KivFreeTransformTool::perspectiveMoveCornerHelper(int corner) {
    KivImageHelper& h = *corners_[corner];
    const CGPoint h0 = h.initialLocationInDocumentSpace();
    const int r = nearestEdgeConnectedToCorner(corner), s = r ^ 1;
    const CGPoint pq = projectPointToEdge(h.locationInDocumentSpace(), r);
    snapHelperToEdge(h, r);
    const int q2 = otherCornerOfEdge(r, corner);
    // u on the dragged edge and v on the opposite edge are the points the corners close in on or
    // spread from. They start at the edge handles and are shifted along their edges when the pivot
    // is used.
    CGPoint u = edges_[r]->initialLocationInDocumentSpace(), v = edges_[s]->initialLocationInDocumentSpace();
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("perspectivePivot"));
    if (aroundPivot) {
        const CGPoint pivot = center_->initialLocationInDocumentSpace();
        const int e1 = otherEdgeOfCorner(corner, r), e2 = otherEdgeOfCorner(q2, r);
        const CGPoint b = edges_[e1]->initialLocationInDocumentSpace(), d = edges_[e2]->initialLocationInDocumentSpace();
        const CGPoint f = initialCorner(otherCornerOfEdge(e1, corner)), g = initialCorner(otherCornerOfEdge(e2, q2));
        const CGPoint j = projectToEdgeLine(pivot, r), k = projectToEdgeLine(pivot, s);
        const CGPoint l = projectOnLine(pivot, b, d);
        const auto fraction = [](CGPoint x, CGPoint from, CGPoint to) {
            const double span = std::hypot(to.x - from.x, to.y - from.y);
            return span > 0 ? std::hypot(x.x - from.x, x.y - from.y) / span : 0.0;
        };
        double n = fraction(l, b, d);
        const CGPoint q20 = initialCorner(q2);
        const double tr = fraction(j, h0, q20), ts = fraction(l, f, g);
        const bool near = std::hypot(pivot.x - j.x, pivot.y - j.y) < lengthF(sub(pivot, k));
        const CGPoint nPoint = near ? j : k;
        const double t = near ? tr : ts;
        const double span = std::hypot(nPoint.x - l.x, nPoint.y - l.y);
        const double y = span > 0 ? std::hypot(pivot.x - l.x, pivot.y - l.y) / span : 0.0;
        // n begins as the pivot's fraction along the line between the two side handles. It moves
        // towards t by the share y of the way from that line to the nearer edge: n = 0.5, t = 0.7
        // and y = 0.5 give 0.6. The cap keeps n from going past t.
        n += (t - n) * std::min(y, 1.0);
        v = add(f, mul(sub(g, f), n));
        u = add(h0, mul(sub(q20, h0), n));
    }
    h.setLocationInDocumentSpace(pq);
    // Capped just below 1 so that the two corners never meet or cross at u, which would fold the
    // frame. For an edge 100 long with u at 50, dragging the corner from 0 to 20 gives 0.4, and
    // the far corner goes from 100 to 80.
    const double k = std::min(normalizedDistanceOfPoint(pq, h0, u), 0.9999);
    for (const int c : kEdgeCorners[r]) moveHelperTowards(*corners_[c], u, k);
    // Must follow the loop above, because with the pivot each corner here reads how far its
    // neighbour has just moved. In the example of 20 inwards, the opposite corner moves 20 away
    // from v; an outward drag reverses both.
    for (const int a : kEdgeCorners[s]) {
        if (!aroundPivot) {
            corners_[a]->setLocationInDocumentSpace(initialCorner(a));
            continue;
        }
        // The neighbour on the dragged edge: the opposite edge widens by what that one narrowed.
        const KivImageHelper& c = *corners_[otherCornerOfEdge(otherEdgeOfCorner(a, s), a)];
        moveHelperAway(*corners_[a], v, distanceOfPoint(c.locationInDocumentSpace(), c.initialLocationInDocumentSpace(), u));
    }
}

// Pivot and body drags --------------------------------------------------------------------------

void KivFreeTransformTool::moveCenterHelper() {
    // Measured in view points: the pivot snaps within 10 to the centre or to any handle, the centre winning when nearer.
    constexpr double reach = 10;
    const CGPoint pivot = center_->locationInViewSpace();
    std::shared_ptr<KivImageHelper> nearest;
    double a = std::numeric_limits<double>::max();
    // The comparison is strict, so among handles equally far away the first one found is kept, and
    // corners are looked at before edges.
    for (const auto* group : {&corners_, &edges_})
        for (const auto& h : *group)
            if (const double distance = lengthF(sub(pivot, h->locationInViewSpace())); distance < a) {
                a = distance;
                nearest = h;
            }
    const auto document = KivToolDocument::active();
    const CGPoint centre = defaultCenterPoint();
    // Distances are compared on screen, so the reach feels the same at every zoom. With the centre
    // at 4 and a handle at 6 the centre is taken; with 8 and 3 the handle is. A tie goes to the
    // handle.
    const double e = lengthF(sub(pivot, document ? document->convertPointFromDocumentSpace(centre) : centre));
    if (e < a && e <= reach) center_->setLocationInDocumentSpace(centre);
    else if (a <= reach && nearest) center_->setLocationInDocumentSpace(nearest->locationInDocumentSpace());
}

void KivFreeTransformTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto& first = initialEvent();
    if (!hasFrame() || !event || !first) return;
    // Rotate mode turns the frame wherever the drag starts; the other modes
    // move it from inside and turn it from outside (Move mode only moves).
    const auto mode = properties()->integerForKey(QStringLiteral("mode"));
    const bool turns = mode == ModeRotate || (mode != ModeMove && dragOutside_ && !dragInside_);
    if (!turns)
        moveFrameWithBody(sub(event->location(), first->location()));
    else
        rotateFrameWithBody(event->location());
    updateAll();
}

void KivFreeTransformTool::moveFrameWithBody(CGPoint d) {
    if (properties()->boolForKey(QStringLiteral("moveOneAxis"))) {
        // The longer part of the drag decides, so (30,-12) becomes (30,0), and equal parts count
        // as vertical. The snapping lines hold the corners to that axis as well, or a guideline
        // could pull the frame off it.
        const bool horizontal = std::abs(d.x) > std::abs(d.y);
        for (const auto& c : corners_) {
            const CGPoint c0 = c->initialLocationInDocumentSpace();
            c->setSnappingLine(c0, add(c0, horizontal ? CGPointMake(1, 0) : CGPointMake(0, 1)));
            c->setUseSnappingLine(true);
        }
        d = horizontal ? CGPointMake(d.x, 0) : CGPointMake(0, d.y);
    }
    std::vector<std::shared_ptr<KivImageHelper>> candidates(corners_.begin(), corners_.end());
    // The edges and the pivot join only while the pivot is centred; otherwise the frame snaps by
    // its corners alone.
    if (pivotPointCentered_) {
        candidates.insert(candidates.end(), edges_.begin(), edges_.end());
        candidates.push_back(center_);
    }
    std::vector<CGSize> distances;
    for (const auto& h : candidates) {
        updateSnappingDistanceForHelper(*h, d);
        distances.push_back(h->snappingDistance());
    }
    // The winner's snapped shift replaces d and is then given to every corner, so the frame moves
    // as one piece. Letting each corner snap by itself could bend it. With no winner d stays as
    // dragged.
    if (const auto best = KivBestSnap::bestIndex(distances))
        d = sub(candidates[*best]->locationInDocumentSpace(), candidates[*best]->initialLocationInDocumentSpace());
    for (const auto& c : corners_) {
        moveHelperWithDelta(*c, d);
        c->setUseSnappingLine(false);
    }
}

void KivFreeTransformTool::rotateFrameWithBody(CGPoint location) {
    disableSnappingToPixels();
    const CGPoint pivot = center_->initialLocationInDocumentSpace();
    const CGPoint to = sub(location, pivot), from = sub(initialEvent()->location(), pivot);
    // The difference of the two angles can jump by a full turn when the pointer passes the
    // negative x axis. That is the same rotation, and also a whole number of 15 degree steps.
    // Unlike a handle in Rotate mode, this drag does not scale the frame.
    const double delta = steppedAngle(std::atan2(to.y, to.x) - std::atan2(from.y, from.x));
    for (const auto& c : corners_) c->setLocationInDocumentSpace(rotatedAbout(c->initialLocationInDocumentSpace(), pivot, delta));
}
