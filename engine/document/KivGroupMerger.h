#pragma once

#include "engine/document/KivMerger.h"

#include <cstddef>
#include <limits>

// A node with an ordered list of children, bottom first (index 0 the lowest),
// that decides which of them take part in the compositing graph and answers
// the neighbourhood questions their merge nodes are wired from. The base of
// layer groups and of the root.
class KivGroupMerger : public KivMerger {
public:
    // The marker of a child that is not in the list.
    static constexpr std::size_t NotFound = std::numeric_limits<std::size_t>::max();

    void commonInit() override;
    void cleanup() override;
    void initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) override;
    // Children from the PSD reader's layer list (top-most first): layers and
    // folders, each layer mask as a mask layer directly above its layer; group
    // end records are left out. The root of a file without layers gets one
    // selected layer "Background" of the merged image.
    void initFromPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                               const std::shared_ptr<KivMergerImage>& image) override;
    MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const override;
    QVariantMap dictionaryValue() override;
    bool usePropertiesUndo() const override { return true; }
    bool isGroupMergerType() const override { return true; }
    // The group and every child belong to the image.
    void setImageOfTree(const std::shared_ptr<KivMergerImage>& image);

    // --- Children
    // -------------------------------------------------------------------------
    const MergerList& mergersArray() const { return mergers_; }
    std::size_t numberOfMergers() const { return mergers_.size(); }
    MergerPtr mergerAtIndex(std::size_t index) const;
    std::size_t indexOfMerger(const KivMerger& merger) const;
    MergerPtr topMostMerger() const { return mergers_.empty() ? nullptr : mergers_.back(); }
    // Inserts at min(index, count) and links the child to this group.
    void attachMerger(const MergerPtr& merger, std::size_t index);
    void detachMerger(const MergerPtr& merger);
    // Detaches the child after emptying it, from the inside out, when it is a
    // group.
    void deleteMerger(const MergerPtr& merger);
    // Directly above `over`, or on top without one.
    void addMerger(const MergerPtr& merger, const MergerPtr& over);
    // The run of masks directly above the child, nearest first, among all
    // children.
    MergerList maskMergersOverMerger(const KivMerger& merger) const;

    // --- Connectivity
    // ---------------------------------------------------------------------
    bool shouldConnectMerger(const KivMerger& merger) const;
    void updateConnectedMergers();
    const MergerList& connectedMergersArray() const;
    void invalidateConnectedMergers() { connectedMergersArrayIsInvalid_ = true; }
    // Forgets the connected children until the next update.
    void emptyConnectedMergers() {
        connectedMergers_.clear();
        connectedMergersArrayIsInvalid_ = false;
    }
    std::size_t numberOfConnectedMergers() const { return connectedMergersArray().size(); }
    MergerPtr connectedMergerAtIndex(std::size_t index) const;
    std::size_t indexOfConnectedMerger(const KivMerger& merger) const;
    bool isMergerConnected(const KivMerger& merger) const { return indexOfConnectedMerger(merger) != NotFound; }

    // --- Neighbourhood (connected children)
    // -----------------------------------------------
    MergerPtr lastConnectedNotClippingNorMaskMerger() const;
    MergerPtr topMostConnectedNotMaskingMerger() const;
    MergerList connectedMaskingMergersOverMerger(const KivMerger& merger) const;
    MergerList connectedMaskMergersOverMerger(const KivMerger& merger) const;
    MergerList connectedClippingMaskMergersOverMerger(const KivMerger& merger) const;
    MergerPtr lastConnectedClippingMergerOverMerger(const KivMerger& merger) const;
    MergerList connectedMaskingMergersBelowMerger(const KivMerger& merger) const;
    MergerList connectedMaskMergersBelowMerger(const KivMerger& merger) const;
    MergerList connectedClippingMaskMergersBelowMerger(const KivMerger& merger) const;
    MergerPtr connectedNotMaskingMergerBelowMerger(const KivMerger& merger) const;
    MergerPtr connectedNotMaskingMergerBelowMergerInAllGroups(const KivMerger& merger) const;
    MergerPtr connectedMergerOverMerger(const KivMerger& merger) const;
    MergerPtr connectedMergerBelowMerger(const KivMerger& merger) const;

    // --- Walks
    // ----------------------------------------------------------------------------------
    // Every node below, each group after all of its own descendants.
    MergerList allDescendants() const;
    std::vector<std::shared_ptr<KivGroupMerger>> allGroupDescendants() const;
    MergerList allConnectedDescendants() const;
    MergerList allEnabledDescendants() const;
    bool isPassThrough() const;
    // A pass-through group shows its children in place, each blended with what
    // lies below the group; with layers clipped to it, a mask over it, effects
    // of its own switched on, or inside a group that is composited as one
    // layer, it is itself composited as one layer from its children's group
    // chain, so that its mask and effects act on that picture.
    bool showsChildrenInPlace() const;

    // --- Graph, geometry, undo
    // ---------------------------------------------------------------
    void connectNodes() override;
    void disconnectNodes() override;
    void updateParametersIfNecessary() override;
    void transform(const KivPerspectiveTransform& transform, int interpolation) override;
    void offsetBy(CGPoint offset) override;
    void cropToRect(CGRect rect) override;
    void resizeTo(CGSize size, int interpolation, float resolution) override;
    // Groups recurse; content layers resize to their rectangle scaled and rounded.
    void resizeWithScale(CGPoint scale, int interpolation, float resolution);
    void addFullUndo() override;

private:
    bool shouldConnectGroupMerger(const KivGroupMerger& group) const;
    bool shouldConnectMaskingMerger(std::size_t index) const;
    bool shouldConnectAdjustmentMerger(std::size_t index) const;
    static void walk(const MergerList& list, bool connected, MergerList& out);

    MergerList mergers_;
    mutable MergerList connectedMergers_;
    mutable bool connectedMergersArrayIsInvalid_ = true;
};
