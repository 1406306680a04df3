#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelTools.h"
#include "platform/GLES.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// One 512 x 512 tile converted pixel by pixel, as the format conversion does.
void convertTile(benchmark::State& state, std::int64_t from, std::int64_t to) {
    constexpr int pixels = 512 * 512;
    std::vector<std::uint8_t> source(std::size_t(pixels * KivPixelTools::bytesPerPixel(from)), 0x5A);
    std::vector<std::uint8_t> destination(std::size_t(pixels * KivPixelTools::bytesPerPixel(to)));
    const int sourceBytes = KivPixelTools::bytesPerPixel(from);
    const int destinationBytes = KivPixelTools::bytesPerPixel(to);
    for (auto _ : state) {
        for (int i = 0; i < pixels; ++i) {
            KivPixelTools::convertFrom(from, to, &source[std::size_t(i * sourceBytes)],
                                       &destination[std::size_t(i * destinationBytes)], 0, 0, 0, false);
        }
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_ConvertRGBAToHalves(benchmark::State& state) { convertTile(state, 5, 6); }
void BM_ConvertHalvesToRGBA(benchmark::State& state) { convertTile(state, 6, 5); }
void BM_ConvertCMYKToRGBA(benchmark::State& state) { convertTile(state, 11, 5); }
BENCHMARK(BM_ConvertRGBAToHalves);
BENCHMARK(BM_ConvertHalvesToRGBA);
BENCHMARK(BM_ConvertCMYKToRGBA);

// The bind the compositing loop repeats for every tile: already in place.
void BM_RepeatedTextureBind(benchmark::State& state) {
    auto context = KivGPUContext::sharedContext();
    context->useAsCurrentContext();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    context->bindTexture(texture, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
    for (auto _ : state) context->bindTexture(texture, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
    context->unbindTexture();
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_RepeatedTextureBind);

}  // namespace
