/*
 * Times twenty rounds of the heal brush's Laplace relaxation against the same scheme written as a
 * plain loop. One field and mask are filled once, then copied into tightly packed arrays, so the
 * two sides never touch each other's pixels. The reference relaxes its array in place and is not
 * refilled between measured passes, so each pass goes on from where the last one ended.
 */
#include "engine/brush/KivHealDrawable.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

#include "bench/BenchReference.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int Side = 512;
constexpr int Iterations = 20;

// A painted disc filling most of the square, its outside fixed at a ramp.
void fillField(KivStorage2& field, KivStorage2& mask) {
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const int dx = x - Side / 2, dy = y - Side / 2;
            // The radius is 254, so painted pixels span 3 to 509 on both axes and each has four
            // neighbours inside the square.
            const bool inside = dx * dx + dy * dy < (Side / 2 - 2) * (Side / 2 - 2);
            mask.data8()[std::size_t(y) * mask.bytesPerRow() + std::size_t(x) * 4 + 3] = inside ? 255 : 0;
            auto* v = reinterpret_cast<float*>(field.data8() + std::size_t(y) * field.bytesPerRow()) + x * 3;
            // The ramp wraps within -255…254 and differs by channel: at x = 300, y = 200, channel
            // 2 gets 700 % 510 - 255 = -65.
            for (int c = 0; c < 3; ++c) v[c] = inside ? 0.0f : float((x + c * y) % 510 - 255);
        }
}

// Twenty heal iterations over a 512 × 512 stroke, rows spread over the worker
// pool, against the same red-black relaxation in one plain loop on one thread.
void BM_HealRelaxation(benchmark::State& state) {
    // hardware_concurrency() may answer 0 when the count is unknown, so at least one core is set.
    KivStorageManager::sharedInstance().setCpuCores(int32_t(std::max(1u, std::thread::hardware_concurrency())));
    auto field = KivStorage2::initWithSize(CGSizeMake(Side, Side), std::nullopt, KivPixelFormat::RGBFloat);
    auto mask = KivStorage2::initWithSize(CGSizeMake(Side, Side), std::nullopt, KivPixelFormat::RGBA8);
    field->allocRAM();
    mask->allocRAM();
    fillField(*field, *mask);
    std::vector<float> plain(std::size_t(Side) * Side * 3);
    // Copied row by row because the storage has its own row stride, while the plain array packs
    // 512 × 3 floats per row.
    for (int y = 0; y < Side; ++y)
        std::memcpy(&plain[std::size_t(y) * Side * 3], field->data8() + std::size_t(y) * field->bytesPerRow(),
                    std::size_t(Side) * 3 * sizeof(float));
    std::vector<uint8_t> painted(std::size_t(Side) * Side);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            painted[std::size_t(y) * Side + x] = mask->data8()[std::size_t(y) * mask->bytesPerRow() + x * 4 + 3];
    // The step scales by 4r = 1.96, an over-relaxation just under the limit of 2; r = 0.25 would
    // set each pixel to its neighbours' mean.
    const float r = 0.49f;
    measureAgainstReference(
        state,
        [&] {
            for (int i = 0; i < Iterations; ++i)
                benchmark::DoNotOptimize(KivHealDrawable::healLaplaceIterationSolution(*field, *mask, r));
        },
        [&] {
            double sum = 0;
            // Parity 0 visits pixels with even x + y, parity 1 the odd ones. The four neighbours
            // are always of the other parity, so updating in place doesn't depend on the visiting
            // order.
            for (int i = 0; i < Iterations; ++i)
                for (int parity = 0; parity < 2; ++parity)
                    for (int y = 1; y < Side - 1; ++y)
                        for (int x = 1 + (parity + y + 1) % 2; x < Side - 1; x += 2) {
                            if (!painted[std::size_t(y) * Side + x]) continue;
                            float* v = &plain[(std::size_t(y) * Side + x) * 3];
                            for (int c = 0; c < 3; ++c) {
                                // With v[c] = 0 and neighbours adding up to 100, d is -49 and the
                                // value becomes 49.
                                const float d = 4 * r * v[c] - r * (v[c - 3] + v[c + 3] + v[c - 3 * Side] + v[c + 3 * Side]);
                                v[c] -= d;
                                sum += double(d) * d;
                            }
                        }
            benchmark::DoNotOptimize(sum);
        });
    field->cleanup();
    mask->cleanup();
}
BENCHMARK(BM_HealRelaxation)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
