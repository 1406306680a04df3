/*
 * Times the blending of a tiled ten-layer document directly through one blend operation, without a
 * node graph. Document uploads the tiles up front, and the benchmark then walks the document tile
 * by tile, feeding each blend's result into the next as its lower input. Only two scratch tiles
 * hold these intermediate results, whatever the document size. The GPU context has to be current
 * before Document is built, because its constructor moves tiles to VRAM.
 */
#include "bench/BenchReference.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/GLES.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kCompositingTileSide = 512;
// 4096 / 512 is 8, so a layer has 64 tiles and the ten layers have 640, at 1 MiB each.
constexpr int kTilesPerSide = 4096 / kCompositingTileSide;
constexpr int kCompositingLayers = 10;
constexpr double kCompositingTileBytes = double(kCompositingTileSide) * kCompositingTileSide * 4;

// Ten 4096 × 4096 layers of half-transparent stripes, each tile its own texture,
// kept from swapping while the benchmark runs.
struct Document {
    Document() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        std::vector<uint8_t> pixels(static_cast<std::size_t>(kCompositingTileBytes));
        for (int layer = 0; layer < kCompositingLayers; ++layer) {
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                // Dividing by the 2048 bytes of a row turns the byte index into y, and the cast
                // wraps at 256. Row 40 of layer 3 gives 280 + 75 = 355, stored as 99, and so an
                // alpha of 128 + 35 = 163.
                const auto row =
                    static_cast<uint8_t>((i / (kCompositingTileSide * 4)) * 7 + static_cast<std::size_t>(layer) * 25);
                pixels[i] = row;
                pixels[i + 1] = static_cast<uint8_t>(255 - row);
                pixels[i + 2] = static_cast<uint8_t>(layer * 20);
                pixels[i + 3] = static_cast<uint8_t>(128 + (row & 63));
            }
            // The 64 tiles of a layer share the same pixels but are separate storages. Tile t of a
            // layer lands at layer * 64 + t, the index the benchmark uses.
            for (int t = 0; t < kTilesPerSide * kTilesPerSide; ++t) tiles.push_back(makeTile(pixels.data()));
        }
        std::vector<uint8_t> white(static_cast<std::size_t>(kCompositingTileBytes), 255);
        background = makeTile(white.data());
        for (auto& s : scratch) s = makeTile(nullptr);
    }
    ~Document() {
        // Tiles are cleaned up while their manager still exists. The directory is a member, so it
        // is removed only after this body has reset the manager.
        for (auto& t : tiles) t->cleanup();
        for (auto& s : scratch) s->cleanup();
        background->cleanup();
        KivStorageManager::resetSharedInstance();
    }

    static std::shared_ptr<KivStorage2> makeTile(const uint8_t* pixels) {
        auto tile = KivStorage2::initWithSize(CGSizeMake(kCompositingTileSide, kCompositingTileSide), std::nullopt,
                                              KivPixelFormat::RGBA8);
        tile->preventFromSwapping();
        if (pixels) {
            tile->allocRAM();
            // One copy for the whole tile relies on rows of exactly 2048 bytes, with no padding
            // between them.
            std::memcpy(tile->data8(), pixels, static_cast<std::size_t>(kCompositingTileBytes));
            tile->updatePlainColor();
        }
        // Scratch tiles arrive here without any pixels set, which is enough because a pass writes
        // each one before another reads it.
        tile->moveToVRAM();
        return tile;
    }

    QTemporaryDir directory;
    std::vector<std::shared_ptr<KivStorage2>> tiles;  // layer-major
    std::shared_ptr<KivStorage2> background;
    std::array<std::shared_ptr<KivStorage2>, 2> scratch;
};

// One composite of the whole document: for every document tile, the ten layers
// blended one after another onto a white background (each pass reads two tiles and
// writes one). Items are layer-tile passes; bytes are the three tiles each pass
// reads and writes. The reference is one thread copying the layers' bytes.
void BM_CompositeTenLayers4096Normal(benchmark::State& state) {
    KivGPUContext::sharedContext()->useAsCurrentContext();
    Document document;
    auto blend = KivFullBlendNormalOperation::createOperation();
    blend->setParameter(1, KivParameterKey::merge);
    blend->setParameter(0.8, KivParameterKey::inputAlpha);
    blend->setInputRect(CGRectMake(0, 0, kCompositingTileSide, kCompositingTileSide));
    blend->setOutputRect(CGRectMake(0, 0, kCompositingTileSide, kCompositingTileSide));
    const int documentTiles = kTilesPerSide * kTilesPerSide;
    // The reference: one thread copying the ten layers' bytes once.
    std::vector<unsigned char> from(static_cast<std::size_t>(kCompositingTileBytes) * documentTiles, 1);
    std::vector<unsigned char> to(from.size());
    measureAgainstReference(
        state,
        [&] {
            for (int t = 0; t < documentTiles; ++t) {
                std::shared_ptr<KivStorage2> below = document.background;
                for (int layer = 0; layer < kCompositingLayers; ++layer) {
                    // Even layers write scratch 0 and odd layers scratch 1, so a pass never writes
                    // the tile it reads as its lower input. The next document tile starts from the
                    // background again and may overwrite both.
                    const auto& out = document.scratch[static_cast<std::size_t>(layer % 2)];
                    blend->setInputStorage1(below);
                    blend->setInputStorage2(document.tiles[static_cast<std::size_t>(layer * documentTiles + t)]);
                    blend->setOutputStorage(out);
                    blend->process();
                    below = out;
                }
            }
            // GL calls may return before the GPU has done the work; without this wait the time
            // would cover little more than issuing the commands.
            glFinish();
        },
        [&] {
            for (int layer = 0; layer < kCompositingLayers; ++layer) std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
    const double passes = double(documentTiles) * kCompositingLayers;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * passes));
    // One iteration is 64 * 10 = 640 passes, which at three 1 MiB tiles each counts as 1920 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(double(state.iterations()) * passes * 3 * kCompositingTileBytes));
    state.counters["document_tiles_per_second"] =
        benchmark::Counter(double(state.iterations()) * documentTiles, benchmark::Counter::kIsRate);
    // Detach the tiles from the operation before Document's destructor cleans them up.
    blend->setInputStorage1(nullptr);
    blend->setInputStorage2(nullptr);
    blend->setOutputStorage(nullptr);
}
BENCHMARK(BM_CompositeTenLayers4096Normal)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
