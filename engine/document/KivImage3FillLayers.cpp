// Adding the gradient and pattern fill layers.

#include "engine/document/KivImage3.h"

#include "engine/document/KivGradientLayer.h"
#include "engine/document/KivPatternLayer.h"

namespace {
// Named like a raster layer, after the content layers, and added as one step.
void nameAndAdd(KivImage3& image, const std::shared_ptr<KivMerger>& layer) {
    // A null layer adds nothing, and the add methods below then hand the same null back to their
    // caller.
    if (!layer) return;
    // The new layer is not in the list yet, hence the plus one: with three layers it becomes
    // "Layer 4". The number is a count, so after a deletion a name can come up twice.
    layer->setName(QStringLiteral("Layer %1").arg(image.allLayersAndVectors().size() + 1));
    image.addMerger(layer, QStringLiteral("Add Layer"));
}
}  // namespace

std::shared_ptr<KivGradientLayer> KivImage3::addGradientLayerWithGradient(
    const std::shared_ptr<KivGradientPresetItemInterface>& gradient) {
    auto layer = KivGradientLayer::initWithImage(shared_from_this(), gradient);
    addGradientLayer(layer);
    return layer;
}

std::shared_ptr<KivPatternLayer> KivImage3::addPatternLayerWithPattern(
    const std::shared_ptr<KivPatternPresetItemInterface>& pattern) {
    auto layer = KivPatternLayer::initWithImage(shared_from_this(), pattern);
    addPatternLayer(layer);
    return layer;
}

void KivImage3::addGradientLayer(const std::shared_ptr<KivGradientLayer>& layer) { nameAndAdd(*this, layer); }

void KivImage3::addPatternLayer(const std::shared_ptr<KivPatternLayer>& layer) { nameAndAdd(*this, layer); }
