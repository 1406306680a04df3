// The document's questions about its layer tree, the selection of layers, the
// active layer with the active tool's drawable, and the layer selection kept
// with every undo step.

#include "engine/document/KivImage3.h"

#include "engine/document/KivDrawableClass.h"
#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>

#include <algorithm>
#include <set>

namespace {

using MergerList = KivImage3::MergerList;

// The tool registry's active tool; none before the registry exists.
std::shared_ptr<KivToolInterface> activeTool() {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    return container ? container->activeTool() : nullptr;
}

// Both conditions must hold: a merger without effects does not count as visible here, whatever its
// own visibility says.
bool isReallyVisible(const KivMerger& merger) { return merger.hasEffects() && merger.isReallyVisible(); }

bool isEnabled(const KivMerger& merger) { return merger.hasEffects() && merger.isEnabled(); }

// A merger that is not a group gives an empty list, so callers need no type test of their own.
MergerList descendantsOf(const KivMerger& merger) {
    const auto* group = dynamic_cast<const KivGroupMerger*>(&merger);
    return group ? group->allDescendants() : MergerList();
}

// Appends the mergers not listed yet, keeping the order.
class UniqueList {
public:
    // insert() reports false for a pointer it already holds, so a merger keeps its first place.
    // This matters when a layer and its group are both selected: the layer is met by itself and
    // again as a descendant.
    void add(const std::shared_ptr<KivMerger>& merger) {
        if (seen_.insert(merger.get()).second) list_.push_back(merger);
    }
    // Moves the list out, so it is meant to be called once, when the collecting is done.
    MergerList take() { return std::move(list_); }

private:
    std::set<const KivMerger*> seen_;
    MergerList list_;
};

// A missing key or a value that is not an array yields an empty list, since toArray() then returns
// an empty array; an entry that is not a string becomes an empty one.
QStringList stringsOf(const QJsonValue& value) {
    QStringList strings;
    for (const QJsonValue& entry : value.toArray()) strings << entry.toString();
    return strings;
}

}  // namespace

// --- Queries ---------------------------------------------------------------------------------

std::shared_ptr<KivLayer3> KivImage3::layerTypeActiveLayer() const {
    // Null without an active layer or when it is of another kind. The drawable methods below start
    // from this, so for such layers they do nothing.
    return activeLayer_ && activeLayer_->isLayerType() ? std::dynamic_pointer_cast<KivLayer3>(activeLayer_)
                                                       : nullptr;
}

std::shared_ptr<KivMerger> KivImage3::textTypeActiveLayer() const {
    return activeLayer_ && activeLayer_->isTextType() ? activeLayer_ : nullptr;
}

std::shared_ptr<KivMerger> KivImage3::adjustmentTypeActiveLayer() const {
    return activeLayer_ && activeLayer_->isAdjustmentType() ? activeLayer_ : nullptr;
}

std::shared_ptr<KivDrawableMerger> KivImage3::activeDrawable() const {
    const auto layer = layerTypeActiveLayer();
    return layer ? layer->drawable() : nullptr;
}

bool KivImage3::hasSelectedLayers() const {
    const MergerList all = allMergers();
    return std::any_of(all.begin(), all.end(), [](const auto& merger) { return merger->isSelected(); });
}

bool KivImage3::canSendTouchToActiveTool() const { return !KivProcessingManager::sharedInstance().isProcessing(); }

// The base of most queries below. Without root layers it is empty, and they answer with empty
// lists, null or false. The filters keep its order, on which the methods that take back() depend.
MergerList KivImage3::allMergers() const { return rootLayers_ ? rootLayers_->allDescendants() : MergerList(); }

namespace {
template <class Predicate>
MergerList filtered(const MergerList& list, Predicate predicate) {
    MergerList out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                 [&predicate](const std::shared_ptr<KivMerger>& merger) { return predicate(*merger); });
    return out;
}
}  // namespace

MergerList KivImage3::allLayers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return m.isLayerType(); });
}

MergerList KivImage3::allContentMergers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return m.isContentType(); });
}

MergerList KivImage3::allLayersAndGroupsAndAdjustments() const {
    return filtered(allMergers(), [](const KivMerger& m) {
        return m.isContentType() || m.isAdjustmentType() || m.isGroupMergerType();
    });
}

MergerList KivImage3::selectedLayers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return m.isSelected(); });
}

std::shared_ptr<KivMerger> KivImage3::lastSelectedLayer() const {
    const MergerList selected = selectedLayers();
    return selected.empty() ? nullptr : selected.back();
}

// Unlike lastSelectedLayer, this considers only content, adjustment and group mergers, and takes
// the last of them in tree order.
std::shared_ptr<KivMerger> KivImage3::topmostSelectedLayer() const {
    const MergerList selected = selectedLayersAndGroupsAndAdjustments();
    return selected.empty() ? nullptr : selected.back();
}

// The layer is compared by address, so null excludes nothing.
MergerList KivImage3::selectedLayersExcludingLayer(const KivMerger* layer) const {
    return filtered(allMergers(), [layer](const KivMerger& m) { return m.isSelected() && &m != layer; });
}

MergerList KivImage3::selectedLayersAndGroupsAndAdjustments() const {
    return filtered(allLayersAndGroupsAndAdjustments(), [](const KivMerger& m) { return m.isSelected(); });
}

QStringList KivImage3::selectedLayersIdentifiers() const {
    QStringList identifiers;
    for (const auto& merger : selectedLayers()) identifiers << merger->identifier();
    return identifiers;
}

MergerList KivImage3::selectedRasterizableLayers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return m.isSelected() && m.rasterizable(); });
}

// Counts the mergers whose identifier is asked for and compares that with the length of the list.
// An empty list is therefore true, while a repeated identifier makes the answer false: asking for
// "a" twice finds one merger against a length of two.
bool KivImage3::doLayersExistWithIdentifiers(const QStringList& identifiers) const {
    const MergerList all = allMergers();
    const auto found = std::count_if(all.begin(), all.end(), [&identifiers](const auto& merger) {
        return identifiers.contains(merger->identifier());
    });
    return found == identifiers.size();
}

// The first match in tree order wins; an unknown identifier gives null.
std::shared_ptr<KivMerger> KivImage3::mergerWithIdentifier(const QString& identifier) const {
    for (const auto& merger : allMergers())
        if (merger->identifier() == identifier) return merger;
    return nullptr;
}

// The cast picks out KivLayersGroup, the class asked for the expanded state; a merger of another
// class is passed over, even if it has children.
MergerList KivImage3::expandedGroups() const {
    return filtered(allMergers(), [](const KivMerger& m) {
        const auto* group = dynamic_cast<const KivLayersGroup*>(&m);
        return group && group->isExpanded();
    });
}

QStringList KivImage3::expandedGroupsIdentifiers() const {
    QStringList identifiers;
    for (const auto& group : expandedGroups()) identifiers << group->identifier();
    return identifiers;
}

MergerList KivImage3::reallyVisibleMergers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return isReallyVisible(m); });
}

MergerList KivImage3::reallyVisibleContentMergers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return m.isContentType() && isReallyVisible(m); });
}

MergerList KivImage3::enabledMergers() const {
    return filtered(allMergers(), [](const KivMerger& m) { return isEnabled(m); });
}

// Leaves out what a move would carry, not just what is selected: a layer inside a selected group
// is missing here too, though it may not be selected itself.
MergerList KivImage3::unselectedReallyVisibleContentMergers() const {
    const MergerList moved = selectedMovableLayersInclLayersFromSelectedGroup();
    return filtered(allMergers(), [&moved](const KivMerger& m) {
        return m.isContentType() && isReallyVisible(m) &&
               std::none_of(moved.begin(), moved.end(), [&m](const auto& other) { return other.get() == &m; });
    });
}

// Keeps a merger only if none of its ascendants is in the same list. For a group G, its child A
// and an outside layer B, the list G, A, B becomes G, B, so acting on G does not reach A twice.
MergerList KivImage3::layersExcludingLayersInGroups(const MergerList& mergers) {
    return filtered(mergers, [&mergers](const KivMerger& m) {
        for (const auto& group : m.allAscendants())
            if (std::any_of(mergers.begin(), mergers.end(), [&group](const auto& other) { return other == group; }))
                return false;
        return true;
    });
}

// The lock of the group itself is not examined, only those of its descendants; a merger that is no
// group gives false.
bool KivImage3::groupContainsPositionLockedLayers(const KivMerger& group) {
    const MergerList descendants = descendantsOf(group);
    return std::any_of(descendants.begin(), descendants.end(),
                       [](const auto& merger) { return merger->isPositionLocked(); });
}

namespace {
// The selected mergers that pass `own`, a selected group contributing its
// descendants that pass `inner`; none at all when `refuseGroup` refuses one of
// the selected groups.
template <class Own, class Inner>
MergerList selectedInclLayersFromSelectedGroups(const MergerList& all, Own own, Inner inner,
                                                bool (*refuseGroup)(const KivMerger&) = nullptr) {
    // A group that passes `own` goes in as itself and is not opened; only one that fails it
    // contributes descendants. Take a selected group holding A and B, with A selected as well,
    // where the group fails `own` and only A passes both tests: the result is A, once.
    UniqueList list;
    for (const auto& merger : all) {
        if (!merger->isSelected()) continue;
        if (own(*merger)) {
            list.add(merger);
        } else if (merger->isLayersGroupType()) {
            // One refused group empties the whole result, including mergers added before it was
            // reached, so a caller gets the complete set or nothing.
            if (refuseGroup && refuseGroup(*merger)) return {};
            for (const auto& descendant : descendantsOf(*merger))
                if (inner(*descendant)) list.add(descendant);
        }
    }
    return list.take();
}
}  // namespace

// The two tests differ: a merger selected directly must be of load-content type, while one reached
// through a group must be of layer type.
MergerList KivImage3::selectedLoadContentLayersInclLayersFromSelectedGroup() const {
    return selectedInclLayersFromSelectedGroups(
        allMergers(), [](const KivMerger& m) { return m.isLoadContentType(); },
        [](const KivMerger& m) { return m.isLayerType(); });
}

// The same test serves selected mergers and descendants, so a selected group whose own method is
// not 1 is listed whole instead of being opened.
MergerList KivImage3::selectedTransformableLayersInclLayersFromSelectedGroup() const {
    const auto transformable = [](const KivMerger& m) { return m.transformMethod() != 1; };
    return selectedInclLayersFromSelectedGroups(allMergers(), transformable, transformable);
}

// A selected group that is not movable itself is replaced by its movable descendants. If one of
// its descendants has a locked position, nothing is returned, so the group is not pulled apart by
// moving only some of its layers.
MergerList KivImage3::selectedMovableLayersInclLayersFromSelectedGroup() const {
    const auto movable = [](const KivMerger& m) { return m.movable(); };
    return selectedInclLayersFromSelectedGroups(allMergers(), movable, movable, &groupContainsPositionLockedLayers);
}

MergerList KivImage3::selectedVisibleMovableLayersInclLayersFromSelectedGroup() const {
    return filtered(allMergers(),
                    [](const KivMerger& m) { return m.isSelected() && m.movable() && isReallyVisible(m); });
}

bool KivImage3::selectedMovableLayersContainPositionLockedLayers() const {
    for (const auto& merger : allMergers()) {
        if (merger->isContentType() && merger->isSelected() && merger->isPositionLocked()) return true;
        if (merger->isLayersGroupType() && groupContainsPositionLockedLayers(*merger)) return true;
    }
    return false;
}

// --- Selection and the active layer -----------------------------------------------------------------

void KivImage3::deselectLayers() {
    for (const auto& merger : allLayersAndGroupsAndAdjustments()) merger->deselect();
}

// Makes the merger the only selected one among layers, groups and adjustments; null just clears
// that selection. Nothing happens if it is already active. activeLayer_ is not assigned here:
// updateActiveLayer works it out from the selected flags.
void KivImage3::activateMerger(const std::shared_ptr<KivMerger>& merger, bool expand) {
    if (merger == activeLayer_) return;
    deselectLayers();
    if (merger) {
        merger->select();
        if (expand) merger->expandAllParentGroups();
    }
    updateLayersTreeView();
}

// Derives the active layer from the selection: exactly one selected merger becomes active, none or
// several leave no active layer. If the result is the present one, the method returns early and
// the drawable survives.
void KivImage3::updateActiveLayer() {
    std::shared_ptr<KivMerger> last;
    int count = 0;
    for (const auto& merger : allMergers()) {
        if (!merger->isSelected()) continue;
        ++count;
        last = merger;
    }
    const std::shared_ptr<KivMerger> candidate = count == 1 ? last : nullptr;
    if (candidate == activeLayer_) return;
    // An open effects edit belongs to the layer it opened on: it is applied first.
    if (isEditingLayerEffects() && candidate != layerEffectsEditLayer_.lock()) applyAndFinishEditingLayerEffects();
    // The order counts. deleteDrawableIfExists finds its layer through activeLayer_, so it must
    // run while the old layer is still set; addDrawableIfActiveToolNeedsIt reads the same field
    // and must see the new one. Swapped, the old layer would keep its drawable.
    deleteDrawableIfExists();
    activeLayer_ = candidate;
    addDrawableIfActiveToolNeedsIt();
}

// Gives the active layer the drawable the active tool asks for. Without a tool, in mode 1 or
// without a layer of the right type, nothing is created.
void KivImage3::addDrawableIfActiveToolNeedsIt() {
    const auto tool = activeTool();
    if (!tool) return;
    const int mode = tool->drawableMode();
    if (mode == 1) return;
    const auto layer = layerTypeActiveLayer();
    if (!layer) return;
    layer->addDrawableWithMode(mode, KivDrawableClass::classNamed(tool->drawableClass()));
    // The tool is prepared only after the layer has its drawable.
    tool->prepare();
}

void KivImage3::deleteDrawableIfExists() {
    if (const auto layer = layerTypeActiveLayer()) layer->deleteDrawable();
}

void KivImage3::updateActiveLayerSizeIfNecessary() {
    const auto layer = layerTypeActiveLayer();
    if (!layer) return;
    layer->updateSizeIfNecessary();
    // The selection's merger is updated only together with an active layer, because of the return
    // above. The cast of an unset selectable_ gives null and skips it.
    if (const auto mask = std::dynamic_pointer_cast<KivLoadContentMerger>(selectable_)) mask->updateSizeIfNecessary();
}

// Posts the notification that the layer tree changed, except in a preview document or while the
// flag holds it back.
void KivImage3::updateLayersTreeView() {
    if (preview_ || disableLayerTreeDidChangeNotification_) return;
    NotificationCenter::defaultCenter()->postNotificationName(LayerTreeDidChangeNotification);
}

// --- Undo details ------------------------------------------------------------------------------------

QJsonObject KivImage3::undoDetails() const {
    // Identifiers are stored instead of pointers, so updateFromUndoDetails can look the mergers up
    // in whatever tree exists by then.
    return {{QStringLiteral("selected"), QJsonArray::fromStringList(selectedLayersIdentifiers())},
            {QStringLiteral("expanded"), QJsonArray::fromStringList(expandedGroupsIdentifiers())}};
}

// Makes selection and expansion match the stored lists. Without details both lists are empty, so
// the selected mergers are deselected and the open groups closed. A stored identifier that no
// merger has any more is ignored.
void KivImage3::updateFromUndoDetails(const std::optional<QJsonObject>& details) {
    const QStringList selected = details ? stringsOf(details->value(QStringLiteral("selected"))) : QStringList();
    const QStringList expanded = details ? stringsOf(details->value(QStringLiteral("expanded"))) : QStringList();
    for (const auto& merger : allMergers()) {
        const bool select = selected.contains(merger->identifier());
        // Acts only where the state differs, so a merger that already matches gets neither
        // select() nor deselect().
        if (select && !merger->isSelected())
            merger->select();
        else if (!select && merger->isSelected())
            merger->deselect();
        if (const auto group = std::dynamic_pointer_cast<KivLayersGroup>(merger)) {
            const bool expand = expanded.contains(merger->identifier());
            if (expand && !group->isExpanded())
                group->expand();
            else if (!expand && group->isExpanded())
                group->deexpand();
        }
    }
    updateLayersTreeView();
}
