#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Color.h"
#include "platform/GLES.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kCommitTileSide = 512;
constexpr double kCommitTileBytes = double(kCommitTileSide) * kCommitTileSide * 4;

// Stroke tiles at the first `count` locations of a grid `columns` wide, each a
// textured tile of half-transparent red.
std::vector<std::shared_ptr<KivStorage2>> strokeTiles(int count, int columns) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kCommitTileBytes));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = static_cast<uint8_t>(i % 251);
    }
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    for (int t = 0; t < count; ++t) {
        auto tile = KivStorage2::initWithSize(CGSizeMake(kCommitTileSide, kCommitTileSide), std::nullopt,
                                              KivPixelFormat::RGBA8);
        tile->allocRAM();
        std::memcpy(tile->data8(), pixels.data(), pixels.size());
        tile->updatePlainColor();
        tile->moveToVRAM();
        tile->setLocation(CGPointMake(t % columns, t / columns));
        tiles.push_back(tile);
    }
    return tiles;
}

struct CommitSetup {
    CommitSetup() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivGPUContext::sharedContext()->useAsCurrentContext();
    }
    ~CommitSetup() { KivStorageManager::resetSharedInstance(); }
    QTemporaryDir directory;
};

// One stroke committed into a 4096 × 3072 layer (48 tiles) and undone: the
// layer's tiles under the stroke are copied for undo and the stroke's tiles
// written in, then undo copies the stroke back out and writes the old tiles.
// Items are tiles; "undo bytes" is the pixel memory the step holds. Hold it
// against BM_CopyTilesReference of the same count: four plain tile copies per
// tile, the least a commit and its undo can do.
void BM_CommitAndUndoStroke(benchmark::State& state) {
    CommitSetup setup;
    const int count = static_cast<int>(state.range(0));
    auto image = KivImage3::initWithSize(CGSizeMake(4096, 3072));
    image->undoManager()->setGroupsByEvent(false);
    auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.3, 0.5, 0.7, 1));
    image->rootLayers()->attachMerger(layer, 0);
    const auto tiles = strokeTiles(count, 8);
    KivLoadContentMerger::IdentifierSet identifiers;
    for (const auto& tile : tiles) identifiers.push_back(KivIdentifier::initWithIdentifier(tile->identifier(), false));
    double undoBytes = 0;
    for (auto _ : state) {
        layer->setBlitReason(QStringLiteral("Paint"));
        layer->blitStorages(identifiers, false);
        state.PauseTiming();
        undoBytes = 0;
        for (const auto& storage : KivStorageManager::sharedInstance().storagesArray())
            if (storage->forUndo()) undoBytes += static_cast<double>(storage->sizeInBytes());
        state.ResumeTiming();
        image->undoManager()->undo();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["undo bytes"] = undoBytes;
    for (const auto& tile : tiles) tile->cleanup();
    image->cleanup();
}
BENCHMARK(BM_CommitAndUndoStroke)->Arg(1)->Arg(9)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_CopyTilesReference(benchmark::State& state) {
    CommitSetup setup;
    const int count = static_cast<int>(state.range(0));
    const auto sources = strokeTiles(count, 8);
    const auto targets = strokeTiles(count, 8);
    for (auto _ : state) {
        for (int pass = 0; pass < 4; ++pass)
            for (int t = 0; t < count; ++t)
                (void)copyTo(*sources[static_cast<std::size_t>(t)], *targets[static_cast<std::size_t>(t)]);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
    for (const auto& tile : sources) tile->cleanup();
    for (const auto& tile : targets) tile->cleanup();
}
BENCHMARK(BM_CopyTilesReference)->Arg(1)->Arg(9)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace
