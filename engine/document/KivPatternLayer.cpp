/*
 * Feeds a tile of the layer's own pattern item to a pattern operation on the content node.
 * initWithImage copies the item and makes the node before the base class sets the layer up. Each
 * parameter update then fetches the tile for the current scale, and cleanup releases the node's
 * buffer and the item ahead of the base class.
 */
#include "engine/document/KivPatternLayer.h"

#include "engine/document/KivPatternPresetItemInterface.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivPatternOperation.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

namespace {
const QString kScale = QStringLiteral("scale");
}  // namespace

std::shared_ptr<KivPatternLayer> KivPatternLayer::initWithImage(
    const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivPatternPresetItemInterface>& patternItem) {
    auto layer = std::make_shared<KivPatternLayer>();
    if (patternItem) layer->patternItem_ = patternItem->copyItem();
    // The content node comes first: the mipmap nodes are built from it.
    layer->patternNode_ = KivNode3::createNode();
    layer->patternNode_->setOperation(KivPatternOperation::createOperation());
    layer->initNew(image);
    return layer;
}

void KivPatternLayer::buildProperties() {
    KivContentMerger::buildProperties();
    // Hundredths, so that the smallest scale can be set at all.
    const auto scale = makeProperty(QStringLiteral("Scale"), 0.01f, 100, 1);
    scale->setPxUnitDecimalPlaces(2);
    properties()->addProperty(scale, kScale);
}

void KivPatternLayer::setName(const QString& name) {
    KivContentMerger::setName(name);
    // A layer fresh from instantiate() has no pattern node yet, so the name may arrive before
    // there is a node to label.
    if (patternNode_) patternNode_->setName(QStringLiteral("%1 Pattern Content").arg(name));
}

void KivPatternLayer::updateOperationsParameters() {
    KivContentMerger::updateOperationsParameters();
    const auto operation = patternNode_ ? patternNode_->operation() : nullptr;
    if (!operation) return;
    const float scale = properties()->floatForKey(kScale);
    const auto tile = patternItem_ ? patternItem_->storageForScale(scale, false, false, true) : nullptr;
    operation->setAuxStorage(tile);
    // The null tile has already replaced the previous one in the operation; the other parameters
    // keep their last values.
    if (!tile) return;
    const float made = tile->mipmapScale();
    // A tile made at 0.5 for a scale of 0.4 leaves 0.4 / 0.5 = 0.8 for the operation to apply; a
    // made scale of zero or less passes 0.4 on undivided.
    operation->setParameter(KivParameterValue(static_cast<double>(made > 0 ? scale / made : scale)), kScale);
    operation->setAuxFiltering(GL_LINEAR);
    operation->setParameter(KivParameterValue(static_cast<double>(tile->width())), QStringLiteral("patternWidth"));
    operation->setParameter(KivParameterValue(static_cast<double>(tile->height())), QStringLiteral("patternHeight"));
}

void KivPatternLayer::cleanup() {
    // The flag limits the pattern part to the first call, while the base class cleanup runs on
    // every call.
    if (!cleanedUp_) {
        cleanedUp_ = true;
        if (patternNode_) {
            if (const auto buffer = patternNode_->mipmapBuffer()) {
                buffer->cleanup();
                patternNode_->setMipmapBuffer(nullptr);
            }
        }
        if (patternItem_) patternItem_->cleanup();
        patternItem_.reset();
    }
    KivContentMerger::cleanup();
}

QString KivPatternLayer::description() const {
    const auto operation = patternNode_ ? patternNode_->operation() : nullptr;
    return name() + QStringLiteral(" Pattern Layer") +
           QStringLiteral(" oper:%1").arg(operation ? classNameOf(typeid(*operation)) : QStringLiteral("(null)"));
}
