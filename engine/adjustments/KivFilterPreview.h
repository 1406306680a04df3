#pragma once

#include "engine/document/KivMerger.h"

class KivLoadContentMerger;
class KivOperation2;

// The live preview of a filter on a raster layer: a merger the layer shows in
// place of its pixels while the filter is edited. Its filter node runs the
// filter's operation on the layer's unfiltered content; with a selection the
// filtered pixels are kept inside it (outside with the inverted selection) and
// summed with the unfiltered pixels kept outside, so soft edges blend the two;
// a layer whose transparency is locked keeps its alpha under the filtered
// colour. The preview can be switched off and on: the filter node then passes
// the layer through.
class KivFilterPreview : public KivMerger {
public:
    struct Options {
        bool invertSelection = false;
        // The layer's transparency is locked and the filter does not ignore it.
        bool preserveTransparency = false;
    };

    static std::shared_ptr<KivFilterPreview> initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                           const std::shared_ptr<KivLoadContentMerger>& layer,
                                                           std::shared_ptr<KivOperation2> filterOperation,
                                                           Options options);
    ~KivFilterPreview() override;

    void cleanup() override;
    bool hasEffects() const override { return false; }
    QString description() const override;

    void connectNodes() override;
    void disconnectNodes() override;
    NodePtr mergeInputNode1() override;
    NodePtr mergeInputNode2() override;
    NodePtr realContentNode() override { return filterNode_; }
    KivOperationClassRef mergeNodeOperation() override;

    // The filter's values changed: the preview is drawn again.
    void refresh();
    // Puts a pass-through in place of the filter's operation; twice is once.
    void hideFilterPreview();
    // Gives the filter node its operation back; nothing without a hide before.
    void showFilterPreview();
    bool isPreviewHidden() const;

    const NodePtr& filterNode() const { return filterNode_; }
    const NodePtr& selectionNode() const { return filterSelectedNode_; }
    const NodePtr& invertSelectionNode() const { return layerWithoutSelectionNode_; }
    const NodePtr& lockAlphaNode() const { return lockAlphaNode_; }

protected:
    MergerPtr instantiate() const override;

private:
    // The mask's node when the layer is split by the selection; none when the
    // layer is the mask itself or nothing is selected.
    NodePtr maskNode() const;
    void createSelectionNodesIfNecessary();
    void createLockAlphaNodeIfNecessary();

    std::shared_ptr<KivLoadContentMerger> layer_;
    Options options_;
    NodePtr filterNode_;
    NodePtr filterSelectedNode_;
    NodePtr layerWithoutSelectionNode_;
    NodePtr lockAlphaNode_;
    bool cleanedUp_ = false;
};
