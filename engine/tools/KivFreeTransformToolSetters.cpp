// The free transform tool's frame changes by number and by command: typed
// move, scale and angles, flips, nudges and one-step scale and rotation.
#include "engine/tools/KivFreeTransformTool.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivFreeTransformToolSupport.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolDocument.h"

#include <cmath>

namespace {

using namespace kivfreetransform;

}  // namespace

// Numeric setters -------------------------------------------------------------------------------

void KivFreeTransformTool::setMove(CGPoint move) {
    registerCurrentHelpersUndo();
    // The typed move is a total, so only the difference from the current one is applied: with 10
    // already moved, typing 25 shifts the frame by 15. moveWithDelta adds this to the initial
    // locations, which must match the current ones, as propertyChanged sees to.
    const CGPoint d = sub(move, currentMove());
    moveWithDelta(d.x, d.y);
}

void KivFreeTransformTool::moveWithDelta(double dx, double dy) {
    if (!hasFrame()) return;
    for (const auto& h : corners_) h->setLocationInDocumentSpace(add(h->initialLocationInDocumentSpace(), CGPointMake(dx, dy)));
    // The edge handles are moved together with the corners. The pivot is not moved here.
    for (const auto& h : edges_) h->setLocationInDocumentSpace(add(h->initialLocationInDocumentSpace(), CGPointMake(dx, dy)));
    updateAll();
}

void KivFreeTransformTool::movePointAtIndex(int index, CGPoint location) {
    if (!hasFrame() || index < 0 || index > 4) return;
    registerCurrentHelpersUndo();
    if (index == 4) {
        // A pivot placed by number counts as off centre from then on, just as a dragged one does.
        pivotPointCentered_ = false;
        center_->setLocationInDocumentSpace(location);
    } else {
        setCorner(index, location);
    }
    updateAll();
}

void KivFreeTransformTool::setRotateAngle(double angle) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    // The panel shows the measured angle rounded; typing that value again turns nothing.
    const double measured = currentRotateAngle();
    double by = angle - measured;
    if (const auto property = properties()->propertyForKey(QStringLiteral("rotateAngle"))) {
        const float factor = property->conversionFactor();
        // Repeats the rounding the panel does: radians to the shown unit, rounded, and back. A
        // measured 30.004 degrees shows as 30, so typing 30 must not turn the frame by -0.004. The
        // comparison is made in float, the type the property hands out.
        const float shown = property->roundValue(static_cast<float>(measured) * factor, property->displayUnit()) / factor;
        if (static_cast<float>(angle) == shown) by = 0;
    }
    const CGPoint pivot = center_->locationInDocumentSpace();
    // Turns the current locations by the remaining difference, and the pivot itself stays where it
    // is.
    if (by != 0)
        for (const auto& h : corners_) h->setLocationInDocumentSpace(rotatedAbout(h->locationInDocumentSpace(), pivot, by));
    updateAll();
}

void KivFreeTransformTool::setPerspectiveAngle(double angle) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    const CGPoint tl = corners_[TL]->locationInDocumentSpace(), tr = corners_[TR]->locationInDocumentSpace();
    const CGPoint bl = corners_[BL]->locationInDocumentSpace(), br = corners_[BR]->locationInDocumentSpace();
    // Draws a line from the bottom left corner, at angle 0 square to the bottom edge, and finds
    // where it meets the top edge's line. With the bottom from (0,100) to (200,100), the top at y
    // = 0 and an angle whose tangent is 0.5, the crossing is at (50,0).
    const CGPoint x = lineCrossing(bl, rotated(sub(br, bl), angle - kPi / 2), tl, sub(tr, tl));
    const CGPoint d = sub(x, tl);
    setCorner(TL, add(corners_[TL]->initialLocationInDocumentSpace(), d));
    // The right corner takes the opposite shift, so the top edge narrows evenly from both ends: in
    // that example it runs from 50 to 150.
    setCorner(TR, sub(corners_[TR]->initialLocationInDocumentSpace(), d));
    updateAll();
}

void KivFreeTransformTool::setSkewAngle(double angle) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    const double theta = angle - kPi / 2;
    if (properties()->boolForKey(QStringLiteral("skewPivot"))) {
        skewAboutPivot(theta);
    } else {
        const CGPoint tl = corners_[TL]->locationInDocumentSpace(), tr = corners_[TR]->locationInDocumentSpace();
        const CGPoint bl = corners_[BL]->locationInDocumentSpace(), br = corners_[BR]->locationInDocumentSpace();
        const CGPoint d = sub(lineCrossing(bl, rotated(sub(br, bl), theta), tl, sub(tr, tl)), tl);
        setCorner(TL, add(corners_[TL]->initialLocationInDocumentSpace(), d));
        // Both top corners get the same shift, unlike in setPerspectiveAngle, so the top edge
        // keeps its length while the bottom edge stays still.
        setCorner(TR, add(corners_[TR]->initialLocationInDocumentSpace(), d));
    }
    updateAll();
}

void KivFreeTransformTool::skewAboutPivot(double theta) {
    const CGPoint tl = corners_[TL]->locationInDocumentSpace(), tr = corners_[TR]->locationInDocumentSpace();
    const CGPoint bl = corners_[BL]->locationInDocumentSpace(), br = corners_[BR]->locationInDocumentSpace();
    const CGPoint pivot = center_->locationInDocumentSpace();
    const CGPoint u = sub(br, bl);
    // e1 and e2 are where a line through the pivot, parallel to the bottom edge, meets the left
    // and right sides. They stay fixed while the sides lean about them.
    const CGPoint e1 = lineCrossing(pivot, u, bl, sub(tl, bl));
    const CGPoint e2 = lineCrossing(pivot, u, br, sub(tr, br));
    const CGPoint side = rotated(u, theta);
    const CGPoint d = sub(lineCrossing(e1, side, bl, u), bl);
    setCorner(BL, add(corners_[BL]->initialLocationInDocumentSpace(), d));
    setCorner(BR, add(corners_[BR]->initialLocationInDocumentSpace(), d));
    setCorner(TL, lineCrossing(e1, side, tl, u));
    // Read after BR has been set, because the right side must run from the moved corner through
    // e2. For a 200 by 100 frame with a centred pivot and a tangent of 0.5, the bottom goes to -25
    // and 175 and the top to 25 and 225.
    const CGPoint movedBR = corners_[BR]->locationInDocumentSpace();
    setCorner(TR, lineCrossing(movedBR, sub(e2, movedBR), tr, u));
}

CGPoint KivFreeTransformTool::projectInOriginalCoordinates(CGPoint point, CGPoint a0, CGPoint b0) const {
    // Projected in the untransformed rectangle, so the projection follows the frame's own lines.
    const CGPoint p = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, point.x, point.y);
    const CGPoint a = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, a0.x, a0.y);
    const CGPoint b = KivPerspectiveTransformApplyToPoint(perspTransformInverted_, b0.x, b0.y);
    const CGPoint q = projectOnLine(p, a, b);
    return KivPerspectiveTransformApplyToPoint(perspTransform_, q.x, q.y);
}

CGPoint KivFreeTransformTool::projectToEdgeLine(CGPoint point, int edge) const {
    return projectInOriginalCoordinates(point, initialCorner(kEdgeCorners[edge][0]), initialCorner(kEdgeCorners[edge][1]));
}

double KivFreeTransformTool::edgeAxisFractionAtPoint(int e, CGPoint point) const {
    const int o = e ^ 1;
    const CGPoint p0 = edges_[e]->initialLocationInDocumentSpace(), p1 = edges_[o]->initialLocationInDocumentSpace();
    const auto sides = edgeHelpersConnectedToEdgeHelper(edges_[e].get());
    // The point is projected onto both side edges, and the line joining the two projections is
    // crossed with the axis between the edge handles. The crossing gives 0 at edge e and 1 at the
    // opposite edge, also in a frame whose sides are not parallel.
    const CGPoint q1 = projectToEdgeLine(point, edgeIndex(sides[0].get()));
    const CGPoint q2 = projectToEdgeLine(point, edgeIndex(sides[1].get()));
    // Where the pivot's line misses the segment between the two edges, the
    // anchor is taken where the two lines meet, still on the edge's axis.
    if (const auto x = segmentCrossing(p0, p1, q1, q2)) {
        const float span = lengthF(sub(p1, p0));
        return span > 0 ? lengthF(sub(*x, p0)) / span : 0.0;
    }
    const CGPoint axis = sub(p1, p0);
    const double l2 = dot(axis, axis);
    // This fraction keeps its sign and may leave the range from 0 to 1: a crossing 150 along an
    // axis of 100 gives 1.5, and one before the edge is negative. An axis of no length gives 0.
    return l2 > 0 ? dot(sub(lineCrossing(p0, axis, q1, sub(q2, q1)), p0), axis) / l2 : 0.0;
}

void KivFreeTransformTool::setScale(CGPoint scale) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    // A size of zero would flatten the frame and leave nothing to scale back from, so values near
    // zero are pushed to 0.0001, keeping a negative sign.
    const auto awayFromZero = [](double v) {
        if (v >= 0 && v < 0.0001) return 0.0001;
        if (v < 0 && v > -0.0001) return -0.0001;
        return v;
    };
    const double sx = awayFromZero(scale.x), sy = awayFromZero(scale.y);
    const bool aroundPivot = properties()->boolForKey(QStringLiteral("scalePivot"));
    const bool keepRatio = properties()->boolForKey(QStringLiteral("scaleRatio"));
    if (aroundPivot || keepRatio) disableSnappingToPixels();
    const CGPoint current = currentScale();
    // Only the axis that differs more from the current size is applied, because one typed field
    // changes one length. With keepRatio set the same factor then serves both directions.
    const bool alongX = std::abs(sx - current.x) > std::abs(sy - current.y);
    const double divisor = alongX ? current.x : current.y;
    if (divisor == 0) return;
    // f is new size over old: 200 typed to 300 gives 1.5. Moving a corner by 1 - f, here -0.5, of
    // its way to the anchor takes a distance of 100 to 150.
    const double f = (alongX ? sx : sy) / divisor;
    const int e = alongX ? Right : Top, o = e ^ 1;
    CGPoint anchor = aroundPivot ? center_->initialLocationInDocumentSpace() : defaultCenterPoint();
    const double k = edgeAxisFractionAtPoint(e, anchor);
    const auto sides = edgeHelpersConnectedToEdgeHelper(edges_[e].get());
    const int w1 = edgeIndex(sides[0].get()), w2 = edgeIndex(sides[1].get());
    if (keepRatio) {
        for (const auto& h : corners_) {
            const CGPoint initial = h->initialLocationInDocumentSpace();
            h->setLocationInDocumentSpace(add(initial, mul(sub(anchor, initial), 1 - f)));
        }
    } else {
        for (const int w : {w1, w2}) {
            const auto c1 = cornerHelperConnectedEdge(edges_[w].get(), edges_[e].get());
            const auto c2 = cornerHelperConnectedEdge(edges_[w].get(), edges_[o].get());
            const CGPoint c1i = c1->initialLocationInDocumentSpace(), c2i = c2->initialLocationInDocumentSpace();
            // Each of the two sides gets its own anchor at the same fraction k, so its two corners
            // slide along that side and the other direction is left unscaled.
            anchor = add(c1i, mul(sub(c2i, c1i), k));
            for (const auto& h : {c1, c2}) {
                const CGPoint initial = h->initialLocationInDocumentSpace();
                h->setLocationInDocumentSpace(add(initial, mul(sub(anchor, initial), 1 - f)));
            }
        }
    }
    // The signs of the typed sizes are kept as the flip state until a new drag clears
    // useFlippedVariables_.
    flippedX_ = sx < 0;
    flippedY_ = sy < 0;
    useFlippedVariables_ = true;
    updateAll();
}

// Document commands -----------------------------------------------------------------------------

void KivFreeTransformTool::rotate(double radians) {
    if (!hasFrame()) return;
    const CGPoint pivot = center_->locationInDocumentSpace();
    // Works from the current corners, not the initial ones, so repeated calls add up.
    for (const auto& h : corners_) h->setLocationInDocumentSpace(rotatedAbout(h->locationInDocumentSpace(), pivot, radians));
    updateAll();
}

void KivFreeTransformTool::flipHorizontal() { mirrorAboutPivot(true); }

void KivFreeTransformTool::flipVertical() { mirrorAboutPivot(false); }

void KivFreeTransformTool::mirrorAboutPivot(bool horizontally) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    const CGPoint pivot = center_->locationInDocumentSpace();
    for (const auto& h : corners_) {
        const CGPoint p = h->locationInDocumentSpace();
        // With the pivot at x = 100, a corner at 130 goes to 70. Each handle keeps its index, so
        // the left corners end up on the right, and that is what mirrors the frame. Doing it twice
        // gives the first frame back.
        h->setLocationInDocumentSpace(horizontally ? CGPointMake(2 * pivot.x - p.x, p.y) : CGPointMake(p.x, 2 * pivot.y - p.y));
    }
    updateAll();
}

// One-step commands -----------------------------------------------------------------------------

CGPoint KivFreeTransformTool::nudgeStep(int direction, bool more, double zoom) {
    static constexpr CGPoint units[4] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    CGPoint step = direction >= 0 && direction < 4 ? units[direction] : CGPointZero;
    if (more) step = mul(step, 10);
    // At 0.9 and below the step grows so that it stays about the same size on screen: 1 pixel
    // becomes 2 at a zoom of 0.5, and 40 at 0.25 with more set. A zoom of zero is kept out of the
    // division.
    if (zoom > 0 && zoom <= 0.9) step = mul(step, 1 / zoom);
    return step;
}

void KivFreeTransformTool::moveWithDirection(int direction, bool more) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    // moveWithDelta counts from the initial locations, so they are first set to the current ones.
    // Without this a second nudge would land on the same spot as the first.
    updateHelpersInitialLocations();
    pivotPointCentered_ = isPivotPointCentered();
    const auto document = KivToolDocument::active();
    const CGPoint step = nudgeStep(direction, more, document ? document->zoom() : 1.0);
    moveWithDelta(step.x, step.y);
}

void KivFreeTransformTool::scaleUp() {
    disableSnappingToPixels();
    scaleWithDelta(0.01f);
}

void KivFreeTransformTool::scaleDown() {
    disableSnappingToPixels();
    scaleWithDelta(-0.01f);
}

void KivFreeTransformTool::scaleWithDelta(float x) {
    if (!hasFrame()) return;
    const auto side = [](double v) { return v == 0 ? 0.0001 : v; };
    const double w = side(contentRect_.size.width), h = side(contentRect_.size.height);
    const CGPoint current = currentScale();
    const double rx = current.x / w, ry = current.y / h;
    double rx2 = rx, ry2 = ry;
    // The larger ratio takes the full step and the other a share of it, so their proportion holds.
    // For content of 200 by 100 shown at 300 by 100, the ratios 1.5 and 1 become 1.51 and about
    // 1.0067.
    if (rx >= ry) {
        rx2 = rx + x;
        ry2 = ry + x * static_cast<float>(ry / rx);
    } else {
        ry2 = ry + x;
        rx2 = rx + x * static_cast<float>(rx / ry);
    }
    KivProperties& p = *properties();
    // No corner is moved here. The new lengths go into the same properties the panel edits, and
    // applyTypedValue hands those on to setScale.
    p.setFloat(static_cast<float>(w * rx2), QStringLiteral("scaleX"));
    p.setFloat(static_cast<float>(h * ry2), QStringLiteral("scaleY"));
}

void KivFreeTransformTool::rotateLeft() { rotateWithDelta(-0.017453292f); }

void KivFreeTransformTool::rotateRight() { rotateWithDelta(0.017453292f); }

void KivFreeTransformTool::rotateWithDelta(float x) {
    if (!hasFrame()) return;
    registerCurrentHelpersUndo();
    disableSnappingToPixels();
    KivProperties& p = *properties();
    // The step of one degree is added to the property, so setRotateAngle makes the turn, and the
    // field was set up with looping for values that run past its range.
    p.setFloat(p.floatForKey(QStringLiteral("rotateAngle")) + x, QStringLiteral("rotateAngle"));
}

void KivFreeTransformTool::resetPivotPoint() {
    if (!hasFrame()) return;
    // Registered before the reset, so the entry holds the pivot's old place.
    registerCurrentHelpersUndo();
    resetCenterHelper();
}

void KivFreeTransformTool::toggleSnap() {
    KivProperties& p = *properties();
    p.setBool(!p.boolForKey(QStringLiteral("snap")), QStringLiteral("snap"));
}

// showPivot is one of the two settings buildProperties does not mark as unsaved. In a frame,
// propertyChanged answers the change by showing or hiding the pivot's helper.
void KivFreeTransformTool::showPivotPoint() { properties()->setBool(true, QStringLiteral("showPivot")); }

void KivFreeTransformTool::hidePivotPoint() { properties()->setBool(false, QStringLiteral("showPivot")); }

bool KivFreeTransformTool::isShowPivotEnabled() const { return properties()->boolForKey(QStringLiteral("showPivot")); }
