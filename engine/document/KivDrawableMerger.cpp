/*
 * Gives a drawable its pixel buffer, its link to the layer it covers and, on request, an auxiliary
 * buffer that follows its life. The merge node blends normally over the layer's first mipmap node.
 * The auxiliary one is connected, disconnected and cleaned up along with its drawable.
 */
#include "engine/document/KivDrawableMerger.h"

#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivNode3.h"
#include "platform/Color.h"

namespace {
// The auxiliary buffer a drawable keeps beside its pixels.
class AuxiliaryBuffer : public KivDrawableMerger {
public:
    bool isAuxDrawable() const override { return true; }

protected:
    MergerPtr instantiate() const override { return std::make_shared<AuxiliaryBuffer>(); }
};
}  // namespace

void KivDrawableMerger::initWithLayer(const std::shared_ptr<KivMergerImage>& image,
                                      const std::shared_ptr<KivLoadContentMerger>& layer, int64_t format) {
    layer_ = layer;
    // Without a layer the canvas is covered instead, so image must be given in that case.
    const CGRect rect =
        layer ? layer->rectInDocumentSpace() : CGRectMake(0, 0, image->size().width, image->size().height);
    initWithContentMipmapBuffer(image, contentMipmapBufferWithRect(rect, Color::clearColor(), format));
}

void KivDrawableMerger::cleanup() {
    if (auxDrawable_) {
        auxDrawable_->cleanup();
        auxDrawable_.reset();
    }
    KivLoadContentMerger::cleanup();
}

void KivDrawableMerger::addAuxDrawableWithFormat(int64_t format) {
    auto aux = std::make_shared<AuxiliaryBuffer>();
    // Started from the same layer, so both buffers cover the same rectangle as long as the layer's
    // has not changed in between.
    aux->initWithLayer(image(), layer(), format);
    aux->setNameQuiet(QStringLiteral("Aux Drawable"));
    auxDrawable_ = aux;
}

KivMerger::NodePtr KivDrawableMerger::mergeInputNode1() {
    const auto owner = layer();
    return owner ? owner->firstMipmapNode() : nullptr;
}

KivOperationClassRef KivDrawableMerger::mergeNodeOperation() {
    return KivOperationClassRef::of<KivBlendNormalOperation>();
}

void KivDrawableMerger::connectNodes() {
    // A repeated call stops here, before the auxiliary drawable is reached.
    if (nodesConnected()) return;
    KivLoadContentMerger::connectNodes();
    if (auxDrawable_) auxDrawable_->connectNodes();
}

void KivDrawableMerger::disconnectNodes() {
    if (auxDrawable_) auxDrawable_->disconnectNodes();
    KivLoadContentMerger::disconnectNodes();
}
