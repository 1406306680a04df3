/*
 * Fills a layer from one pattern node that serves as the drawable's content and is merged with the
 * chosen blend mode. The item supplies a tile reduced for the current scale, and
 * setPatternParameters turns it into operation parameters. KivPatternBucketDrawable shares the
 * static helpers, so a change to them affects both fills. After setting options, refresh must be
 * called to make them visible.
 */
#include "engine/brush/KivPatternFillDrawable.h"

#include "engine/brush/KivPatternItem.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPatternOperation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

void KivPatternFillDrawable::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                           const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format) {
    patternNode_ = createPatternNode();
    fillPattern_ = KivPatternItem::defaultPattern();
    KivDrawable3::initWithImage(image, merger, format);
    placeOverLayer();
}

KivPatternFillDrawable::~KivPatternFillDrawable() {
    if (!cleanedUp_) KivPatternFillDrawable::cleanup();
}

void KivPatternFillDrawable::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    if (patternNode_) cleanupGeneratorNode(*patternNode_);
    fillPattern_.reset();
    KivDrawable3::cleanup();
}

KivMerger::NodePtr KivPatternFillDrawable::createPatternNode() {
    auto node = KivNode3::createNode();
    node->setOperation(KivPatternOperation::createOperation());
    node->setName(QStringLiteral("Pattern"));
    return node;
}

void KivPatternFillDrawable::cleanupGeneratorNode(KivNode3& node) {
    // The buffer is cleaned and detached before the node, so node cleanup no longer meets it.
    if (const auto buffer = node.mipmapBuffer()) buffer->cleanup();
    node.setMipmapBuffer(nullptr);
    node.cleanup();
}

void KivPatternFillDrawable::setFillPattern(const std::shared_ptr<KivPatternItem>& pattern) {
    // Two null patterns count as equal through the pointer test, and an equal item keeps the
    // present copy.
    if (pattern == fillPattern_ || (pattern && fillPattern_ && pattern->isEqualToPatternItem(*fillPattern_))) return;
    fillPattern_ = pattern ? pattern->copyPatternItem() : nullptr;
}

KivOperationClassRef KivPatternFillDrawable::mergeNodeOperation() {
    return KivBlendOperationClassForBlending(static_cast<int>(fillBlendMode_));
}

void KivPatternFillDrawable::setPatternParameters(KivNode3& patternNode, KivPatternItem* pattern, float scale) {
    const auto operation = patternNode.operation();
    // Asks for a tile in its own colours, not inverted and premultiplied. A null result also
    // clears the operation's previous tile.
    const auto storage = pattern ? pattern->storageForScale(scale, false, false, true) : nullptr;
    operation->setAuxStorage(storage);
    operation->setAuxFiltering(GL_LINEAR);
    if (!storage) return;
    // The chosen tile is already reduced, so its share is divided out: a fill scale of 0.25 with a
    // tile at mipmapScale 0.5 leaves 0.5 for the operation to apply.
    operation->setParameter(scale / storage->mipmapScale(), KivParameterKey::scale);
    operation->setParameter(storage->width(), KivParameterKey::patternWidth);
    operation->setParameter(storage->height(), KivParameterKey::patternHeight);
}

void KivPatternFillDrawable::updateOperationsParameters() {
    KivDrawable3::updateOperationsParameters();
    if (lockTransparency_)
        if (const auto node = mergeNode(); node && node->operation())
            node->operation()->setParameter(true, KivParameterKey::lockAlpha);
    if (patternNode_) setPatternParameters(*patternNode_, fillPattern_.get(), fillScale_);
}

void KivPatternFillDrawable::refresh() {
    // The node and the parameters are marked stale before the canvas is asked to redraw, otherwise
    // it could draw with the old options.
    if (patternNode_) patternNode_->dirtyAll();
    invalidateParameters();
    if (const auto owner = layer()) owner->invalidateParameters();
    if (const auto shown = image()) {
        shown->refreshCanvas();
        shown->updateCanvasContent();
    }
}
