/*
 * Puts a layer's pixels through a transform node while the transform is pending, and offers the
 * result to the merge graph as one or two inputs. Without a usable selection the layer feeds the
 * transform node directly and a passthrough forwards it. With one, the layer is split by the mask
 * into a transformed part and a remainder, which the merge operation joins again. Subclasses
 * supply the transform operation and choose whether the selection clips the result or picks what
 * moves. initWithMerger must run before connectNodes, which does nothing without a merger and a
 * transform node.
 */
#include "engine/document/KivTransformable2.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/properties/KivProperties.h"

#include <cmath>

namespace {
const QString kInterpolation = QStringLiteral("interpolation");

KivMerger::NodePtr namedNode(const QString& name, const std::shared_ptr<KivOperation2>& operation) {
    auto node = KivNode3::createNode();
    node->setName(name);
    node->setOperation(operation);
    return node;
}
}  // namespace

KivTransformable2::~KivTransformable2() { cleanup(); }

// Calls the virtual transformOperationClass, so it has to run on a fully constructed subclass; the
// version here is unimplemented. The bounds are taken once, from the selection if there is one,
// and later parameter updates reuse that stored value.
void KivTransformable2::initWithMerger(const std::shared_ptr<KivLoadContentMerger>& merger) {
    merger_ = merger;
    transformNode_ = namedNode(QStringLiteral("Transformable Trans Node"), transformOperationClass().createOperation());
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    if (document && document->hasSelection() && document->selectable())
        mergerContentBounds_ = document->selectable()->contentBoundsInDocumentSpace();
    else if (merger_)
        mergerContentBounds_ = merger_->contentBoundsInDocumentSpace();
}

void KivTransformable2::cleanup() {
    // The destructor also calls this, so the flag makes an earlier explicit cleanup harmless.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // Iterates over addresses so that reset clears the members themselves rather than copies of
    // the pointers.
    for (NodePtr* node : {&transformNode_, &layerSelectedNode_, &layerWithoutSelectionNode_})
        if (*node) {
            (*node)->cleanup();
            node->reset();
        }
    KivMerger::cleanup();
}

QString KivTransformable2::description() const { return name() + QStringLiteral(" Transformable"); }

KivOperationClassRef KivTransformable2::transformOperationClass() const { unimplemented("transformOperationClass:"); }

bool KivTransformable2::clipToSelection() const { unimplemented("clipToSelection:"); }

void KivTransformable2::buildProperties() {
    properties()->addProperty(makeProperty(QStringLiteral("Interpolation"), 1, 5, 1), kInterpolation);
}

// Null means the whole layer is transformed. That includes the case where the merger is itself a
// selection mask, which must not be masked by itself.
KivMerger::NodePtr KivTransformable2::selectionNode() const {
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    if (!document || !merger_ || merger_->isSelectableType() || !document->hasSelection()) return nullptr;
    const auto& mask = document->selectable();
    return mask ? mask->firstMipmapNode() : nullptr;
}

// The early return fixes the choice made by dontCutSelectedPart_ at the first call, so the flag
// has to be set before any input node is requested or connected. With the flag set, the remainder
// node passes the layer through uncut and the original stays visible under the moved part.
void KivTransformable2::createSelectionNodesIfNecessary() {
    if (layerSelectedNode_) return;
    layerSelectedNode_ = namedNode(QStringLiteral("Transformable Selection Node"), KivMaskMonoOperation::createOperation());
    layerWithoutSelectionNode_ =
        namedNode(QStringLiteral("Transformable Invert Selection Node"),
                  dontCutSelectedPart_ ? std::shared_ptr<KivOperation2>(KivPassthroughOperation::createOperation())
                                       : std::shared_ptr<KivOperation2>(KivMaskMonoInvertedOperation::createOperation()));
}

void KivTransformable2::connectNodes() {
    // A second call while connected is ignored, so a changed selection takes effect only after
    // disconnectNodes.
    if (nodesConnected() || !merger_ || !transformNode_) return;
    const NodePtr layer = merger_->firstMipmapNode();
    const NodePtr mask = selectionNode();
    if (!mask) {
        if (layer) layer->connectToParentNode(transformNode_);
    } else {
        createSelectionNodesIfNecessary();
        if (const auto document = std::dynamic_pointer_cast<KivImage3>(image())) document->selectable()->connectNodes();
        if (clipToSelection()) {
            // The whole layer transformed, kept inside the selection.
            layer->connectToParentNode(transformNode_);
            transformNode_->connectToParentNode(layerSelectedNode_);
        } else {
            // Only the selected part transformed.
            layerSelectedNode_->connectToParentNode(transformNode_);
            // Here masking comes before the transform, so the mask stays in place while the pixels
            // it cut out move; in the branch above the transform comes first.
            layer->connectToParentNode(layerSelectedNode_);
        }
        mask->connectToParentNode(layerSelectedNode_);
        layer->connectToParentNode(layerWithoutSelectionNode_);
        mask->connectToParentNode(layerWithoutSelectionNode_);
    }
    KivMerger::connectNodes();
}

void KivTransformable2::disconnectNodes() {
    for (const NodePtr& node : {transformNode_, layerSelectedNode_, layerWithoutSelectionNode_})
        if (node) node->disconnect();
    KivMerger::disconnectNodes();
}

// May be called before connectNodes, so it creates the selection nodes on demand instead of
// returning null.
KivMerger::NodePtr KivTransformable2::mergeInputNode1() {
    if (!selectionNode()) return transformNode_;
    createSelectionNodesIfNecessary();
    return layerWithoutSelectionNode_;
}

// Has to name the last node of the chain built in connectNodes: the mask node when clipping, the
// transform node otherwise.
KivMerger::NodePtr KivTransformable2::mergeInputNode2() {
    if (!selectionNode()) return nullptr;
    createSelectionNodesIfNecessary();
    return clipToSelection() ? layerSelectedNode_ : transformNode_;
}

KivOperationClassRef KivTransformable2::mergeNodeOperation() {
    if (!mergeInputNode1() || !selectionNode()) return KivOperationClassRef::of<KivPassthroughOperation>();
    // The moved part over the rest, or the two disjoint parts added.
    return clipToSelection() ? KivOperationClassRef::of<KivSumMergeOperation>()
                             : KivOperationClassRef::of<KivBlendNormalOperation>();
}

void KivTransformable2::updateOperationsParameters() {
    KivMerger::updateOperationsParameters();
    if (!transformNode_) return;
    const auto& operation = transformNode_->operation();
    // Drops any fraction, so 2.9 selects mode 2.
    const int interpolation = static_cast<int>(std::trunc(properties()->floatForKey(kInterpolation)));
    operation->setParameter(KivParameterValue(interpolation), kInterpolation);
    operation->setParameter(KivParameterValue(mergerContentBounds_), QStringLiteral("contentBounds"));
    if (const auto document = image()) {
        operation->setParameter(KivParameterValue(document->size().width), QStringLiteral("imageWidth"));
        operation->setParameter(KivParameterValue(document->size().height), QStringLiteral("imageHeight"));
    }
}

// Saves the undo state before anything is rewired; no pixels are replaced here.
void KivTransformable2::applyTransforming() {
    if (!merger_) return;
    merger_->addFullUndo();
    prepareToReplaceContent();
}

void KivTransformable2::prepareToReplaceContent() {
    if (!merger_) return;
    if (merger_->isSelectableType()) {
        // The mask's nodes and this merger's are wired afresh around the new pixels.
        merger_->disconnectNodes();
        // The source is reconnected first because this object's connectNodes then asks it for its
        // first mipmap node. The disconnect in between is needed too, since connectNodes returns
        // at once while still connected.
        merger_->connectNodes();
        disconnectNodes();
        connectNodes();
    }
}
