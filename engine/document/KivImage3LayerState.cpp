// The document's layer-state commands: ungrouping, showing and hiding, locks,
// moving layers by their origins with one step per gesture, and the brackets
// around whole-document undo.

#include "engine/document/KivImage3.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"

#include <algorithm>

namespace {

using MergerList = KivImage3::MergerList;

const QString kEnabledKey = QStringLiteral("enabled");
const QString kOriginDetailsKey = QStringLiteral("undoOriginDetails");

// The shared test for mergers that hold others; the lock queries and canGroupLayers use it to
// single out plain layers.
bool isGroupOrRoot(const KivMerger& merger) { return merger.isGroupMergerType(); }

// Every merger a plain layer that has the lock, locked or not as asked.
bool allLockable(const MergerList& mergers, bool (KivMerger::*supports)() const, bool (KivMerger::*locked)() const,
                 bool wantLocked) {
    // std::all_of is true for an empty list, so the queries on the selection test for emptiness
    // themselves. One merger that is a group, lacks the lock or is in the other state makes the
    // answer false: with one locked and one unlocked layer, both values of wantLocked give false.
    return std::all_of(mergers.begin(), mergers.end(), [&](const std::shared_ptr<KivMerger>& merger) {
        return !isGroupOrRoot(*merger) && ((*merger).*supports)() && ((*merger).*locked)() == wantLocked;
    });
}

}  // namespace

// --- Grouping -----------------------------------------------------------------------------------

bool KivImage3::canGroupLayers() const {
    // Two or more selected mergers can be grouped whatever they are; a single one only if it is
    // not itself a group.
    const MergerList selected = selectedLayers();
    if (selected.empty()) return false;
    return selected.size() > 1 || !isGroupOrRoot(*selected.front());
}

bool KivImage3::canUngroupLayers() const {
    const MergerList selected = selectedLayers();
    return selected.size() == 1 && selected.front()->isLayersGroupType();
}

void KivImage3::ungroupLayers() {
    if (!canUngroupLayers()) return;
    // canUngroupLayers has just shown that exactly one merger is selected, so front() is valid
    // here.
    if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(selectedLayers().front())) ungroupGroup(group);
}

// Replaces a group by its children as one undo step. A null group, or one without a parent, is
// turned away before the undo manager is touched.
void KivImage3::ungroupGroup(const std::shared_ptr<KivGroupMerger>& group) {
    const auto parent = group ? group->groupMerger() : nullptr;
    if (!parent) return;
    // Read while the group still sits in its parent: this is the slot the children move to.
    const auto index = static_cast<std::size_t>(group->indexInGroup());
    // The children are copied to a list of their own first, because moving them out changes the
    // group that mergerAtIndex reads from.
    MergerList children;
    for (std::size_t i = 0; i < group->numberOfMergers(); ++i) children.push_back(group->mergerAtIndex(i));
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    for (const auto& child : children) child->select();
    // The children take the group's place in their order; the group's own
    // opacity, blending and effects go with it.
    if (!children.empty()) (void)moveMergers(children, parent, index);
    // The group goes last, once its children hang under the parent; deleted earlier, it would
    // still hold them. An empty group skips the move and is simply deleted.
    deleteMergers({group}, false);
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Ungroup Layers"), shared_from_this(), std::nullopt);
    updateLayersTreeView();
    rebuildGraph();
    refreshCanvas();
}

// --- Showing and hiding -------------------------------------------------------------------------

bool KivImage3::canEnableLayers() const {
    // One merger in the right state is enough, so with a mixed selection this and canDisableLayers
    // are both true.
    const MergerList selected = selectedLayers();
    return std::any_of(selected.begin(), selected.end(), [](const auto& merger) { return !merger->isEnabled(); });
}

bool KivImage3::canDisableLayers() const {
    const MergerList selected = selectedLayers();
    return std::any_of(selected.begin(), selected.end(), [](const auto& merger) { return merger->isEnabled(); });
}

void KivImage3::enableSelectedLayers() {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    // Only mergers whose state differs are written, so a layer that is already enabled gets no
    // property change.
    for (const auto& merger : selectedLayers())
        if (!merger->isEnabled()) merger->properties()->setBool(true, kEnabledKey);
}

void KivImage3::disableSelectedLayers() {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    for (const auto& merger : selectedLayers())
        if (merger->isEnabled()) merger->properties()->setBool(false, kEnabledKey);
}

bool KivImage3::canRasterizeLayers() const { return !selectedRasterizableLayers().empty(); }

bool KivImage3::canResetLayerTransform() const {
    const MergerList selected = selectedLayers();
    return std::any_of(selected.begin(), selected.end(),
                       [](const auto& merger) { return merger->transformMethod() == 3; });
}

void KivImage3::resetLayerTransform() {
    // Nothing to reset records no empty step.
    if (!undoManager_ || !canResetLayerTransform()) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    // The same test as in canResetLayerTransform picks the mergers; one that passes it without
    // being a KivTextLayer is passed over by the cast.
    for (const auto& merger : selectedLayers())
        if (merger->transformMethod() == 3)
            if (const auto text = std::dynamic_pointer_cast<KivTextLayer>(merger)) text->resetTransform();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Reset Transform"), shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
}

void KivImage3::resetLayersThumbnails() {
    // This only flags the thumbnails; the notification sent afterwards is what tells listeners
    // that the tree needs another look.
    for (const auto& layer : allLayers()) layer->setThumbnailIsInvalid(true);
    updateLayersTreeView();
}

// --- Locks --------------------------------------------------------------------------------------

bool KivImage3::canLockTransparencyForMergers(const MergerList& mergers) const {
    return allLockable(mergers, &KivMerger::canLockTransparency, &KivMerger::isTransparencyLocked, false);
}
bool KivImage3::canUnlockTransparencyForMergers(const MergerList& mergers) const {
    return allLockable(mergers, &KivMerger::canLockTransparency, &KivMerger::isTransparencyLocked, true);
}
bool KivImage3::canLockPositionForMergers(const MergerList& mergers) const {
    return allLockable(mergers, &KivMerger::canLockPosition, &KivMerger::isPositionLocked, false);
}
bool KivImage3::canUnlockPositionForMergers(const MergerList& mergers) const {
    return allLockable(mergers, &KivMerger::canLockPosition, &KivMerger::isPositionLocked, true);
}

bool KivImage3::canLockTransparency() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canLockTransparencyForMergers(selected);
}
bool KivImage3::canUnlockTransparency() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canUnlockTransparencyForMergers(selected);
}
bool KivImage3::canLockPosition() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canLockPositionForMergers(selected);
}
bool KivImage3::canUnlockPosition() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canUnlockPositionForMergers(selected);
}

void KivImage3::lockTransparency() {
    for (const auto& merger : selectedLayers()) merger->lockTransparency();
}
void KivImage3::unlockTransparency() {
    for (const auto& merger : selectedLayers()) merger->unlockTransparency();
}
void KivImage3::lockPosition() {
    for (const auto& merger : selectedLayers()) merger->lockPosition();
}
void KivImage3::unlockPosition() {
    for (const auto& merger : selectedLayers()) merger->unlockPosition();
}

// A selection that is wholly unlocked gets locked and one that is wholly locked gets unlocked; a
// mixed one passes neither test and stays as it is. The else matters: once the layers are locked
// the unlock test can hold, and a second plain if would take the lock off again.
void KivImage3::lockUnlockTransparency() {
    if (canLockTransparency())
        lockTransparency();
    else if (canUnlockTransparency())
        unlockTransparency();
}

// Follows the same rule as lockUnlockTransparency, so a selection with both locked and unlocked
// positions is left alone.
void KivImage3::lockUnlockPosition() {
    if (canLockPosition())
        lockPosition();
    else if (canUnlockPosition())
        unlockPosition();
}

// --- Moving layers ------------------------------------------------------------------------------

MergerList KivImage3::layersToMove() const {
    // The merger of the selection goes last, and only while something is selected. With no movable
    // layer the list can therefore hold the selection alone.
    MergerList layers = selectedMovableLayersInclLayersFromSelectedGroup();
    if (selectable_ && hasSelection()) layers.push_back(selectable_);
    return layers;
}

MergerList KivImage3::visibleLayersToSnap() const {
    MergerList layers = selectedVisibleMovableLayersInclLayersFromSelectedGroup();
    if (selectable_ && hasSelection()) layers.push_back(selectable_);
    return layers;
}

void KivImage3::changeMergersOriginsWithDelta(CGPoint delta, bool duplicate) {
    if (duplicate) {
        // The copies are a step of their own, and they are what moves.
        const bool groupsByEvent = undoManager_->groupsByEvent();
        // With grouping by event on, the copies and the move made in the same event would fall
        // into one undo group. The old setting comes back right after the duplication, so the move
        // is recorded under the caller's setting.
        undoManager_->setGroupsByEvent(false);
        duplicateSelectedLayers();
        undoManager_->setGroupsByEvent(groupsByEvent);
    }
    std::vector<OriginChange> changes;
    for (const auto& merger : layersToMove()) {
        const auto content = std::dynamic_pointer_cast<KivContentMerger>(merger);
        if (!content) continue;
        // The delta counts from the origin the layer had before the gesture, not from its present
        // one, so repeated calls do not add up. From a start of x 10, a delta of 5 gives 15 and a
        // later delta of 8 gives 18, not 23.
        const CGPoint start = content->initialOriginBeforeMoving();
        changes.push_back({content, CGPointMake(start.x + delta.x, start.y + delta.y)});
    }
    changeMergersOriginsWithArray(changes);
}

// Sets the given origins and registers the call that puts the old ones back. Undo and redo come
// through here too, since the registered call is this method with the inverse list. There are
// three ways through: a step being removed only hands over its list, undo and redo also refresh
// the canvas and thumbnails, and a fresh move may swallow the step before it.
void KivImage3::changeMergersOriginsWithArray(const std::vector<OriginChange>& changes) {
    if (isRemovingUndo(*undoManager_)) {
        // The step being removed hands its way back to the step replacing it.
        undoObject_ = changes;
        return;
    }
    prepareToUndo(*undoManager_);
    // The old origins are gathered for the whole list before the first new one is set, so the
    // inverse describes the state before this call.
    std::vector<OriginChange> inverse;
    QString key;
    for (const auto& change : changes) {
        inverse.push_back({change.merger, change.merger->origin()});
        // The identifiers are joined in list order, so the key matches only for the same layers in
        // the same order.
        key += change.merger->identifier();
    }
    for (const auto& change : changes) change.merger->setOrigin(change.origin);
    const bool undoing = undoManager_->isUndoing() || undoManager_->isRedoing();
    if (undoing) {
        if (selectable_) selectable_->updateMarchingAnts();
        updateCanvasContent();
        updateLayerThumbnails();
    }
    const QString details = QStringLiteral("changeMergersOriginsWithArray %1").arg(key);
    const auto previous = undoAuxData(*undoManager_);
    // Folding is left out during undo and redo, as it would call undo() from within a running
    // undo.
    if (!undoing && previous && previous->value(kOriginDetailsKey).toString() == details) {
        // The same layers moved again: the earlier step is folded into this one,
        // which returns them to where they stood before the first move.
        startRemovingUndo(*undoManager_);
        // undo() runs the earlier step's closure, which re-enters this method and stops in its
        // first branch: no origin changes, and undoObject_ receives that step's list. Say a layer
        // went from x 0 to 10 and now to 25. This call's own inverse says 10, the handed one says
        // 0, so a single undo takes the layer from 25 back to 0.
        undoManager_->undo();
        finishRemovingUndo(*undoManager_);
        // The pointer form of any_cast gives null when the object holds another type, and the
        // inverse of this call then stands.
        if (const auto* handed = std::any_cast<std::vector<OriginChange>>(&undoObject_)) inverse = *handed;
    }
    // The document is held weakly, so a step that outlives it does nothing.
    undoManager_->registerUndo([weak = weak_from_this(), inverse] {
        if (const auto self = weak.lock()) self->changeMergersOriginsWithArray(inverse);
    });
    // The details stored with the step are what the next call reads back through undoAuxData to
    // decide about folding.
    finalizeUndoWithTitle(*undoManager_, changes.size() == 1 ? QStringLiteral("Move Layer") : QStringLiteral("Move Layers"),
                          shared_from_this(), QJsonObject{{kOriginDetailsKey, details}});
}

// --- Whole-document undo ------------------------------------------------------------------------

void KivImage3::fullUndoStart(CGSize size) {
    // Opens the bracket: the undo group and the operation begun here stay open while the layers
    // restore themselves, until fullUndoEnd closes both.
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    undoManager_->registerUndo([weak = weak_from_this(), size] {
        if (const auto self = weak.lock()) self->fullUndoEnd(size);
    });
    startOperation();
    setSize(size);
    hideAndResetSymmetry();
}

// Closes what fullUndoStart opened. The size is not applied here; it is only passed on to the
// fullUndoStart that will open the opposite step.
void KivImage3::fullUndoEnd(CGSize size) {
    undoManager_->registerUndo([weak = weak_from_this(), size] {
        if (const auto self = weak.lock()) self->fullUndoStart(size);
    });
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Resize Image 2"), shared_from_this(), std::nullopt);
    endOperation();  // gives the active tool its drawable back
    if (const auto shown = canvas()) shown->scaleToFit();
    updateLayersTreeView();
    hideAndResetSymmetry();
}

// Registered calls run last to first, so the closing bracket is registered first and the opening
// one last. For a resize from width 800 to 1000, undo runs fullUndoStart(800), the layers, then
// fullUndoEnd(1000). These register fullUndoEnd(800) first and fullUndoStart(1000) last, so redo
// opens with width 1000 and sets it.
void KivImage3::registerFullUndoFromSize(CGSize oldSize, CGSize newSize) {
    undoManager_->registerUndo([weak = weak_from_this(), newSize] {
        if (const auto self = weak.lock()) self->fullUndoEnd(newSize);
    });
    if (rootLayers_) rootLayers_->addFullUndo();
    undoManager_->registerUndo([weak = weak_from_this(), oldSize] {
        if (const auto self = weak.lock()) self->fullUndoStart(oldSize);
    });
}
