/*
 * Replaces the bucket's plain colour with a pattern by feeding the bucket's fill mipmap and a
 * pattern node into one masking node, which processedMipmapNode hands on. Both nodes are made
 * before the base initialiser runs, so virtual methods called from there find them. The setters
 * store values alone; pattern and scale reach the graph in updateOperationsParameters.
 */
#include "engine/brush/KivPatternBucketDrawable.h"

#include "engine/brush/KivPatternFillDrawable.h"
#include "engine/brush/KivPatternItem.h"
#include "engine/graph/KivMaskSwappedOperation.h"
#include "engine/graph/KivNode3.h"

void KivPatternBucketDrawable::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                             const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format) {
    setFillOpacity(1.0f);
    setFillBlendMode(1);
    patternNode_ = KivPatternFillDrawable::createPatternNode();
    patternMaskedNode_ = KivNode3::createNode();
    patternMaskedNode_->setOperation(KivMaskSwappedOperation::createOperation());
    patternMaskedNode_->setName(QStringLiteral("Pattern Masked"));
    fillPattern_ = KivPatternItem::defaultPattern();
    KivBucketDrawable::initWithImage(image, merger, format);
    placeOverLayer();
}

// Cleans up here if nobody has yet; cleanedUp_ keeps a second run from touching the nodes again.
KivPatternBucketDrawable::~KivPatternBucketDrawable() {
    if (!cleanedUp_) KivPatternBucketDrawable::cleanup();
}

void KivPatternBucketDrawable::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    for (const auto& node : {patternNode_, patternMaskedNode_})
        if (node) KivPatternFillDrawable::cleanupGeneratorNode(*node);
    fillPattern_.reset();
    KivBucketDrawable::cleanup();
}

void KivPatternBucketDrawable::setFillPattern(const std::shared_ptr<KivPatternItem>& pattern) {
    if (pattern == fillPattern_ || (pattern && fillPattern_ && pattern->isEqualToPatternItem(*fillPattern_))) return;
    // The copy shields the fill from later edits to the caller's item; null clears the pattern.
    fillPattern_ = pattern ? pattern->copyPatternItem() : nullptr;
}

void KivPatternBucketDrawable::connectNodes() {
    if (nodesConnected()) return;
    // The nodesConnected test above keeps a repeated call from attaching these inputs twice;
    // without a mipmap node the mask is skipped.
    if (const auto mask = firstMipmapNode()) mask->connectToParentNode(patternMaskedNode_);
    patternNode_->connectToParentNode(patternMaskedNode_);
    KivBucketDrawable::connectNodes();
}

void KivPatternBucketDrawable::disconnectNodes() {
    patternMaskedNode_->disconnect();
    patternNode_->disconnect();
    if (const auto content = contentNode()) content->disconnect();
    KivBucketDrawable::disconnectNodes();
}

void KivPatternBucketDrawable::updateOperationsParameters() {
    KivBucketDrawable::updateOperationsParameters();
    KivPatternFillDrawable::setPatternParameters(*patternNode_, fillPattern_.get(), fillScale());
}
