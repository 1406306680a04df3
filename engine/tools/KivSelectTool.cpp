/*
 * Drags an existing selection and gives the drawing tools the test that chooses between that and a
 * new shape. canSelectWithBeginEvent has to run before beginWithEvent, because it sets
 * movingSelection_, on which the gesture methods branch. During a drag moveWithEvent turns the
 * finger's offset into a snapped and limited delta that shifts only the marching ants.
 * applyDeltaIfNecessary moves the selection itself when the gesture ends, a new shape begins or
 * the tool is deactivated. Subclasses follow through selectionWasMovedWithDelta.
 */
#include "engine/tools/KivSelectTool.h"

#include "engine/tools/KivBestSnap.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "engine/tools/KivToolSettings.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"

#include <cmath>
#include <vector>

const QString KivSelectTool::CombineModeKey = QStringLiteral("combineMode");

const KivToolClass& KivSelectTool::itemClass() {
    static const KivToolClass c(QStringLiteral("KivSelectTool"), nullptr, &KivTool::itemClass(), 0);
    return c;
}

void KivSelectTool::buildProperties() {
    KivTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"combineMode", "Combine Mode", KivToolOption::Choice, 1, 4, 1, 0, "combinesPresetContainer"}});
}

// --- Offsets --------------------------------------------------------------------------------

CGPoint KivSelectTool::constrainedDelta(CGPoint delta, bool shift, CGRect bounds, CGSize documentSize) {
    // Shift keeps the axis with the larger offset; on a tie x is dropped, so (5, 5) becomes (0,
    // 5).
    if (shift) {
        if (std::fabs(delta.x) <= std::fabs(delta.y))
            delta.x = 0;
        else
            delta.y = 0;
    }
    delta.x = std::round(delta.x);
    delta.y = std::round(delta.y);
    const double minX = CGRectGetMinX(bounds), maxX = CGRectGetMaxX(bounds);
    const double minY = CGRectGetMinY(bounds), maxY = CGRectGetMaxY(bounds);
    // With bounds from x 10 to 30 in a document 100 wide, delta.x may run from -10 to 70: -14.6 is
    // rounded to -15 and then held at -10.
    if (delta.x < -minX)
        delta.x = -minX;
    else if (delta.x > documentSize.width - maxX)
        delta.x = documentSize.width - maxX;
    if (delta.y < -minY)
        delta.y = -minY;
    else if (delta.y > documentSize.height - maxY)
        delta.y = documentSize.height - maxY;
    return delta;
}

std::array<CGPoint, 9> KivSelectTool::movingHandlePoints(CGRect bounds) {
    const double x0 = CGRectGetMinX(bounds), x1 = CGRectGetMaxX(bounds);
    const double y0 = CGRectGetMinY(bounds), y1 = CGRectGetMaxY(bounds);
    // Floored so that the middles fall on whole pixels: x from 10 to 15 gives 12, not 12.5.
    const double xm = std::floor(CGRectGetMidX(bounds)), ym = std::floor(CGRectGetMidY(bounds));
    return {CGPoint{x0, y0}, CGPoint{x1, y0}, CGPoint{x0, y1}, CGPoint{x1, y1}, CGPoint{x0, ym},
            CGPoint{x1, ym}, CGPoint{xm, y0}, CGPoint{xm, y1}, CGPoint{xm, ym}};
}

// --- Draw or drag -----------------------------------------------------------------------------

bool KivSelectTool::canSelectWithBeginEvent(const KivEvent* event) {
    const auto& own = properties();
    const int mode = own && own->hasPropertyForKey(CombineModeKey) ? own->integerForKey(CombineModeKey) : 1;
    // In each of these cases a touch draws even when it lands on the selection. A tool without the
    // combine option counts as mode 1.
    if (mode != 1 || !KivToolSettings::boolForKey(KivToolSettings::SelectionMovingKey) || selectingInProgress_) {
        movingSelection_ = false;
        return true;
    }
    // Without an event the answer is the one settled at the last touch-down.
    if (!event) return !movingSelection_;
    const auto document = KivToolDocument::active();
    if (document && document->isPixelSelectedAtLocation(event->location())) {
        movingSelection_ = true;
        return false;
    }
    setToolCursorLabel(QString());
    movingSelection_ = false;
    // Commits a move that is still pending, so the new shape meets the selection at its final
    // place.
    applyDeltaIfNecessary();
    return true;
}

bool KivSelectTool::isTapWithEndEvent(const KivEvent& event) const {
    // Compared with a distance on the screen, so the zoom doesn't change what counts as a tap.
    constexpr float tapDistance = 10.0f;
    return !moved() && dragScreenDistanceWithEvent(event) < tapDistance;
}

void KivSelectTool::resetDeltas() {
    movingDelta_ = CGPoint{};
    movingSnappedDelta_ = CGPoint{};
}

void KivSelectTool::applyMovingDelta() {
    const auto document = KivToolDocument::active();
    if (document) {
        CGPoint screen{};
        if (movingSelection_) {
            // Subtracting the converted origin removes the view's offset and leaves its scale: at
            // zoom 2 with the document's origin at screen (100, 50), delta (3, 4) converts to
            // (106, 58) and yields (6, 8).
            const CGPoint a = document->convertPointFromDocumentSpace(CGPoint{});
            const CGPoint b = document->convertPointFromDocumentSpace(movingSnappedDelta_);
            screen = CGPoint{std::round(b.x - a.x), std::round(b.y - a.y)};
        }
        document->setMarchingAntsDeltaInScreenSpace(screen);
    }
    selectionWasMovedWithDelta(movingSnappedDelta_);
}

void KivSelectTool::applyDeltaIfNecessary() {
    if (movingSnappedDelta_.x == 0 && movingSnappedDelta_.y == 0) return;
    // The move needs the delta, so the reset comes after it. The last call then passes on zero,
    // which takes the extra offset off the ants now that the selection itself has moved, and a
    // repeated call finds nothing to do.
    if (const auto document = KivToolDocument::active()) document->moveSelectionWithDelta(movingSnappedDelta_);
    resetDeltas();
    applyMovingDelta();
}

void KivSelectTool::updateSnappedDelta() {
    const auto document = KivToolDocument::active();
    if (!document) return;
    CGPoint delta = movingDelta_;
    const auto points = movingHandlePoints(movingInitialBounds_);
    std::vector<CGSize> distances;
    distances.reserve(points.size());
    for (const CGPoint& p : points) distances.push_back(document->snappingDistance(CGPoint{p.x + delta.x, p.y + delta.y}));
    // One handle point sets the delta for the whole selection: a left edge at 10, dragged by 5.4
    // and snapped to 16, gives 6. If no point qualifies, the unsnapped delta stays.
    if (const auto best = KivBestSnap::bestIndex(distances)) {
        const CGPoint initial = points[*best];
        const CGPoint snapped = document->snappedLocation(CGPoint{initial.x + delta.x, initial.y + delta.y});
        delta = CGPoint{snapped.x - initial.x, snapped.y - initial.y};
    }
    // Applied after snapping, so Shift and the document's edges win over a guide.
    movingSnappedDelta_ = constrainedDelta(delta, KivModifierKeys::isShiftKeyAloneDown(), movingInitialBounds_,
                                           document->documentSize());
}

void KivSelectTool::updateInfo() {
    if (movingSelection_ && (movingSnappedDelta_.x != 0 || movingSnappedDelta_.y != 0))
        KivRequestShowInfoBar(QStringLiteral("DX:%1 DY:%2")
                                  .arg(static_cast<int>(movingSnappedDelta_.x))
                                  .arg(static_cast<int>(movingSnappedDelta_.y)),
                              false);
    else
        KivRequestHideInfoBar();
}

// --- Gestures ---------------------------------------------------------------------------------------

void KivSelectTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    KivTool::beginWithEvent(event);
    resetDeltas();
    applyMovingDelta();
    if (!movingSelection_) return;
    const auto document = KivToolDocument::active();
    if (!document) return;
    // Taken once per drag as the fixed base that each later delta is added to; the selection
    // itself stays put until the commit.
    movingInitialBounds_ = document->selectionContentBounds();
    document->configureDynamicGuidesForHandle();
}

void KivSelectTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!movingSelection_ || !event || !initialEvent()) return;
    const auto document = KivToolDocument::active();
    if (!document) return;
    const CGPoint start = initialEvent()->location();
    // Measured from the touch-down and not from the previous event, so rounding and snapping don't
    // add up over the drag.
    movingDelta_ = CGPoint{event->location().x - start.x, event->location().y - start.y};
    updateSnappedDelta();
    document->updateDynamicGuidesWithRect(
        CGRectOffset(movingInitialBounds_, movingSnappedDelta_.x, movingSnappedDelta_.y));
    document->fullRefreshSynchronously();
    updateInfo();
    applyMovingDelta();
}

void KivSelectTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    KivTool::endWithEvent(event);
    // The deltas are zero after this, so updateInfo hides the bar. movingSelection_ stays set, and
    // a subclass that calls this method first can still tell that the gesture was a drag.
    applyDeltaIfNecessary();
    updateInfo();
    const auto document = KivToolDocument::active();
    if (!document) return;
    document->resetDynamicGuides();
    const auto& own = properties();
    if (own && own->hasPropertyForKey(CombineModeKey))
        document->setSelectionCombineMode(own->integerForKey(CombineModeKey));
}

// --- Activation -------------------------------------------------------------------------------------

void KivSelectTool::activate() {
    KivTool::activate();
    resetDeltas();
    applyMovingDelta();
}

void KivSelectTool::deactivate() {
    KivTool::deactivate();
    // A drag cut short by deactivation is kept at the place it had reached.
    applyDeltaIfNecessary();
    movingSelection_ = false;
}

bool KivSelectTool::doubleTapAction() {
    const auto document = KivToolDocument::active();
    if (document && document->hasSelection()) document->deselect();
    return true;
}
