/*
 * Times the conversion of one tile between pixel formats, and a texture bind repeated with the
 * same arguments. The conversion benchmarks differ only in the pair of formats they pass to
 * convertTile, which prepares its buffers once and hands the conversion and its reference copy to
 * measureAgainstReference. The bind benchmark has no reference and runs the library's own timing
 * loop, so it alone is registered without manual time.
 */
#include "bench/BenchReference.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "platform/GLES.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One 512 × 512 tile converted row by row, as the format conversion does;
// against a memcpy of the larger of the two tiles (the reads and writes of a
// conversion are never fewer than that copy's).
void convertTile(benchmark::State& state, std::int64_t from, std::int64_t to) {
    constexpr int side = 512;
    const int sourceBytes = KivPixelTools::bytesPerPixel(from);
    const int destinationBytes = KivPixelTools::bytesPerPixel(to);
    std::vector<std::uint8_t> source(std::size_t(side * side * sourceBytes));
    // The low byte of i * 7 repeats after 256 bytes, so i >> 9 shifts the pattern by one every
    // 512: byte 0 is 0 and byte 512 is 1.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 7 + (i >> 9));
    std::vector<std::uint8_t> destination(std::size_t(side * side * destinationBytes));
    const std::size_t copied = std::max(source.size(), destination.size());
    std::vector<std::uint8_t> copyFrom(copied, 0x5A), copyTo(copied);
    measureAgainstReference(
        state,
        [&] {
            for (int y = 0; y < side; ++y)
                KivPixelTools::convertRow(from, to, &source[std::size_t(y * side * sourceBytes)],
                                          &destination[std::size_t(y * side * destinationBytes)], side, 0, 0, 0, false);
            benchmark::DoNotOptimize(destination.data());
        },
        [&] {
            std::memcpy(copyTo.data(), copyFrom.data(), copied);
            benchmark::DoNotOptimize(copyTo.data());
        });
    // Items are pixels, 262,144 per iteration, so rates compare across formats of different sizes.
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_ConvertRGBAToHalves(benchmark::State& state) { convertTile(state, KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf); }
void BM_ConvertHalvesToRGBA(benchmark::State& state) { convertTile(state, KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA8); }
void BM_ConvertRGBAToShorts(benchmark::State& state) { convertTile(state, KivPixelFormat::RGBA8, KivPixelFormat::RGBA16); }
void BM_ConvertCMYKToRGBA(benchmark::State& state) { convertTile(state, KivPixelFormat::CMYK8, KivPixelFormat::RGBA8); }
BENCHMARK(BM_ConvertRGBAToHalves)->UseManualTime();
BENCHMARK(BM_ConvertHalvesToRGBA)->UseManualTime();
BENCHMARK(BM_ConvertRGBAToShorts)->UseManualTime();
BENCHMARK(BM_ConvertCMYKToRGBA)->UseManualTime();

// The bind the compositing loop repeats for every tile: already in place.
void BM_RepeatedTextureBind(benchmark::State& state) {
    auto context = KivGPUContext::sharedContext();
    context->useAsCurrentContext();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Bound once before the loop, so that each timed call repeats a bind already made.
    context->bindTexture(texture, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
    for (auto _ : state) context->bindTexture(texture, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
    // Unbound before deletion, because GL may give a freed name to a new texture.
    context->unbindTexture();
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_RepeatedTextureBind);

}  // namespace
