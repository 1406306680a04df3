#pragma once

#include "engine/document/KivMerger.h"
#include "engine/graph/KivOperationClassRef.h"
#include "platform/CGRect.h"

class KivLoadContentMerger;

// The live preview of a transformation of a raster layer or of the selection
// mask: a merger attached to the layer while it is transformed, whose merge node
// the layer shows in place of its own pixels. Its transform node runs the
// transformation on the untouched layer; with a selection the layer is split
// into the selected part and the rest, so that only the selected part moves
// (leaving a hole where it was), or, for kinds that clip to the selection, the
// whole layer is transformed and shown only inside it. Kinds supply the
// transform operation and the clipping rule; applying writes the pixels.
class KivTransformable2 : public KivMerger {
public:
    ~KivTransformable2() override;
    // The kind's merger for the layer: the transform node made with the kind's
    // operation, the content bounds taken from the selection when the document
    // has one, else from the layer.
    template <class T>
    static std::shared_ptr<T> initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                            const std::shared_ptr<KivLoadContentMerger>& merger) {
        auto made = makeWithImage<T>(image);
        made->initWithMerger(merger);
        return made;
    }

    void cleanup() override;
    bool hasEffects() const override { return false; }
    QString description() const override;

    // The kind's transform operation.
    virtual KivOperationClassRef transformOperationClass() const;
    // Whether the whole layer is transformed and shown only inside the
    // selection, rather than the selected part cut out and moved.
    virtual bool clipToSelection() const;

    void connectNodes() override;
    void disconnectNodes() override;
    void updateOperationsParameters() override;
    NodePtr mergeInputNode1() override;
    NodePtr mergeInputNode2() override;
    NodePtr realContentNode() override { return transformNode_; }
    KivOperationClassRef mergeNodeOperation() override;
    // Records the layer's whole content for undo; kinds then write the result.
    virtual void applyTransforming();
    // What applyTransforming does but the undo record, for a kind whose commit
    // hands the layer a whole new buffer and records the old one itself.
    void prepareToReplaceContent();

    const std::shared_ptr<KivLoadContentMerger>& merger() const { return merger_; }
    const NodePtr& transformNode() const { return transformNode_; }
    CGRect mergerContentBounds() const { return mergerContentBounds_; }
    void setMergerContentBounds(CGRect bounds) { mergerContentBounds_ = bounds; }
    // Keeps the selected part in the rest as well (a duplicating move); takes
    // effect when the selection nodes are made.
    bool dontCutSelectedPart() const { return dontCutSelectedPart_; }
    void setDontCutSelectedPart(bool value) { dontCutSelectedPart_ = value; }
    const NodePtr& layerSelectedNode() const { return layerSelectedNode_; }
    const NodePtr& layerWithoutSelectionNode() const { return layerWithoutSelectionNode_; }

protected:
    void initWithMerger(const std::shared_ptr<KivLoadContentMerger>& merger);
    void buildProperties() override;

private:
    // The mask's node when the layer is split by the selection; none when the
    // layer is the mask itself or nothing is selected.
    NodePtr selectionNode() const;
    void createSelectionNodesIfNecessary();

    std::shared_ptr<KivLoadContentMerger> merger_;
    NodePtr transformNode_;
    CGRect mergerContentBounds_ = CGRectNull;
    bool cleanedUp_ = false;
    NodePtr layerSelectedNode_;
    NodePtr layerWithoutSelectionNode_;
    bool dontCutSelectedPart_ = false;
};
