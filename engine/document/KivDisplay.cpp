/*
 * Ends the compositing graph by passing the topmost connected layer's result into a buffer that
 * covers the document. topLayer picks that layer afresh on each call, and both the merge node's
 * input and the choice between passing on and clearing come from it. The buffer's rectangle serves
 * as the display's size, so resizing, transforming and cropping all come down to fitting that
 * rectangle to the document and dirtying the merge node.
 */
#include "engine/document/KivDisplay.h"

#include "engine/document/KivMergerImage.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivClearOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivPassthroughDissolveOperation.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "platform/UndoManager.h"

std::shared_ptr<KivDisplay> KivDisplay::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                      const std::shared_ptr<KivRootLayers>& rootLayers) {
    auto display = makeWithImage<KivDisplay>(image);
    // Held weakly: the display does not keep the root alive, and once the root is gone topLayer
    // finds nothing and the merge node clears.
    display->rootLayers_ = rootLayers;
    display->setNameQuiet(QStringLiteral("Display"));
    // Without a document the size is 0 by 0, yet a buffer is still made, because
    // setRectInDocumentSpace compares rectangles only when it already has one.
    const CGSize size = image ? image->size() : CGSizeMake(0, 0);
    display->setRectInDocumentSpace(CGRectMake(0, 0, size.width, size.height));
    return display;
}

void KivDisplay::cleanup() {
    if (displayBuffer_) {
        displayBuffer_->cleanup();
        displayBuffer_.reset();
    }
    KivProcessorMerger::cleanup();
}

QString KivDisplay::description() const {
    return name() + QStringLiteral(" Display %1").arg(reinterpret_cast<quintptr>(this), 0, 16);
}

void KivDisplay::updateOperationsParameters() {
    // Full alpha, so the composite reaches the display unfaded; layer opacity plays no part at
    // this node.
    if (const auto node = mergeNode()) node->operation()->setParameter(KivParameterValue(1.0), "inputAlpha");
}

KivMerger::MergerPtr KivDisplay::topLayer() const {
    const auto root = rootLayers_.lock();
    if (!root || root->numberOfConnectedMergers() == 0) return nullptr;
    return root->topMostConnectedNotMaskingMerger();
}

KivMerger::NodePtr KivDisplay::mergeInputNode1() {
    const auto top = topLayer();
    return top ? top->mergeNode() : nullptr;
}

KivOperationClassRef KivDisplay::mergeNodeOperation() {
    // Only whether an input comes matters here, and a layer needing a merge
    // node has one: asking for it would also bring the layer's own operation
    // up to date, each time the display node is asked for (every sample of a
    // stroke). Any other layer answers as its merge node does.
    const auto top = topLayer();
    const bool input = top && ((top->hasMergeNode() && top->needsMergeNode()) || top->mergeNode());
    if (!input) return KivOperationClassRef::of<KivClearOperation>();
    // The display's own blending decides here: dissolve needs its own way of passing the input on,
    // and any other mode takes the plain one.
    return blending() == KivBlendingDissolve ? KivOperationClassRef::of<KivPassthroughDissolveOperation>()
                                             : KivOperationClassRef::of<KivPassthroughOperation>();
}

CGRect KivDisplay::rectInDocumentSpace() const {
    return displayBuffer_ ? displayBuffer_->rectInDocumentSpace() : CGRectMake(0, 0, 0, 0);
}

void KivDisplay::setRectInDocumentSpace(CGRect rect) {
    if (displayBuffer_ && CGRectEqualToRect(displayBuffer_->rectInDocumentSpace(), rect)) return;
    // The old buffer is cleaned up before its pointer is replaced, and the merge node is pointed
    // at the new one last, once rectangle, format and levels are set.
    if (displayBuffer_) displayBuffer_->cleanup();
    displayBuffer_ = KivMipmapBuffer::createMipmapBuffer();
    displayBuffer_->setRectInDocumentSpace(rect);
    displayBuffer_->setFormat(5);
    displayBuffer_->setDontSwapHighestMipmap(true);
    displayBuffer_->setName(QStringLiteral("Display Buffer"));
    displayBuffer_->prepareMipmapsFromLevel(1, 4);
    mergeNode()->setMipmapBuffer(displayBuffer_);
}

float KivDisplay::documentResolution() const {
    const auto document = image();
    const auto properties = document ? document->properties() : nullptr;
    return properties ? properties->floatForKey(QStringLiteral("resolution")) : 72.0f;
}

void KivDisplay::resizeTo(CGSize size, int interpolation, float resolution) {
    const CGRect rect = resizedRectForRect(rectInDocumentSpace(), size);
    // An unchanged rectangle ends here, so neither the node is dirtied nor the base class called.
    if (CGRectEqualToRect(rect, rectInDocumentSpace())) return;
    // Unlike setRectInDocumentSpace, this keeps the buffer object, so the merge node's link to it
    // stays valid; its old contents no longer fit, hence the dirtying.
    displayBuffer_->setRectInDocumentSpace(rect);
    mergeNode()->dirtyAll();
    KivProcessorMerger::resizeTo(size, interpolation, resolution);
}

void KivDisplay::resizeTo(CGSize size, int interpolation) { resizeTo(size, interpolation, documentResolution()); }

void KivDisplay::transform(const KivPerspectiveTransform& transform, int interpolation) {
    (void)transform;
    const auto document = image();
    // The transform itself is not applied: the display's pixels come from the layers below. Only
    // the document's size counts, read at this moment, so the document must already have its new
    // size. offsetBy and cropToRect work the same way.
    if (document) resizeTo(document->size(), interpolation);
}

void KivDisplay::offsetBy(CGPoint offset) {
    (void)offset;
    if (const auto document = image()) resizeTo(document->size(), 1);
}

void KivDisplay::cropToRect(CGRect rect) {
    (void)rect;
    if (const auto document = image()) resizeTo(document->size(), 1);
}

void KivDisplay::undoResizeTo(CGSize size) {
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr) {
        // Taken before the resize and captured by value. Going from 800 by 600 to 400 by 300
        // registers a step back to 800 by 600, and that step, when run, registers one to 400 by
        // 300.
        const CGSize present = this->size();
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(), [present](KivMerger& merger) {
            static_cast<KivDisplay&>(merger).undoResizeTo(present);
        });
        undoManager->setActionName(QStringLiteral("KivDisplay resizeTo"));
    }
    resizeTo(size, 1);
}

void KivDisplay::addFullUndo() {
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) return;
    // The size is enough to record, since the pixels can be composited again from the layers.
    const CGSize present = size();
    undoManager->registerUndoWithTarget<KivMerger>(
        shared_from_this(), [present](KivMerger& merger) { static_cast<KivDisplay&>(merger).undoResizeTo(present); });
    undoManager->setActionName(QStringLiteral("KivDisplay addFullUndo"));
}
