#pragma once

#include "engine/document/KivGroupMerger.h"

#include <functional>

class KivDisplay;
class KivSelectable;

// The root of a document's layer tree: a group of the top-level layers that is
// not itself a layer. It owns the display, joins the top of the tree to it,
// connects and disconnects the whole graph in one pass and applies whole-image
// geometry changes to the display and every layer.
class KivRootLayers : public KivGroupMerger {
public:
    static std::shared_ptr<KivRootLayers> initWithImage(const std::shared_ptr<KivMergerImage>& image) {
        return makeWithImage<KivRootLayers>(image);
    }
    static std::shared_ptr<KivRootLayers> initWithDictionary(const QVariantMap& dictionary,
                                                             const std::shared_ptr<KivMergerImage>& image) {
        return makeWithDictionary<KivRootLayers>(dictionary, image);
    }

    static std::shared_ptr<KivRootLayers> initWithPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                                                const std::shared_ptr<KivMergerImage>& image) {
        return makeWithPSDDictionary<KivRootLayers>(dictionary, srcFormat, image);
    }

    void commonInit() override;
    void cleanup() override;
    bool hasEffects() const override { return false; }
    bool hasMergeNode() const override { return false; }
    bool isRootLayersType() const override { return true; }
    QString description() const override { return name() + QStringLiteral(" Layer's Group"); }
    std::shared_ptr<KivDisplay> display() const { return display_; }

    // The selection mask the root connects and disconnects with the tree; none without.
    void setSelectionMaskProvider(std::function<std::shared_ptr<KivSelectable>()> provider) {
        selectionMask_ = std::move(provider);
    }

    void reconnectNodes();
    void connectNodes() override;
    void disconnectNodes() override;
    // Every group of the tree drops its list first, then the root's is rebuilt.
    void updateConnectedMergersOfTree();
    void dirtyAfterReconnect();
    void updateParametersIfNecessary() override;

    void resizeTo(CGSize size, int interpolation, float resolution) override;
    void transform(const KivPerspectiveTransform& transform, int interpolation) override;
    void offsetBy(CGPoint offset) override;
    void cropToRect(CGRect rect) override;
    void addFullUndo() override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivRootLayers>(); }

private:
    std::shared_ptr<KivSelectable> selectionMask() const { return selectionMask_ ? selectionMask_() : nullptr; }

    std::shared_ptr<KivDisplay> display_;
    std::function<std::shared_ptr<KivSelectable>()> selectionMask_;
};
