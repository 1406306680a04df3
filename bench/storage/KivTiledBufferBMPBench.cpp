#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"

#include "bench/BenchReference.h"
#include "bench/foundation/LZ4Reference.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTiledBufferBMPSide = 8192;

// An 8192 × 8192 RGBA layer with varied, partly compressible content.
std::shared_ptr<KivMipmapBuffer> makeLayer() {
    auto mip = KivMipmapBuffer::createMipmapBuffer();
    mip->setRectInDocumentSpace(CGRectMake(0, 0, kTiledBufferBMPSide, kTiledBufferBMPSide));
    mip->prepareMipmapsFromLevel(1, 1);
    std::vector<uint8_t> pixels(size_t(kTiledBufferBMPSide) * kTiledBufferBMPSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i >> 4) ^ (i >> 13));
    mip->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8,
                                        CGSizeMake(kTiledBufferBMPSide, kTiledBufferBMPSide),
                                        int64_t(kTiledBufferBMPSide) * 4, 4, CGPointZero);
    return mip;
}

// Writing a whole layer file from the tiles; against liblz4's frame call on the
// bitmap's bytes already in memory.
void BM_LayerFileWrite(benchmark::State& state) {
    const auto mip = makeLayer();
    const QByteArray bmp = mip->bufferInLevel(1)->BMPData();
    measureAgainstReference(
        state,
        [&] {
            const auto file = mip->bufferInLevel(1)->layerFileData();
            benchmark::DoNotOptimize(file->constData());
        },
        [&] { benchmark::DoNotOptimize(referenceCompressLZ4(bmp).constData()); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTiledBufferBMPSide) * kTiledBufferBMPSide * 4);
}
BENCHMARK(BM_LayerFileWrite)->Unit(benchmark::kMillisecond)->UseManualTime();

// Reading a whole layer file into fresh tiles; against liblz4's frame decoder on
// the same file into a bitmap it reuses (plain decoding, as the lz4 command
// does it: the reader's fresh memory and tiles are its own cost).
void BM_LayerFileRead(benchmark::State& state) {
    const auto source = makeLayer();
    const QByteArray bmp = source->bufferInLevel(1)->BMPData();
    const QByteArray file = *layerFileDataFromBMPData(bmp);
    std::shared_ptr<KivMipmapBuffer> mip;
    QByteArray decoded(bmp.size(), '\0');
    measureAgainstReference(
        state,
        [&] {
            mip = KivMipmapBuffer::createMipmapBuffer();
            mip->setRectInDocumentSpace(CGRectMake(0, 0, kTiledBufferBMPSide, kTiledBufferBMPSide));
            mip->prepareMipmapsFromLevel(1, 1);
            benchmark::DoNotOptimize(mip->bufferInLevel(1)->loadBMPData(*bmpDataFromLayerFileData(file), CGPointZero));
        },
        [&] { benchmark::DoNotOptimize(referenceDecompressLZ4Into(file, decoded)); },
        [&] { mip->cleanup(); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTiledBufferBMPSide) * kTiledBufferBMPSide * 4);
}
BENCHMARK(BM_LayerFileRead)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
