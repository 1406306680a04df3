// The free transform tool: activation, the frame's handles and the matrix
// they make, the measured values, the handle-position undo and the info bar.
#include "engine/tools/KivFreeTransformTool.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/tools/KivClosedLineHelper.h"
#include "engine/tools/KivFreeTransformToolSupport.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/KivPointList.h"
#include "foundation/NSValueKivPrPoint.h"
#include "platform/CGGeometryDictionary.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using namespace kivfreetransform;

// What the tool starts from on a single selected layer that keeps a transform
// of its own (text): {"transform": its matrix, "bounds": its content bounds
// without it}; empty for any other selection.
QVariantMap directTransformData(KivImage3& image) {
    // While the text is being transformed, the matrix from before that transform is the starting
    // point, not textTransform().
    const auto text = std::dynamic_pointer_cast<KivTextLayer>(image.mergerForDirectTransform());
    if (!text) return {};
    return {{QStringLiteral("transform"),
             valueWithKivPerspectiveTransform(KivPerspectiveTransformMakeWithAffineTransform(
                 text->isTransforming() ? text->transformBeforeTransform() : text->textTransform()))},
            {QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(text->contentBoundsInDocumentSpaceWithoutTransform())}};
}

}  // namespace

const KivToolClass& KivFreeTransformTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivFreeTransformTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivFreeTransformTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Transform), QStringLiteral("transform"));
    return c;
}

// Activation ------------------------------------------------------------------------------------

void KivFreeTransformTool::activate() {
    KivTransformTool::activate();
    startTempUndoManager();
    useFlippedVariables_ = false;
    line_ = std::make_shared<KivClosedLineHelper>();
    addHelper(line_);
    line_->setPoints({CGPointZero, CGPointZero, CGPointZero, CGPointZero});
    for (auto& edge : edges_) edge = addMovableDotHelper();
    for (auto& corner : corners_) corner = addMovableDotHelper();
    center_ = addMovablePivotHelper();
    // Four corners, four edges and the pivot are needed together. If one of the nine is missing,
    // all are dropped, because later code dereferences them without testing each one.
    const bool complete = center_ && std::all_of(corners_.begin(), corners_.end(), [](const auto& h) { return h != nullptr; }) &&
                          std::all_of(edges_.begin(), edges_.end(), [](const auto& h) { return h != nullptr; });
    const auto image = activeImage();
    if (!complete || !image) {
        corners_ = {};
        edges_ = {};
        center_.reset();
        return;
    }
    showOrHideCenterHelper();
    // A layer keeping its own transform (a text layer) gives its bounds and
    // transform; the frame starts on that transform exactly, before pixel
    // snapping could move a corner. A missing transform is the identity.
    // Without data of its own the tool takes what the document gives for such a layer.
    QVariantMap data = activateData();
    // Not used when only the selection is transformed, as the layer's own matrix has no bearing on
    // the mask.
    if (data.isEmpty() && !transformSelectionOnly()) data = directTransformData(*image);
    CGRect bounds = CGRectZero;
    // Usable bounds alone decide the branch: data without them is ignored, even if it holds a
    // transform.
    const bool fromData = CGRectMakeWithDictionaryRepresentation(data.value(QStringLiteral("bounds")).toMap(), &bounds);
    if (fromData) {
        // Must be set before setTransform(), which first lays the corners on contentRect_ and then
        // maps them.
        contentRect_ = bounds;
        const KivPerspectiveTransform given = KivPerspectiveTransformValue(data.value(QStringLiteral("transform")));
        setTransform(given);
        // Remembers where the corners ended up together with the exact matrix, so that
        // currentPerspectiveTransform() can recognise the untouched frame.
        activationTransform_ = {cornerLocations(), given};
    } else {
        const auto& mask = image->selectable();
        // An existing selection limits the frame to the mask's bounds; otherwise the selected
        // layers' bounds are used. A null rectangle becomes the zero rectangle, so that no null
        // coordinates reach the handles.
        contentRect_ = (transformSelectionOnly() || image->hasSelection()) && mask
                           ? mask->contentBoundsInDocumentSpace()
                           : image->contentBoundsOfSelectedTransformableLayersInclLayersFromSelectedGroup();
        if (CGRectIsNull(contentRect_)) contentRect_ = CGRectZero;
    }
    enableSnappingToPixels();
    // Runs after snapping is turned on, so here, unlike with given data, the starting corners are
    // already subject to pixel snapping.
    if (!fromData) moveHelpersToContentBounds();
    if (const auto document = KivToolDocument::active())
        if (const auto guidelines = document->guidelines()) {
            std::vector<std::shared_ptr<KivContentMerger>> others;
            // The content being moved must not act as its own guide, so selected layers are left
            // out. When only the selection moves, the layers stay put and all the visible ones can
            // serve.
            for (const auto& merger : transformSelectionOnly() ? image->reallyVisibleContentMergers()
                                                               : image->unselectedReallyVisibleContentMergers())
                if (auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) others.push_back(std::move(content));
            guidelines->configureDynamicBeforeMovingMergers({}, others);
        }
    configureModeRange();
    updateLineHelpers();
    updateEdgeHelpersLocationsBasedOnCornerHelpers();
    // Set before the first frame update is sent, so the pivot starts in the middle and follows the
    // frame until it is moved away.
    pivotPointCentered_ = true;
    resetCenterHelper();
    updatePropertiesDefaultValues();
    // The origin for currentMove(). It has to be read after the pivot was centred and before the
    // properties are updated below.
    centerPoint0_ = center_->locationInDocumentSpace();
    updateOperation();
    updateProperties();
    updateInfo();
    scheduleInfoTimer();
}

void KivFreeTransformTool::deactivate() {
    // The timer goes first so that it cannot bring the info text back after the frame is dropped.
    // hasFrame() is asked before the handles are cleared.
    if (infoTimer_) infoTimer_->invalidate();
    infoTimer_.reset();
    if (hasFrame()) hideInfo();
    corners_ = {};
    edges_ = {};
    center_.reset();
    line_.reset();
    activationTransform_.reset();
    snapToPixels_ = false;
    if (const auto document = KivToolDocument::active())
        if (const auto guidelines = document->guidelines()) guidelines->resetDynamic();
    endTempUndoManager();
    removeAllHelpers();
    KivTransformTool::deactivate();
}

void KivFreeTransformTool::done() {
    // Refuses a folded or collapsed frame, for which updateOperation() has been sending the
    // identity.
    if (hasFrame() && !isFrameValid(corners_[TL]->locationInDocumentSpace(), corners_[TR]->locationInDocumentSpace(),
                                    corners_[BL]->locationInDocumentSpace(), corners_[BR]->locationInDocumentSpace())) {
        // Applying the identity would replace a layer's own transform: nothing is applied.
        cancel();
        return;
    }
    KivTransformTool::done();
}

// Handles and geometry --------------------------------------------------------------------------

int KivFreeTransformTool::cornerIndex(const KivImageHelper* helper) const {
    for (int i = 0; i < 4; ++i)
        if (helper && corners_[i].get() == helper) return i;
    return -1;
}

int KivFreeTransformTool::edgeIndex(const KivImageHelper* helper) const {
    for (int i = 0; i < 4; ++i)
        if (helper && edges_[i].get() == helper) return i;
    return -1;
}

std::shared_ptr<KivImageHelper> KivFreeTransformTool::oppositeHelper(const KivImageHelper* helper) const {
    // Relies on the index order: diagonal corners add up to 3 (0 and 3, 1 and 2), and opposite
    // edges differ only in the lowest bit (0 and 1, 2 and 3). Reordering the indices would break
    // both lines.
    if (const int c = cornerIndex(helper); c >= 0) return corners_[3 - c];
    if (const int e = edgeIndex(helper); e >= 0) return edges_[e ^ 1];
    return nullptr;
}

std::vector<std::shared_ptr<KivImageHelper>> KivFreeTransformTool::edgeHelpersConnectedToEdgeHelper(
    const KivImageHelper* edge) const {
    const int e = edgeIndex(edge);
    if (e < 0) return {};
    // Left and Right each touch Top and Bottom, and the other way round.
    if (e == Left || e == Right) return {edges_[Top], edges_[Bottom]};
    return {edges_[Left], edges_[Right]};
}

std::shared_ptr<KivImageHelper> KivFreeTransformTool::cornerHelperConnectedEdge(const KivImageHelper* edge1,
                                                                               const KivImageHelper* edge2) const {
    const int a = edgeIndex(edge1), b = edgeIndex(edge2);
    if (a < 0 || b < 0) return nullptr;
    // Looks for the corner that both edges list among their ends. Opposite edges have none in
    // common and give null; the a != b test rejects an edge paired with itself, which would
    // otherwise match at its first corner.
    for (const int ca : kEdgeCorners[a])
        for (const int cb : kEdgeCorners[b])
            if (ca == cb && a != b) return corners_[ca];
    return nullptr;
}

void KivFreeTransformTool::setCorner(int index, CGPoint location) { corners_[index]->setLocationInDocumentSpace(location); }

void KivFreeTransformTool::moveHelpersToRect(CGRect rect) {
    if (!hasFrame()) return;
    const KivPointList points = KivPointsFromRect(rect);
    for (int i = 0; i < 4; ++i) {
        setCorner(i, points[i]);
        // Reads the location back from the handle instead of using points[i], so that a position
        // adjusted by snapping becomes the initial one too.
        corners_[i]->setInitialLocationInDocumentSpace(corners_[i]->locationInDocumentSpace());
    }
}

void KivFreeTransformTool::moveHelpersToContentBounds() {
    // Moves the corners and the outline only; the edge handles and the pivot need their own update
    // afterwards.
    moveHelpersToRect(contentRect_);
    updateLineHelpers();
}

// Puts each edge handle halfway between its two corners: (0, 0) and (100, 40) give (50, 20). There
// is no frame test here, so callers must have made sure of one.
void KivFreeTransformTool::updateEdgeHelpersLocationsBasedOnCornerHelpers() {
    for (int e = 0; e < 4; ++e) {
        const CGPoint a = corners_[kEdgeCorners[e][0]]->locationInDocumentSpace();
        const CGPoint b = corners_[kEdgeCorners[e][1]]->locationInDocumentSpace();
        edges_[e]->setLocationInDocumentSpace(mul(add(a, b), 0.5));
    }
}

std::vector<CGPoint> KivFreeTransformTool::cornerPoints() const {
    if (!hasFrame()) return {};
    // Goes around the frame, with BR before BL, unlike the index order of cornerLocations(). The
    // outline and the winding sum in isFlippedY() need this order; in index order the outline
    // would cross itself.
    return {corners_[TL]->locationInDocumentSpace(), corners_[TR]->locationInDocumentSpace(),
            corners_[BR]->locationInDocumentSpace(), corners_[BL]->locationInDocumentSpace()};
}

void KivFreeTransformTool::updateLineHelpers() {
    if (line_) line_->setPoints(cornerPoints());
}

// The mean of the four corners, not the crossing of the diagonals. With TL (0, 0), TR (100, 0), BL
// (0, 100) and BR (200, 100), the side midpoints are (0, 50) and (150, 50), and the result is (75,
// 50).
CGPoint KivFreeTransformTool::defaultCenterPoint() const {
    if (!hasFrame()) return CGPointZero;
    const CGPoint left = mul(add(corners_[TL]->locationInDocumentSpace(), corners_[BL]->locationInDocumentSpace()), 0.5);
    const CGPoint right = mul(add(corners_[TR]->locationInDocumentSpace(), corners_[BR]->locationInDocumentSpace()), 0.5);
    return mul(add(left, right), 0.5);
}

void KivFreeTransformTool::resetCenterHelper() {
    if (center_) center_->setLocationInDocumentSpace(defaultCenterPoint());
}

bool KivFreeTransformTool::isPivotPointCentered() const {
    // The tolerance of 0.01 absorbs rounding, so a pivot placed on the centre still counts as
    // centred.
    return center_ && lengthF(sub(center_->locationInDocumentSpace(), defaultCenterPoint())) < 0.01f;
}

void KivFreeTransformTool::showOrHideCenterHelper() {
    if (!center_) return;
    const bool show = properties()->boolForKey(QStringLiteral("showPivot"));
    // A hidden pivot is also made immovable, so that it cannot be dragged while it is out of
    // sight.
    center_->setMovable(show);
    show ? center_->alphaShow() : center_->alphaHide();
}

void KivFreeTransformTool::enableSnappingToPixels() {
    snapToPixels_ = true;
    for (const auto& h : corners_)
        if (h) h->setSnapToPixels(true);
    for (const auto& h : edges_)
        if (h) h->setSnapToPixels(true);
}

void KivFreeTransformTool::disableSnappingToPixels() {
    if (!snapToPixels_) return;
    snapToPixels_ = false;
    for (const auto& h : corners_)
        if (h) h->setSnapToPixels(false);
    for (const auto& h : edges_)
        if (h) h->setSnapToPixels(false);
}

void KivFreeTransformTool::setTransform(const KivPerspectiveTransform& transform) {
    if (!hasFrame()) return;
    // Starts again from contentRect_, so the transform replaces the current frame and does not add
    // to it. For a 100 × 50 rectangle at the origin, a scale of 2 puts the far corner at (200,
    // 100), however often it is applied.
    moveHelpersToContentBounds();
    for (const auto& corner : corners_) {
        const CGPoint p = corner->initialLocationInDocumentSpace();
        corner->setLocationInDocumentSpace(KivPerspectiveTransformApplyToPoint(transform, p.x, p.y));
    }
    updateAll();
}

// Matrix and output -----------------------------------------------------------------------------

KivPerspectiveTransform KivFreeTransformTool::currentPerspectiveTransform() const {
    if (!hasFrame()) return KivPerspectiveTransformIdentity;
    // Untouched since it was given, the frame stands for the given matrix
    // itself: rebuilding it from the corners would not give back the same bits.
    if (activationTransform_ && cornerLocations() == activationTransform_->first)
        return activationTransform_->second;
    // The corners go in as TL, TR, BL, BR, row by row and not around the frame.
    return KivPerspectiveTransformMakeRectToQuad(contentRect_, corners_[TL]->locationInDocumentSpace(),
                                                 corners_[TR]->locationInDocumentSpace(),
                                                 corners_[BL]->locationInDocumentSpace(),
                                                 corners_[BR]->locationInDocumentSpace());
}

// Accepts strictly convex quads, where each diagonal has the other two corners on opposite sides.
// Since only products of cross products are tested, a mirrored frame passes too. For the unit
// square, pulling BR in to (0.4, 0.4) leaves p1 at 0.16 but makes p2 -0.2, so the frame is
// refused. Corners that coincide or lie on one line give 0 and are refused as well.
bool KivFreeTransformTool::isFrameValid(CGPoint a, CGPoint b, CGPoint c, CGPoint d) {
    if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c) || !isFinitePoint(d)) return false;
    const double p1 = cross(sub(b, a), sub(d, a)) * cross(sub(d, a), sub(c, a));
    const double p2 = cross(sub(c, b), sub(a, b)) * cross(sub(d, b), sub(c, b));
    // Finite corners can still overflow in the products, hence the second finiteness test.
    return std::isfinite(p1) && std::isfinite(p2) && p1 > 0 && p2 > 0;
}

void KivFreeTransformTool::updateMatrices() {
    // Both matrices are snapshots of the current corners and go stale as soon as a handle moves.
    // The inverse is taken from the stored matrix so that the two belong together.
    perspTransform_ = currentPerspectiveTransform();
    perspTransformInverted_ = KivPerspectiveTransformInvert(perspTransform_);
}

void KivFreeTransformTool::updateOperation() {
    if (!hasFrame()) return;
    const auto corners = cornerLocations();
    // A corner at infinity or NaN is on its way back to the previous frame: nothing is sent.
    if (!std::all_of(corners.begin(), corners.end(), isFinitePoint)) return;
    // A finite frame that is folded or collapsed sends the identity, so the content shows
    // untransformed until the corners form a usable quad again.
    const bool valid = isFrameValid(corners_[TL]->locationInDocumentSpace(), corners_[TR]->locationInDocumentSpace(),
                                    corners_[BL]->locationInDocumentSpace(), corners_[BR]->locationInDocumentSpace());
    const KivPerspectiveTransform m = valid ? currentPerspectiveTransform() : KivPerspectiveTransformIdentity;
    const auto image = activeImage();
    if (!image) return;
    // Recorded only once there is an image to receive it; the early returns above leave the
    // previous value.
    sentTransform_ = m;
    // The same matrix goes either to the image's layers or to the selection, not to both.
    if (!transformSelectionOnly()) image->setTransformablePerspectiveTransform(m);
    else if (const auto& select = image->select()) select->setTransformablePerspectiveTransform(m);
}

void KivFreeTransformTool::updateGuidelines() {
    const auto document = KivToolDocument::active();
    const auto guidelines = document ? document->guidelines() : nullptr;
    if (!guidelines || !hasFrame()) return;
    guidelines->updateDynamicWithRect(KivPointsBoundingRect(cornerPoints()));
    // A guideline that was visible a moment ago also needs a refresh, or it would stay on screen
    // after it stops applying.
    if (guidelines->isOrWasAnyDynamicGuidelineVisible()) document->fullRefreshSynchronously();
}

// To be called after the corners have moved. The dependent handles and the outline follow the
// corners first; then the matrix is sent, and the properties, guidelines and text are brought up
// to date.
void KivFreeTransformTool::updateAll() {
    if (!hasFrame()) return;
    updateEdgeHelpersLocationsBasedOnCornerHelpers();
    updateLineHelpers();
    // A pivot that the user has moved away stays where it is.
    if (pivotPointCentered_) resetCenterHelper();
    updateOperation();
    updateProperties();
    updateGuidelines();
    updateInfo();
}

// Measured values -------------------------------------------------------------------------------

CGPoint KivFreeTransformTool::pointLocationAtIndex(int index) const {
    // Indices 0 to 3 are the corners and 4 is the pivot, the same order as in the undo lists;
    // other values give the zero point.
    if (!hasFrame() || index < 0 || index > 4) return CGPointZero;
    return index == 4 ? center_->locationInDocumentSpace() : corners_[index]->locationInDocumentSpace();
}

// Measured between frame centres, so dragging the pivot does not change it. A centre going from
// (50, 25) to (60, 25) is a move of (10, 0).
CGPoint KivFreeTransformTool::currentMove() const { return sub(defaultCenterPoint(), centerPoint0_); }

CGPoint KivFreeTransformTool::currentScale() const {
    if (!hasFrame()) return CGPointZero;
    const CGPoint tl = corners_[TL]->locationInDocumentSpace(), bl = corners_[BL]->locationInDocumentSpace();
    const CGPoint br = corners_[BR]->locationInDocumentSpace();
    // These are lengths in document units, not factors: the width is the bottom edge and the
    // height the left edge. A 100 × 50 rectangle stretched to double width gives (200, 50), and
    // infoText() turns that into percentages. A flip shows as a negative sign.
    const double w = lengthF(sub(bl, br)), h = lengthF(sub(bl, tl));
    return CGPointMake(isFlippedX() ? -w : w, isFlippedY() ? -h : h);
}

// Without the stored flags a mirrored frame is reported by isFlippedY() alone, because a
// horizontal flip equals a vertical one plus half a turn.
bool KivFreeTransformTool::isFlippedX() const { return useFlippedVariables_ && flippedX_; }

bool KivFreeTransformTool::isFlippedY() const {
    if (useFlippedVariables_) return flippedY_;
    const auto ring = cornerPoints();
    if (ring.size() != 4) return false;
    // Twice the signed area of the ring, whose sign tells the direction it runs in. TL (0, 0), TR
    // (100, 0), BR (100, 50), BL (0, 50) give -100 * 100 = -10000, not flipped; with top and
    // bottom exchanged the sum is +10000. A frame without area gives 0 and counts as flipped.
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const CGPoint p1 = ring[i], p2 = ring[(i + 1) % 4];
        sum += (p2.x - p1.x) * (p1.y + p2.y);
    }
    return sum >= 0;
}

double KivFreeTransformTool::currentRotateAngle() const {
    if (!hasFrame()) return 0;
    // The direction of the bottom edge, in radians: from BL (0, 50) to BR (100, 150) the
    // difference is (100, 100), which gives pi / 4.
    const CGPoint d = sub(corners_[BR]->locationInDocumentSpace(), corners_[BL]->locationInDocumentSpace());
    return std::atan2(d.y, d.x);
}

double KivFreeTransformTool::currentSkewAngle() const {
    if (!hasFrame()) return 0;
    const CGPoint bl = corners_[BL]->locationInDocumentSpace();
    const CGPoint u = sub(corners_[BR]->locationInDocumentSpace(), bl), v = sub(corners_[TL]->locationInDocumentSpace(), bl);
    const double lengths = std::hypot(u.x, u.y) * std::hypot(v.x, v.y);
    // Written as a negation so that NaN is caught along with zero, before the division below.
    if (!(lengths > 0)) return 0;
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    double phi = std::acos(std::max(-1.0, std::min(dot(u, v) / lengths, 1.0)));
    if (cross(u, v) < 0) phi = -phi;
    // The quarter turn makes an upright frame read 0: with u (100, 0) and v (0, -50) phi is -pi /
    // 2. If TL slides 50 to the right, v is (50, -50), phi is -pi / 4 and the skew pi / 4.
    return wrapAngle(phi + kPi / 2);
}

// Handle-position undo --------------------------------------------------------------------------

std::vector<CGPoint> KivFreeTransformTool::cornerLocations() const {
    // In index order, as stored in activationTransform_; missing handles are skipped, so the list
    // can be shorter than four.
    std::vector<CGPoint> locations;
    for (const auto& h : corners_)
        if (h) locations.push_back(h->locationInDocumentSpace());
    return locations;
}

std::vector<CGPoint> KivFreeTransformTool::undoCurrentHelpersLocations() const {
    // Five points, the corners by index and then the pivot. The empty list for a missing frame
    // fails the size test in registerHelpersUndo(), so nothing is registered for it.
    if (!hasFrame()) return {};
    return {corners_[0]->locationInDocumentSpace(), corners_[1]->locationInDocumentSpace(),
            corners_[2]->locationInDocumentSpace(), corners_[3]->locationInDocumentSpace(),
            center_->locationInDocumentSpace()};
}

std::vector<CGPoint> KivFreeTransformTool::undoInitialHelpersLocations() const {
    if (!hasFrame()) return {};
    return {corners_[0]->initialLocationInDocumentSpace(), corners_[1]->initialLocationInDocumentSpace(),
            corners_[2]->initialLocationInDocumentSpace(), corners_[3]->initialLocationInDocumentSpace(),
            center_->initialLocationInDocumentSpace()};
}

void KivFreeTransformTool::registerHelpersUndo(const std::vector<CGPoint>& locations) {
    const auto& manager = tempUndoManager();
    const auto self = std::dynamic_pointer_cast<KivFreeTransformTool>(weak_from_this().lock());
    if (!manager || !self || locations.size() != 5) return;
    // The step holds its own copy of the locations and only a weak reference to the tool, so
    // entries left in the manager neither keep the tool alive nor call one that is gone.
    manager->registerUndo([weak = std::weak_ptr<KivFreeTransformTool>(self), locations] {
        if (const auto tool = weak.lock()) tool->undoSetHelpersLocations(locations);
    });
}

void KivFreeTransformTool::undoSetHelpersLocations(const std::vector<CGPoint>& locations) {
    if (locations.size() != 5 || !hasFrame()) return;
    // Must come before the handles move, so that the reverse step gets the present positions and
    // not the ones about to be set.
    registerCurrentHelpersUndo();
    for (int i = 0; i < 4; ++i) setCorner(i, locations[i]);
    center_->setLocationInDocumentSpace(locations[4]);
    // Worked out again once corners and pivot are all in place. With a stale true, updateAll()
    // would pull a restored off-centre pivot back to the middle.
    pivotPointCentered_ = isPivotPointCentered();
    updateAll();
}

void KivFreeTransformTool::undo() {
    if (const auto& manager = tempUndoManager(); manager && manager->canUndo()) manager->undo();
}

void KivFreeTransformTool::redo() {
    if (const auto& manager = tempUndoManager(); manager && manager->canRedo()) manager->redo();
}

// Info overlay ----------------------------------------------------------------------------------

QString KivFreeTransformTool::infoText() const {
    const KivProperties& p = *properties();
    const auto value = [&p](const char* key) { return p.floatForKey(QLatin1String(key)); };
    QStringList lines;
    // Each line appears only when its value differs from the starting state, so an untouched frame
    // gives an empty text.
    if (value("moveX") != 0 || value("moveY") != 0)
        lines << QString::asprintf("Offset: %.0f, %.0f", std::round(value("moveX")), std::round(value("moveY")));
    // Narrowed to float so that an unchanged size compares equal to the stored property.
    const float w = static_cast<float>(contentRect_.size.width), h = static_cast<float>(contentRect_.size.height);
    if (value("scaleX") != w || value("scaleY") != h) {
        // Rounded to a tenth of a percent before the comparison: on a 200 × 100 rectangle, 250 by
        // 100 gives 125.0 and 100.0 and both are shown, while equal results are shown once.
        const double px = std::round(1000 * value("scaleX") / w) / 10, py = std::round(1000 * value("scaleY") / h) / 10;
        lines << (px == py ? QString::asprintf("Scale: %.1f%%", px) : QString::asprintf("Scale: %.1f%%, %.1f%%", px, py));
    }
    if (const double angle = value("rotateAngle"); angle != 0)
        lines << QString::asprintf("Angle: %.1f", std::round(10 * angle * 180 / kPi) / 10) + QChar(0x00B0);
    return lines.join(QLatin1Char('\n'));
}

void KivFreeTransformTool::updateInfo() {
    const QString text = infoText();
    // An empty text hides the bar, so returning the frame to its start also clears the message.
    text.isEmpty() ? KivRequestHideInfoBar() : KivRequestShowInfoBar(text, false);
}

void KivFreeTransformTool::hideInfo() { KivRequestHideInfoBar(); }

void KivFreeTransformTool::scheduleInfoTimer() {
    const auto self = std::dynamic_pointer_cast<KivFreeTransformTool>(weak_from_this().lock());
    if (!self) return;
    // Each timer fires once and the callback schedules the next, so the text is requested again
    // every half second. The chain ends when the tool is gone or has no frame, and the weak
    // reference keeps a pending timer from prolonging the tool's life.
    infoTimer_ = MainTimer::scheduledTimer(0.5, [weak = std::weak_ptr<KivFreeTransformTool>(self)] {
        const auto tool = weak.lock();
        if (!tool || !tool->hasFrame()) return;
        tool->updateInfo();
        tool->scheduleInfoTimer();
    });
}
