/*
 * Holds an ordered list of child layers, bottom first, and passes loading, saving, copying,
 * geometry changes and undo on to them, often together with the base class's own part. From the
 * full list it derives a second one, the connected children, which take part in the node graph.
 * That list is rebuilt on the first read after it was marked invalid, and the neighbour searches,
 * connected walks and node connection rely on it. Whether a child connects can depend on the
 * siblings below it and, for adjustments, on enclosing groups. Attaching and detaching keep the
 * list and the child's link to its group in step.
 */
#include "engine/document/KivGroupMerger.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivMergerImage.h"
#include "engine/document/KivTextLayer.h"
#include "engine/document/KivUnknownLayer.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"
#include "platform/CGGeometryDictionary.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cmath>

void KivGroupMerger::commonInit() {
    KivMerger::commonInit();
    connectedMergers_.clear();
    // Starts out invalid so that the first read of the connected list builds it from the children.
    connectedMergersArrayIsInvalid_ = true;
}

void KivGroupMerger::cleanup() {
    // The children are cleaned up while the group still holds them; the base class comes last.
    for (const auto& merger : mergers_) merger->cleanup();
    mergers_.clear();
    connectedMergers_.clear();
    KivMerger::cleanup();
}

void KivGroupMerger::initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
    KivMerger::initFromDictionary(dictionary, image);
    // The children need a shared pointer to this group, so the group must already be owned by one
    // when it is read; a constructor could not do this.
    const auto self = std::static_pointer_cast<KivGroupMerger>(shared_from_this());
    for (const QVariant& entry : dictionary.value(QStringLiteral("layers")).toList()) {
        const QVariantMap layer = entry.toMap();
        const auto mergerClass = KivMergerClass::classFromType(layer.value(QStringLiteral("type")).toString());
        // A layer of a type no class reads is kept as read, not lost at the next save.
        const MergerPtr child = mergerClass ? mergerClass->makeWithDictionary(layer, image)
                                            : KivUnknownLayer::makeWithStoredDictionary(layer, image);
        if (!child) continue;
        child->setGroupMerger(self);
        mergers_.push_back(child);
    }
}

// Builds the children from records listed top first, so they are walked backwards to get the
// bottom-first order of mergers_. A layer's mask becomes a child of its own directly above the
// layer: records [A, B with a mask] give [B, B's mask, A].
void KivGroupMerger::initFromPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                           const std::shared_ptr<KivMergerImage>& image) {
    KivMerger::initFromPSDDictionary(dictionary, srcFormat, image);
    const auto self = std::static_pointer_cast<KivGroupMerger>(shared_from_this());
    const auto append = [&](const MergerPtr& child) {
        child->setGroupMerger(self);
        mergers_.push_back(child);
    };
    const QVariantList entries = dictionary.value(QStringLiteral("layers")).toList();
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        const QVariantMap layer = entry->toMap();
        const int type = layer.value(QStringLiteral("type")).toInt();
        if (type == 0) {
            append(KivLayer3::initWithPSDDictionary(layer, srcFormat, image));
        } else if (type == 1 || type == 2) {
            append(KivLayersGroup::initWithPSDDictionary(layer, srcFormat, image));
        } else {
            continue;  // the end of a group, or a kind of record the program does not have
        }
        // Reached only when a layer or group was just appended, so the mask made below lands right
        // above its owner, where the searches for masks look for it.
        if (!layer.contains(QStringLiteral("mask"))) continue;
        const QVariantMap mask = layer.value(QStringLiteral("mask")).toMap();
        QVariantMap description{{QStringLiteral("bounds"), mask.value(QStringLiteral("bounds"))},
                                {QStringLiteral("containsAlpha"), false},
                                {QStringLiteral("layerDataPath"), mask.value(QStringLiteral("dataPath"))},
                                {QStringLiteral("name"), QStringLiteral("Mask")},
                                {QStringLiteral("numberOfChannels"), 1},
                                {QStringLiteral("opacity"), 255},
                                {QStringLiteral("visible"), mask.value(QStringLiteral("enabled"))},
                                {QStringLiteral("type"), 0},
                                {QStringLiteral("masking"), true}};
        if (mask.contains(QStringLiteral("tempName")))
            description.insert(QStringLiteral("tempName"), mask.value(QStringLiteral("tempName")));
        // A mask has one channel, so it is read with the one-component format and not with the
        // document's srcFormat.
        const auto maskLayer = KivLayer3::initWithPSDDictionary(description, KivPixelFormat::OneComponent8, image);
        maskLayer->properties()->setInteger(2, QStringLiteral("masking"));
        append(maskLayer);
    }
    // A root with no layer records at all gets one layer made from the complete image, covering
    // the whole document. The test is on the records, not on the children made from them, and
    // nested groups are left empty.
    if (!entries.isEmpty() || !isRootLayersType()) return;
    // Without an image the bounds come out as a zero rectangle.
    const CGSize size = image ? image->size() : CGSizeZero;
    QVariantMap background{
        {QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(CGRectMake(0, 0, size.width, size.height))},
        {QStringLiteral("containsAlpha"), dictionary.value(QStringLiteral("containsAlpha"))},
        {QStringLiteral("layerDataPath"), dictionary.value(QStringLiteral("completeImageDataPath"))},
        {QStringLiteral("name"), QStringLiteral("Background")},
        {QStringLiteral("numberOfChannels"), dictionary.value(QStringLiteral("numberOfChannels"))},
        {QStringLiteral("opacity"), 255},
        {QStringLiteral("visible"), 1},
        {QStringLiteral("type"), 0}};
    if (dictionary.contains(QStringLiteral("tempName")))
        background.insert(QStringLiteral("tempName"), dictionary.value(QStringLiteral("tempName")));
    const auto layer = KivLayer3::initWithPSDDictionary(background, srcFormat, image);
    // The Background is the sole child here, so it is also made the selected one.
    layer->properties()->setBool(true, QStringLiteral("selected"));
    append(layer);
}

// The base class copies the group's own state, then each child is copied and linked to the new
// group. The cast is unchecked, so the base copy must itself be a KivGroupMerger.
KivMerger::MergerPtr KivGroupMerger::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const MergerPtr copy = KivMerger::copyWithImage(image);
    const auto group = std::static_pointer_cast<KivGroupMerger>(copy);
    for (const auto& merger : mergers_) {
        const MergerPtr child = merger->copyWithImage(image);
        child->setGroupMerger(group);
        group->mergers_.push_back(child);
    }
    return copy;
}

// Each child's dictionary is stored in list order, the order initFromDictionary reads it back in.
// "layers" is inserted after the base class has filled the map, so it replaces an entry of that
// name.
QVariantMap KivGroupMerger::dictionaryValue() {
    QVariantList layers;
    for (const auto& merger : mergers_) layers.append(merger->dictionaryValue());
    QVariantMap dictionary = KivMerger::dictionaryValue();
    dictionary.insert(QStringLiteral("layers"), layers);
    return dictionary;
}

// Groups recurse so that layers at every depth get the image; setImage alone would reach just the
// merger it is called on.
void KivGroupMerger::setImageOfTree(const std::shared_ptr<KivMergerImage>& image) {
    setImage(image);
    for (const auto& merger : mergers_) {
        if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(merger))
            group->setImageOfTree(image);
        else
            merger->setImage(image);
    }
}

// --- Children
// ---------------------------------------------------------------------------

KivMerger::MergerPtr KivGroupMerger::mergerAtIndex(std::size_t index) const {
    return index < mergers_.size() ? mergers_[index] : nullptr;
}

// Compares addresses, not contents, and looks at direct children only; a merger deeper in the tree
// gives NotFound.
std::size_t KivGroupMerger::indexOfMerger(const KivMerger& merger) const {
    for (std::size_t i = 0; i < mergers_.size(); ++i)
        if (mergers_[i].get() == &merger) return i;
    return NotFound;
}

// Inserts at the index, cut down to the list's length: index 9 in a list of 3 appends. The merger
// is not taken out of a former group here, so detach it there first or both lists will hold it.
void KivGroupMerger::attachMerger(const MergerPtr& merger, std::size_t index) {
    if (!merger) return;
    mergers_.insert(mergers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, mergers_.size())), merger);
    merger->setGroupMerger(std::static_pointer_cast<KivGroupMerger>(shared_from_this()));
    // A merger that already has a merge node brings it along, and is marked to be redrawn in full
    // once it is connected again.
    if (merger->hasMergeNode()) merger->setDirtyAllAfterReconnect(true);
}

// Takes the merger out of the list and clears its link to the group. The link is cleared even when
// the merger is not a direct child.
void KivGroupMerger::detachMerger(const MergerPtr& merger) {
    if (!merger) return;
    // Done first, while the node is still connected; after the detachment the area the merger
    // covered could no longer be marked dirty through it.
    if (merger->hasMergeNode() && merger->isConnected())
        if (const auto node = merger->mergeNode()) node->dirtyAll();
    const std::size_t index = indexOfMerger(*merger);
    if (index != NotFound) mergers_.erase(mergers_.begin() + static_cast<std::ptrdiff_t>(index));
    merger->setGroupMerger({});
}

// Takes a group apart from the inside out: the children are deleted from it before it is detached
// itself, so no descendant keeps a link to a deleted group.
void KivGroupMerger::deleteMerger(const MergerPtr& merger) {
    if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(merger)) {
        // A copy, because each deletion erases from group->mergers_ and would invalidate an
        // iteration over it. It also keeps each child alive during its own deletion.
        const MergerList children = group->mergers_;
        for (const auto& child : children) group->deleteMerger(child);
    }
    detachMerger(merger);
}

// Puts the merger directly above "over": in [A, B, C], over A means index 1. With no "over", or
// one that is not a child here, it goes on top.
void KivGroupMerger::addMerger(const MergerPtr& merger, const MergerPtr& over) {
    const std::size_t index = over ? indexOfMerger(*over) : NotFound;
    attachMerger(merger, index == NotFound ? mergers_.size() : index + 1);
}

// Collects the unbroken run of masks right above the merger, connected or not. A clipping mask
// ends the run: for A in [A, clipping mask, mask] the result is empty, while
// connectedMaskMergersOverMerger steps past the clipping mask.
KivMerger::MergerList KivGroupMerger::maskMergersOverMerger(const KivMerger& merger) const {
    MergerList masks;
    const std::size_t index = indexOfMerger(merger);
    if (index == NotFound) return masks;
    for (std::size_t i = index + 1; i < mergers_.size() && mergers_[i]->isMask(); ++i) masks.push_back(mergers_[i]);
    return masks;
}

// --- Connectivity
// -----------------------------------------------------------------------

bool KivGroupMerger::shouldConnectMerger(const KivMerger& merger) const {
    if (!merger.hasEffects() || !merger.isEnabled()) return false;
    const std::size_t index = indexOfMerger(merger);
    if (index == NotFound) return false;
    // The unchecked cast relies on isGroupMergerType being true for KivGroupMerger objects only.
    if (merger.isGroupMergerType()) return shouldConnectGroupMerger(static_cast<const KivGroupMerger&>(merger));
    if (merger.isMaskOrClippingMask()) return shouldConnectMaskingMerger(index);
    if (merger.isAdjustmentType()) return shouldConnectAdjustmentMerger(index);
    return true;
}

// One connecting child is enough; an empty group, or one whose children all drop out, stays out of
// the graph.
bool KivGroupMerger::shouldConnectGroupMerger(const KivGroupMerger& group) const {
    return std::any_of(group.mergers_.begin(), group.mergers_.end(),
                       [&group](const MergerPtr& child) { return group.shouldConnectMerger(*child); });
}

// A mask or clipping mask follows the layer it acts on, the nearest one below that is neither. In
// [A, clipping mask, mask], the mask at index 2 passes over index 1 and takes A's answer. With no
// such layer below there is nothing to mask, and it stays out.
bool KivGroupMerger::shouldConnectMaskingMerger(std::size_t index) const {
    for (std::size_t i = index; i-- > 0;)
        if (!mergers_[i]->isMaskOrClippingMask()) return shouldConnectMerger(*mergers_[i]);
    return false;
}

// An adjustment needs something beneath it to adjust. Any connecting sibling below will do;
// failing that, a pass-through group lets it look further down, into the groups around it.
bool KivGroupMerger::shouldConnectAdjustmentMerger(std::size_t index) const {
    for (std::size_t i = 0; i < index; ++i)
        if (shouldConnectMerger(*mergers_[i])) return true;
    if (!isPassThrough() || isRootLayersType()) return false;
    const KivGroupMerger* current = this;
    // Climbs as long as the group sits at the bottom of its parent. The first level with a sibling
    // beneath settles the matter by that one neighbour: if the group is at index 2, the child at
    // index 1 is asked. Reaching the bottom of the root means there is nothing below.
    for (auto parent = current->groupMerger(); parent; parent = current->groupMerger()) {
        const std::size_t at = parent->indexOfMerger(*current);
        if (at == NotFound) return false;
        if (at >= 1) return parent->shouldConnectMerger(*parent->mergers_[at - 1]);
        if (parent->isRootLayersType()) return false;
        current = parent.get();
    }
    return false;
}

// Rebuilds the connected list in child order. Connecting groups rebuild theirs too, even if still
// marked valid, so the lists agree down the connected tree; a group that does not connect is not
// visited.
void KivGroupMerger::updateConnectedMergers() {
    connectedMergers_.clear();
    for (const auto& merger : mergers_) {
        if (!shouldConnectMerger(*merger)) continue;
        if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(merger)) group->updateConnectedMergers();
        connectedMergers_.push_back(merger);
    }
    connectedMergersArrayIsInvalid_ = false;
}

// Returns the cached list itself, not a copy. A later rebuild changes it in place, so don't keep
// the reference or its iterators across a change to the layers. Within one query, repeated calls
// are fine: the first one clears the invalid mark.
const KivMerger::MergerList& KivGroupMerger::connectedMergersArray() const {
    if (connectedMergersArrayIsInvalid_) const_cast<KivGroupMerger*>(this)->updateConnectedMergers();
    return connectedMergers_;
}

KivMerger::MergerPtr KivGroupMerger::connectedMergerAtIndex(std::size_t index) const {
    const auto& list = connectedMergersArray();
    return index < list.size() ? list[index] : nullptr;
}

std::size_t KivGroupMerger::indexOfConnectedMerger(const KivMerger& merger) const {
    const auto& list = connectedMergersArray();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &merger) return i;
    return NotFound;
}

// --- Neighbourhood
// -----------------------------------------------------------------------

KivMerger::MergerPtr KivGroupMerger::lastConnectedNotClippingNorMaskMerger() const {
    const auto& list = connectedMergersArray();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->isMaskOrClippingMask()) return *it;
    return nullptr;
}

KivMerger::MergerPtr KivGroupMerger::topMostConnectedNotMaskingMerger() const {
    if (connectedMergersArray().empty()) return nullptr;
    return lastConnectedNotClippingNorMaskMerger();
}

// Collects the run of masks and clipping masks directly above the merger, going upward. In [A, m,
// n, B] with m and n masking, A gets m, n.
KivMerger::MergerList KivGroupMerger::connectedMaskingMergersOverMerger(const KivMerger& merger) const {
    MergerList run;
    const auto& list = connectedMergersArray();
    const std::size_t index = indexOfConnectedMerger(merger);
    if (index == NotFound) return run;
    for (std::size_t i = index + 1; i < list.size() && list[i]->isMaskOrClippingMask(); ++i) run.push_back(list[i]);
    return run;
}

// The same kind of run going downward, nearest first: in [A, m, n, B], B gets n, m. The order is
// the reverse of the upward search, which matters to callers that use the first or last entry.
KivMerger::MergerList KivGroupMerger::connectedMaskingMergersBelowMerger(const KivMerger& merger) const {
    MergerList run;
    const auto& list = connectedMergersArray();
    const std::size_t index = indexOfConnectedMerger(merger);
    if (index == NotFound) return run;
    // The index is unsigned, so it is tested before being decremented; a plain i >= 0 would never
    // end the loop.
    for (std::size_t i = index; i-- > 0 && list[i]->isMaskOrClippingMask();) run.push_back(list[i]);
    return run;
}

namespace {
KivMerger::MergerList filtered(const KivMerger::MergerList& list, bool masks) {
    KivMerger::MergerList out;
    for (const auto& merger : list)
        if (masks ? merger->isMask() : merger->isClippingMask()) out.push_back(merger);
    return out;
}
}  // namespace

// This and the next three take the mixed run first and filter it afterwards, so a mask lying
// beyond a clipping mask is still found, and the other way round. The order of the run is kept.
KivMerger::MergerList KivGroupMerger::connectedMaskMergersOverMerger(const KivMerger& merger) const {
    return filtered(connectedMaskingMergersOverMerger(merger), true);
}
KivMerger::MergerList KivGroupMerger::connectedClippingMaskMergersOverMerger(const KivMerger& merger) const {
    return filtered(connectedMaskingMergersOverMerger(merger), false);
}
KivMerger::MergerList KivGroupMerger::connectedMaskMergersBelowMerger(const KivMerger& merger) const {
    return filtered(connectedMaskingMergersBelowMerger(merger), true);
}
KivMerger::MergerList KivGroupMerger::connectedClippingMaskMergersBelowMerger(const KivMerger& merger) const {
    return filtered(connectedMaskingMergersBelowMerger(merger), false);
}

KivMerger::MergerPtr KivGroupMerger::lastConnectedClippingMergerOverMerger(const KivMerger& merger) const {
    const auto clips = connectedClippingMaskMergersOverMerger(merger);
    // The run goes upward, so its last entry is the topmost clipping mask.
    return clips.empty() ? nullptr : clips.back();
}

// Skips masking layers on the way down: in [A, clipping mask, B], the answer for B is A.
KivMerger::MergerPtr KivGroupMerger::connectedNotMaskingMergerBelowMerger(const KivMerger& merger) const {
    const auto& list = connectedMergersArray();
    const std::size_t index = indexOfConnectedMerger(merger);
    if (index == NotFound) return nullptr;
    for (std::size_t i = index; i-- > 0;)
        if (!list[i]->isMaskOrClippingMask()) return list[i];
    return nullptr;
}

// Leaves the group only when the merger is at the very bottom of the connected list and the group
// is pass-through; the parent is then asked what lies below this group, by the same rule. With
// anything beneath the merger here, the search stays inside, even if it finds masking layers only
// and returns null.
KivMerger::MergerPtr KivGroupMerger::connectedNotMaskingMergerBelowMergerInAllGroups(const KivMerger& merger) const {
    const std::size_t index = indexOfConnectedMerger(merger);
    if (index == NotFound) return nullptr;
    if (index > 0) return connectedNotMaskingMergerBelowMerger(merger);
    if (!isPassThrough()) return nullptr;
    const auto parent = groupMerger();
    return parent ? parent->connectedNotMaskingMergerBelowMergerInAllGroups(*this) : nullptr;
}

KivMerger::MergerPtr KivGroupMerger::connectedMergerOverMerger(const KivMerger& merger) const {
    const std::size_t index = indexOfConnectedMerger(merger);
    // For the top merger, index + 1 is past the end, which connectedMergerAtIndex answers with
    // null.
    return index == NotFound ? nullptr : connectedMergerAtIndex(index + 1);
}

KivMerger::MergerPtr KivGroupMerger::connectedMergerBelowMerger(const KivMerger& merger) const {
    const std::size_t index = indexOfConnectedMerger(merger);
    // Index 0 is tested first because subtracting from it would wrap the unsigned value round.
    return index == NotFound || index == 0 ? nullptr : connectedMergerAtIndex(index - 1);
}

// --- Walks
// -------------------------------------------------------------------------------------

void KivGroupMerger::walk(const MergerList& list, bool connected, MergerList& out) {
    for (const auto& merger : list) {
        if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(merger))
            walk(connected ? group->connectedMergersArray() : group->mergers_, connected, out);
        out.push_back(merger);
    }
}

KivMerger::MergerList KivGroupMerger::allDescendants() const {
    MergerList out;
    walk(mergers_, false, out);
    return out;
}

std::vector<std::shared_ptr<KivGroupMerger>> KivGroupMerger::allGroupDescendants() const {
    std::vector<std::shared_ptr<KivGroupMerger>> groups;
    for (const auto& merger : allDescendants())
        if (merger->isLayersGroupType()) groups.push_back(std::static_pointer_cast<KivGroupMerger>(merger));
    return groups;
}

KivMerger::MergerList KivGroupMerger::allConnectedDescendants() const {
    MergerList out;
    walk(connectedMergersArray(), true, out);
    return out;
}

// The enabled test applies to this group's direct children only. Below an enabled group everything
// is listed, disabled layers included; a disabled group is left out with all its contents.
KivMerger::MergerList KivGroupMerger::allEnabledDescendants() const {
    MergerList out;
    for (const auto& merger : mergers_) {
        if (!merger->hasEffects() || !merger->isEnabled()) continue;
        if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(merger)) walk(group->mergers_, false, out);
        out.push_back(merger);
    }
    return out;
}

bool KivGroupMerger::isPassThrough() const { return blending() == KivBlendingPassThrough; }

// True for a pass-through group below the root that has nothing of its own to apply: no connected
// mask or clipping mask, no other enabled effect, and no shown chain. A missing effects set counts
// as no effect.
bool KivGroupMerger::showsChildrenInPlace() const {
    if (!isPassThrough() || isRootLayersType() || hasConnectedClippingMask() || hasConnectedMask()) return false;
    if (const auto set = effects(); set && set->isAnyOtherEffectEnabled()) return false;
    return !groupChainIsShown();
}

// --- Graph, geometry, undo
// -----------------------------------------------------------------------

void KivGroupMerger::connectNodes() {
    if (nodesConnected()) return;
    for (const auto& merger : connectedMergersArray()) merger->connectNodes();
    KivMerger::connectNodes();
}

void KivGroupMerger::disconnectNodes() {
    // Goes through the current connected list, so call this before that list is marked invalid: a
    // rebuilt list that has lost a child would leave the child's nodes connected.
    for (const auto& merger : connectedMergersArray()) merger->disconnectNodes();
    KivMerger::disconnectNodes();
}

void KivGroupMerger::updateParametersIfNecessary() {
    // Runs over all children, not just the connected ones, before the group's own parameters.
    for (const auto& merger : mergers_) merger->updateParametersIfNecessary();
    KivMerger::updateParametersIfNecessary();
}

// Each child's effects are transformed by the group holding it, so this group's own effects are
// left to its parent.
void KivGroupMerger::transform(const KivPerspectiveTransform& transform, int interpolation) {
    for (const auto& merger : mergers_) {
        merger->transform(transform, interpolation);
        if (merger->hasEffects() && merger->effects()) merger->effects()->transformWithPerspectiveTransform(transform);
    }
}

void KivGroupMerger::offsetBy(CGPoint offset) {
    for (const auto& merger : mergers_) merger->offsetBy(offset);
}

void KivGroupMerger::cropToRect(CGRect rect) {
    for (const auto& merger : mergers_) merger->cropToRect(rect);
}

// Every child is given the same target size, and the group's own part follows.
void KivGroupMerger::resizeTo(CGSize size, int interpolation, float resolution) {
    for (const auto& merger : mergers_) merger->resizeTo(size, interpolation, resolution);
    KivMerger::resizeTo(size, interpolation, resolution);
}

void KivGroupMerger::resizeWithScale(CGPoint scale, int interpolation, float resolution) {
    for (const auto& merger : mergers_) {
        if (const auto group = std::dynamic_pointer_cast<KivGroupMerger>(merger)) {
            group->resizeWithScale(scale, interpolation, resolution);
        } else if (const auto text = std::dynamic_pointer_cast<KivTextLayer>(merger)) {
            // Text is laid out again at the new size, not resampled.
            text->resizeWithScale(CGSizeMake(scale.x, scale.y), int(std::lround(resolution)));
        } else if (const auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) {
            // The new size is worked out from the current rectangle and rounded to whole units: a
            // width of 101 at scale 0.5 gives 50.5, so 51.
            const CGRect rect = content->rectInDocumentSpace();
            content->resizeTo(CGSizeMake(std::round(scale.x * rect.size.width), std::round(scale.y * rect.size.height)),
                              interpolation, resolution);
        }
        // Applies to every kind of child, nested groups included; this group's own effects are not
        // scaled here.
        if (merger->hasEffects() && merger->effects()) merger->effects()->resizeWithScale(scale.x, scale.y);
    }
}

// Records the children, the group and its effect values inside one undo grouping, so that a single
// undo restores them together. Without a document or undo manager the values are still passed on,
// just ungrouped. Keep begin and end paired: an early return between them would leave the grouping
// open.
void KivGroupMerger::addFullUndo() {
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (undoManager) undoManager->beginUndoGrouping();
    for (const auto& merger : mergers_) merger->addFullUndo();
    KivMerger::addFullUndo();
    addEffectsValuesFullUndo();
    if (undoManager) undoManager->endUndoGrouping();
}
