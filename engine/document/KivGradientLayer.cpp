/*
 * Makes a fill layer whose pixels come from one gradient operation on its own node. initWithImage
 * sets up the node and the gradient item, and each parameter update then passes the angle, the
 * item's storage and the document size to the operation. The item belongs to the layer and is
 * released in cleanup().
 */
#include "engine/document/KivGradientLayer.h"

#include "engine/document/KivGradientPresetItemInterface.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {
const QString kAngle = QStringLiteral("angle");
}  // namespace

std::shared_ptr<KivGradientLayer> KivGradientLayer::initWithImage(
    const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivGradientPresetItemInterface>& gradientItem) {
    auto layer = std::make_shared<KivGradientLayer>();
    layer->initNew(image);
    layer->gradientNode_ = KivNode3::createNode();
    layer->gradientNode_->setOperation(KivGradientOperation::createOperation());
    // The layer cleans its item up later, so it takes a copy and leaves the caller's preset alone.
    // A null item gives a layer without a gradient.
    if (gradientItem) layer->gradientItem_ = gradientItem->copyItem();
    return layer;
}

void KivGradientLayer::buildProperties() {
    KivGeneratorMerger::buildProperties();
    properties()->addProperty(makeProperty(QStringLiteral("Angle"), -180, 180, 0), kAngle);
}

void KivGradientLayer::updateOperationsParameters() {
    KivGeneratorMerger::updateOperationsParameters();
    // A layer fresh from instantiate() has no node yet, so there is nothing to update.
    const auto operation = gradientNode_ ? gradientNode_->operation() : nullptr;
    if (!operation) return;
    operation->setParameter(KivParameterValue(static_cast<double>(properties()->floatForKey(kAngle))), kAngle);
    operation->setAuxStorage(gradientItem_ ? gradientItem_->storage() : nullptr);
    const auto document = image();
    const CGSize size = document ? document->size() : CGSizeMake(0, 0);
    operation->setParameter(KivParameterValue(size.width), QStringLiteral("imageWidth"));
    operation->setParameter(KivParameterValue(size.height), QStringLiteral("imageHeight"));
}

void KivGradientLayer::cleanup() {
    // The flag guards the item only; the base cleanup runs on every call.
    if (!cleanedUp_) {
        cleanedUp_ = true;
        if (gradientItem_) gradientItem_->cleanup();
        gradientItem_.reset();
    }
    KivGeneratorMerger::cleanup();
}
