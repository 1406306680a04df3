#include "bench/BenchReference.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The content bounds of a 4096 × 4096 layer of RGBA bytes whose 64 tiles are
// each covered in part (a disc of radius 150 around the tile's centre, the
// corners transparent), as a layer a stroke was committed into is asked at
// pen-up: every tile's pixels are scanned. The reference reads every tile's
// alpha bytes once, on one thread.
void BM_LayerContentBoundsOfPartlyCoveredTiles(benchmark::State& state) {
    const auto buffer = makeBuffer(CGRectMake(0, 0, 4096, 4096));
    const auto level = buffer->bufferInLevel(1);
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx) {
            const auto tile = level->storageAtLocation(CGPointMake(tx, ty), true);
            tile->allocRAM();
            for (int y = 0; y < 512; ++y) {
                uint8_t* row = tile->data8() + std::ptrdiff_t(y) * tile->bytesPerRow();
                std::memset(row, 0, 512 * 4);
                for (int x = 0; x < 512; ++x)
                    if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 150 * 150) {
                        const uint8_t pixel[4] = {uint8_t(tx * 30), uint8_t(ty * 30), 90, 255};
                        std::memcpy(row + x * 4, pixel, 4);
                    }
            }
            tile->setPlainColor(std::nullopt);
        }
    const auto tiles = level->allStorages();
    CGRect bounds = CGRectNull;
    measureAgainstReference(
        state, [&] { bounds = buffer->contentBoundsInDocumentSpace(); },
        [&] {
            uint8_t any = 0;
            for (const auto& tile : *tiles)
                for (int y = 0; y < tile->height(); ++y) {
                    const uint8_t* row = tile->data8() + std::ptrdiff_t(y) * tile->bytesPerRow();
                    for (int x = 0; x < tile->width(); ++x) any |= row[x * 4 + 3];
                }
            benchmark::DoNotOptimize(any);
        });
    if (!CGRectEqualToRect(bounds, CGRectMake(107, 107, 3883, 3883))) state.SkipWithError("unexpected bounds");
}
BENCHMARK(BM_LayerContentBoundsOfPartlyCoveredTiles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
