#include "app/canvas/MVCanvasTileRasterizer.h"
#include "bench/BenchReference.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kRasterTileSide = 512;
constexpr int kPictureWidth = 1024, kPictureHeight = 768;

// Four 512 × 512 tiles of changing colour and alpha laid nearest over the
// checkerboard into a 1024 × 768 picture, one texel a pixel, as a refresh at
// 100 % of the shown level lays them. Argument: the tiles placed on whole
// pixels (0), where each run is read straight along a texel row, or a quarter
// of a pixel further (1), where each pixel's texel is found from its centre.
// The reference copies the tiles' bytes once on one thread.
void BM_CanvasTileRasterizerOneTexelAPixel(benchmark::State& state) {
    std::vector<uint8_t> texels(std::size_t(kRasterTileSide) * kRasterTileSide * 4);
    for (int y = 0; y < kRasterTileSide; ++y)
        for (int x = 0; x < kRasterTileSide; ++x) {
            uint8_t* p = texels.data() + (std::size_t(y) * kRasterTileSide + std::size_t(x)) * 4;
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(x ^ y);
            p[2] = uint8_t(y * 3);
            p[3] = uint8_t(96 + (x / 3 + y) % 160);
        }
    const double shift = state.range(0) != 0 ? 0.25 : 0.0;
    std::vector<MVCanvasTileRasterizer::Tile> tiles;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            MVCanvasTileRasterizer::Tile tile;
            tile.pixels = texels.data();
            tile.width = tile.height = tile.rowCount = kRasterTileSide;
            tile.bytesPerRow = kRasterTileSide * 4;
            const double x0 = column * kRasterTileSide + shift, y0 = row * kRasterTileSide + shift;
            const double x1 = x0 + kRasterTileSide, y1 = y0 + kRasterTileSide;
            tile.corners = {CGPointMake(x0, y0), CGPointMake(x1, y0), CGPointMake(x0, y1), CGPointMake(x1, y1)};
            tile.textureCoords = CGRectMake(0, 0, 1, 1);
            tiles.push_back(tile);
        }
    std::vector<uint8_t> picture(std::size_t(kPictureWidth) * kPictureHeight * 4);
    std::vector<uint8_t> copy(texels.size() * tiles.size());
    measureAgainstReference(
        state,
        [&] {
            MVCanvasTileRasterizer::draw(tiles, {0, 0, 8}, {0, 0, kPictureWidth, kPictureHeight}, picture.data());
            benchmark::DoNotOptimize(picture.data());
        },
        [&] {
            for (std::size_t i = 0; i < tiles.size(); ++i)
                std::memcpy(copy.data() + i * texels.size(), texels.data(), texels.size());
            benchmark::DoNotOptimize(copy.data());
        });
}
BENCHMARK(BM_CanvasTileRasterizerOneTexelAPixel)
    ->ArgName("shifted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
