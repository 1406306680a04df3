#include "bench/BenchReference.h"
#include "bench/document/DisplayTiles.h"

#include "engine/document/KivBasicEffects.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Color.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEffectSetWidth = 4000;
constexpr int kEffectSetHeight = 3000;
constexpr int kEffectSetLayers = 10;
constexpr int kEffectSetTile = 512;

// A document of ten translucent layers in different blend modes, each with its
// effects switched on and only the fill at work, made with the effect sets the
// current maker gives.
std::shared_ptr<KivImage3> tenLayers() {
    auto image = KivImage3::initWithSize(CGSizeMake(kEffectSetWidth, kEffectSetHeight));
    for (int i = 0; i < kEffectSetLayers; ++i) {
        auto layer = KivLayer3::initWithImage(image, image->size(),
                                              Color::colorWithRed(0.1 * i, 0.5, 1 - 0.1 * i, 0.4 + 0.05 * i));
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        layer->enableEffectsQuiet();
        // Modes 1, 4, 7 ... 25, 1: dissolve's noise is left out.
        layer->effects()->fillEffect()->properties()->setInteger(1 + (i * 3) % 27, QStringLiteral("blending"));
        layer->effects()->fillEffect()->properties()->setFloat(0.9f, QStringLiteral("opacity"));
    }
    image->updateGraphIfNecessary();
    return image;
}

// Every display tile composited again from the layers' contents.
void compositeAll(KivImage3& image) {
    image.updateGraphIfNecessary();
    for (const auto& layer : image.allMergers())
        if (const auto merge = layer->mergeNode()) merge->dirtyAll();
    drawDisplayTiles(image, kEffectSetWidth, kEffectSetHeight, kEffectSetTile);
}

// The composite of ten fill-only layers through the layers' effect sets,
// against the same document made with the fill-only sets.
void BM_TenFillOnlyEffectSetsComposite(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    const auto withSets = tenLayers();
    KivEffects::setFactory([](const QVariantMap* dictionary,
                              const std::shared_ptr<KivMerger>& merger) -> std::shared_ptr<KivEffects> {
        return dictionary ? KivBasicEffects::initWithDictionary(*dictionary, merger)
                          : KivBasicEffects::initWithMerger(merger);
    });
    const auto withFillOnly = tenLayers();
    KivEffects::setFactory(nullptr);
    compositeAll(*withSets);
    compositeAll(*withFillOnly);
    measureAgainstReference(state, [&] { compositeAll(*withSets); }, [&] { compositeAll(*withFillOnly); });
    withSets->cleanup();
    withFillOnly->cleanup();
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_TenFillOnlyEffectSetsComposite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
