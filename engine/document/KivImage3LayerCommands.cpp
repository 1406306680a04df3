// The commands that change the document's layer tree: adding, grouping,
// deleting with undelete, moving and cropping layers. Each is one undo step
// whose record keeps the layer selection from before and after it.

#include "engine/document/KivImage3.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSelectionPixelChanges.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/NSStringUnique.h"
#include "platform/Color.h"
#include "platform/UndoManager.h"
#include "platform/UndoRegistrationOff.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using MergerList = KivImage3::MergerList;

}  // namespace

// --- Adding ------------------------------------------------------------------------------------

void KivImage3::addMerger(const std::shared_ptr<KivMerger>& merger, const std::shared_ptr<KivGroupMerger>& group,
                          std::size_t index) {
    // Undoing a deletion brings its layers back through this method while the manager is undoing.
    // No inverse is registered then, because endUndelete registers one deletion for the whole
    // batch; a record per layer here would make redo delete the same layers a second time.
    if (!merger || !group) return;
    if (!undoManager_->isUndoing() && !undoManager_->isRedoing())
        // Steps hold the document weakly: the document owns the undo manager.
        undoManager_->registerUndo([weak = weak_from_this(), merger] {
            if (const auto self = weak.lock()) self->deleteMergers({merger}, true);
        });
    // The list exists only between beginUndelete and endUndelete. It gathers the layers that come
    // back, so that endUndelete can hand them to one deletion for redo. At other times the
    // optional is empty and an add is not noted.
    if (undeletedMergers_) undeletedMergers_->push_back(merger);
    group->attachMerger(merger, index);
    updateLayersTreeView();
    invalidateGraph();
    if (!preview_) refreshCanvas();
}

// Makes the plain add one titled undo step. The null checks come before beginUndoGrouping, so an
// early return leaves no group open. The new layer is activated before finalizeUndoWithTitle so
// that the step's later selection is the new layer; in a preview the selection is left alone.
void KivImage3::addMerger(const std::shared_ptr<KivMerger>& merger, const std::shared_ptr<KivGroupMerger>& group,
                          std::size_t index, const QString& undoTitle) {
    if (!merger || !group) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    addMerger(merger, group, index);
    if (!preview_) activateMerger(merger);
    finalizeUndoWithTitle(*undoManager_, undoTitle, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
}

// The place follows from a reference: the topmost selected layer, or the topmost layer of the tree
// when nothing is selected. An expanded group takes the new layer in at its end, while a collapsed
// group is treated like a plain layer and gets it as a neighbour. A reference at index 2 thus puts
// the new layer at index 3 of the same group. With no reference at all, the layer becomes index 0
// of the root.
void KivImage3::addMerger(const std::shared_ptr<KivMerger>& merger, const QString& undoTitle) {
    if (!merger || !rootLayers_) return;
    if (const auto tree = std::dynamic_pointer_cast<KivGroupMerger>(merger))
        tree->setImageOfTree(shared_from_this());
    else
        merger->setImage(weak_from_this());
    std::shared_ptr<KivMerger> reference = topmostSelectedLayer();
    if (!reference) reference = rootLayers_->topMostMerger();
    if (!reference) {
        addMerger(merger, rootLayers_, 0, undoTitle);
        return;
    }
    const auto expandedGroup = std::dynamic_pointer_cast<KivLayersGroup>(reference);
    if (expandedGroup && expandedGroup->isExpanded()) {
        addMerger(merger, expandedGroup, expandedGroup->numberOfMergers(), undoTitle);
        return;
    }
    const auto group = reference->groupMerger();
    addMerger(merger, group ? group : rootLayers_, static_cast<std::size_t>(reference->indexInGroup() + 1),
              undoTitle);
}

void KivImage3::addLayer(const std::shared_ptr<KivLayer3>& layer, const QString& undoTitle) {
    if (!layer) return;
    // The number comes from the count before this layer joins, so a document with three layers
    // gets "Layer 4". It is not a running counter: after a deletion the same number can come up
    // again, so the name can't serve as a key.
    layer->setName(QStringLiteral("Layer %1").arg(allLayersAndVectors().size() + 1));
    addMerger(layer, undoTitle);
}

std::shared_ptr<KivLayer3> KivImage3::addLayerWithColor(const Color& color, const QString& undoTitle) {
    auto layer = KivLayer3::initWithImage(shared_from_this(), size_, color);
    addLayer(layer, undoTitle);
    return layer;
}

std::shared_ptr<KivLayer3> KivImage3::addLayerWithColor(const Color& color) {
    return addLayerWithColor(color, QStringLiteral("Add Layer"));
}

std::shared_ptr<KivLayer3> KivImage3::addEmptyLayerWithUndoTitle(const QString& undoTitle) {
    return addLayerWithColor(Color::clearColor(), undoTitle);
}

std::shared_ptr<KivLayer3> KivImage3::addEmptyLayer() { return addEmptyLayerWithUndoTitle(QStringLiteral("Add Layer")); }

std::shared_ptr<KivLayer3> KivImage3::addLayerWithCGImage(const QImage& image, CGPoint origin,
                                                          const QString& undoTitle) {
    auto layer = KivLayer3::initWithImage(shared_from_this(), image, origin);
    addLayer(layer, undoTitle);
    return layer;
}

std::shared_ptr<KivLayer3> KivImage3::addLayerWithOSImage(const QImage& image, CGPoint origin,
                                                          const QString& undoTitle) {
    return addLayerWithCGImage(image, origin, undoTitle);
}

std::shared_ptr<KivLayer3> KivImage3::addLayerWithBMPData(const QByteArray& data, CGPoint origin,
                                                          const QString& undoTitle) {
    auto layer = KivLayer3::initWithImage(shared_from_this(), data, origin);
    addLayer(layer, undoTitle);
    return layer;
}

std::shared_ptr<KivLayer3> KivImage3::addLayerWithOSImage(const QImage& image, const QString& undoTitle) {
    return addLayerWithOSImage(image, centerCanvasInDocumentSpaceWithImageSize(CGSizeMake(image.width(), image.height())),
                               undoTitle);
}

std::shared_ptr<KivLayer3> KivImage3::addLayerWithImageURL(const QUrl& url) {
    // A URL that is not a local file gives an empty path. The read further down then fails, and
    // the caller gets null with no layer added.
    QImageReader reader(url.toLocalFile());
    // The file's orientation is applied to the pixels: the layer is stored upright.
    reader.setAutoTransform(true);
    // A size the header tells is checked before the pixels are read.
    const QSize announced = reader.size();
    // Null is the answer both for an image that is too large and for one that can't be read; in
    // either case nothing has been added or registered for undo.
    if (announced.isValid() && !canImportImageWithSize(CGSizeMake(announced.width(), announced.height())))
        return nullptr;
    // A file whose header tells no size may not grow past the pixel budget
    // (at up to 8 bytes a pixel) while it is decoded.
    if (!announced.isValid()) {
        // The limit is counted in whole megabytes. With a budget of 100,000,000 pixels,
        // 800,000,000 bytes divide down to 762, and the added 1 makes up for the part cut off,
        // giving 763. It also keeps the value above 0, which Qt takes as no limit. The cap at the
        // largest int keeps the conversion below from overflowing.
        const quint64 budget = KivStorageManager::sharedInstance().maxImagePixels() * 8 / (1024 * 1024) + 1;
        reader.setAllocationLimit(int(std::min<quint64>(budget, std::numeric_limits<int>::max())));
    }
    const QImage image = reader.read();
    if (image.isNull()) return nullptr;
    // The decoded image gives the first size known for such a file, so the check skipped above is
    // made up for here, before a layer is created from the pixels.
    if (!announced.isValid() && !canImportImageWithSize(CGSizeMake(image.width(), image.height()))) return nullptr;
    return addLayerWithOSImage(image, QStringLiteral("Drag"));
}

// Returns the top left corner for an image to be placed. The middle it aims at is the centre of
// the selection, else the centre of what the canvas shows, else the middle of the document.
CGPoint KivImage3::centerCanvasInDocumentSpaceWithImageSize(CGSize size) const {
    const double width = size_.width;
    const double height = size_.height;
    // An image that covers the document in both directions is centred on it, with a corner that
    // may be negative: 1400 x 900 over 1000 x 800 starts at (-200, -50). Selection and view play
    // no part, and the clamping below is skipped, since it would push the corner to 0.
    if (size.width >= width && size.height >= height)
        return CGPointMake(std::round((width - size.width) / 2), std::round((height - size.height) / 2));
    CGPoint centre = CGPointMake(width / 2, height / 2);
    const auto mask = std::dynamic_pointer_cast<KivContentMerger>(selectable_);
    const CGRect selected = mask ? mask->contentBoundsInDocumentSpace() : CGRectNull;
    if (!CGRectIsNull(selected) && !CGRectIsEmpty(selected))
        centre = CGPointMake(CGRectGetMidX(selected), CGRectGetMidY(selected));
    else if (const auto shown = canvas())
        centre = shown->screenCenterInDocumentSpace();
    // Keeps the image inside the document along one axis. With a width of 1000, an image 300 wide
    // and a middle at 950, the start of 800 is pulled back to 700. A side longer than the document
    // makes limit - side negative; the inner max turns that into 0, because std::clamp requires an
    // upper bound not below the lower one, and the image then starts at the edge.
    const auto place = [](double middle, double side, double limit) {
        const float start = std::round(static_cast<float>(middle - side / 2));
        return std::clamp(static_cast<double>(start), 0.0, std::max(limit - side, 0.0));
    };
    return CGPointMake(place(centre.x, size.width, width), place(centre.y, size.height, height));
}

std::shared_ptr<KivMerger> KivImage3::addLayersGroup(bool groupSelection) {
    // Only a selection of two or more layers is wrapped. With one layer or none the request falls
    // through to an empty group, placed by the same rules as a new layer.
    if (groupSelection && selectedLayers().size() > 1) return groupLayers();
    auto group = KivLayersGroup::initWithImage(shared_from_this());
    group->setName(QStringLiteral("Group of Layers"));
    addMerger(group, QStringLiteral("Add Group"));
    // Expanding matters for the next add: while this group is the reference layer, addMerger puts
    // new layers inside it if it is expanded and next to it if not.
    group->expand();
    return group;
}

// Adds an empty group at the place of the last merger, then moves the mergers into it. For A, B, C
// with B and C to be grouped, the group goes in at index 2, giving A, B, group, C, and the move
// leaves A, group. Both changes lie in one undo group, which runs backwards: the layers return to
// their old places first, and the then empty group is deleted after them.
std::shared_ptr<KivLayersGroup> KivImage3::groupMergers(const MergerList& mergers) {
    if (mergers.empty() || !rootLayers_) return nullptr;
    auto group = KivLayersGroup::initWithImage(shared_from_this());
    group->setName(QStringLiteral("Group of Layers"));
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    const auto& last = mergers.back();
    const auto parent = last->groupMerger();
    // The untitled addMerger is used because it neither activates the group nor opens a step of
    // its own; both are done here, once the layers have moved in.
    addMerger(group, parent ? parent : rootLayers_, static_cast<std::size_t>(std::max(last->indexInGroup(), 0)));
    (void)moveMergers(mergers, group, 0);
    activateMerger(group);
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Group Layers"), shared_from_this(), std::nullopt);
    updateLayersTreeView();
    rebuildGraph();
    refreshCanvas();
    return group;
}

// --- Deleting ------------------------------------------------------------------------------------

void KivImage3::deleteSelectedLayers() {
    const MergerList selected = selectedLayers();
    if (selected.empty()) return;
    // Has to be asked before the deletion, since the answer depends on the group and index of the
    // last layer and on which of its siblings are still selected. It can be null, when the root
    // has no unselected layer left.
    const auto next = mergerToActivateAfterDeletingMergers(selected);
    // One step, whose redo selection is the layer activated afterwards.
    prepareToUndo(*undoManager_);
    deleteMergers(selected, true);
    activateMerger(next);
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Delete layer"), shared_from_this(), std::nullopt);
}

// Undo runs the records of a group from last to first, so they are registered in the opposite
// order of their use: endUndelete first, then one add per layer, then beginUndelete. On undo,
// beginUndelete opens the collecting list, the adds fill it, and endUndelete turns it into the
// redo. Changing this order would leave the list closed while the layers return.
void KivImage3::deleteMergers(const MergerList& mergers, bool undoGrouping) {
    prepareToUndo(*undoManager_);
    if (undoGrouping) undoManager_->beginUndoGrouping();
    const auto weak = weak_from_this();
    undoManager_->registerUndo([weak] {
        if (const auto self = weak.lock()) self->endUndelete();
    });
    // A loop of its own, so that the merge nodes are marked while the whole batch is still
    // attached; deleteMerger takes the layers out of their groups one at a time.
    for (const auto& merger : mergers) merger->dirtyMergeNodes();
    for (const auto& merger : mergers) deleteMerger(merger);
    undoManager_->registerUndo([weak] {
        if (const auto self = weak.lock()) self->beginUndelete();
    });
    if (undoGrouping) undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Delete layer"), shared_from_this(), std::nullopt);
}

// The index is the one at the moment of this removal, with earlier layers of the batch already
// gone. Deleting A and B from A, B, C records index 0 for both. Undo inserts B at 0 and then A at
// 0, which gives A, B, C again. The record holds the layer and its group strongly, so they live on
// while detached. A layer without a group is skipped.
void KivImage3::deleteMerger(const std::shared_ptr<KivMerger>& merger) {
    const auto group = merger ? merger->groupMerger() : nullptr;
    if (!group) return;
    const auto index = static_cast<std::size_t>(merger->indexInGroup());
    undoManager_->registerUndo([weak = weak_from_this(), merger, group, index] {
        if (const auto self = weak.lock()) self->addMerger(merger, group, index);
    });
    group->detachMerger(merger);
    merger->deselect();
    updateLayersTreeView();
    invalidateGraph();
    if (!preview_) refreshCanvas();
}

void KivImage3::beginUndelete() {
    undeletingLayers_ = true;
    // An empty list, as opposed to no list, is what makes addMerger start collecting.
    undeletedMergers_ = MergerList();
    deselectLayers();
}

// Closes the batch and registers its inverse. Since this runs during undo, the record becomes the
// redo, and it deletes the returned layers together. The list is copied into the record before the
// member is reset, after which addMerger stops collecting.
void KivImage3::endUndelete() {
    undeletingLayers_ = false;
    const MergerList undeleted = undeletedMergers_ ? *undeletedMergers_ : MergerList();
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    undoManager_->registerUndo([weak = weak_from_this(), undeleted] {
        if (const auto self = weak.lock()) self->deleteMergers(undeleted, true);
    });
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Undelete"), shared_from_this(), std::nullopt);
    undeletedMergers_.reset();
    updateLayersTreeView();
}

// Prefers the nearest unselected sibling below the last merger, then the nearest above it, then
// the enclosing group. For A, B, C, D with B and C selected, the search starts at index 2, passes
// over B and returns A. Being selected stands for being deleted, so the mergers handed in should
// be the current selection. The root is not an ordinary layer to activate, so null is returned in
// its place.
std::shared_ptr<KivMerger> KivImage3::mergerToActivateAfterDeletingMergers(const MergerList& mergers) const {
    if (mergers.empty()) return nullptr;
    const auto& last = mergers.back();
    const auto group = last->groupMerger();
    if (!group) return nullptr;
    const std::size_t index = group->indexOfMerger(*last);
    for (std::size_t i = index; i-- > 0;)
        if (!group->mergerAtIndex(i)->isSelected()) return group->mergerAtIndex(i);
    for (std::size_t i = index + 1; i < group->numberOfMergers(); ++i)
        if (!group->mergerAtIndex(i)->isSelected()) return group->mergerAtIndex(i);
    return group->isRootLayersType() ? nullptr : group;
}

// --- Moving ------------------------------------------------------------------------------------------

bool KivImage3::canMoveMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                               std::size_t index) const {
    const std::shared_ptr<KivGroupMerger> target = group ? group : rootLayers_;
    if (mergers.empty() || !target) return false;
    const auto& last = mergers.back();
    if (!last || !last->groupMerger()) return false;
    if (last->groupMerger() == target) {
        // Indices count the gaps before anything is taken out. A layer at index 2 stays where it
        // is when dropped at 2 or at 3, so both are turned down and no empty undo step arises.
        // Just the last merger is compared.
        const auto own = static_cast<std::size_t>(last->indexInGroup());
        if (index == own || index == own + 1) return false;
    }
    for (const auto& merger : mergers) {
        if (!merger || !merger->groupMerger()) return false;
        const auto* moved = dynamic_cast<const KivGroupMerger*>(merger.get());
        if (!moved) continue;
        // A group can't move into itself or into a group somewhere beneath it: the tree would then
        // contain a loop cut off from the root.
        if (moved == target.get()) return false;
        const auto inside = moved->allGroupDescendants();
        if (std::find(inside.begin(), inside.end(), target) != inside.end()) return false;
    }
    return true;
}

bool KivImage3::moveMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                            std::size_t index) {
    const std::shared_ptr<KivGroupMerger> target = group ? group : rootLayers_;
    if (!canMoveMergers(mergers, target, index)) return false;
    // A layer whose group is also being moved travels along with that group, so it is left out;
    // moving it separately would pull it out of the group.
    const MergerList list = layersExcludingLayersInGroups(mergers);
    // The given index counts the layers before the move, but the insertion happens after the moved
    // ones have been detached. Those leaving the target from below the index therefore have to be
    // subtracted. Moving A and B of A, B, C, D to index 3 gives 3 - 2 = 1: C, D remain, A goes in
    // at 1 and B at 2, and the result is C, A, B, D.
    const auto below = std::count_if(list.begin(), list.end(), [&target, index](const auto& merger) {
        return merger->groupMerger() == target && static_cast<std::size_t>(merger->indexInGroup()) < index;
    });
    const std::size_t adjusted = index - static_cast<std::size_t>(below);
    std::vector<MoveRecord> moves;
    for (std::size_t i = 0; i < list.size(); ++i) moves.push_back({list[i], target, adjusted + i});
    moveMergersWithMoveArray(std::move(moves));
    return true;
}

// Carries out a move and its undo alike, since the inverse is again a list of moves. Insertion
// indices refer to the groups with the moved layers already taken out. Sorting makes lower
// positions fill first, so later ones count the layers already put back; the stable sort keeps the
// given order for equal indices.
void KivImage3::moveMergersWithMoveArray(std::vector<MoveRecord> moves) {
    std::stable_sort(moves.begin(), moves.end(),
                     [](const MoveRecord& a, const MoveRecord& b) { return a.insertIndex < b.insertIndex; });
    // Old groups and indices must be read before the detaching below, which would lose them. Once
    // C, A, B, D has been made from A, B, C, D, the inverse takes out A and B and puts them back
    // at 0 and 1.
    std::vector<MoveRecord> inverse;
    for (const auto& move : moves)
        inverse.push_back({move.sourceMerger, move.sourceMerger->groupMerger(),
                           static_cast<std::size_t>(std::max(move.sourceMerger->indexInGroup(), 0))});
    prepareToUndo(*undoManager_);
    undoManager_->registerUndo([weak = weak_from_this(), inverse] {
        if (const auto self = weak.lock()) self->moveMergersWithMoveArray(inverse);
    });
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Reorder Layers"), shared_from_this(), std::nullopt);
    // The nodes are marked while the layers still sit in their old groups. Detaching is then
    // finished for the whole list before the first attach, because a mix of the two would shift
    // the positions that the indices refer to.
    for (const auto& move : moves)
        if (move.sourceMerger->hasMergeNode() && move.sourceMerger->needsMergeNode())
            if (const auto node = move.sourceMerger->mergeNode()) node->dirtyAll();
    for (const auto& move : moves)
        if (const auto parent = move.sourceMerger->groupMerger()) parent->detachMerger(move.sourceMerger);
    for (const auto& move : moves)
        if (move.destGroupMerger) move.destGroupMerger->attachMerger(move.sourceMerger, move.insertIndex);
    updateLayersTreeView();
    invalidateGraph();
    refreshCanvas();
}

// --- Cropping ------------------------------------------------------------------------------------------

void KivImage3::cropSelectedLayersToImageBounds() {
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    if (tools) tools->deactivateAnyTool();
    for (const auto& merger : selectedLoadContentLayersInclLayersFromSelectedGroup()) {
        // The unchecked cast relies on the selection call returning layers of this type alone. It
        // also reaches into selected groups, so the layers inside them are cropped too.
        const auto layer = std::static_pointer_cast<KivLoadContentMerger>(merger);
        layer->setRectAndUpdateTiles(CGRectMake(0, 0, size_.width, size_.height),
                                     layer->offsetToDocumentTopLeftCornerInDocumentSpace(), true);
    }
    if (tools) tools->setActiveToolToPrevious();
    updateCanvasContent();
    updateLayerThumbnails();
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Crop Layer"), shared_from_this(), std::nullopt);
}

void KivImage3::cropSelectedLayersToSelection() {
    const auto mask = std::dynamic_pointer_cast<KivLoadContentMerger>(selectable_);
    if (!mask || !hasSelection()) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    if (tools) tools->deactivateAnyTool();
    // The list is taken before the loop because activateMerger changes the selection that it is
    // built from.
    const MergerList layers = selectedLoadContentLayersInclLayersFromSelectedGroup();
    for (const auto& merger : layers) {
        activateMerger(merger);
        updateActiveLayer();
        const auto layer = std::static_pointer_cast<KivLoadContentMerger>(merger);
        // The installed runner is given just the document and a filter name, so the layer to be
        // cropped has to be made the active one beforehand. Without a runner the pixels are
        // cleared directly, and the full buffer is put into the undo first, as the clearing
        // overwrites it.
        if (const auto& run = installedFilterRunner()) {
            run(*this, QStringLiteral("KivClearInvertedFilter"));
        } else {
            layer->addFullBufferUndoWithTitle(QStringLiteral("Crop Layer"), {});
            clearLayerWithSelection(*layer, mask.get(), KivSelectionClear::Outside);
        }
        layer->updateSizeIfNecessary();
    }
    // The loop has activated the layers one by one; selecting them again before the step is
    // finalized makes its later selection hold the whole set.
    for (const auto& layer : layers) layer->select();
    if (tools) tools->setActiveToolToPrevious();
    updateCanvasContent();
    updateLayerThumbnails();
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Crop Layer"), shared_from_this(), std::nullopt);
}

// --- Duplicating and pasting ---------------------------------------------------------------------------

void KivImage3::duplicateSelectedLayers() {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    const auto last = lastSelectedLayer();
    const auto group = last ? last->groupMerger() : nullptr;
    if (!group) return;
    duplicateMergers(selectedLayers(), group, static_cast<std::size_t>(last->indexInGroup() + 1), false);
}

void KivImage3::duplicateMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                                 std::size_t index, bool pasting) {
    const MergerList list = layersExcludingLayersInGroups(mergers);
    if (list.empty() || !group) return;
    const QString title = pasting ? QStringLiteral("Paste Layers") : QStringLiteral("Duplicate Layers");
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    MergerList copies;
    // Copies keep the order of their sources and lie side by side: two layers duplicated to index
    // 3 land at 3 and 4. The name is made before the copy is attached, so the copy's own name
    // can't count as taken.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& merger = list[i];
        merger->deselect();
        const auto content = std::dynamic_pointer_cast<KivContentMerger>(merger);
        // Read before the copy is made and the move cancelled, as it decides two things: whether
        // the copy continues the move, and whether it is trimmed to the selection further down.
        const bool moving = content && content->isMoving();
        const auto copy = merger->copy();
        if (moving) {
            // A running move carries on with the copy.
            content->cancelMoving();
            std::static_pointer_cast<KivContentMerger>(copy)->startMoving();
        }
        copy->setName(copyNameForName(merger->name()));
        addMerger(copy, group, index + i, title);
        copy->select();
        copies.push_back(copy);
        // One raster layer duplicated with a selection keeps only the selected part.
        const auto raster = std::dynamic_pointer_cast<KivLoadContentMerger>(copy);
        const auto mask = std::dynamic_pointer_cast<KivLoadContentMerger>(selectable_);
        if (list.size() == 1 && raster && mask && hasSelection() && !pasting && !moving) {
            // Unlike the crop command, no buffer undo is added here. Undo removes the copy as a
            // whole, and redo attaches the same object again, with its trimmed pixels.
            clearLayerWithSelection(*raster, mask.get(), KivSelectionClear::Outside);
            raster->updateSizeIfNecessary();
        }
    }
    // addMerger activates each copy in turn, so the full set is selected once more before the
    // record takes the selection.
    for (const auto& copy : copies) copy->select();
    finalizeUndoWithTitle(*undoManager_, title, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
}

void KivImage3::pasteLayersWithIdentifiers(const QStringList& identifiers,
                                           const std::shared_ptr<KivImage3>& sourceImage) {
    if (!sourceImage || !rootLayers_) return;
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    // Without a selected layer the paste goes to the end of the root; otherwise it goes directly
    // after the last selected layer, in that layer's group.
    std::shared_ptr<KivGroupMerger> group = rootLayers_;
    std::size_t index = rootLayers_->numberOfMergers();
    if (const auto last = lastSelectedLayer(); last && last->groupMerger()) {
        group = last->groupMerger();
        index = static_cast<std::size_t>(last->indexInGroup() + 1);
    }
    MergerList mergers;
    // Identifiers that the source document no longer knows are passed over, and the rest are still
    // pasted in the given order.
    for (const QString& identifier : identifiers)
        if (const auto merger = sourceImage->mergerWithIdentifier(identifier)) mergers.push_back(merger);
    if (sourceImage.get() == this)
        duplicateMergers(mergers, group, index, true);
    else
        pasteMergers(mergers, group, index);
}

void KivImage3::pasteMergers(const MergerList& mergers, const std::shared_ptr<KivGroupMerger>& group,
                             std::size_t index) {
    const MergerList list = layersExcludingLayersInGroups(mergers);
    if (list.empty() || !group) return;
    const QString title = QStringLiteral("Paste Layers");
    // Raised around the loop, where each addMerger calls updateLayersTreeView, and lowered before
    // the one call at the end that covers the whole paste. It is set after the early return, so an
    // empty paste can't leave it raised.
    disableLayerTreeDidChangeNotification_ = true;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    MergerList copies;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto copy = list[i]->copyWithImage(shared_from_this());
        addMerger(copy, group, index + i, title);
        if (const auto raster = std::dynamic_pointer_cast<KivLoadContentMerger>(copy)) raster->updateSizeIfNecessary();
        copies.push_back(copy);
    }
    for (const auto& copy : copies) copy->select();
    finalizeUndoWithTitle(*undoManager_, title, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
    disableLayerTreeDidChangeNotification_ = false;
    updateLayersTreeView();
}

// Compares the top level alone; a name used inside a group does not count as taken.
bool KivImage3::checkNameIsInLayers(const QString& name) const {
    if (!rootLayers_) return false;
    const auto& top = rootLayers_->mergersArray();
    return std::any_of(top.begin(), top.end(), [&name](const auto& merger) { return merger->name() == name; });
}

// If the base is "Sky copy" and the top level holds "Sky copy" and "Sky copy 2", the first match
// tries 2, which is taken, and the second tries 3, which is free. Each name containing the base
// allows one try. The base itself is among those names but blocks no number, so a free number
// turns up before the names run out.
QString KivImage3::copyNameForName(const QString& name) const {
    const QString base = baseName(name, QStringLiteral("copy"));
    if (!checkNameIsInLayers(base)) return base;
    std::size_t counter = 2;
    for (const auto& merger : rootLayers_->mergersArray()) {
        if (!merger->name().contains(base)) continue;
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(counter);
        if (!checkNameIsInLayers(candidate)) return candidate;
        ++counter;
    }
    return base;
}

std::shared_ptr<KivImage3> KivImage3::duplicateSelectedLayersToNewImage() const {
    auto image = initWithSize(size_);
    // Switches off the new document's undo until the function returns, so the setup and the copied
    // layers don't become steps that its user could undo.
    const UndoRegistrationOff off(image->undoManager().get());
    image->properties()->setInteger(properties_->integerForKey(QStringLiteral("resolution")),
                                    QStringLiteral("resolution"));
    image->updateBasicSettingsFromKivImage(std::const_pointer_cast<KivImage3>(shared_from_this()));
    const MergerList list = layersExcludingLayersInGroups(selectedLayers());
    // Layers are attached directly, without addMerger and its undo record and activation, so the
    // graph has to be invalidated by hand afterwards. Copies from inside groups end up at the
    // root, in selection order from index 0.
    for (std::size_t i = 0; i < list.size(); ++i) image->rootLayers()->attachMerger(list[i]->copyWithImage(image), i);
    image->invalidateGraph();
    return image;
}
