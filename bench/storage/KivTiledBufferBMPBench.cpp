#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"

#include <benchmark/benchmark.h>
#include <lz4frame.h>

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
    mip->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kSide, kSide), int64_t(kSide) * 4, 4, CGPointZero);
    return mip;
}

QByteArray compressFrame(const QByteArray& data) {
    QByteArray out(qsizetype(LZ4F_compressFrameBound(size_t(data.size()), nullptr)), Qt::Uninitialized);
    const size_t n = LZ4F_compressFrame(out.data(), size_t(out.size()), data.constData(), size_t(data.size()), nullptr);
    out.resize(LZ4F_isError(n) ? 0 : qsizetype(n));
    return out;
}

// Assembling the bitmap of a whole layer from its tiles.
void BM_LayerBitmapWrite(benchmark::State& state) {
    const auto mip = makeLayer();
    for (auto _ : state) {
        const QByteArray bmp = mip->bufferInLevel(1)->BMPData();
        benchmark::DoNotOptimize(bmp.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_LayerBitmapWrite)->Unit(benchmark::kMillisecond);

// Spreading a whole layer's bitmap over fresh tiles.
void BM_LayerBitmapRead(benchmark::State& state) {
    const auto source = makeLayer();
    const QByteArray bmp = source->bufferInLevel(1)->BMPData();
    for (auto _ : state) {
        auto mip = KivMipmapBuffer::createMipmapBuffer();
        mip->setRectInDocumentSpace(CGRectMake(0, 0, kSide, kSide));
        mip->prepareMipmapsFromLevel(1, 1);
        benchmark::DoNotOptimize(mip->bufferInLevel(1)->loadBMPData(bmp, CGPointZero));
        state.PauseTiming();
        mip->cleanup();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_LayerBitmapRead)->Unit(benchmark::kMillisecond);

// The reference: one LZ4 frame over the same bitmap bytes, as the layer file adds it.
void BM_LayerBitmapPlainLZ4Frame(benchmark::State& state) {
    const auto source = makeLayer();
    const QByteArray bmp = source->bufferInLevel(1)->BMPData();
    for (auto _ : state) {
        const QByteArray frame = compressFrame(bmp);
        benchmark::DoNotOptimize(frame.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
BENCHMARK(BM_LayerBitmapPlainLZ4Frame)->Unit(benchmark::kMillisecond);

}  // namespace
