/*
 * Builds a polygon selection from separate taps, drags and mouse moves. The line helper holds the
 * vertices; addNewPoint_ tells whether the last one is placed (true) or still follows the pointer
 * (false), and nearly every method depends on it. Touching the dot on the first vertex closes the
 * polygon, as does done(). Both render the points before removing the helpers, because removal
 * discards the points. All of this state lasts across touches until the polygon is finished,
 * cancelled or the tool deactivated.
 */
#include "engine/tools/KivSelectPolyLassoTool.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivSelectLassoTool.h"
#include "engine/tools/KivToolDocument.h"

#include "engine/properties/KivProperties.h"

const KivToolClass& KivSelectPolyLassoTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSelectPolyLassoTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSelectPolyLassoTool>()); },
        &KivSelectTool::itemClass(), static_cast<qint64>(KivToolType::SelectPolygon),
        QStringLiteral("selectpolygon"));
    return c;
}

void KivSelectPolyLassoTool::buildProperties() {
    KivSelectTool::buildProperties();
    // Reuses the lasso's edge options, which renderPolygon reads back through the lasso's keys.
    KivSelectLassoTool::addEdgeOptions(*properties());
}

void KivSelectPolyLassoTool::deactivate() {
    KivSelectTool::deactivate();
    removeHelpersIfExist();
}

// --- Touches -----------------------------------------------------------------------------------------

void KivSelectPolyLassoTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!canSelectWithBeginEvent(event.get())) {
        KivSelectTool::beginWithEvent(event);
        return;
    }
    if (!event) return;
    lastLocation_ = event->snappedLocation();
    // Only the first touch starts a polygon. Later ones find the helper in place and leave the
    // adding of points to the move and end events.
    if (!lineHelper_) {
        lineHelper_ = std::make_shared<KivLineHelper>();
        addHelper(lineHelper_);
        lineHelper_->addPoint(lastLocation_);
        dotHelper_ = addDotHelper();
        if (dotHelper_) {
            // The dot marks where to close the polygon and is not a handle to drag.
            dotHelper_->setMovable(false);
            dotHelper_->setLocationInDocumentSpace(lastLocation_);
        }
        addNewPoint_ = true;
        // The first touch lies on the dot itself, so closing stays locked until the pointer leaves
        // the dot or that touch ends.
        canCloseOrCancel_ = false;
        setSelectingInProgress(true);
    }
    updateControls();
}

void KivSelectPolyLassoTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!canSelectWithBeginEvent(nullptr)) {
        KivSelectTool::moveWithEvent(event);
        return;
    }
    if (!event) return;
    lastLocation_ = event->snappedLocation();
    mouseMoveOrDragWithEvent(*event);
    updateControls();
}

void KivSelectPolyLassoTool::mouseMoveOrDragWithEvent(const KivEvent& event) {
    if (!lineHelper_) return;
    // The first move after a placed vertex adds a point, and later moves only shift it: from [A],
    // moving over p to q gives [A, p] and then [A, q].
    if (addNewPoint_) lineHelper_->addPoint(event.snappedLocation());
    lineHelper_->moveLastPointTo(event.snappedLocation());
    addNewPoint_ = false;
    if (!dotTouchedAt(event.snappedScreenLocation())) canCloseOrCancel_ = true;
}

void KivSelectPolyLassoTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event) lastLocation_ = event->snappedLocation();
    KivSelectTool::endWithEvent(event);
    if (!lineHelper_ || !event) return;
    const CGPoint location = event->snappedLocation();
    // A tap without a move has added no point yet, so it is added here. The comparison stops the
    // first tap from storing its start point twice.
    if (addNewPoint_ && !CGPointEqualToPoint(location, lineHelper_->lastPoint())) lineHelper_->addPoint(location);
    // Fixes the last point as a vertex; the next move will add a new one.
    addNewPoint_ = true;
    updateControls();
    // The end of the first touch only unlocks closing, as it would otherwise count as a hit on the
    // start dot and drop the new polygon.
    if (!canCloseOrCancel_) {
        canCloseOrCancel_ = true;
        return;
    }
    if (lineHelper_->numberOfPoints() > 1 && dotTouchedAt(event->snappedScreenLocation())) {
        // The last point lies on the start dot; without three others the polygon is dropped.
        if (lineHelper_->numberOfPoints() > 3) {
            // The closing touch is not a vertex: [A, B, C, A'] has four points and selects A, B,
            // C, whereas [A, B, A'] has three and is dropped.
            lineHelper_->removeLastPoint();
            renderPolygon();
        }
        removeHelpersIfExist();
        updateControls();
    }
}

// With a polygon open, hovering moves the loose point just as a drag does, and the label "Close"
// shows over the start dot.
void KivSelectPolyLassoTool::mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!lineHelper_ || !event) {
        KivSelectTool::mouseMovedWithEvent(event);
        return;
    }
    lastLocation_ = event->snappedLocation();
    mouseMoveOrDragWithEvent(*event);
    setToolCursorLabel(dotTouchedAt(event->snappedScreenLocation()) ? QStringLiteral("Close") : QString());
    updateControls();
}

bool KivSelectPolyLassoTool::dotTouchedAt(CGPoint screenLocation) const {
    return dotHelper_ && dotHelper_->isTouchedAtScreenLocation(screenLocation);
}

// --- Controls -----------------------------------------------------------------------------------------

bool KivSelectPolyLassoTool::canUndo() const { return lineHelper_ && lineHelper_->numberOfPoints() > 1; }

bool KivSelectPolyLassoTool::canDone() const {
    if (!lineHelper_) return false;
    const std::size_t points = lineHelper_->numberOfPoints();
    // Counts placed vertices, three being the minimum: [A, B, C] qualifies if C is placed, but if
    // C still follows the pointer a fourth point is needed.
    return points > 3 || (points > 2 && addNewPoint_);
}

void KivSelectPolyLassoTool::removeLastPoint() {
    if (!lineHelper_) return;
    // With just the start point left, removing it ends the polygon.
    if (lineHelper_->numberOfPoints() < 2) {
        removeHelpersIfExist();
    } else {
        lineHelper_->removeLastPoint();
        // If the last point was loose, the vertex before it takes over its role: [A, B, C, p]
        // becomes [A, B, C] and then [A, B, p], so C is the one lost.
        if (!addNewPoint_) lineHelper_->moveLastPointTo(lastLocation_);
    }
    updateControls();
}

void KivSelectPolyLassoTool::cancel() {
    removeHelpersIfExist();
    updateControls();
}

void KivSelectPolyLassoTool::done() {
    // Fewer than three vertices would select an empty polygon (and empty the selection in New mode).
    if (!canDone()) return;
    // A point still following the pointer was never placed, so it is left out: [A, B, C, p]
    // selects A, B, C.
    if (!addNewPoint_) lineHelper_->removeLastPoint();
    renderPolygon();
    removeHelpersIfExist();
    updateControls();
}

void KivSelectPolyLassoTool::renderPolygon() {
    const auto document = KivToolDocument::active();
    const auto& own = properties();
    if (!document || !own || !lineHelper_) return;
    document->selectPolyLasso(lineHelper_->points(), own->integerForKey(KivSelectLassoTool::HardEdgesKey) != 0,
                              own->floatForKey(KivSelectLassoTool::BlurRadiusKey));
}

// Usable with no polygon open, as deactivate and cancel may call it then. It leaves addNewPoint_
// and canCloseOrCancel_ alone, since beginWithEvent sets both for a new polygon.
void KivSelectPolyLassoTool::removeHelpersIfExist() {
    if (lineHelper_) removeHelper(lineHelper_);
    if (dotHelper_) removeHelper(dotHelper_);
    lineHelper_.reset();
    dotHelper_.reset();
    setSelectingInProgress(false);
}

// --- Keyboard -------------------------------------------------------------------------------------------

QVariantList KivSelectPolyLassoTool::keyCommands() const {
    return {QVariantList{DoneKey, NoModifierKeyCommand, QStringLiteral("Done")},
            QVariantList{RemoveLastPointKey, NoModifierKeyCommand, QStringLiteral("Remove Last Point")}};
}

bool KivSelectPolyLassoTool::keyDown(int key) {
    // Without an open polygon the keys are reported as not handled.
    if (!lineHelper_) return false;
    switch (key) {
    // Counts as handled even when done() refuses for lack of vertices.
    case DoneKey: done(); return true;
    case RemoveLastPointKey: removeLastPoint(); return true;
    case CancelKey: cancel(); return true;
    default: return false;
    }
}
