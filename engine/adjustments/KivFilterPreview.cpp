/*
 * Wires the nodes that carry a layer's content through a filter to the merge node. connectNodes()
 * leads the layer's node into the filter node, then through the alpha lock if asked for, and with
 * a selection splits the result into a filtered and an unfiltered branch. mergeInputNode1(),
 * mergeInputNode2() and mergeNodeOperation() choose from the same maskNode() and options, so a
 * change to one choice must be made in all of them. The branch nodes are made on first need and
 * kept until cleanup().
 */
#include "engine/adjustments/KivFilterPreview.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivMaskTopOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivSumMergeOperation.h"

namespace {
KivMerger::NodePtr namedNode(const QString& name, const std::shared_ptr<KivOperation2>& operation) {
    auto node = KivNode3::createNode();
    node->setName(name);
    node->setOperation(operation);
    return node;
}
}  // namespace

std::shared_ptr<KivFilterPreview> KivFilterPreview::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                                  const std::shared_ptr<KivLoadContentMerger>& layer,
                                                                  std::shared_ptr<KivOperation2> filterOperation,
                                                                  Options options) {
    if (!layer || !filterOperation) return nullptr;
    auto made = makeWithImage<KivFilterPreview>(image);
    made->layer_ = layer;
    made->options_ = options;
    made->filterNode_ = namedNode(filterOperation->name().isEmpty() ? QStringLiteral("Filter Node") : filterOperation->name(),
                                  filterOperation);
    return made;
}

// The call resolves to this class's cleanup() even in a destructor, and does nothing if the
// preview was cleaned up before.
KivFilterPreview::~KivFilterPreview() { cleanup(); }

// The new preview has no layer and no filter node, so its connectNodes() returns at once.
KivMerger::MergerPtr KivFilterPreview::instantiate() const { return std::make_shared<KivFilterPreview>(); }

void KivFilterPreview::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // The filter's operation stays the filter's: only the nodes go.
    if (filterNode_ && filterNode_->operationBak()) showFilterPreview();
    // Pointers to the members, not copies, so that reset() empties the members themselves.
    for (NodePtr* node : {&filterNode_, &filterSelectedNode_, &layerWithoutSelectionNode_, &lockAlphaNode_})
        if (*node) {
            (*node)->cleanup();
            node->reset();
        }
    layer_.reset();
    KivMerger::cleanup();
}

QString KivFilterPreview::description() const { return name() + QStringLiteral(" Filterable"); }

KivMerger::NodePtr KivFilterPreview::maskNode() const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    if (!document || !layer_ || layer_->isSelectableType() || !document->hasSelection()) return nullptr;
    const auto& mask = document->selectable();
    return mask ? mask->firstMipmapNode() : nullptr;
}

void KivFilterPreview::createSelectionNodesIfNecessary() {
    // Both selection nodes are made together, so testing one is enough.
    if (filterSelectedNode_) return;
    const std::shared_ptr<KivOperation2> inside = KivMaskMonoOperation::createOperation();
    const std::shared_ptr<KivOperation2> outside = KivMaskMonoInvertedOperation::createOperation();
    // Inverting only swaps the two mask operations; the wiring stays the same. Where the mask is
    // 0.25, the filtered branch then weighs 0.75 and the unfiltered one 0.25.
    filterSelectedNode_ =
        namedNode(QStringLiteral("Filterable Selection Node"), options_.invertSelection ? outside : inside);
    layerWithoutSelectionNode_ =
        namedNode(QStringLiteral("Filterable Invert Selection Node"), options_.invertSelection ? inside : outside);
}

void KivFilterPreview::createLockAlphaNodeIfNecessary() {
    if (!lockAlphaNode_)
        lockAlphaNode_ = namedNode(QStringLiteral("Filterable Lock Alpha Node"), KivMaskTopOperation::createOperation());
}

void KivFilterPreview::connectNodes() {
    // Connecting twice would give the nodes their inputs again, hence the first test.
    if (nodesConnected() || !layer_ || !filterNode_) return;
    const NodePtr layer = layer_->firstMipmapNode();
    if (!layer) return;
    layer->connectToParentNode(filterNode_);
    NodePtr filtered = filterNode_;
    if (options_.preserveTransparency) {
        // The filtered colour under the layer's own alpha.
        createLockAlphaNodeIfNecessary();
        // The calls name no input slot, so their order matters: filtered colour before the layer
        // here, content before the mask in the selection nodes below.
        filterNode_->connectToParentNode(lockAlphaNode_);
        layer->connectToParentNode(lockAlphaNode_);
        filtered = lockAlphaNode_;
    }
    if (const NodePtr mask = maskNode()) {
        createSelectionNodesIfNecessary();
        // The mask is a merger with nodes of its own, which must be connected for its node to
        // deliver pixels. selectable() is not null here, as maskNode() found a node in it.
        if (const auto document = std::dynamic_pointer_cast<KivImage3>(image())) document->selectable()->connectNodes();
        filtered->connectToParentNode(filterSelectedNode_);
        mask->connectToParentNode(filterSelectedNode_);
        layer->connectToParentNode(layerWithoutSelectionNode_);
        mask->connectToParentNode(layerWithoutSelectionNode_);
    }
    KivMerger::connectNodes();
}

void KivFilterPreview::disconnectNodes() {
    // The nodes are kept, so a later connectNodes() wires the same ones again.
    for (const NodePtr& node : {filterNode_, filterSelectedNode_, layerWithoutSelectionNode_, lockAlphaNode_})
        if (node) node->disconnect();
    KivMerger::disconnectNodes();
}

KivMerger::NodePtr KivFilterPreview::mergeInputNode1() {
    // The nodes are created here too, so the answer does not depend on connectNodes() having run.
    // With a selection this is the unfiltered branch; the alpha lock then sits inside the filtered
    // one.
    if (maskNode()) {
        createSelectionNodesIfNecessary();
        return layerWithoutSelectionNode_;
    }
    if (options_.preserveTransparency) {
        createLockAlphaNodeIfNecessary();
        return lockAlphaNode_;
    }
    return filterNode_;
}

KivMerger::NodePtr KivFilterPreview::mergeInputNode2() {
    if (!maskNode()) return nullptr;
    createSelectionNodesIfNecessary();
    return filterSelectedNode_;
}

KivOperationClassRef KivFilterPreview::mergeNodeOperation() {
    // The two branches' weights add up to one, so a plain sum is the blend: at a mask of 0.25 it
    // gives a quarter filtered and three quarters unfiltered. A single input is passed on as it
    // is.
    return mergeInputNode2() ? KivOperationClassRef::of<KivSumMergeOperation>()
                             : KivOperationClassRef::of<KivPassthroughOperation>();
}

void KivFilterPreview::refresh() {
    if (filterNode_) filterNode_->dirtyAll();
    invalidateParameters();
    if (layer_) layer_->invalidateParameters();
}

void KivFilterPreview::hideFilterPreview() {
    // A set operationBak() is what marks the preview as hidden. Without this test a second hide
    // would save the pass-through over the filter's operation and lose it.
    if (!filterNode_ || filterNode_->operationBak()) return;
    filterNode_->setOperationBak(filterNode_->operation());
    filterNode_->setOperation(KivPassthroughOperation::createOperation());
    filterNode_->dirtyAll();
}

void KivFilterPreview::showFilterPreview() {
    if (!filterNode_ || !filterNode_->operationBak()) return;
    filterNode_->setOperation(filterNode_->operationBak());
    // Cleared after the operation is restored from it; left set, the preview would still count as
    // hidden.
    filterNode_->setOperationBak(nullptr);
    filterNode_->dirtyAll();
}

bool KivFilterPreview::isPreviewHidden() const { return filterNode_ && filterNode_->operationBak(); }
