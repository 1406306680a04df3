/*
 * Lets the user drag out a crop rectangle, adjust it by handles, keys or typed numbers, and cut
 * the canvas to it. The corner handles hold the rectangle: cropRect() reads two opposite ones, and
 * updateAll() derives the edge handles, lines, dark area, info bar and guides from them. Handle
 * drags, moves and typed sizes are computed from the handles' initial locations, so these must be
 * refreshed before a change that should build on the last one. A drag runs through moveWithEvent()
 * into drawing or moving, endWithEvent() keeps or drops the result, and done() commits it.
 * propertyChanged() and the text field methods keep the ratio numbers and the rectangle in step.
 */
#include "engine/tools/KivCropTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/tools/KivBestSnap.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivFilledRectangleHelper.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLinesHelper.h"
#include "engine/tools/KivMoveTool.h"
#include "engine/tools/KivSelectShapeTool.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "foundation/KivPointList.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cmath>

const QString KivCropTool::AspectRatioKey = QStringLiteral("aspectRatio");
const QString KivCropTool::AspectXKey = QStringLiteral("aspectX");
const QString KivCropTool::AspectYKey = QStringLiteral("aspectY");
// Must equal the name registered in buildProperties(), because the property is looked up by this
// string.
const QString KivCropTool::CropRectExistsKey = QStringLiteral("cropRectExists");

namespace {

std::shared_ptr<KivImage3> activeImage() {
    // The cast gives null both when no document is active and when the active one is not an image
    // document, so callers need a single null check.
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    return document ? document->image() : nullptr;
}

CGPoint plus(CGPoint a, CGPoint b) { return CGPoint{a.x + b.x, a.y + b.y}; }
CGPoint minus(CGPoint a, CGPoint b) { return CGPoint{a.x - b.x, a.y - b.y}; }
CGPoint times(CGPoint a, double s) { return CGPoint{a.x * s, a.y * s}; }
CGPoint middle(CGPoint a, CGPoint b) { return CGPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
bool equal(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

// Squared distances in single precision, as the handles measure them.
float squaredDistance(CGPoint a, CGPoint b) {
    // The subtraction is done in double and only the difference is narrowed, so large coordinates
    // lose less precision.
    const float dx = static_cast<float>(a.x - b.x), dy = static_cast<float>(a.y - b.y);
    return dx * dx + dy * dy;
}

// The orthogonal projection of p onto the line through a and b; a when they coincide.
CGPoint projectionOnLine(CGPoint p, CGPoint a, CGPoint b) {
    const CGPoint d = minus(b, a);
    const double length = d.x * d.x + d.y * d.y;
    // Coinciding points give no direction, and the division below would be by zero.
    if (length == 0) return a;
    return plus(a, times(d, ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length));
}

// The inner max keeps the upper bound at 0 or more: std::clamp is undefined when its upper bound
// lies below the lower one.
CGPoint clampedToSize(CGPoint p, CGSize size) {
    return CGPoint{std::clamp(p.x, 0.0, std::max(0.0, size.width)), std::clamp(p.y, 0.0, std::max(0.0, size.height))};
}

// Accepts any two opposite corners in either order. The result has a non-negative size even after
// a handle was dragged past its neighbour.
CGRect rectWithCorners(CGPoint a, CGPoint b) {
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Keeps the order of the list and drops the mergers that are not content mergers.
std::vector<std::shared_ptr<KivContentMerger>> contentMergers(const KivImage3::MergerList& mergers) {
    std::vector<std::shared_ptr<KivContentMerger>> list;
    for (const auto& merger : mergers)
        if (auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) list.push_back(std::move(content));
    return list;
}

// The keyboard command manager's code for no modifier.
constexpr int kNoModifier = 4;

// The ratio numbers of the fixed modes 4 to 8.
constexpr std::pair<int, int> kFixedRatios[] = {{1, 1}, {3, 2}, {5, 4}, {7, 5}, {16, 9}};

}  // namespace

const KivToolClass& KivCropTool::itemClass() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const KivToolClass c(
        QStringLiteral("KivCropTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivCropTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Crop), QStringLiteral("crop"));
    return c;
}

void KivCropTool::buildProperties() {
    KivTool::buildProperties();
    KivAddAspectRatioOptions(*properties());
    KivAddToolOptions(*properties(), {{"cropRectExists", "Crop Rect Exists", KivToolOption::Choice, 0, 1, 0}});
    // These values describe the current crop and not a lasting preference, so they are excluded
    // from saving. A key without a property is skipped.
    for (const QString& key : {AspectRatioKey, AspectXKey, AspectYKey, CropRectExistsKey})
        if (const auto property = properties()->propertyForKey(key)) property->setSave(false);
}

int KivCropTool::aspectRatioMode() const {
    const auto& own = properties();
    // Without properties the mode reads as Free. Code that has seen another mode can therefore use
    // properties() without a null check, as drawWithEvent() does.
    return own ? own->integerForKey(AspectRatioKey) : Free;
}

// --- Activation ------------------------------------------------------------------------------------

bool KivCropTool::saveAllowed() const { return !cropRectExists() && KivTool::saveAllowed(); }

void KivCropTool::activate() {
    KivTool::activate();
    // Paired with the call in deactivate(), which takes the permission back.
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->allowSmallZoom(true);
    setCropRectExists(false);
}

void KivCropTool::deactivate() {
    // The handles go before the base class deactivates, which also clears the info bar and the
    // dynamic guides.
    removeHelpersIfExist();
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->allowSmallZoom(false);
    KivTool::deactivate();
}

void KivCropTool::setCropRectExists(bool exists) {
    // Writes the property alone and creates or removes no handles. It is set to 1 when a drawing
    // drag ends, not when it starts.
    if (const auto& own = properties()) own->setInteger(exists ? 1 : 0, CropRectExistsKey);
}

// --- Handles and overlays ---------------------------------------------------------------------------

bool KivCropTool::createHelpers() {
    // The centre gets an empty helper because it cannot be dragged: moveEdgeHelper() ignores it.
    // It still needs a location, since dragInsideWithEvent() tries it as a snapping point.
    for (auto& edge : edgeHelpers_) edge = &edge == &edgeHelpers_[Centre] ? addEmptyHelper() : addMovableDotHelper();
    for (auto& corner : cornerHelpers_) corner = addMovableDotHelper();
    darkAreaHelper_ = std::make_shared<KivFilledRectangleHelper>();
    addHelper(darkAreaHelper_);
    linesHelper_ = std::make_shared<KivLinesHelper>();
    addHelper(linesHelper_);
    // Four borders and four lines for the thirds. updateLines() addresses them by index 0 to 7, so
    // this count must match it.
    for (int i = 0; i < 8; ++i) linesHelper_->addLinePoints(CGPointZero, CGPointZero);
    const bool made = std::all_of(cornerHelpers_.begin(), cornerHelpers_.end(), [](const auto& h) { return h; }) &&
                      std::all_of(edgeHelpers_.begin(), edgeHelpers_.end(), [](const auto& h) { return h; });
    // Either every handle exists or none does, so later code can use them without testing each
    // one.
    if (!made) removeHelpersIfExist();
    return made;
}

void KivCropTool::setCornerAndEdgeHelpersVisible(bool visible) {
    // The two arrays differ in size, so they are copied into vectors to share one loop. The copies
    // hold the same shared handles.
    for (const auto& helpers : {std::vector(cornerHelpers_.begin(), cornerHelpers_.end()),
                                std::vector(edgeHelpers_.begin(), edgeHelpers_.end())})
        for (const auto& helper : helpers)
            if (helper) visible ? helper->show() : helper->hide();
}

void KivCropTool::setSnappingToPixels(bool snap) {
    // Corners only: moveEdgeHelper() rounds the edge positions itself.
    for (const auto& corner : cornerHelpers_)
        if (corner) corner->setSnapToPixels(snap);
}

void KivCropTool::moveHelpersToRect(CGRect rect) {
    if (!cropRectExists() || CGRectIsNull(rect)) return;
    // In the order of the corner indices: top-left, top-right, bottom-left, bottom-right. The
    // tables in moveCornerHelper() and setCropRectWithMode() rely on the same order.
    const CGPoint corners[4] = {{CGRectGetMinX(rect), CGRectGetMinY(rect)},
                                {CGRectGetMaxX(rect), CGRectGetMinY(rect)},
                                {CGRectGetMinX(rect), CGRectGetMaxY(rect)},
                                {CGRectGetMaxX(rect), CGRectGetMaxY(rect)}};
    for (int i = 0; i < 4; ++i) cornerHelpers_[std::size_t(i)]->setLocationInDocumentSpace(corners[i]);
    // The new place becomes the base that later deltas are added to. Without this the next move
    // would start from the old rectangle.
    updateHelpersInitialLocations();
    updateAll();
}

void KivCropTool::removeHelpersIfExist() {
    removeHelper(darkAreaHelper_);
    darkAreaHelper_.reset();
    for (auto& helper : cornerHelpers_) {
        removeHelper(helper);
        helper.reset();
    }
    for (auto& helper : edgeHelpers_) {
        removeHelper(helper);
        helper.reset();
    }
    removeHelper(linesHelper_);
    linesHelper_.reset();
    // The handles are already gone here, so the two updates below find no rectangle: the info bar
    // is hidden and the guides receive a null rectangle.
    setCropRectExists(false);
    updateInfo();
    updateGuidelines();
}

// Hands the visible content mergers to the guidelines as snapping candidates. It runs before a
// drag of the rectangle or a handle and at each step of drawing, ahead of the snapping that uses
// them.
void KivCropTool::prepareDynamicGuides() const {
    const auto image = activeImage();
    if (!image) return;
    if (const auto& guidelines = image->guidelines())
        guidelines->configureDynamicBeforeMovingMergers({}, contentMergers(image->reallyVisibleContentMergers()));
}

CGRect KivCropTool::cropRect() const {
    if (!cropRectExists()) return CGRectNull;
    // Two opposite corners are enough, but it means that whoever moves one corner must bring its
    // two neighbours along, as moveCornerHelper() does. A flipped rectangle comes out normalised.
    return rectWithCorners(cornerHelpers_[TopLeft]->locationInDocumentSpace(),
                           cornerHelpers_[BottomRight]->locationInDocumentSpace());
}

// The rectangle as it was when the initial locations were last refreshed; setCropRectWithMode()
// measures its size changes against it.
CGRect KivCropTool::initialCropRect() const {
    if (!cropRectExists()) return CGRectNull;
    return rectWithCorners(cornerHelpers_[TopLeft]->initialLocationInDocumentSpace(),
                           cornerHelpers_[BottomRight]->initialLocationInDocumentSpace());
}

CGRect KivCropTool::roundedRect(CGRect rect) {
    if (CGRectIsNull(rect)) return rect;
    // The edges are rounded, not the origin and size. From 10.4 to 20.6 gives 10 to 21, width 11;
    // rounding the width of 10.2 would put the right edge at 20. Info bar, dark area and commit
    // share this method, so the numbers shown are the ones cut.
    const double x0 = std::round(CGRectGetMinX(rect)), y0 = std::round(CGRectGetMinY(rect));
    return CGRectMake(x0, y0, std::round(CGRectGetMaxX(rect)) - x0, std::round(CGRectGetMaxY(rect)) - y0);
}

int KivCropTool::cornerIndex(const KivImageHelper& helper) const {
    // Handles are told apart by address, so a helper of another kind yields -1, which moveHelper()
    // uses to choose between corner and edge.
    for (std::size_t i = 0; i < cornerHelpers_.size(); ++i)
        if (cornerHelpers_[i].get() == &helper) return int(i);
    return -1;
}

int KivCropTool::edgeIndex(const KivImageHelper& helper) const {
    for (std::size_t i = 0; i < edgeHelpers_.size(); ++i)
        if (edgeHelpers_[i].get() == &helper) return int(i);
    return -1;
}

std::shared_ptr<KivImageHelper> KivCropTool::snappingHelperForDelta(CGPoint delta) const {
    // Picks the corner that lies at the end of a drag with this delta: (-5, 3) gives the
    // bottom-left one. Zero counts as right and down, so an empty drag gives the bottom-right one.
    if (delta.x >= 0) return cornerHelpers_[delta.y >= 0 ? BottomRight : TopRight];
    return cornerHelpers_[delta.y >= 0 ? BottomLeft : TopLeft];
}

// --- Drawing a rectangle --------------------------------------------------------------------------------

CGPoint KivCropTool::ratioEndPoint(CGPoint start, CGPoint pointer, double ratio, CGSize size) {
    // Finds the end of a rectangle with the given width to height ratio. The pointer is projected
    // onto both diagonals through the start, one falling and one rising, and the nearer projection
    // wins; a tie goes to the rising one.
    const CGPoint p = clampedToSize(pointer, size);
    const CGPoint down{ratio, 1}, up{ratio, -1};
    const CGPoint onDown = projectionOnLine(p, start, plus(start, down));
    const CGPoint onUp = projectionOnLine(p, start, plus(start, up));
    const bool useDown = squaredDistance(onDown, p) < squaredDistance(onUp, p);
    const CGPoint d = useDown ? down : up;
    const CGPoint e = useDown ? onDown : onUp;
    // Back along the diagonal onto the border; a later test that applies wins.
    CGPoint result = e;
    // The point of the chosen diagonal at a given x, and below it at a given y. Neither component
    // of the direction is zero, since the ratio is above 0.
    const auto atX = [&](double x) { return CGPoint{x, start.y + (x - start.x) / d.x * d.y}; };
    const auto atY = [&](double y) { return CGPoint{start.x + (y - start.y) / d.y * d.x, y}; };
    const auto inY = [&](CGPoint q) { return q.y >= 0 && q.y <= size.height; };
    const auto inX = [&](CGPoint q) { return q.x >= 0 && q.x <= size.width; };
    // The projection can leave the document although the pointer was clamped. With size 200x100,
    // ratio 1, start (50, 50) and pointer (200, 100) it lands on (150, 150); the bottom border
    // test brings it back along the diagonal to (100, 100), so the ratio holds.
    if (e.x > size.width && inY(atX(size.width))) result = atX(size.width);
    if (e.y > size.height && inX(atY(size.height))) result = atY(size.height);
    if (e.x < 0 && inY(atX(0))) result = atX(0);
    if (e.y < 0 && inX(atY(0))) result = atY(0);
    return result;
}

void KivCropTool::drawWithEvent(const KivEvent& event) {
    const auto document = KivToolDocument::active();
    const auto& start = initialEvent();
    if (!document || !start) return;
    if (!creatingCropRect_) {
        // Set before the handles are made, so a failed creation is not tried again at each move.
        // endWithEvent() clears it.
        creatingCropRect_ = true;
        if (!createHelpers()) return;
        setCornerAndEdgeHelpersVisible(false);
        // With a fixed ratio, rounding a corner to whole pixels would push it off the diagonal, so
        // pixel snapping is for the Free mode.
        setSnappingToPixels(aspectRatioMode() == Free);
        // Must come before the ratio is read below: for Original and the fixed modes this writes
        // the numbers it is computed from.
        updateAspectRatioTextfields();
    }
    if (!cropRectExists()) return;
    prepareDynamicGuides();
    const CGSize size = document->documentSize();
    // The guides have just been prepared, so the start point is snapped anew at each move and not
    // once at the beginning.
    start->updateSnappedLocation();
    const CGPoint s = clampedToSize(start->snappedLocation(), size);
    CGPoint e;
    if (aspectRatioMode() == Free) {
        e = clampedToSize(event.snappedLocation(), size);
    } else {
        const auto& own = properties();
        const double ratio = double(own->floatForKey(AspectXKey)) / double(own->floatForKey(AspectYKey));
        // Takes the raw pointer location, as snapping follows along the diagonal. A zero or
        // unusable number in the fields gives an infinite, NaN or non-positive ratio, which falls
        // back to a square.
        e = ratioEndPoint(s, event.location(), std::isfinite(ratio) && ratio > 0 ? ratio : 1.0, size);
        // The corner dragged out snaps to a guide along its diagonal only.
        const auto snapping = snappingHelperForDelta(minus(e, s));
        for (const auto& corner : cornerHelpers_) {
            corner->setSnapToGuidelines(corner == snapping);
            corner->setUseSnappingLine(corner == snapping);
        }
        snapping->setSnappingLine(s, e);
        snapping->setLocationInDocumentSpace(e);
        // Read back because setting the location may have snapped it to a guide.
        e = snapping->locationInDocumentSpace();
    }
    // The points are normalised first, so the top-left handle is at the top left whichever way the
    // user drags.
    moveHelpersToRect(rectWithCorners(s, e));
    updateAspectRatioTextfields();
}

// --- Gestures ------------------------------------------------------------------------------------------

void KivCropTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    dragInside_ = false;
    if (!event || !cropRectExists()) return;
    // The corners go round the outline, not in index order, which would cross over itself and make
    // the inside test wrong.
    const KivPointList ring{cornerHelpers_[TopLeft]->locationInDocumentSpace(),
                            cornerHelpers_[TopRight]->locationInDocumentSpace(),
                            cornerHelpers_[BottomRight]->locationInDocumentSpace(),
                            cornerHelpers_[BottomLeft]->locationInDocumentSpace()};
    dragInside_ = KivPointInPolygon(ring, event->location());
    if (dragInside_) prepareDynamicGuides();
}

void KivCropTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    // Without a rectangle the drag draws one. With one, a drag that began inside moves it and a
    // drag that began outside does nothing.
    if (creatingCropRect_ || !cropRectExists())
        drawWithEvent(*event);
    else if (dragInside_)
        dragInsideWithEvent(*event);
}

void KivCropTool::dragInsideWithEvent(const KivEvent& event) {
    const auto document = KivToolDocument::active();
    if (!document || !initialEvent()) return;
    // Measured from the start of the gesture and applied to the initial locations, so rounding and
    // snapping do not add up from event to event.
    CGPoint delta = minus(event.location(), initialEvent()->location());
    std::vector<std::shared_ptr<KivImageHelper>> probes(cornerHelpers_.begin(), cornerHelpers_.end());
    probes.insert(probes.end(), edgeHelpers_.begin(), edgeHelpers_.end());
    std::vector<CGSize> distances;
    distances.reserve(probes.size());
    for (const auto& probe : probes)
        distances.push_back(document->snappingDistance(plus(probe->initialLocationInDocumentSpace(), delta)));
    // The one handle with the best snap decides for the whole rectangle, which keeps its size. If
    // that handle started at x 10 and the delta of 37 brings it to 47 near a guide at 50, the
    // delta becomes 40 for all. Without a candidate the raw delta stays.
    if (const auto best = KivBestSnap::bestIndex(distances)) {
        const CGPoint initial = probes[*best]->initialLocationInDocumentSpace();
        delta = minus(document->snappedLocation(plus(initial, delta)), initial);
    }
    moveWithDelta(delta);
    updatePropertiesForFreeCrop();
}

void KivCropTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (creatingCropRect_) {
        creatingCropRect_ = false;
        const CGRect rounded = roundedRect(cropRect());
        // A tap or a tiny drag can round to nothing: from 10.1 to 10.4 both edges become 10. Such
        // a rectangle is dropped and not left with unusable handles.
        if (CGRectIsNull(rounded) || rounded.size.width <= 0 || rounded.size.height <= 0) {
            removeHelpersIfExist();
            return;
        }
        setCornerAndEdgeHelpersVisible(true);
        setCropRectExists(true);
        // Undoes the diagonal snapping that drawWithEvent() switched on, which would otherwise act
        // on later moves of the whole rectangle.
        for (const auto& corner : cornerHelpers_) {
            corner->setSnapToGuidelines(false);
            corner->setUseSnappingLine(false);
        }
        return;
    }
    const bool inside = cropRectExists() && event && CGRectContainsPoint(cropRect(), event->location());
    dragInside_ = false;
    // A tap outside dismisses the rectangle, while a drag that began outside leaves it alone.
    if (!inside && !moved()) removeHelpersIfExist();
}

// --- Handles -----------------------------------------------------------------------------------------------

void KivCropTool::beginHelper(KivImageHelper& helper) {
    (void)helper;
    prepareDynamicGuides();
}

void KivCropTool::moveHelper(KivImageHelper& helper) {
    if (!cropRectExists()) return;
    if (cornerIndex(helper) >= 0)
        moveCornerHelper(helper);
    else if (edgeIndex(helper) >= 0)
        moveEdgeHelper(helper);
    else
        return;
    // Comes after the corners have moved, since the edge handles are placed from them. The dragged
    // edge handle is thus also brought back to the middle of its edge.
    updateAll();
    updatePropertiesForFreeCrop();
}

void KivCropTool::endHelper(KivImageHelper& helper) {
    (void)helper;
    if (const auto document = KivToolDocument::active()) document->updateCanvasContent();
}

void KivCropTool::moveCornerHelper(KivImageHelper& q) {
    const int index = cornerIndex(q);
    // The corners on q's horizontal edge, on its vertical edge, and across.
    static constexpr int horizontal[4] = {TopRight, TopLeft, BottomRight, BottomLeft};
    static constexpr int vertical[4] = {BottomLeft, BottomRight, TopLeft, TopRight};
    static constexpr int opposite[4] = {BottomRight, BottomLeft, TopRight, TopLeft};
    // s shares q's y and c shares q's x. The corner across stays fixed and anchors the resize.
    KivImageHelper& s = *cornerHelpers_[std::size_t(horizontal[index])];
    KivImageHelper& c = *cornerHelpers_[std::size_t(vertical[index])];
    const KivImageHelper& o = *cornerHelpers_[std::size_t(opposite[index])];
    if (aspectRatioMode() == Free) {
        // Never narrower or lower than a pixel: on its neighbour it steps past, and may flip.
        const bool snap = q.snapToGuidelines();
        // Snapping is off while the corrected location is written, so a guide cannot pull the
        // corner back onto its neighbour. The previous setting is restored afterwards.
        q.setSnapToGuidelines(false);
        CGPoint p = q.locationInDocumentSpace();
        const CGPoint unsnapped = q.unsnappedLocationInDocumentSpace();
        const CGPoint sideX = s.locationInDocumentSpace(), sideY = c.locationInDocumentSpace();
        // The location before snapping tells which side the pointer is on. With the other side at
        // x 80 and the pointer at 80.3, the corner goes to 81; at 79.8 it goes to 79.
        if (p.x == sideX.x) p.x = unsnapped.x > sideX.x ? sideX.x + 1 : sideX.x - 1;
        if (p.y == sideY.y) p.y = unsnapped.y > sideY.y ? sideY.y + 1 : sideY.y - 1;
        if (!equal(p, q.locationInDocumentSpace())) q.setLocationInDocumentSpace(p);
        q.setSnapToGuidelines(snap);
        q.setUseSnappingLine(false);
    } else {
        // Along the diagonal it started on, so that the ratio holds.
        const CGPoint from = q.initialLocationInDocumentSpace(), to = o.initialLocationInDocumentSpace();
        // The line runs from the corner's initial place to the opposite corner. From (0, 0) to
        // (200, 100), a pointer at (50, 0) projects onto (40, 20), leaving 160x80, still 2 to 1.
        q.setSnappingLine(from, to);
        q.setUseSnappingLine(true);
        q.setLocationInDocumentSpace(projectionOnLine(q.locationInDocumentSpace(), from, to));
    }
    const CGPoint p = q.locationInDocumentSpace();
    // Each neighbour follows in one coordinate and keeps its initial value in the other, so the
    // four corners stay a rectangle.
    s.setLocationInDocumentSpace(CGPoint{s.initialLocationInDocumentSpace().x, p.y});
    c.setLocationInDocumentSpace(CGPoint{p.x, c.initialLocationInDocumentSpace().y});
}

void KivCropTool::moveEdgeHelper(KivImageHelper& q) {
    const int index = edgeIndex(q);
    if (index == Centre) return;
    // Indexed in the order left, right, top, bottom. The centre has no entry, so the return above
    // must stay ahead of the lookups.
    static constexpr int opposite[4] = {RightEdge, LeftEdge, BottomEdge, TopEdge};
    static constexpr std::pair<int, int> corners[4] = {
        {TopLeft, BottomLeft}, {TopRight, BottomRight}, {TopLeft, TopRight}, {BottomLeft, BottomRight}};
    const KivImageHelper& other = *edgeHelpers_[std::size_t(opposite[index])];
    const bool across = index == LeftEdge || index == RightEdge;
    const bool snap = q.snapToGuidelines();
    q.setSnapToGuidelines(false);
    const CGPoint i = q.initialLocationInDocumentSpace(), o = other.initialLocationInDocumentSpace();
    const CGPoint p = q.locationInDocumentSpace(), unsnapped = q.unsnappedLocationInDocumentSpace();
    // The handle moves across its edge only: the other coordinate is held at its initial value,
    // and the moving one is rounded to a whole pixel.
    CGPoint n = projectionOnLine(across ? CGPoint{std::round(p.x), i.y} : CGPoint{i.x, std::round(p.y)}, i, o);
    // Never onto the opposite edge.
    const CGPoint otherNow = other.locationInDocumentSpace();
    if (across && n.x == otherNow.x) n.x += otherNow.x < unsnapped.x ? 1 : -1;
    if (!across && n.y == otherNow.y) n.y += otherNow.y < unsnapped.y ? 1 : -1;
    q.setLocationInDocumentSpace(n);
    const float u = std::sqrt(squaredDistance(i, n)), m = std::sqrt(squaredDistance(i, o)),
                v = std::sqrt(squaredDistance(o, n));
    float norm = 0;
    // norm is the share of the way from the edge's start to the opposite edge, negative when
    // dragged outward. With 100 between them, 20 inward gives 0.2 and 20 outward gives -0.2,
    // because the distance to the opposite edge, 120, then exceeds both others. Edges that started
    // on the same place leave it at 0.
    if (!equal(i, o)) norm = v > m && v > u ? -u / m : u / m;
    if (aspectRatioMode() == Free) {
        // The two corners of the dragged edge shift by the same amount and the other two stay, so
        // one dimension changes.
        const CGPoint delta = minus(n, i);
        for (const int corner : {corners[index].first, corners[index].second}) {
            KivImageHelper& h = *cornerHelpers_[std::size_t(corner)];
            h.setLocationInDocumentSpace(plus(h.initialLocationInDocumentSpace(), delta));
        }
    } else {
        // The rectangle scales about the middle of the opposite edge.
        for (const auto& corner : cornerHelpers_) {
            const CGPoint initial = corner->initialLocationInDocumentSpace();
            corner->setLocationInDocumentSpace(plus(initial, times(minus(o, initial), norm)));
        }
    }
    q.setSnapToGuidelines(snap);
}

// --- Moving and committing ---------------------------------------------------------------------------------

void KivCropTool::moveWithDelta(CGPoint delta) {
    // Moves from the initial locations, not the current ones, so calling it twice with the same
    // delta moves the rectangle once.
    if (!cropRectExists()) return;
    for (const auto& helpers : {std::vector(cornerHelpers_.begin(), cornerHelpers_.end()),
                                std::vector(edgeHelpers_.begin(), edgeHelpers_.end())})
        for (const auto& helper : helpers) helper->setLocationInDocumentSpace(plus(helper->initialLocationInDocumentSpace(), delta));
    updateAll();
}

void KivCropTool::moveWithDirection(int direction, bool more) {
    // Up, down, right, left, matching the numbers keyDown() passes. y grows downwards.
    static constexpr CGPoint steps[4] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    if (direction < 0 || direction > 3) return;
    // Makes each press add to the one before; otherwise repeated presses would leave the rectangle
    // one step from its old place.
    updateHelpersInitialLocations();
    CGPoint step = times(steps[direction], more ? 10 : 1);
    const auto document = KivToolDocument::active();
    const float zoom = document ? document->zoom() : 1.0f;
    // Zoomed out, a press still moves about a screen point.
    if (zoom > 0 && zoom <= 0.9f) step = times(step, 1.0 / zoom);
    moveWithDelta(step);
}

bool KivCropTool::done() {
    if (!cropRectExists()) return false;
    const CGRect rect = roundedRect(cropRect());
    const auto image = activeImage();
    // A rectangle that rounds to no area, or the lack of an image, ends the crop without touching
    // the canvas.
    if (rect.size.width <= 0 || rect.size.height <= 0 || !image) {
        removeHelpersIfExist();
        return false;
    }
    const CGSize size = rect.size;
    const CGSize before = image->size();
    const auto& undo = image->undoManager();
    // Noted before the resize because the size alone cannot show success when the rectangle is as
    // large as the document but shifted; a new undo step shows it then.
    const std::size_t steps = undo ? undo->undoCount() : 0;
    // The content shifts by the negated origin, so the rectangle's top-left corner becomes the new
    // origin: a crop at (30, 20) moves it by (-30, -20).
    image->resizeCanvasTo(size, CGPointMake(-rect.origin.x, -rect.origin.y), true, QStringLiteral("Crop Image"));
    // A size the document refuses (too large for the device) changes nothing and
    // posts its own alert: the rectangle stays for the user to make smaller.
    const bool resized = CGSizeEqualToSize(image->size(), size) &&
                         (!CGSizeEqualToSize(before, size) || (undo && undo->undoCount() != steps));
    if (!resized) return false;
    removeHelpersIfExist();
    return true;
}

// --- Keys -----------------------------------------------------------------------------------------------------

QVariantList KivCropTool::keyCommands() const {
    // Each entry is a key, a modifier code and a title. The arrow keys come from the move tool,
    // and keyDown() handles them here.
    QVariantList list{QVariant(QVariantList{ReturnKey, kNoModifier, QStringLiteral("Done")}),
                      QVariant(QVariantList{EscapeKey, kNoModifier, QStringLiteral("Cancel")})};
    list.append(KivMoveTool::arrowKeyCommands());
    return list;
}

bool KivCropTool::keyDown(int key) {
    const bool more = isShiftKeyDown();
    switch (key) {
        // The key counts as handled even when the crop fails, so it is not passed on.
        case ReturnKey: (void)done(); return true;
        case EscapeKey: cancel(); return true;
        case UpKey: moveWithDirection(0, more); return true;
        case DownKey: moveWithDirection(1, more); return true;
        case RightKey: moveWithDirection(2, more); return true;
        case LeftKey: moveWithDirection(3, more); return true;
        default: return false;
    }
}

// --- Display ----------------------------------------------------------------------------------------------------

void KivCropTool::updateAll() {
    // Each of these reads the corner handles, so callers must place the corners first.
    updateDarkAreas();
    updateLines();
    updateEdgeHelpersLocationsBasedOnCornerHelpers();
    updateInfo();
    updateGuidelines();
}

void KivCropTool::updateDarkAreas() {
    const auto document = KivToolDocument::active();
    if (!darkAreaHelper_ || !document) return;
    const float zoom = document->zoom();
    // One screen point in document units, 2 at zoom 0.5. The dark area reaches this far past the
    // document, so no bright seam shows at its border.
    const double margin = zoom > 0 ? 1.0 / zoom : 1.0;
    const CGSize size = document->documentSize();
    const CGRect bounds = CGRectInset(CGRectMake(0, 0, size.width, size.height), -margin, -margin);
    darkAreaHelper_->setRectangleBounds(bounds);
    // Limits the hole to the filled area when the rectangle reaches beyond the document.
    darkAreaHelper_->setRectangleHole(CGRectIntersection(roundedRect(cropRect()), bounds));
}

void KivCropTool::updateLines() {
    if (!linesHelper_) return;
    // Not rounded, unlike the dark area's hole, so the lines run exactly through the handles.
    const CGRect r = cropRect();
    const double minX = CGRectGetMinX(r), minY = CGRectGetMinY(r), maxX = CGRectGetMaxX(r), maxY = CGRectGetMaxY(r);
    const double w = r.size.width, h = r.size.height;
    linesHelper_->moveLinePointsAtIndex(0, {minX, minY}, {maxX, minY});
    linesHelper_->moveLinePointsAtIndex(1, {minX, maxY}, {maxX, maxY});
    linesHelper_->moveLinePointsAtIndex(2, {minX, minY}, {minX, maxY});
    linesHelper_->moveLinePointsAtIndex(3, {maxX, minY}, {maxX, maxY});
    // The rule of thirds.
    linesHelper_->moveLinePointsAtIndex(4, {minX, minY + h / 3}, {maxX, minY + h / 3});
    linesHelper_->moveLinePointsAtIndex(5, {minX, minY + 2 * h / 3}, {maxX, minY + 2 * h / 3});
    linesHelper_->moveLinePointsAtIndex(6, {minX + w / 3, minY}, {minX + w / 3, maxY});
    linesHelper_->moveLinePointsAtIndex(7, {minX + 2 * w / 3, minY}, {minX + 2 * w / 3, maxY});
}

void KivCropTool::updateEdgeHelpersLocationsBasedOnCornerHelpers() {
    if (!cropRectExists()) return;
    const auto at = [this](int corner) { return cornerHelpers_[std::size_t(corner)]->locationInDocumentSpace(); };
    // The centre takes its x from the middle of the top edge and its y from the middle of the left
    // one.
    const CGPoint left = middle(at(TopLeft), at(BottomLeft)), top = middle(at(TopLeft), at(TopRight));
    const CGPoint places[5] = {left, middle(at(TopRight), at(BottomRight)), top,
                               middle(at(BottomLeft), at(BottomRight)), CGPoint{top.x, left.y}};
    // Each handle keeps its own guideline snapping: the dragged one snaps, the others do not.
    for (std::size_t i = 0; i < edgeHelpers_.size(); ++i) {
        const auto& edge = edgeHelpers_[i];
        const bool snap = edge->snapToGuidelines();
        // With snapping on, a nearby guide could pull the handle off the middle of its edge.
        edge->setSnapToGuidelines(false);
        edge->setLocationInDocumentSpace(places[i]);
        edge->setSnapToGuidelines(snap);
    }
}

void KivCropTool::updateInfo() const {
    if (!cropRectExists()) {
        KivRequestHideInfoBar();
        return;
    }
    const CGRect r = roundedRect(cropRect());
    // The values are whole already, so the casts to int cut nothing off.
    KivRequestShowInfoBar(QStringLiteral("X:%1 Y:%2 W:%3 H:%4")
                              .arg(static_cast<int>(r.origin.x))
                              .arg(static_cast<int>(r.origin.y))
                              .arg(static_cast<int>(r.size.width))
                              .arg(static_cast<int>(r.size.height)),
                          false);
}

void KivCropTool::updateGuidelines() const {
    const auto image = activeImage();
    const auto& guidelines = image ? image->guidelines() : nullptr;
    if (!guidelines) return;
    // A null rectangle clears the guides once the crop is gone.
    guidelines->updateDynamicWithRect(cropRectExists() ? roundedRect(cropRect()) : CGRectNull);
    // Also true when a guide has just disappeared, so the redraw erases it as well.
    if (guidelines->isOrWasAnyDynamicGuidelineVisible())
        if (const auto document = KivToolDocument::active()) document->fullRefreshSynchronously();
}

// --- Ratios -------------------------------------------------------------------------------------------------

void KivCropTool::updateAspectXYProperties(int x, int y) {
    const auto& own = properties();
    if (!own) return;
    // Keeps these writes from coming back through propertyChanged(), which would take them for
    // typed numbers, resize the rectangle and switch the mode.
    own->disableDelegate();
    own->setInteger(x, AspectXKey);
    own->setInteger(y, AspectYKey);
    own->enableDelegate();
}

void KivCropTool::updateAspectRatioTextfields() {
    // Modes without a branch here, such as Custom, keep the numbers already in the fields.
    const int mode = aspectRatioMode();
    if (mode == Free) {
        updatePropertiesForFreeCrop();
    } else if (mode == Original) {
        const auto document = KivToolDocument::active();
        if (!document) return;
        const auto [x, y] = KivSelectShapeTool::simpleAspectRatioForSize(document->documentSize());
        updateAspectXYProperties(static_cast<int>(x), static_cast<int>(y));
    } else if (mode >= 4 && mode <= 8) {
        // Mode 4 is the first entry and mode 8 the last, so mode 6 gives 5 to 4.
        const auto [x, y] = kFixedRatios[mode - 4];
        updateAspectXYProperties(x, y);
    }
}

void KivCropTool::updatePropertiesForFreeCrop() {
    // In Free mode the fields show the rectangle's size in whole pixels; in other modes they hold
    // a ratio that must not be overwritten.
    if (aspectRatioMode() != Free || !cropRectExists()) return;
    const CGRect r = roundedRect(cropRect());
    updateAspectXYProperties(static_cast<int>(r.size.width), static_cast<int>(r.size.height));
}

void KivCropTool::setCropRectWithMode(int mode) {
    const auto& own = properties();
    // The parameter is a way of resizing, not an aspect ratio mode: 1 takes the fields as a size
    // about the centre, 2 as a size from the top-left corner, 3 as a ratio. Callers refresh the
    // initial locations first.
    if (cropRectExists() && own && mode >= 1 && mode <= 3) {
        const CGRect initial = initialCropRect();
        const double x = own->floatForKey(AspectXKey), y = own->floatForKey(AspectYKey);
        const double dw = x - initial.size.width, dh = y - initial.size.height;
        // Way 3 keeps the height and changes the width about the middle. A 300x200 rectangle at 1
        // to 1 gives d = -100, so each side moves in by 50 and it becomes 200x200. A y of 0 leaves
        // the width alone.
        const double d = y > 0 ? initial.size.height * x / y - initial.size.width : 0;
        // Per corner (top-left, top-right, bottom-left, bottom-right).
        const CGPoint offsets[3][4] = {
            {{-dw / 2, -dh / 2}, {dw / 2, -dh / 2}, {-dw / 2, dh / 2}, {dw / 2, dh / 2}},
            {{0, 0}, {dw, 0}, {0, dh}, {dw, dh}},
            {{-d / 2, 0}, {d / 2, 0}, {-d / 2, 0}, {d / 2, 0}},
        };
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& corner = cornerHelpers_[i];
            corner->setLocationInDocumentSpace(plus(corner->initialLocationInDocumentSpace(), offsets[mode - 1][i]));
        }
    }
    updateAll();
}

void KivCropTool::swapAspectRatio() {
    const auto& own = properties();
    if (!own) return;
    updateHelpersInitialLocations();
    // Both values are read before the call writes either, so no temporary is needed.
    updateAspectXYProperties(own->integerForKey(AspectYKey), own->integerForKey(AspectXKey));
    if (aspectRatioMode() == Free) {
        // In Free mode the numbers are a size, so 300x200 becomes 200x300 about the same centre.
        setCropRectWithMode(1);
    } else {
        // A swapped 3 to 2 no longer matches its named mode, so the mode becomes Custom, which
        // leaves the swapped numbers in place.
        own->setInteger(Custom, AspectRatioKey);
        setCropRectWithMode(3);
    }
}

void KivCropTool::propertyChanged(const std::optional<QString>& key) {
    // The change applies to the rectangle as it stands now. An older base would throw away the
    // moves made since.
    updateHelpersInitialLocations();
    const auto& own = properties();
    if (own && key == AspectRatioKey) {
        if (aspectRatioMode() == Free) {
            // The rectangle goes to whole pixels before the fields are filled and pixel snapping
            // comes on.
            if (cropRectExists()) moveHelpersToRect(roundedRect(cropRect()));
            updateAspectRatioTextfields();
            setSnappingToPixels(true);
        } else {
            // Writes the new mode's numbers first, since setCropRectWithMode() computes the width
            // from them.
            updateAspectRatioTextfields();
            setSnappingToPixels(false);
            setCropRectWithMode(3);
        }
    } else if (own && (key == AspectXKey || key == AspectYKey)) {
        if (aspectRatioMode() != Free) {
            // Typing into a fixed ratio reshapes the rectangle and turns the mode into Custom, as
            // the numbers may no longer be those of the named ratio.
            setCropRectWithMode(3);
            own->setInteger(Custom, AspectRatioKey);
        } else if (cropRectExists()) {
            // In Free mode typed numbers are a size in pixels, applied from the top-left corner.
            setCropRectWithMode(2);
        } else {
            // With no rectangle to resize, the typed numbers can only be a ratio for the next one
            // drawn.
            own->setInteger(Custom, AspectRatioKey);
        }
        updateAspectRatioTextfields();
    }
    KivTool::propertyChanged(key);
    // The panel shows the mode and enables its commands by these.
    updateControls();
}
