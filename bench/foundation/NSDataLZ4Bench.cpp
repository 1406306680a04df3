/*
 * Times the project's LZ4 compression and decompression against direct liblz4 calls on the same
 * generated pixels. Input is prepared before measuring, and decompression reads a frame made by
 * the project's own compressor.
 */
#include "foundation/NSDataLZ4.h"

#include "bench/BenchReference.h"
#include "bench/foundation/LZ4Reference.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

// A layer's worth of pixels: 2048 × 2048 RGBA, half flat colour and half noise,
// as a painting's layer file holds them.
QByteArray layerPixels() {
    QByteArray bytes(2048 * 2048 * 4, Qt::Uninitialized);
    quint32 state = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned overflow wraps, and the fixed seed gives the same noise in every run. The top
        // byte is used because the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        // 8192 bytes are one row of 2048 pixels, so even rows are flat (40, 40, 40, 255) and odd
        // rows are noise.
        bytes[i] = (i / 8192) % 2 ? char(state >> 24) : char(i % 4 == 3 ? 255 : 40);
    }
    return bytes;
}

void BM_CompressLZ4LayerPixels(benchmark::State& state) {
    const QByteArray pixels = layerPixels();
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(compressLZ4(pixels)); },
        [&] { benchmark::DoNotOptimize(referenceCompressLZ4(pixels)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_CompressLZ4LayerPixels)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DecompressLZ4LayerPixels(benchmark::State& state) {
    const QByteArray pixels = layerPixels();
    const QByteArray frame = compressLZ4(pixels).value_or(QByteArray());
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(decompressLZ4(frame, std::numeric_limits<qsizetype>::max())); },
        [&] { benchmark::DoNotOptimize(referenceDecompressLZ4(frame, pixels.size())); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_DecompressLZ4LayerPixels)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
