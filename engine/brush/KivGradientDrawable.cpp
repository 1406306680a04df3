/*
 * Supplies a graph node that computes the gradient as the drawable's content, so no tiles are
 * filled here. initWithImage() builds the node and the defaults before it hands over to the base.
 * The setters then only store options, updateOperationsParameters() copies the gradient's options
 * to the node, and refresh() invalidates what was computed before it redraws.
 */
#include "engine/brush/KivGradientDrawable.h"

#include "engine/brush/KivGradientItem.h"
#include "engine/brush/KivPatternFillDrawable.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "platform/GLES.h"

#include <cstdlib>

const float KivGradientDrawable::DitherSeeds[16] = {0.692777f, 0.636915f, 0.747793f, 0.238335f, 0.885386f, 0.760492f,
                                                    0.641421f, 0.490027f, 0.520059f, 0.897763f, 0.513927f, 0.383426f,
                                                    0.455736f, 0.595368f, 0.702567f, 0.956429f};

void KivGradientDrawable::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                        const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format) {
    // contentNode() returns this node, so it is made before the base init runs.
    gradientNode_ = KivNode3::createNode();
    gradientNode_->setOperation(KivGradientOperation::createOperation());
    gradientNode_->setName(QStringLiteral("Gradient"));
    gradientItem_ = KivGradientItem::defaultGradient();
    opacity_ = 1.0f;
    blendMode_ = 1;
    ditherSeed_ = DitherSeeds[::random() % 16];
    KivDrawable3::initWithImage(image, merger, format);
    // The base init spans the layer united with the document, so the drawable is fitted to its
    // layer only afterwards.
    placeOverLayer();
    updateOperationsParameters();
}

KivGradientDrawable::~KivGradientDrawable() {
    // Once this destructor ends, a virtual call from the base destructor no longer reaches this
    // override, so this class's part has to run here.
    if (!cleanedUp_) KivGradientDrawable::cleanup();
}

void KivGradientDrawable::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    if (gradientNode_) KivPatternFillDrawable::cleanupGeneratorNode(*gradientNode_);
    gradientItem_.reset();
    KivDrawable3::cleanup();
}

void KivGradientDrawable::setGradientItem(const std::shared_ptr<KivGradientItem>& item) {
    // Pointer equality also covers both being null; the contents are compared only when both items
    // exist.
    if (item == gradientItem_ || (item && gradientItem_ && item->isEqualToGradientItem(*gradientItem_))) return;
    // With a copy, later changes to the caller's item do not alter this gradient.
    gradientItem_ = item ? item->copyGradientItem() : nullptr;
}

KivOperationClassRef KivGradientDrawable::mergeNodeOperation() {
    return KivBlendOperationClassForBlending(static_cast<int>(blendMode_));
}

void KivGradientDrawable::updateOperationsParameters() {
    KivDrawable3::updateOperationsParameters();
    // Adds to the lock the base call passed on; when this option is off, the layer's own setting
    // stands.
    if (lockTransparency_)
        if (const auto node = mergeNode(); node && node->operation())
            node->operation()->setParameter(true, KivParameterKey::lockAlpha);
    if (!gradientNode_) return;
    const auto operation = gradientNode_->operation();
    // While hidden, the node gets both points at (0, 0); point1_ and point2_ keep the real ones
    // for when the gradient is shown again.
    operation->setParameter(showGradient_ ? point1_ : CGPointMake(0, 0), KivParameterKey::point1);
    operation->setParameter(showGradient_ ? point2_ : CGPointMake(0, 0), KivParameterKey::point2);
    operation->setAuxStorage(gradientItem_ ? gradientItem_->storage() : nullptr);
    operation->setAuxFiltering(GL_LINEAR);
    operation->setParameter(static_cast<int>(shape_), KivParameterKey::shape);
    operation->setParameter(static_cast<int>(repeat_), KivParameterKey::repeat);
    operation->setParameter(invert_, KivParameterKey::invert);
    operation->setParameter(dither_, KivParameterKey::dither);
    operation->setParameter(ditherSeed_, KivParameterKey::ditherSeed);
    if (const auto shown = image()) {
        operation->setParameter(shown->size().width, KivParameterKey::imageWidth);
        operation->setParameter(shown->size().height, KivParameterKey::imageHeight);
    }
}

void KivGradientDrawable::refresh() {
    // The parameters and the node are invalidated first because the redraw below is synchronous
    // and would otherwise run on the old state.
    invalidateParameters();
    if (gradientNode_) gradientNode_->dirtyAll();
    if (const auto shown = document())
        if (const auto canvas = shown->canvas()) canvas->fullRefreshSynchronously();
}
