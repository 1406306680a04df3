/*
 * Both benchmarks read one generated image, built on first use and kept for the rest of the run.
 * The engine's side loads it into 20 separate buffers and resizes each into a fresh destination,
 * pausing the clock while destinations are made and cleaned up. The reference runs over the shared
 * bytes 20 times and writes into a single output vector. Both report source pixels as items, so
 * their rates can be compared directly.
 */
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// A document's layers resized as a whole (the image size command): 20 layers of
// 4000 × 3000 resampled tile by tile with linear interpolation onto a half and a
// quarter of their size. The lower bound in the same binary is a plain CPU box
// filter over the same bytes, rows split over the same cores.

namespace {

// Both sides divide evenly by the divisors 2 and 4, so the reference's blocks cover the image
// exactly. One layer is 4000 × 3000 × 4 = 48,000,000 bytes.
constexpr int kTiledBufferResizeWidth = 4000;
constexpr int kTiledBufferResizeHeight = 3000;
constexpr int kTiledBufferResizeLayers = 20;

// Varied colour over varied translucency, row after row.
const std::vector<uint8_t>& tiledBufferResizeLayerBytes() {
    // A function-local static is filled once, on the first call. Both benchmarks make that call
    // before their timed loop, so building the pixels is not measured.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> pixels(std::size_t(kTiledBufferResizeWidth) * kTiledBufferResizeHeight * 4);
        for (int y = 0; y < kTiledBufferResizeHeight; ++y)
            for (int x = 0; x < kTiledBufferResizeWidth; ++x) {
                uint8_t* p = &pixels[(std::size_t(y) * kTiledBufferResizeWidth + std::size_t(x)) * 4];
                p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(x ^ y), p[2] = uint8_t(y * 3), p[3] = uint8_t(128 + (x + y) % 128);
            }
        return pixels;
    }();
    return bytes;
}

// Makes a buffer covering the rect with its level 1 tiles already in place, used for sources and
// destinations alike. The rect, the format and the level are set up before the tiles are created.
std::shared_ptr<KivMipmapBuffer> tiledBufferResizeMipmapBuffer(CGRect rect) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(rect);
    buffer->setFormat(5);
    buffer->setName("Layer");
    buffer->prepareMipmapsFromLevel(1, 1);
    buffer->bufferInLevel(1)->createMissingTiles();
    return buffer;
}

void BM_ResizeLayers(benchmark::State& state) {
    const int divisor = int(state.range(0));
    KivGPUContext::sharedContext()->useAsCurrentContext();
    std::vector<std::shared_ptr<KivMipmapBuffer>> layers;
    for (int i = 0; i < kTiledBufferResizeLayers; ++i) {
        layers.push_back(
            tiledBufferResizeMipmapBuffer(CGRectMake(0, 0, kTiledBufferResizeWidth, kTiledBufferResizeHeight)));
        // The format number matches the one set on the buffer, and the row stride is 4000 * 4 =
        // 16,000 bytes.
        layers.back()->bufferInLevel(1)->loadRawBytes(tiledBufferResizeLayerBytes().data(), 5,
                                                      CGSizeMake(kTiledBufferResizeWidth, kTiledBufferResizeHeight),
                                                      int64_t(kTiledBufferResizeWidth) * 4, 4, CGPointZero);
    }
    const CGRect target = CGRectMake(0, 0, kTiledBufferResizeWidth / divisor, kTiledBufferResizeHeight / divisor);
    for (auto _ : state) {
        // Each iteration gets new destinations, so no pass writes over the tiles of an earlier
        // one; creating them stays off the clock.
        state.PauseTiming();
        std::vector<std::shared_ptr<KivMipmapBuffer>> resized;
        for (int i = 0; i < kTiledBufferResizeLayers; ++i) resized.push_back(tiledBufferResizeMipmapBuffer(target));
        state.ResumeTiming();
        for (int i = 0; i < kTiledBufferResizeLayers; ++i) {
            const bool done = resizeToRect(*layers[std::size_t(i)]->bufferInLevel(1), target,
                                           *resized[std::size_t(i)]->bufferInLevel(1), 2, true);
            benchmark::DoNotOptimize(done);
        }
        state.PauseTiming();
        for (auto& buffer : resized) buffer->cleanup();
        state.ResumeTiming();
    }
    for (auto& layer : layers) layer->cleanup();
    // 20 layers of 12,000,000 source pixels make 240,000,000 items an iteration, whatever the
    // divisor.
    state.SetItemsProcessed(state.iterations() * int64_t(kTiledBufferResizeLayers) * kTiledBufferResizeWidth *
                            kTiledBufferResizeHeight);
}
// Each repetition calls the function anew, loading all 20 layers for one timed pass, and only the
// aggregates of the three are reported. Wall time is used because CPU time would miss work done
// off the calling thread.
BENCHMARK(BM_ResizeLayers)->ArgName("divisor")->Arg(2)->Arg(4)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: each destination pixel the straight-alpha average of its
// divisor × divisor block, premultiplied sums divided by the alpha sum.
void BM_ResizeLayersBoxFilterReference(benchmark::State& state) {
    const int divisor = int(state.range(0));
    const std::vector<uint8_t>& source = tiledBufferResizeLayerBytes();
    const int width = kTiledBufferResizeWidth / divisor, height = kTiledBufferResizeHeight / divisor;
    std::vector<uint8_t> dest(std::size_t(width) * std::size_t(height) * 4);
    const std::size_t cores = std::size_t(std::max(1, KivStorageManager::sharedInstance().cpuCores()));
    for (auto _ : state) {
        for (int layer = 0; layer < kTiledBufferResizeLayers; ++layer) {
            dispatchApply(cores, [&](std::size_t core) {
                // Rows are dealt out in turn, so each destination row has one writer and the cores
                // need no lock. Each keeps its sums in locals.
                for (int y = int(core); y < height; y += int(cores))
                    for (int x = 0; x < width; ++x) {
                        // 32 bits are ample: a 4 × 4 block adds up to at most 16 * 255 * 255 =
                        // 1,040,400.
                        uint32_t sums[4] = {0, 0, 0, 0};
                        for (int j = 0; j < divisor; ++j) {
                            // Start of the block's row j: with divisor 2, destination pixel (5, 1)
                            // reads columns 10 and 11 of rows 2 and 3.
                            const uint8_t* p = &source[(std::size_t(y * divisor + j) * kTiledBufferResizeWidth +
                                                        std::size_t(x * divisor)) *
                                                       4];
                            for (int i = 0; i < divisor; ++i, p += 4) {
                                sums[0] += uint32_t(p[0]) * p[3];
                                sums[1] += uint32_t(p[1]) * p[3];
                                sums[2] += uint32_t(p[2]) * p[3];
                                sums[3] += p[3];
                            }
                        }
                        uint8_t* out = &dest[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                        // Both divisions round down. With divisor 2, colours 100, 200, 0, 0 at
                        // alphas 250, 150, 200, 200 sum to 55,000 over 800, giving 68, and the
                        // alpha is 800 / 4 = 200. A block with no alpha gets colour 0 instead of a
                        // division by zero.
                        for (int c = 0; c < 3; ++c) out[c] = sums[3] ? uint8_t(sums[c] / sums[3]) : 0;
                        out[3] = uint8_t(sums[3] / uint32_t(divisor * divisor));
                    }
            });
            // Placed inside the layer loop so that the compiler cannot drop a pass whose output
            // the next one overwrites.
            benchmark::DoNotOptimize(dest.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kTiledBufferResizeLayers) * kTiledBufferResizeWidth *
                            kTiledBufferResizeHeight);
}
// The iteration count is left to the library here, since a pass needs no setup of its own.
BENCHMARK(BM_ResizeLayersBoxFilterReference)->ArgName("divisor")->Arg(2)->Arg(4)->Repetitions(3)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
