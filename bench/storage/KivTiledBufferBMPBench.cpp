#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"

#include "foundation/NSDataLZ4.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSide = 8192;

// An 8192 × 8192 RGBA layer with varied, partly compressible content.
std::shared_ptr<KivMipmapBuffer> makeLayer() {
    auto mip = KivMipmapBuffer::createMipmapBuffer();
    mip->setRectInDocumentSpace(CGRectMake(0, 0, kSide, kSide));
    mip->prepareMipmapsFromLevel(1, 1);
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i >> 4) ^ (i >> 13));
    mip->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(kSide, kSide), int64_t(kSide) * 4, 4, CGPointZero);
    return mip;
}

// Writing a whole layer file: the bitmap assembled from the tiles, then one LZ4 frame.
void BM_LayerFileWrite(benchmark::State& state) {
    const auto mip = makeLayer();
    for (auto _ : state) {
        const auto file = layerFileDataFromBMPData(mip->bufferInLevel(1)->BMPData());
        benchmark::DoNotOptimize(file->constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_LayerFileWrite)->Unit(benchmark::kMillisecond);

// Reading a whole layer file into fresh tiles.
void BM_LayerFileRead(benchmark::State& state) {
    const auto source = makeLayer();
    const QByteArray file = *layerFileDataFromBMPData(source->bufferInLevel(1)->BMPData());
    for (auto _ : state) {
        auto mip = KivMipmapBuffer::createMipmapBuffer();
        mip->setRectInDocumentSpace(CGRectMake(0, 0, kSide, kSide));
        mip->prepareMipmapsFromLevel(1, 1);
        benchmark::DoNotOptimize(mip->bufferInLevel(1)->loadBMPData(*bmpDataFromLayerFileData(file), CGPointZero));
        state.PauseTiming();
        mip->cleanup();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_LayerFileRead)->Unit(benchmark::kMillisecond);

// The reference: plain LZ4 frame compression and decompression of the same bitmap bytes.
void BM_LayerFilePlainLZ4Compress(benchmark::State& state) {
    const auto source = makeLayer();
    const QByteArray bmp = source->bufferInLevel(1)->BMPData();
    for (auto _ : state) benchmark::DoNotOptimize(compressLZ4(bmp)->constData());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
BENCHMARK(BM_LayerFilePlainLZ4Compress)->Unit(benchmark::kMillisecond);

void BM_LayerFilePlainLZ4Decompress(benchmark::State& state) {
    const auto source = makeLayer();
    const QByteArray bmp = source->bufferInLevel(1)->BMPData();
    const QByteArray file = *compressLZ4(bmp);
    for (auto _ : state) benchmark::DoNotOptimize(decompressLZ4(file, bmp.size())->constData());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
BENCHMARK(BM_LayerFilePlainLZ4Decompress)->Unit(benchmark::kMillisecond);

}  // namespace
