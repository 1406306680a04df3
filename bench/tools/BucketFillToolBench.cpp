#include "engine/tools/KivBucketFillTool.h"

#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivEvent.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"

#include "bench/BenchReference.h"
#include "bench/graph/BucketFillOperations.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr int kBucketFillToolSide = 4096;

// White, cut in two by a wavy black line: a fill from the left fills half.
void drawHalves(uint8_t* pixels, std::ptrdiff_t bytesPerRow) {
    for (int y = 0; y < kBucketFillToolSide; ++y) {
        uint8_t* row = pixels + std::ptrdiff_t(y) * bytesPerRow;
        std::memset(row, 255, size_t(kBucketFillToolSide) * 4);
        const int line = kBucketFillToolSide / 2 + int(200 * std::sin(y / 100.0));
        for (int x = line - 1; x <= line + 1; ++x) std::memset(row + x * 4, 0, 3);
    }
}

// A tap of the bucket fill tool on a 4096 × 4096 layer, from the lift to the
// committed tiles and undo step (hard edges, tolerance 16, half the layer
// filled); the undo that puts the layer back runs outside the measurement.
// Reference: the fill's two operations alone (the distance map and the flood)
// on the same pixels.
void BM_BucketFillToolTapOnA4096Layer(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivStorageManager::sharedInstance().setCpuCores(3);
    KivGPUContext::useContext();
    KivProcessingManager::resetSharedInstance();
    MainQueue::shared().reset();

    const CGSize size = CGSizeMake(kBucketFillToolSide, kBucketFillToolSide);
    auto image = KivImage3::initWithSize(size);
    image->undoManager()->setGroupsByEvent(false);
    auto layer = KivLayer3::initWithImage(image, size, Color::whiteColor());
    image->rootLayers()->attachMerger(layer, 0);
    {
        const auto buffer = layer->contentBuffer()->bufferInLevel(1);
        const auto ram = buffer->getRAMStorageWithRect(CGRectMake(0, 0, kBucketFillToolSide, kBucketFillToolSide));
        drawHalves(ram->data8(), ram->bytesPerRow());
        buffer->applyRAMStorage(*ram, CGRectMake(0, 0, kBucketFillToolSide, kBucketFillToolSide));
        ram->cleanup();
        layer->contentNode()->dirtyAll();
    }
    image->activateMerger(layer);
    PaintingToolsSupport tools;
    tools.start(image);
    const auto tool = std::dynamic_pointer_cast<KivBucketFillTool>(
        KivClassRegistry::shared().classNamed(QStringLiteral("KivBucketFillTool"))->instantiate());
    tool->attachNecessaryObjects();
    tool->setColor(KivColorPresetItem::colorWithColor(Color::colorWithRed(1, 0, 0, 1)));
    tool->properties()->setFloat(1, QStringLiteral("edge"));
    tool->properties()->setFloat(16, QStringLiteral("tolerance"));
    tools.container->setActiveTool(tool);

    auto pixels = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::RGBA8);
    pixels->allocRAM();
    drawHalves(pixels->data8(), pixels->bytesPerRow());
    auto distances = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::OneComponent8);
    distances->allocRAM();
    auto mask = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::OneComponent8);
    mask->allocRAM();
    const auto prepare = KivPrepareToBucketFillOperation::createOperation();
    const auto fill = KivBucketFillOperation::createOperation();
    configureBucketFill(*prepare, *fill, pixels, distances, mask);

    const auto tap = [&] {
        tool->endWithEvent(KivEvent::testEventWithLocation(CGPointMake(10, 10), KivEventPhase::Ended));
        MainQueue::shared().drain();
    };
    std::size_t steps = 0;
    const auto undo = [&] {
        steps = image->undoManager()->undoCount();
        image->undoManager()->undo();
        MainQueue::shared().drain();
    };
    // The document's first tap also does what later taps find done: it makes
    // the merge's scratch tiles and, where the renderer runs on the CPU, takes
    // the layer's pixels out of the textures loading left them in. It is timed
    // apart ("first_tap_ms"); every measured tap is one more on the same layer.
    const auto first = std::chrono::steady_clock::now();
    tap();
    const double firstTapMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
    undo();
    measureAgainstReference(
        state, tap,
        [&] {
            prepare->process();
            fill->process();
        },
        undo);
    state.counters["undo_steps"] = double(steps);
    state.counters["first_tap_ms"] = firstTapMs;

    for (const auto& storage : {pixels, distances, mask}) storage->cleanup();
    tools.stop();
    image->cleanup();
    MainQueue::shared().drain();
    KivProcessingManager::resetSharedInstance();
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_BucketFillToolTapOnA4096Layer)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
