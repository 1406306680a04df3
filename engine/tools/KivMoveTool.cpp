/*
 * Drags layers, a selected part of a layer or a guideline, and nudges layers with the arrow keys.
 * A press decides which of these is moved and records the starting bounds; each move recomputes
 * the whole offset from the press, snaps it and applies it; the release closes the edit and clears
 * the offsets. The guideline fields take precedence over the layer path in each step. Snapping
 * asks the active document, while the dynamic guides are set up before a movement and reset after
 * it.
 */
#include "engine/tools/KivMoveTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/tools/KivBestSnap.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include <array>
#include <cmath>

namespace {

using ContentList = std::vector<std::shared_ptr<KivContentMerger>>;

// Null when no document is active or when the active one is not an image document, so callers test
// the result before using it.
std::shared_ptr<KivImage3> activeImage() {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    return document ? document->image() : nullptr;
}

std::shared_ptr<KivCanvas> activeCanvas(const std::shared_ptr<KivImage3>& image) {
    return image ? image->canvas() : nullptr;
}

// Keeps the order and drops mergers of other types, so the result can be shorter than the input,
// or empty.
ContentList contentMergers(const KivImage3::MergerList& mergers) {
    ContentList list;
    for (const auto& merger : mergers)
        if (auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) list.push_back(std::move(content));
    return list;
}

CGPoint plus(CGPoint a, CGPoint b) { return CGPoint{a.x + b.x, a.y + b.y}; }
CGPoint minus(CGPoint a, CGPoint b) { return CGPoint{a.x - b.x, a.y - b.y}; }

// Returns false after showing the alert, so that a check can refuse and explain in a single return
// statement.
bool refuse(const char* title, const char* description) {
    KivRequestShowAlert(QString::fromLatin1(title), QString::fromLatin1(description));
    return false;
}

const QString kMode = QStringLiteral("mode");
const QString kDuplicate = QStringLiteral("duplicate");

// The keyboard command manager's modifier codes.
constexpr int kShiftModifier = 0;
constexpr int kCommandModifier = 3;
constexpr int kNoModifier = 4;

}  // namespace

const KivToolClass& KivMoveTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivMoveTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivMoveTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Move), QStringLiteral("move"));
    return c;
}

void KivMoveTool::buildProperties() {
    KivTool::buildProperties();
    KivAddToolOptions(*properties(), {{"mode", "Mode", KivToolOption::Choice, 1, 4, 2, 0, "moveModesContainer"},
                                      {"duplicate", "Duplicate", KivToolOption::Choice, 0, 1, 0}});
}

// The choice is stored as a float, so it is cut to a whole number before being compared with the
// mode constants.
int KivMoveTool::mode() const { return static_cast<int>(std::trunc(properties()->floatForKey(kMode))); }

// The Option key can only add duplication to the setting, never switch it off. It is read at each
// call, so the answer can change while a drag is running.
bool KivMoveTool::duplicate() const { return properties()->floatForKey(kDuplicate) >= 0.5f || isOptionKeyDown(); }

// --- Activation ------------------------------------------------------------------------------------

void KivMoveTool::activate() {
    // Paired with unlockSize() in deactivate(); the image size stays locked for as long as the
    // tool is active.
    if (const auto image = activeImage()) image->lockSize();
    KivTool::activate();
}

void KivMoveTool::deactivate() {
    const auto image = activeImage();
    if (image) image->unlockSize();
    KivTool::deactivate();
    if (!image) return;
    if (const auto& guidelines = image->guidelines()) guidelines->resetDynamic();
    // A press on a guideline turns snapping off, and the end of that gesture does not turn it on
    // again. Leaving the tool right after such a press would otherwise leave the image without
    // guideline snapping.
    image->enableSnappingToGuidelines();
    showingLayerBounds_ = false;
}

bool KivMoveTool::isCorrectLayerSelectedForTool() const {
    // The other modes either choose their layers at the press or only show a list, so nothing has
    // to be selected beforehand.
    if (mode() != Move) return true;
    const auto image = activeImage();
    if (!image) return false;
    // Tested before the empty list, so that a locked layer gets the message about its lock and not
    // the general one.
    if (image->selectedMovableLayersContainPositionLockedLayers())
        return refuse("Disable 'Lock Position'",
                      "Move tool works only with groups, raster and text layers with 'Lock Position' disabled.");
    if (image->layersToMove().empty())
        return refuse("Select raster/text layers, or group containing them",
                      "Move tool works only with groups, raster and text layers.");
    return true;
}

bool KivMoveTool::doubleTapAction() {
    if (const auto canvas = activeCanvas(activeImage())) canvas->scaleToFit();
    return true;
}

// --- Snapping ----------------------------------------------------------------------------------------

CGPoint KivMoveTool::snappedDeltaFor(CGPoint delta, CGRect bounds, bool shift,
                                     const std::function<CGSize(CGPoint)>& snappingDistance,
                                     const std::function<CGPoint(CGPoint)>& snappedLocation) {
    // A null rectangle skips the snapping block, and with it both callbacks, which may then be
    // empty functions. The axis lock and the rounding below still apply.
    CGPoint result = delta;
    if (!CGRectIsNull(bounds)) {
        const double minX = CGRectGetMinX(bounds), minY = CGRectGetMinY(bounds);
        const double maxX = CGRectGetMaxX(bounds), maxY = CGRectGetMaxY(bounds);
        // The middles are floored so that the probes stay on whole pixels: an edge from 0 to 5 has
        // its middle at 2.5 and is probed at 2.
        const double midX = std::floor(CGRectGetMidX(bounds)), midY = std::floor(CGRectGetMidY(bounds));
        // Corners, edge middles (left, right, top, bottom), centre: a tie goes to the earlier.
        const std::array<CGPoint, 9> probes{CGPoint{minX, minY}, CGPoint{maxX, minY}, CGPoint{minX, maxY},
                                           CGPoint{maxX, maxY}, CGPoint{minX, midY}, CGPoint{maxX, midY},
                                           CGPoint{midX, minY}, CGPoint{midX, maxY}, CGPoint{midX, midY}};
        std::vector<CGSize> distances;
        distances.reserve(probes.size());
        for (const CGPoint& p : probes) distances.push_back(snappingDistance(plus(p, delta)));
        // With a left edge at 10, a delta of 48 and a guideline at 60, the left probe lands on 58.
        // If it wins and snaps to 60, the delta becomes 60 - 10 = 50, which moves the whole
        // rectangle by the same amount. When bestIndex finds nothing, the raw delta stays.
        if (const auto best = KivBestSnap::bestIndex(distances))
            result = minus(snappedLocation(plus(probes[*best], delta)), probes[*best]);
    }
    // The lock follows snapping, so it compares the snapped distances: (12, -5) becomes (12, 0).
    // Equal distances keep the vertical movement.
    if (shift) {
        if (std::fabs(result.x) > std::fabs(result.y))
            result.y = 0;
        else
            result.x = 0;
    }
    // Layers move by whole pixels even where neither axis snapped; halves round away from zero, so
    // 2.5 gives 3 and -2.5 gives -3.
    return CGPoint{std::round(result.x), std::round(result.y)};
}

void KivMoveTool::updateSnappedDelta() {
    const bool shift = KivModifierKeys::isShiftKeyAloneDown();
    const auto document = KivToolDocument::active();
    // Without a document there is nothing to ask about snapping, so the null rectangle is passed
    // to keep the empty callbacks from being called.
    if (!document) {
        snappedDelta_ = snappedDeltaFor(delta_, CGRectNull, shift, {}, {});
        return;
    }
    snappedDelta_ = snappedDeltaFor(
        delta_, movingInitialBounds_, shift, [&](CGPoint p) { return document->snappingDistance(p); },
        [&](CGPoint p) { return document->snappedLocation(p); });
}

CGRect KivMoveTool::movingBounds() const {
    // Both the rectangle and the delta are measured from the press, so the result does not drift
    // over many move events.
    return CGRectOffset(movingInitialBounds_, snappedDelta_.x, snappedDelta_.y);
}

void KivMoveTool::prepareDynamicGuides(const std::shared_ptr<KivImage3>& image, bool forGuideline) const {
    const auto& guidelines = image->guidelines();
    if (!guidelines) return;
    // For a dragged guideline no layer is moving, so the first list is empty and the visible
    // layers serve as targets. For layers, the moving ones are compared with those left
    // unselected.
    if (forGuideline)
        guidelines->configureDynamicBeforeMovingMergers({}, contentMergers(image->visibleLayersToSnap()));
    else
        guidelines->configureDynamicBeforeMovingMergers(contentMergers(image->layersToMove()),
                                                        contentMergers(image->unselectedReallyVisibleContentMergers()));
}

// --- Gestures ------------------------------------------------------------------------------------------

void KivMoveTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    movingLayerPart_ = false;
    // Cleared ahead of the early returns, so that a press that starts nothing cannot reuse the
    // offset of the last drag.
    delta_ = snappedDelta_ = CGPoint{};
    const auto image = activeImage();
    if (!image || !event) return;
    const CGPoint location = event->location();
    const auto& guidelines = image->guidelines();
    // Guidelines are looked up before layers and in every mode, so a press close to one grabs it
    // even when a layer lies underneath.
    if (guidelines)
        if (auto guideline = guidelines->nearestStaticGuidelineAtLocation(location, GuidelinePickRadius)) {
            // The dragged guideline must not snap to itself.
            image->disableSnappingToGuidelines();
            guidelineBelowMouse_ = std::move(guideline);
            prepareDynamicGuides(image, true);
            return;
        }
    // No guideline was hit: drop one left over from hovering or an earlier press, and restore the
    // snapping that a guideline press had switched off.
    guidelineBelowMouse_.reset();
    image->enableSnappingToGuidelines();
    if (mode() == Pick) return;

    auto layers = image->layersToMove();
    const auto& select = image->select();
    if (layers.size() == 2 && layers[0]->isLayerType() && select && select->isPixelSelectedAtLocation(location)) {
        movingLayerPart_ = true;
        // Remembered at the press because the release needs the same answer for its undo title,
        // even if Option has been let go by then.
        movingLayerPartDuplicate_ = duplicate();
        image->startMovingLayerPartWithDuplicate(movingLayerPartDuplicate_);
    } else if (mode() == PickLayerAndMove) {
        image->activateVisibleMovableLayerAtLocation(location);
        // Activating a layer can change which layers will move, so the list taken above is read
        // again.
        layers = image->layersToMove();
    } else if (mode() == PickTopGroupAndMove) {
        image->activateRootGroupWithVisibleMovableLayerAtLocation(location);
        layers = image->layersToMove();
    }
    if (layers.empty()) return;

    // The null rectangle is the neutral start for CGRectUnion. It also remains when there is no
    // mask or no content, and snapping is then skipped for the drag.
    movingInitialBounds_ = CGRectNull;
    if (movingLayerPart_) {
        if (const auto& mask = image->selectable()) movingInitialBounds_ = mask->contentBoundsInDocumentSpace();
    } else {
        for (const auto& content : contentMergers(layers)) {
            // Each startMoving() is answered by an endMoving() in endWithEvent.
            content->startMoving();
            movingInitialBounds_ = CGRectUnion(movingInitialBounds_, content->contentBoundsInDocumentSpace());
        }
    }
    prepareDynamicGuides(image, false);
}

void KivMoveTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto image = activeImage();
    if (!image || !event || !initialEvent()) return;
    const auto canvas = activeCanvas(image);
    const auto& guidelines = image->guidelines();
    if (guidelineBelowMouse_) {
        if (!guidelines) return;
        // The edit opens on the first move, not at the press. A plain click on a guideline
        // therefore leaves draggedGuideline_ empty and starts no edit.
        if (!draggedGuideline_) {
            guidelines->startEditing();
            draggedGuideline_ = guidelineBelowMouse_;
        }
        const CGPoint snapped = event->snappedLocation();
        // A horizontal guideline is placed by its y coordinate alone and a vertical one by its x.
        draggedGuideline_->setLocation(draggedGuideline_->direction() == KivGuidelineDirectionHorizontal ? snapped.y
                                                                                                        : snapped.x);
        updateInfo(event.get());
        if (canvas) canvas->fullRefreshSynchronously();
        return;
    }
    if (mode() == Pick || image->layersToMove().empty()) return;

    if (canvas) canvas->startLayerModification();
    // The offset is counted from the press, not from the last event: a press at (100, 50) and a
    // pointer now at (130, 45) give (30, -5).
    delta_ = minus(event->location(), initialEvent()->location());
    updateSnappedDelta();
    // Has to follow updateSnappedDelta(), since movingBounds() uses the offset computed there.
    if (guidelines) guidelines->updateDynamicWithRect(movingBounds());
    if (movingLayerPart_)
        image->setMovingLayerPartOffset(snappedDelta_);
    else
        // A duplicating drag copies once, on its first move, then moves the copies.
        image->changeMergersOriginsWithDelta(snappedDelta_, !moved() && duplicate());
    updateInfo(event.get());
    if (!canvas) return;
    // A guide that has just disappeared also needs the full refresh, or its line would stay on the
    // canvas; otherwise the lighter layer update is enough.
    if (guidelines && guidelines->isOrWasAnyDynamicGuidelineVisible())
        canvas->fullRefreshSynchronously();
    else
        canvas->layerModified();
}

void KivMoveTool::endGuidelineGesture(const std::shared_ptr<KivEvent>& event) {
    const auto image = activeImage();
    const auto& guidelines = image ? image->guidelines() : nullptr;
    if (guidelines) {
        // A release without an event counts like one off the canvas and deletes the guideline. The
        // test must run while draggedGuideline_ is still set, because mouseOnCanvas answers true
        // without one.
        if (!event || !mouseOnCanvas(*event)) {
            guidelines->deleteGuideline(draggedGuideline_);
            if (const auto canvas = activeCanvas(image)) canvas->fullRefreshSynchronously();
        }
        guidelines->endEditing();
        guidelines->resetDynamic();
    }
    draggedGuideline_.reset();
    // The recorded edit holds copies: the one picked is stale now.
    guidelineBelowMouse_.reset();
    // With the guideline released and the offset already zeroed by endWithEvent, this call hides
    // the info bar.
    updateInfo(event.get());
}

void KivMoveTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    // Zeroed first, so that the updateInfo calls below hide the offset display. The layers have
    // already been moved by moveWithEvent and do not need it any more.
    delta_ = snappedDelta_ = CGPoint{};
    if (draggedGuideline_) {
        endGuidelineGesture(event);
        return;
    }
    // The guideline was pressed but never dragged, so no edit is open and no layer was touched.
    if (guidelineBelowMouse_) return;
    const auto image = activeImage();
    if (!image) return;
    if (mode() == Pick) {
        showLayersToPickWithEvent(event);
        return;
    }
    const auto& active = image->activeLayer();
    // A click that picked something without dragging names the picked layer or group; after a real
    // drag the offset display is hidden instead.
    if ((mode() == PickLayerAndMove || mode() == PickTopGroupAndMove) && !moved() && active)
        KivRequestShowInfoBar((active->isGroupMergerType() ? QStringLiteral("Group '%1' selected")
                                                            : QStringLiteral("Layer '%1' selected"))
                                  .arg(active->name()),
                              true);
    else
        updateInfo(event.get());

    const auto layers = image->layersToMove();
    if (layers.empty() && !movingLayerPart_) return;
    if (movingLayerPart_) {
        image->applyMovingLayerPartWithUndoTitle(movingLayerPartDuplicate_ ? QStringLiteral("Duplicate And Move")
                                                                           : QStringLiteral("Move"));
        movingLayerPart_ = false;
    } else {
        for (const auto& content : contentMergers(layers)) content->endMoving();
    }
    // The guides are reset before the canvas is updated, so that the final picture is drawn
    // without them.
    if (const auto& guidelines = image->guidelines()) guidelines->resetDynamic();
    if (const auto canvas = activeCanvas(image)) {
        canvas->finishLayerModification();
        canvas->updateCanvasContent();
        canvas->updateLayerThumbnails();
    }
}

void KivMoveTool::mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto image = activeImage();
    const auto& guidelines = image ? image->guidelines() : nullptr;
    // Uses the same radius as the press, so the resize cursor appears exactly where a press would
    // grab the guideline.
    auto guideline = guidelines && event ? guidelines->nearestStaticGuidelineAtLocation(event->location(),
                                                                                        GuidelinePickRadius)
                                         : nullptr;
    if (guideline)
        setSpecialCursorName(guideline->direction() == KivGuidelineDirectionHorizontal
                                 ? QStringLiteral("resizeUpDownCursor")
                                 : QStringLiteral("resizeLeftRightCursor"));
    else
        setSpecialCursorName(QString());
    guidelineBelowMouse_ = std::move(guideline);
}

void KivMoveTool::rightMouseEvent(const std::shared_ptr<KivEvent>& event) { showLayersToPickWithEvent(event); }

void KivMoveTool::showLayersToPickWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto image = activeImage();
    if (!image || !event) return;
    QVariantList layers;
    // Each menu entry carries the identifier next to the name, because names alone need not be
    // unique.
    for (const auto& merger : image->visibleMergersAtLocation(event->location()))
        layers.append(QVariantMap{{QStringLiteral("identifier"), merger->identifier()},
                                  {QStringLiteral("name"), merger->name()}});
    showContextMenuWithEvent(event, layers);
}

bool KivMoveTool::mouseOnCanvas(const KivEvent& event) const {
    // Only a dragged guideline can be off the canvas in this sense; its direction decides which
    // ruler check applies.
    if (!draggedGuideline_) return true;
    if (draggedGuideline_->direction() == KivGuidelineDirectionVertical) return mouseOverRulerViewLeftToRight(event);
    return mouseOverRulerViewBottomToTop(event);
}

void KivMoveTool::updateInfo(const KivEvent* event) {
    // A dragged guideline takes precedence and shows its position, such as X:120.50. The event may
    // be null, in which case the position is shown without the canvas test.
    if (draggedGuideline_) {
        if (event && !mouseOnCanvas(*event)) {
            KivRequestHideInfoBar();
            return;
        }
        const bool horizontal = draggedGuideline_->direction() == KivGuidelineDirectionHorizontal;
        KivRequestShowInfoBar(QStringLiteral("%1:%2")
                                  .arg(horizontal ? QLatin1Char('Y') : QLatin1Char('X'))
                                  .arg(draggedGuideline_->location(), 0, 'f', 2),
                              false);
        return;
    }
    if (snappedDelta_.x == 0 && snappedDelta_.y == 0) {
        KivRequestHideInfoBar();
        return;
    }
    // The casts lose nothing, because snappedDeltaFor has already rounded both values: an offset
    // of (12, -3) reads DX:12 DY:-3.
    KivRequestShowInfoBar(QStringLiteral("DX:%1 DY:%2")
                              .arg(static_cast<int>(snappedDelta_.x))
                              .arg(static_cast<int>(snappedDelta_.y)),
                          false);
}

// --- Keys ------------------------------------------------------------------------------------------------

void KivMoveTool::moveWithDelta(CGPoint delta) {
    // A key press has no begin and end events, so this method goes through the whole cycle itself:
    // start, move, end, reset the guides and redraw.
    if (mode() == Pick) return;
    const auto image = activeImage();
    if (!image) return;
    const auto layers = contentMergers(image->layersToMove());
    if (layers.empty()) return;
    const auto document = KivToolDocument::active();
    // At zoom 0.5 a step of 1 becomes 1 / 0.5 = 2 document pixels. Above 0.9 the step is used
    // unchanged, and without a document the zoom counts as 1.
    const float zoom = document ? document->zoom() : 1.0f;
    // Zoomed out, a press still moves about a screen point.
    if (zoom > 0 && zoom <= 0.9f) delta = CGPoint{delta.x / zoom, delta.y / zoom};
    for (const auto& content : layers) {
        content->startMoving();
        // The current origin is recorded as the starting point before the layers are shifted, so
        // each key press counts from where the last one ended.
        content->setInitialOriginBeforeMoving(content->origin());
    }
    prepareDynamicGuides(image, false);
    image->changeMergersOriginsWithDelta(delta, duplicate());
    // The list is read again because a duplicating move can change which layers are selected.
    for (const auto& content : contentMergers(image->layersToMove())) content->endMoving();
    if (const auto& guidelines = image->guidelines()) guidelines->resetDynamic();
    // The selection outline is refreshed as well, separately from the canvas content.
    if (const auto& mask = image->selectable()) mask->updateMarchingAnts();
    if (const auto canvas = activeCanvas(image)) canvas->updateCanvasContent();
}

QVariantList KivMoveTool::arrowKeyCommands() {
    struct Command {
        int key, modifier;
        const char* title;
    };
    static constexpr Command commands[] = {
        {UpKey, kNoModifier, "Move Up"},       {UpKey, kShiftModifier, "Move Up More"},
        {DownKey, kNoModifier, "Move Down"},   {DownKey, kShiftModifier, "Move Down More"},
        {RightKey, kNoModifier, "Move Right"}, {RightKey, kShiftModifier, "Move Right More"},
        {LeftKey, kNoModifier, "Move Left"},   {LeftKey, kShiftModifier, "Move Left More"},
    };
    QVariantList list;
    // Each entry is a list of key code, modifier code and title, in that order.
    for (const Command& c : commands) list.append(QVariant(QVariantList{c.key, c.modifier, QString::fromLatin1(c.title)}));
    return list;
}

QVariantList KivMoveTool::keyCommands() const {
    QVariantList list = arrowKeyCommands();
    // The modifier-only commands: Shift, and Command that shows the bounds and guides.
    list.append(QVariant(QVariantList{QString(), kShiftModifier, QString()}));
    list.append(QVariant(QVariantList{QString(), kCommandModifier, QStringLiteral("Show Bounds and Guidelines")}));
    return list;
}

bool KivMoveTool::keyDown(int key) {
    // The key code does not say whether Shift is held, so its state is read here to choose between
    // the normal and the larger step.
    const bool more = isShiftKeyDown();
    switch (key) {
        case UpKey: more ? moveUpMore() : moveUp(); return true;
        case DownKey: more ? moveDownMore() : moveDown(); return true;
        case RightKey: more ? moveRightMore() : moveRight(); return true;
        case LeftKey: more ? moveLeftMore() : moveLeft(); return true;
        default: return false;
    }
}

void KivMoveTool::keyCommandFlagChanged() {
    // During a drag the dynamic guides belong to the gesture; setting them up again or resetting
    // them here would disturb it.
    if (isFingerOrLeftMouseButtonDown()) return;
    // Cleared first, so that it is true again only when Command is down, a movable layer is
    // selected and the image has guidelines.
    showingLayerBounds_ = false;
    const auto image = activeImage();
    if (!image) return;
    const auto& guidelines = image->guidelines();
    if (isCommandKeyDown()) {
        const auto selected = image->selectedMovableLayersInclLayersFromSelectedGroup();
        if (!selected.empty() && guidelines) {
            guidelines->configureDynamicBeforeMovingMergers(
                contentMergers(selected), contentMergers(image->unselectedReallyVisibleContentMergers()));
            showingLayerBounds_ = true;
        }
    } else if (guidelines) {
        guidelines->resetDynamic();
    }
    // Refreshed on pressing and on releasing, so that the bounds and guides both appear and vanish
    // at once.
    if (const auto canvas = activeCanvas(image)) canvas->fullRefreshSynchronously();
}
