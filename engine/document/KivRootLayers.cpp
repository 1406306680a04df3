/*
 * Wires the layer graph to the display and unwires it, and passes whole-image geometry and undo to
 * the display as well as the layers. Most methods handle the display or the selection mask
 * themselves and leave the layers to KivGroupMerger. Wiring runs from the top of the tree down and
 * finishes by dirtying what was joined. commonInit must have created display_ before the wiring,
 * geometry or undo methods run, as they use it unchecked.
 */
#include "engine/document/KivRootLayers.h"

#include "engine/document/KivDisplay.h"
#include "engine/document/KivMergerImage.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivNode3.h"
#include "platform/UndoManager.h"

void KivRootLayers::commonInit() {
    KivGroupMerger::commonInit();
    display_ = KivDisplay::initWithImage(image(), std::static_pointer_cast<KivRootLayers>(shared_from_this()));
}

void KivRootLayers::cleanup() {
    if (display_) {
        display_->cleanup();
        display_.reset();
    }
    KivGroupMerger::cleanup();
}

void KivRootLayers::reconnectNodes() {
    // Disconnecting comes first because connectNodes returns at once while the nodes still count
    // as connected.
    disconnectNodes();
    connectNodes();
}

void KivRootLayers::updateConnectedMergersOfTree() {
    for (const auto& group : allGroupDescendants()) group->emptyConnectedMergers();
    updateConnectedMergers();
}

void KivRootLayers::connectNodes() {
    if (nodesConnected()) return;
    updateConnectedMergersOfTree();
    if (const auto top = topMostConnectedNotMaskingMerger())
        if (const auto node = top->mergeNode()) node->connectToParentNode(display_->mergeNode());
    KivGroupMerger::connectNodes();
    // The mask goes after the composite is joined, because in its view modes it looks for the
    // display node's first child and splices itself in there.
    if (const auto mask = selectionMask()) mask->connectNodes();
    dirtyAfterReconnect();
}

void KivRootLayers::disconnectNodes() {
    updateConnectedMergersOfTree();
    display_->mergeNode()->disconnect();
    if (const auto mask = selectionMask()) mask->disconnectNodes();
    KivGroupMerger::disconnectNodes();
}

void KivRootLayers::dirtyAfterReconnect() {
    for (const auto& merger : allDescendants()) {
        if (merger->dirtyAllAfterReconnect() && merger->hasMergeNode()) {
            if (merger->needsMergeNode())
                if (const auto node = merger->mergeNode()) node->dirtyAll();
            if (merger->needsGroupMergeNode()) merger->groupMergeNode()->dirtyAll();
        }
        // This runs for every descendant, including those whose nodes were not dirtied above.
        merger->invalidateBoundsDependantEffects();
    }
}

void KivRootLayers::updateParametersIfNecessary() {
    display_->updateParametersIfNecessary();
    KivGroupMerger::updateParametersIfNecessary();
}

void KivRootLayers::resizeTo(CGSize size, int interpolation, float resolution) {
    // The old size has to be read before the display changes, or each scale would come out as 1.
    // Going from 800x600 to 400x300 gives (0.5, 0.5); a side that was 0 keeps scale 1 instead of
    // dividing by zero.
    const CGSize before = display_->size();
    display_->resizeTo(size, interpolation, resolution);
    const CGPoint scale = CGPointMake(before.width != 0 ? size.width / before.width : 1,
                                      before.height != 0 ? size.height / before.height : 1);
    resizeWithScale(scale, interpolation, resolution);
}

void KivRootLayers::transform(const KivPerspectiveTransform& transform, int interpolation) {
    display_->transform(transform, interpolation);
    KivGroupMerger::transform(transform, interpolation);
}

void KivRootLayers::offsetBy(CGPoint offset) {
    display_->offsetBy(offset);
    KivGroupMerger::offsetBy(offset);
}

void KivRootLayers::cropToRect(CGRect rect) {
    display_->cropToRect(rect);
    KivGroupMerger::cropToRect(rect);
}

void KivRootLayers::addFullUndo() {
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    // The group makes the mask, display and layer records undo as a single step.
    if (undoManager) undoManager->beginUndoGrouping();
    if (const auto mask = selectionMask(); mask && mask->isAnythingSelected()) mask->addFullUndo();
    display_->addFullUndo();
    KivGroupMerger::addFullUndo();
    if (undoManager) undoManager->endUndoGrouping();
}
