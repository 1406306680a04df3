/*
 * Turns a drag on the canvas, or the drag of a corner handle, into a box in document space and
 * lets the subclass draw and select it. beginWithEvent decides between drawing and moving the
 * existing selection, moveWithEvent sends start and finger through updateShapeDocumentBounds to
 * boxForPoints, and endWithEvent calls finalizeShape. The handle methods take the same route with
 * the opposite corner as the start. Both routes meet in shapeDocumentBounds_. Edits of the aspect
 * settings arrive in propertyChanged, while the tool's own writes go through
 * updateAspectXYProperties so that they don't count as edits.
 */
#include "engine/tools/KivSelectShapeTool.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivUnimplementedMethodError.h"

#include <algorithm>
#include <cmath>

const QString KivSelectShapeTool::AspectRatioKey = QStringLiteral("aspectRatio");
const QString KivSelectShapeTool::AspectXKey = QStringLiteral("aspectX");
const QString KivSelectShapeTool::AspectYKey = QStringLiteral("aspectY");
const QString KivSelectShapeTool::FromCenterKey = QStringLiteral("fromCenter");
const QString KivSelectShapeTool::EditingHelpersPointsKey = QStringLiteral("editingHelpersPoints");

namespace {
constexpr int kRatioFree = 1;
constexpr int kRatioOriginal = 2;
constexpr int kRatioCustom = 3;

CGPoint rounded(CGPoint p) { return CGPoint{std::round(p.x), std::round(p.y)}; }

// The upper bound is kept at zero or more because std::clamp is undefined when it lies below the
// lower one.
CGPoint clampedToDocument(CGPoint p, CGSize size) {
    return CGPoint{std::clamp(p.x, 0.0, std::max(0.0, size.width)), std::clamp(p.y, 0.0, std::max(0.0, size.height))};
}

// The projection of p onto the line through p0 with direction d.
CGPoint projection(CGPoint p, CGPoint p0, CGPoint d) {
    // The divisor is the squared length of d, so d must not be zero; boxForPoints passes a y of 1
    // or -1, which keeps it at 1 or more.
    const double t = ((p.x - p0.x) * d.x + (p.y - p0.y) * d.y) / (d.x * d.x + d.y * d.y);
    return CGPoint{p0.x + t * d.x, p0.y + t * d.y};
}

float distanceBetween(CGPoint a, CGPoint b) { return static_cast<float>(std::hypot(a.x - b.x, a.y - b.y)); }
}  // namespace

const KivToolClass& KivSelectShapeTool::itemClass() {
    // There is no factory at this level: updateShapeHelpers and finalizeShape throw unless a
    // subclass overrides them.
    static const KivToolClass c(QStringLiteral("KivSelectShapeTool"), nullptr, &KivSelectTool::itemClass(), 0);
    return c;
}

void KivSelectShapeTool::buildProperties() {
    KivSelectTool::buildProperties();
    KivAddAspectRatioOptions(*properties());
    KivAddToolOptions(*properties(), {{"fromCenter", "From Center", KivToolOption::Choice, 0, 1, 0}});
    if (const auto ratio = properties()->propertyForKey(AspectRatioKey)) ratio->setSave(false);
}

// --- The box ----------------------------------------------------------------------------------------

CGRect KivSelectShapeTool::boxForPoints(CGPoint p, CGPoint p0, bool fromCenter, std::optional<double> ratio,
                                        CGSize documentSize, const KivToolDocument* snapping) {
    // p0 must lie inside the document before the diagonal is cut back below, since the room to
    // each edge is measured from it and would otherwise turn negative.
    p0 = clampedToDocument(p0, documentSize);
    p = clampedToDocument(p, documentSize);
    // A zero "aspectY" makes the ratio infinite or NaN; it is ignored here and the box stays free.
    if (ratio && std::isfinite(*ratio) && *ratio > 0) {
        // With ratio 2, p0 (0, 0) and p (100, 80), the diagonal (2, 1) gives t = 280 / 5 = 56 and
        // the point (112, 56), while (2, -1) gives t = 120 / 5 = 24 and (48, -24). The first is
        // nearer to p and becomes c.
        const CGPoint minus = projection(p, p0, CGPoint{*ratio, -1});
        const CGPoint plus = projection(p, p0, CGPoint{*ratio, 1});
        CGPoint c = distanceBetween(plus, p) < distanceBetween(minus, p) ? plus : minus;
        // Back along the diagonal to where it leaves the document.
        const CGPoint v{c.x - p0.x, c.y - p0.y};
        // s is the share of v that fits. In a document of 100 by 100, (112, 56) from the origin
        // gives s = 100 / 112 and ends at (100, 50), so the ratio holds. The sign tests also keep
        // a zero component out of the divisions.
        double s = 1.0;
        if (v.x > 0) s = std::min(s, (documentSize.width - p0.x) / v.x);
        if (v.x < 0) s = std::min(s, -p0.x / v.x);
        if (v.y > 0) s = std::min(s, (documentSize.height - p0.y) / v.y);
        if (v.y < 0) s = std::min(s, -p0.y / v.y);
        c = CGPoint{p0.x + s * v.x, p0.y + s * v.y};
        if (snapping) c = snapping->snappedLocationOnLine(c, p0, c);
        p = rounded(c);
    }
    // Mirrored only now, because the ratio work above needs the true start: start (50, 50) and p
    // (70, 60) give the opposite corner (30, 40) and a box of 40 by 20.
    if (fromCenter) p0 = CGPoint{2 * p0.x - p.x, 2 * p0.y - p.y};
    return CGRectMake(std::min(p.x, p0.x), std::min(p.y, p0.y), std::fabs(p.x - p0.x), std::fabs(p.y - p0.y));
}

std::pair<double, double> KivSelectShapeTool::simpleAspectRatioForSize(CGSize size) {
    const double wanted = size.width / size.height;
    // i grows in the outer loop, so the first match has the smallest terms: 1920 by 1080 stops at
    // i = 9 with 16 : 9. Exact comparison works for whole-number sizes because equal fractions
    // divide to the same double. 1366 by 768 matches nothing and comes back unchanged.
    for (int i = 1; i <= 20; ++i)
        for (int j = 1; j <= 20; ++j)
            if (double(j) / double(i) == wanted) return {double(j), double(i)};
    return {size.width, size.height};
}

void KivSelectShapeTool::updateShapeDocumentBounds(CGPoint p, CGPoint p0, bool fromCenter) {
    const auto document = KivToolDocument::active();
    if (!document) return;
    const auto& own = properties();
    std::optional<double> ratio;
    if (own && own->integerForKey(AspectRatioKey) != kRatioFree)
        ratio = double(own->floatForKey(AspectXKey)) / double(own->floatForKey(AspectYKey));
    shapeDocumentBounds_ = boxForPoints(p, p0, fromCenter, ratio, document->documentSize(), document.get());
    document->updateDynamicGuidesWithRect(shapeDocumentBounds_);
}

// --- Aspect ratio ------------------------------------------------------------------------------------

void KivSelectShapeTool::updateAspectXYProperties(int x, int y) {
    const auto& own = properties();
    if (!own) return;
    // With the delegate taken away, the two writes don't reach propertyChanged, which would take
    // them for edits and set the ratio to Custom. It has to be put back, or later edits would go
    // unnoticed.
    const auto delegate = own->delegate();
    own->setDelegate(std::weak_ptr<KivPropertiesDelegate>());
    own->setInteger(x, AspectXKey);
    own->setInteger(y, AspectYKey);
    own->setDelegate(delegate);
}

void KivSelectShapeTool::updateAspectRatioTextfields() {
    const auto& own = properties();
    if (!own) return;
    // Indexed by mode - 4, so mode 5 picks {3, 2}; a new entry needs the range check below widened
    // too.
    static const std::pair<int, int> fixed[] = {{1, 1}, {3, 2}, {5, 4}, {7, 5}, {16, 9}};
    const int mode = own->integerForKey(AspectRatioKey);
    if (mode == kRatioOriginal) {
        const auto document = KivToolDocument::active();
        if (!document) return;
        const auto [x, y] = simpleAspectRatioForSize(document->documentSize());
        updateAspectXYProperties(static_cast<int>(x), static_cast<int>(y));
    } else if (mode >= 4 && mode <= 8) {
        const auto [x, y] = fixed[mode - 4];
        updateAspectXYProperties(x, y);
    }
}

void KivSelectShapeTool::swapAspectRatio() {
    const auto& own = properties();
    if (!own) return;
    updateHelpersInitialLocations();
    // Both values are read before the call writes either one, so no temporary is needed.
    updateAspectXYProperties(own->integerForKey(AspectYKey), own->integerForKey(AspectXKey));
    // If 16 : 9 stayed the chosen mode, updateAspectRatioTextfields would write 16 and 9 back over
    // the swapped values on the next move.
    if (own->integerForKey(AspectRatioKey) != kRatioFree) own->setInteger(kRatioCustom, AspectRatioKey);
}

void KivSelectShapeTool::propertyChanged(const std::optional<QString>& key) {
    // Handles belong to a box that replaced the selection; another mode has none.
    if (key == CombineModeKey) removeEditingHelpersIfExist();
    updateHelpersInitialLocations();
    const auto& own = properties();
    if (own && key == AspectRatioKey) {
        if (own->integerForKey(AspectRatioKey) != kRatioFree) updateAspectRatioTextfields();
    } else if (own && (key == AspectXKey || key == AspectYKey)) {
        // The mode has to change before the next line runs, which would otherwise replace the
        // typed number with the pair of the old mode.
        own->setInteger(kRatioCustom, AspectRatioKey);
        updateAspectRatioTextfields();
    }
    KivSelectTool::propertyChanged(key);
}

void KivSelectShapeTool::updateInfo() {
    KivRequestShowInfoBar(QStringLiteral("X:%1 Y:%2 W:%3 H:%4")
                              .arg(static_cast<int>(CGRectGetMinX(shapeDocumentBounds_)))
                              .arg(static_cast<int>(CGRectGetMinY(shapeDocumentBounds_)))
                              .arg(static_cast<int>(CGRectGetWidth(shapeDocumentBounds_)))
                              .arg(static_cast<int>(CGRectGetHeight(shapeDocumentBounds_))),
                          false);
}

void KivSelectShapeTool::deactivate() {
    // The handles go first, so that when the base class commits a pending move,
    // selectionWasMovedWithDelta finds none to place again.
    removeEditingHelpersIfExist();
    KivSelectTool::deactivate();
    removeHelpersIfExist();
}

// --- Gestures ------------------------------------------------------------------------------------------

void KivSelectShapeTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    // Recorded before the handles can be moved or removed, so that it holds their places from
    // before the gesture.
    oldEditingHelpersDictionary_ = editingHelpersDictionary();
    drawing_ = canSelectWithBeginEvent(event.get());
    if (!drawing_) {
        KivSelectTool::beginWithEvent(event);
        return;
    }
    removeEditingHelpersIfExist();
    if (const auto document = KivToolDocument::active()) document->configureDynamicGuidesForHandle();
}

void KivSelectShapeTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!canSelectWithBeginEvent(nullptr)) {
        KivSelectTool::moveWithEvent(event);
        return;
    }
    const auto& start = initialEvent();
    const auto& own = properties();
    if (!event || !start || !own) return;
    start->updateSnappedLocation();
    const CGPoint p0 = rounded(start->snappedLocation());
    // With a ratio the unsnapped location goes in, because boxForPoints does its own snapping
    // along the diagonal.
    const CGPoint p =
        own->integerForKey(AspectRatioKey) == kRatioFree ? rounded(event->snappedLocation()) : event->location();
    updateShapeDocumentBounds(p, p0, own->integerForKey(FromCenterKey) != 0);
    updateAspectRatioTextfields();
    updateInfo();
    updateShapeHelpers();
}

void KivSelectShapeTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    // Runs first because it passes the combine mode to the document before finalizeShape selects.
    KivSelectTool::endWithEvent(event);
    // The base call leaves movingSelection_ set after a selection drag, so the question still gets
    // the right answer here; drawing_ turns away an end that had no drawing begin.
    if (!drawing_ || !canSelectWithBeginEvent(nullptr)) return;
    drawing_ = false;
    const auto document = KivToolDocument::active();
    if (document) document->resetDynamicGuides();
    if (event && isTapWithEndEvent(*event)) {
        // finalizeShape still runs after a tap, and the zero box tells it that there is nothing to
        // select.
        shapeDocumentBounds_ = CGRectZero;
        if (document && document->hasSelection()) document->deselect();
    }
    removeHelpersIfExist();
    KivRequestHideInfoBar();
    finalizeShape();
}

void KivSelectShapeTool::updateShapeHelpers() {
    throw KivUnimplementedMethodError(QStringLiteral("updateShapeHelpers: in %1").arg(presetClass().name()));
}

void KivSelectShapeTool::finalizeShape() {
    throw KivUnimplementedMethodError(QStringLiteral("finalizeShape: in %1").arg(presetClass().name()));
}

// --- Editing handles ---------------------------------------------------------------------------------

void KivSelectShapeTool::createEditingHelpers() {
    const auto& own = properties();
    if (!own || !own->hasPropertyForKey(CombineModeKey) || own->integerForKey(CombineModeKey) != 1) return;
    if (editingCornerHelpers_.empty()) {
        for (int i = 0; i < 4; ++i) {
            const auto handle = addMovableDotHelper();
            if (!handle) {
                // editingHelpersDictionary and moveHelper count on four handles or none, so a
                // partial set is taken back.
                removeEditingHelpersIfExist();
                return;
            }
            handle->setSnapToPixels(true);
            editingCornerHelpers_.push_back(handle);
        }
    }
    moveEditingHelpersToRect(shapeDocumentBounds_);
}

void KivSelectShapeTool::moveEditingHelpersToRect(CGRect rect) {
    if (editingCornerHelpers_.empty()) return;
    const auto document = KivToolDocument::active();
    // Without a document the rectangle is null as well, so the handles go then just as they do
    // when the box misses the mask.
    const CGRect e = document ? CGRectIntersection(rect, document->selectionMaskRect()) : CGRectNull;
    if (CGRectIsNull(e)) {
        removeEditingHelpersIfExist();
        return;
    }
    // The order is fixed: moveHelper finds the opposite corner as 3 - index, and
    // editingHelpersDictionary reads entries 0 and 3.
    const CGPoint corners[4] = {{CGRectGetMinX(e), CGRectGetMinY(e)},
                                {CGRectGetMaxX(e), CGRectGetMinY(e)},
                                {CGRectGetMinX(e), CGRectGetMaxY(e)},
                                {CGRectGetMaxX(e), CGRectGetMaxY(e)}};
    for (std::size_t i = 0; i < editingCornerHelpers_.size(); ++i) {
        const auto& handle = editingCornerHelpers_[i];
        // Placing a handle must not pull it to a guideline; beginHelper turns this on again for
        // the one being dragged.
        handle->setSnapToGuidelines(false);
        handle->setInitialLocationInDocumentSpace(corners[i]);
        handle->setLocationInDocumentSpace(corners[i]);
    }
}

void KivSelectShapeTool::removeEditingHelpersIfExist() {
    for (const auto& handle : editingCornerHelpers_) removeHelper(handle);
    editingCornerHelpers_.clear();
}

QVariantMap KivSelectShapeTool::editingHelpersDictionary() const {
    if (editingCornerHelpers_.size() != 4) return {};
    const CGPoint topLeft = editingCornerHelpers_[0]->locationInDocumentSpace();
    const CGPoint bottomRight = editingCornerHelpers_[3]->locationInDocumentSpace();
    return {{EditingHelpersPointsKey, QVariantList{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}}};
}

void KivSelectShapeTool::setEditingHelpersWihDictionary(const QVariantMap& dictionary) {
    removeEditingHelpersIfExist();
    // A missing key gives an empty list, so an empty dictionary just leaves the tool without
    // handles.
    const QVariantList points = dictionary.value(EditingHelpersPointsKey).toList();
    if (points.size() != 4) return;
    const double x1 = points[0].toDouble(), y1 = points[1].toDouble();
    const double x2 = points[2].toDouble(), y2 = points[3].toDouble();
    createEditingHelpers();
    moveEditingHelpersToRect(
        CGRectMake(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1)));
}

void KivSelectShapeTool::selectionWasMovedWithDelta(CGPoint delta) {
    if (editingCornerHelpers_.empty()) return;
    const auto document = KivToolDocument::active();
    if (!document) return;
    // While a drag is under way the document's selection hasn't moved yet, so delta is added to
    // its bounds. Once applyDeltaIfNecessary has committed the move, delta arrives as zero and the
    // handles land on the new bounds.
    moveEditingHelpersToRect(CGRectOffset(document->selectionContentBounds(), delta.x, delta.y));
}

int KivSelectShapeTool::editingHelperIndex(const KivImageHelper& helper) const {
    for (std::size_t i = 0; i < editingCornerHelpers_.size(); ++i)
        if (editingCornerHelpers_[i].get() == &helper) return static_cast<int>(i);
    // Marks a helper that isn't a corner handle, which beginHelper, moveHelper and endHelper leave
    // to the base class.
    return -1;
}

void KivSelectShapeTool::beginHelper(KivImageHelper& helper) {
    KivSelectTool::beginHelper(helper);
    if (editingHelperIndex(helper) < 0) return;
    oldEditingHelpersDictionary_ = editingHelpersDictionary();
    // Hidden handles stay in the list, because moveHelper still needs the place of the opposite
    // one.
    for (const auto& handle : editingCornerHelpers_) handle->alphaHide();
    helper.setSnapToGuidelines(true);
    if (const auto document = KivToolDocument::active()) document->configureDynamicGuidesForHandle();
    updateInfo();
}

void KivSelectShapeTool::moveHelper(KivImageHelper& helper) {
    KivSelectTool::moveHelper(helper);
    const int index = editingHelperIndex(helper);
    if (index < 0) return;
    // Top-left faces bottom-right, top-right faces bottom-left.
    const auto& opposite = editingCornerHelpers_[static_cast<std::size_t>(3 - index)];
    // Index 1 gives 2, its diagonal partner. That handle isn't moved during the drag and so serves
    // as the start; fromCenter is off to keep it a corner of the box.
    updateShapeDocumentBounds(helper.locationInDocumentSpace(), opposite->locationInDocumentSpace(), false);
    updateShapeHelpers();
    updateAspectRatioTextfields();
    updateInfo();
}

void KivSelectShapeTool::endHelper(KivImageHelper& helper) {
    const bool editing = editingHelperIndex(helper) >= 0;
    KivSelectTool::endHelper(helper);
    if (!editing) return;
    if (const auto document = KivToolDocument::active()) document->resetDynamicGuides();
    // The list gives up its references here, so helper isn't used after this line. finalizeShape
    // can then make new handles instead of reusing the hidden ones.
    removeEditingHelpersIfExist();
    finalizeShape();
    KivRequestHideInfoBar();
}
