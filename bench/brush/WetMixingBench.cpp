#include "bench/BenchReference.h"
#include "engine/graph/KivWetMixing.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The wet content of a smudge of radius 256 is a square of 768 pixels.
constexpr int kWetSide = 768;

// Opaque half-float pixels of changing colours (the pick-up's common case).
std::vector<uint16_t> opaqueWetRows(int rows, int seed) {
    std::vector<uint16_t> halves(std::size_t(kWetSide) * std::size_t(rows) * 4);
    for (std::size_t i = 0; i < halves.size(); ++i)
        halves[i] = KivHalfFloats::narrow(i % 4 == 3 ? 1.0f : float((i * std::size_t(seed)) % 251) / 251.0f);
    return halves;
}

// Mixes the canvas into the wet content over all their rows, as a pick-up does.
void mixWetRows(std::vector<uint16_t>& wet, std::vector<uint16_t>& canvas, int rows) {
    const auto target = [rows](std::vector<uint16_t>& halves) {
        return KivDabRasterizer::Target{reinterpret_cast<uint8_t*>(halves.data()), kWetSide, rows, kWetSide * 8,
                                        KivPixelFormat::RGBAHalf};
    };
    KivWetMixing::mix(target(wet), target(canvas), 0.5f);
    benchmark::DoNotOptimize(wet.data());
}

// One thread's pick-up of a 768 × 768 wet content (radius 256) a pass, the
// pass cut into runs of `rows` rows, each run mixed over and over until the
// pass's pixels are done, so that its rows (12 KB a row, wet content and
// canvas) stay in the cache when they fit. The reference is the same
// pixels mixed 32 rows at a time (384 KB, within the core's own cache);
// "x_reference" is then what the rows' coming from further out costs: at 768
// rows (the whole wet content, 9 MB, as a pick-up that sweeps it reads it)
// it bounds what an order of a call's steps that kept each band's rows in
// the cache from dab to dab could save on the pick-up.
void BM_WetMixingRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    constexpr int kReferenceRows = 32;
    std::vector<uint16_t> wet = opaqueWetRows(rows, 37), canvas = opaqueWetRows(rows, 91);
    std::vector<uint16_t> referenceWet = opaqueWetRows(kReferenceRows, 37);
    std::vector<uint16_t> referenceCanvas = opaqueWetRows(kReferenceRows, 91);
    // Warmed as the pick-up's rows are, by the dabs before.
    mixWetRows(wet, canvas, rows);
    measureAgainstReference(
        state,
        [&] {
            for (int done = 0; done < kWetSide; done += rows) mixWetRows(wet, canvas, rows);
        },
        [&] {
            for (int done = 0; done < kWetSide; done += kReferenceRows)
                mixWetRows(referenceWet, referenceCanvas, kReferenceRows);
        });
}
BENCHMARK(BM_WetMixingRows)->ArgName("rows")->Arg(32)->Arg(128)->Arg(256)->Arg(768)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
