/*
 * Keeps the symmetry axis drawn on the canvas in step with the symmetry values in the active
 * document's image properties. Those properties hold the state; the line, two dots and centre
 * pivot are handles that are thrown away and rebuilt from them when a switch changes. A drag runs
 * the other way: the dots' places are written to the properties, then all the handles are placed
 * again from what was stored. A pivot drag needs beginHelper first, because it records the dot
 * positions that later moves are measured from.
 */
#include "engine/tools/KivFreehandTool.h"

#include "engine/document/KivSymmetryKeys.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivToolDocument.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"

#include <cmath>
#include <numbers>

// The symmetry axis of the document, shown and dragged on the canvas while a
// tool that paints mirrored strokes is active.

namespace {

using namespace KivSymmetryKeys;
const QString kSymmHorizontalAction = QStringLiteral("symmHorizontal");
const QString kSymmVerticalAction = QStringLiteral("symmVertical");

// Null stands both for no active document and for a document without properties, so callers test
// one pointer.
std::shared_ptr<KivProperties> documentProperties() {
    const auto document = KivToolDocument::active();
    return document ? document->imageProperties() : nullptr;
}

// A missing key reads as false, so the first toggle of a switch that was never stored sets it to
// true.
bool documentBool(const KivProperties& properties, const QString& key) {
    return properties.hasPropertyForKey(key) && properties.boolForKey(key);
}

// Each coordinate falls back to 0 by itself: with only x stored as 120 the point is (120, 0).
CGPoint documentPoint(const KivProperties& properties, const QString& x, const QString& y) {
    const auto read = [&properties](const QString& key) {
        return properties.hasPropertyForKey(key) ? static_cast<double>(properties.floatForKey(key)) : 0.0;
    };
    return CGPoint{read(x), read(y)};
}

void fullRefreshSynchronously() {
    if (const auto document = KivToolDocument::active()) document->fullRefreshSynchronously();
}

// The axis angle in degrees, rounded to one decimal.
float axisAngle(CGPoint p1, CGPoint p2) {
    // The angle is the direction from p2 to p1, so the order of the points matters: p1 (10, 10)
    // with p2 (0, 0) gives 45, and swapping them gives -135. Using atan2 avoids a division by zero
    // on a vertical axis.
    const float radians = static_cast<float>(std::atan2(p1.y - p2.y, p1.x - p2.x));
    const float degrees = radians * 180.0f / std::numbers::pi_v<float>;
    // Scaling by ten before rounding keeps one decimal: 26.565 becomes 265.65, then 266, then
    // 26.6.
    return std::round(degrees * 10.0f) / 10.0f;
}

}  // namespace

// Actions and switches -----------------------------------------------------------------------------------

void KivFreehandTool::buildProperties() {
    KivTool::buildProperties();
    if (symmetryAllowed()) buildSymmetryProperties();
}

void KivFreehandTool::buildSymmetryProperties() {
    // The target is weak so that an action held by the tool's own properties does not keep the
    // tool alive. shared_from_this needs a tool already owned by a shared_ptr, so this can't run
    // from a constructor.
    const std::weak_ptr<KivActionTarget> target = std::dynamic_pointer_cast<KivActionTarget>(shared_from_this());
    properties()->addAction(kSymmHorizontalAction, target);
    properties()->addAction(kSymmVerticalAction, target);
}

// An unknown action name is ignored. The update action only repositions handles that exist; it
// neither creates nor removes them.
void KivFreehandTool::performAction(const QString& actionName) {
    if (actionName == kSymmHorizontalAction)
        symmHorizontal();
    else if (actionName == kSymmVerticalAction)
        symmVertical();
    else if (actionName == kUpdateSymmHelpersAction)
        updateSymmHelpersFromProperties();
}

namespace {

// The reset comes before the handles are rebuilt, because the rebuild reads the axis ends from the
// properties. Both switches are set since the handles appear only when enabled and visible are
// both true. Without properties nothing happens, not even the reset.
void showResetAxis(KivFreehandTool& tool, void (KivToolDocument::*reset)()) {
    const auto document = KivToolDocument::active();
    const auto properties = document ? document->imageProperties() : nullptr;
    if (!properties) return;
    ((*document).*reset)();
    properties->setBool(true, kSymmEnabled);
    properties->setBool(true, kSymmVisible);
    tool.addSymmetryHelpersIfNecessary();
    document->fullRefreshSynchronously();
}

// The rebuild serves both directions of a switch: it removes the old handles first and adds new
// ones only if the stored values still call for them.
void toggle(KivFreehandTool& tool, const QString& key) {
    if (const auto properties = documentProperties()) properties->setBool(!documentBool(*properties, key), key);
    tool.addSymmetryHelpersIfNecessary();
    fullRefreshSynchronously();
}

}  // namespace

void KivFreehandTool::symmHorizontal() { showResetAxis(*this, &KivToolDocument::resetSymmetryToHorizontal); }

void KivFreehandTool::symmVertical() { showResetAxis(*this, &KivToolDocument::resetSymmetryToVertical); }

void KivFreehandTool::symmEnable() { toggle(*this, kSymmEnabled); }

void KivFreehandTool::symmVisible() { toggle(*this, kSymmVisible); }

void KivFreehandTool::symmEditable() { toggle(*this, kSymmEditable); }

// Writes no property; the handles are rebuilt from the switches as they already stand.
void KivFreehandTool::updateSymmFromSwitch() {
    addSymmetryHelpersIfNecessary();
    fullRefreshSynchronously();
}

// Handles ------------------------------------------------------------------------------------------------

void KivFreehandTool::addSymmetryHelpersIfNecessary() {
    if (!symmetryAllowed()) return;
    const auto properties = documentProperties();
    // Removal precedes the remaining checks, so a switch turned off leaves no handles behind and a
    // repeated call does not stack a second set.
    removeSymmHelpersIfExist();
    if (!properties) return;
    const bool editable = documentBool(*properties, kSymmEditable);
    // A document with no stored count is treated as having 0, which shows no axis even when both
    // switches are on.
    const qint64 count = properties->hasPropertyForKey(kSymmCount) ? properties->integerForKey(kSymmCount) : 0;
    if (!documentBool(*properties, kSymmEnabled) || !documentBool(*properties, kSymmVisible) || count == 0) return;
    // Strokes are mirrored once across the axis whatever the count, so one
    // axis line is shown for every count.
    auto line = std::make_shared<KivLineHelper>();
    // Placeholder points: the update at the end moves indexes 0 and 1, so both must exist by then.
    line->addPoint(CGPoint{0, 0});
    line->addPoint(CGPoint{0, 0});
    addHelper(line);
    symmLineHelpers_ = {line};
    symmP1DotHelper_ = addMovableDotHelper();
    symmP2DotHelper_ = addMovableDotHelper();
    symmCenterPivotHelper_ = addMovablePivotHelper();
    // A locked axis still gets its handles, hidden and fixed, so the angle can be read from the
    // dots while only the line shows.
    if (!editable) {
        for (const auto& handle : {symmP1DotHelper_, symmP2DotHelper_, symmCenterPivotHelper_}) {
            if (!handle) continue;
            handle->setMovable(false);
            handle->hide();
        }
    }
    updateSymmHelpersFromProperties();
}

void KivFreehandTool::removeSymmHelpersIfExist() {
    for (const auto& line : symmLineHelpers_) removeHelper(line);
    symmLineHelpers_.clear();
    // The loop takes the members' addresses so that reset() empties the members themselves.
    // Looping over copies would leave them pointing at removed handles, and the null checks
    // elsewhere would pass.
    for (auto* handle : {&symmP2DotHelper_, &symmP1DotHelper_, &symmCenterPivotHelper_}) {
        if (!*handle) continue;
        removeHelper(*handle);
        handle->reset();
    }
}

void KivFreehandTool::updateSymmHelpersFromProperties() {
    const auto properties = documentProperties();
    if (!properties) return;
    const CGPoint p1 = documentPoint(*properties, kSymmP1X, kSymmP1Y);
    const CGPoint p2 = documentPoint(*properties, kSymmP2X, kSymmP2Y);
    for (const auto& line : symmLineHelpers_) {
        line->movePointAtIndex(0, p1);
        line->movePointAtIndex(1, p2);
    }
    if (symmP1DotHelper_) symmP1DotHelper_->setLocationInDocumentSpace(p1);
    if (symmP2DotHelper_) symmP2DotHelper_->setLocationInDocumentSpace(p2);
    // The pivot has no stored position of its own; it is the midpoint of the ends. Ends (10, 20)
    // and (30, 60) put it at (20, 40).
    if (symmCenterPivotHelper_)
        symmCenterPivotHelper_->setLocationInDocumentSpace(CGPoint{p1.x + (p2.x - p1.x) / 2, p1.y + (p2.y - p1.y) / 2});
}

// Takes the line's ends from the dots rather than the properties, so it stores nothing and works
// without a document.
void KivFreehandTool::updateSymmLineHelpers() {
    if (!symmP1DotHelper_ || !symmP2DotHelper_) return;
    const CGPoint p1 = symmP1DotHelper_->locationInDocumentSpace();
    const CGPoint p2 = symmP2DotHelper_->locationInDocumentSpace();
    for (const auto& line : symmLineHelpers_) {
        line->movePointAtIndex(0, p1);
        line->movePointAtIndex(1, p2);
    }
}

void KivFreehandTool::updateSymmPointsPropertiesFromPointsHelpers() {
    const auto properties = documentProperties();
    // Both dots are required before anything is written, so the stored axis never mixes one new
    // end with one old one.
    if (!properties || !symmP1DotHelper_ || !symmP2DotHelper_) return;
    const CGPoint p1 = symmP1DotHelper_->locationInDocumentSpace();
    const CGPoint p2 = symmP2DotHelper_->locationInDocumentSpace();
    // Narrowing to float loses precision: 1000.1 reads back as about 1000.09998, so a handle
    // placed from the properties can sit slightly off its dragged position.
    properties->setFloat(static_cast<float>(p1.x), kSymmP1X);
    properties->setFloat(static_cast<float>(p1.y), kSymmP1Y);
    properties->setFloat(static_cast<float>(p2.x), kSymmP2X);
    properties->setFloat(static_cast<float>(p2.y), kSymmP2Y);
}

// Identity is by address, so an absent handle never matches. The axis line is not included, and
// events for it go to the base class.
bool KivFreehandTool::isSymmetryHelper(const KivImageHelper& helper) const {
    return &helper == symmP1DotHelper_.get() || &helper == symmP2DotHelper_.get() ||
           &helper == symmCenterPivotHelper_.get();
}

// Dragging -------------------------------------------------------------------------------------------------

void KivFreehandTool::beginHelper(KivImageHelper& helper) {
    if (!isSymmetryHelper(helper)) {
        KivTool::beginHelper(helper);
        return;
    }
    movingSymmetryHelper_ = true;
    helper.setSnapToGuidelines(true);
    if (const auto document = KivToolDocument::active()) document->configureDynamicGuidesForHandle();
    if (&helper == symmCenterPivotHelper_.get()) {
        // The dots' starting places are fixed here for the whole pivot drag; moveHelper adds the
        // pivot's offset to them.
        for (const auto& dot : {symmP1DotHelper_, symmP2DotHelper_})
            if (dot) dot->setInitialLocationInDocumentSpace(dot->locationInDocumentSpace());
        updateInfoAfterMovingSymmCenterHelper();
    } else {
        updateInfoAfterMovingSymmPointHelper(helper);
    }
}

void KivFreehandTool::moveHelper(KivImageHelper& helper) {
    if (!isSymmetryHelper(helper)) {
        KivTool::moveHelper(helper);
        return;
    }
    if (const auto document = KivToolDocument::active()) {
        const CGPoint at = helper.locationInDocumentSpace();
        // The empty rectangle makes the guides treat the handle as a point.
        document->updateDynamicGuidesWithRect(CGRect{at, CGSize{0, 0}});
    }
    if (&helper == symmCenterPivotHelper_.get()) {
        // The offset is the total since the drag began, so it is added to the starting places and
        // rounding does not build up. With a dot that started at (100, 50), an offset of (30, -10)
        // gives (130, 40), and a later (35, -10) gives (135, 40). Both dots shift equally, which
        // keeps the angle.
        const CGPoint d = pivotDelta();
        for (const auto& dot : {symmP1DotHelper_, symmP2DotHelper_}) {
            if (!dot) continue;
            const CGPoint initial = dot->initialLocationInDocumentSpace();
            dot->setLocationInDocumentSpace(CGPoint{initial.x + d.x, initial.y + d.y});
        }
        // Store first, then place from the store; in the other order the dots would jump back to
        // their previous positions.
        updateSymmPointsPropertiesFromPointsHelpers();
        updateSymmHelpersFromProperties();
        updateInfoAfterMovingSymmCenterHelper();
    } else {
        // The dragged dot already holds its new place, so storing both dots and placing from the
        // store brings the line and pivot along.
        updateSymmPointsPropertiesFromPointsHelpers();
        updateSymmHelpersFromProperties();
        updateInfoAfterMovingSymmPointHelper(helper);
    }
}

void KivFreehandTool::endHelper(KivImageHelper& helper) {
    if (isSymmetryHelper(helper)) {
        // Undoes the guides and snapping set up in beginHelper. The axis needs no saving here,
        // since each move has already stored it.
        if (const auto document = KivToolDocument::active()) document->resetDynamicGuides();
        helper.setSnapToGuidelines(false);
        fullRefreshSynchronously();
    } else {
        KivTool::endHelper(helper);
    }
    movingSymmetryHelper_ = false;
    KivRequestHideInfoBar();
}

// Measured from the pivot's initial location, not from the previous move; zero when there is no
// pivot.
CGPoint KivFreehandTool::pivotDelta() const {
    if (!symmCenterPivotHelper_) return CGPoint{0, 0};
    const CGPoint now = symmCenterPivotHelper_->locationInDocumentSpace();
    const CGPoint initial = symmCenterPivotHelper_->initialLocationInDocumentSpace();
    return CGPoint{now.x - initial.x, now.y - initial.y};
}

float KivFreehandTool::symmetryAxisAngle() const {
    if (!symmP1DotHelper_ || !symmP2DotHelper_) return 0.0f;
    return axisAngle(symmP1DotHelper_->locationInDocumentSpace(), symmP2DotHelper_->locationInDocumentSpace());
}

void KivFreehandTool::updateInfoAfterMovingSymmPointHelper(const KivImageHelper& helper) {
    const CGPoint at = helper.locationInDocumentSpace();
    KivRequestShowInfoBar(QString::asprintf("Point: %.1f,%.1f Angle: %.1f°", at.x, at.y,
                                            static_cast<double>(symmetryAxisAngle())),
                          false);
}

void KivFreehandTool::updateInfoAfterMovingSymmCenterHelper() {
    const CGPoint d = pivotDelta();
    // The casts are needed because %d expects an int. They cut toward zero, so an offset of -3.7
    // shows as -3.
    KivRequestShowInfoBar(QString::asprintf("Delta: %d,%d Angle: %.1f°", static_cast<int>(d.x), static_cast<int>(d.y),
                                            static_cast<double>(symmetryAxisAngle())),
                          false);
}
