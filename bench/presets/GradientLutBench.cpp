#include "bench/BenchReference.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/properties/KivProperties.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

// Building a gradient's 2048-entry lookup table after an edit, as the gradient
// editor does on every drag of a stop. The lower bound in the same binary is a
// plain loop writing the same table for the same ramp straight from its
// formula: an opaque black-to-white linear ramp, entry i = round(i / 2047 ×
// 65535).

namespace {

std::shared_ptr<KivGradientPresetItem> linearBlackToWhite() {
    const auto gradient = KivGradientPresetItem::defaultGradient();
    gradient->properties()->setFloat(0.0f, QStringLiteral("smooth"));
    return gradient;
}

void BM_GradientLinearLut(benchmark::State& state) {
    const auto gradient = linearBlackToWhite();
    std::vector<std::array<quint16, 4>> reference(KivGradientPresetItem::kLutCount);
    measureAgainstReference(
        state,
        [&] {
            gradient->invalidate();
            gradient->updateLut();
            benchmark::DoNotOptimize(gradient->lut().data());
        },
        [&] {
            for (int i = 0; i < KivGradientPresetItem::kLutCount; ++i) {
                const auto v = quint16(std::lround(i / 2047.0 * 65535.0));
                reference[std::size_t(i)] = {v, v, v, 65535};
            }
            benchmark::DoNotOptimize(reference.data());
        });
    if (gradient->lut() != reference) state.SkipWithError("the table differs from the reference ramp");
    gradient->cleanup();
}
BENCHMARK(BM_GradientLinearLut)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
