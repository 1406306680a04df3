/*
 * Times two CPU operations on the same synthetic 4000 × 3000 alpha, each next to a reference doing
 * comparable work. The layer bytes are built once and shared by the storages, the Gaussian loop
 * and the tiled GPU layer, so both sides of a comparison start from equal input. Each benchmark
 * installs a fresh storage manager before creating storages, and closes an inner scope before
 * resetting it again. After timing, the output is checked for alpha, and a run that left none is
 * reported as an error.
 */
#include "bench/BenchReference.h"

#include "engine/graph/KivChamferDistanceOperation.h"
#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivFastBlurOperation.h"
#include "engine/graph/KivGaussCurve.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// The CPU effect operations over a 4000 × 3000 alpha. The three-box blur at
// radius 15 (on eight cores) is measured against a plain separable Gaussian
// loop of the same radius on eight threads; the chamfer band (one thread) against
// the GPU distance operation drawing the same band tile by tile.

namespace {

constexpr int kCpuEffectWidth = 4000;
constexpr int kCpuEffectHeight = 3000;
constexpr int kCpuEffectThreads = 8;

// Soft-edged ellipses and a ring of dabs: an effect's typical layer alpha.
const std::vector<uint8_t>& cpuEffectLayerBytes() {
    // Built on the first call and kept for the whole run, 48,000,000 bytes in all. The storages
    // ask for it during set-up, so the cost stays out of the timings.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> pixels(std::size_t(kCpuEffectWidth) * kCpuEffectHeight * 4, 0);
        for (int y = 0; y < kCpuEffectHeight; ++y)
            for (int x = 0; x < kCpuEffectWidth; ++x) {
                const double ex = (x - 1800.0) / 900.0, ey = (y - 1400.0) / 650.0;
                // The factor 300 makes the edge ramp from 0 to 1 over 1/300 of the ellipse's
                // radius, about 3 pixels sideways and 2 vertically. At (1800, 2049) it gives 300 /
                // 650 = 0.46, an alpha of 117.
                const double edge = (1.0 - std::sqrt(ex * ex + ey * ey)) * 300.0;
                // Distance from a circle of radius 500. The test below keeps a band 60 pixels to
                // either side of it and drops every other 90-pixel column, which breaks the ring
                // into hard-edged pieces.
                const double ring = std::abs(std::hypot(x - 3000.0, y - 2100.0) - 500.0);
                const double a = std::max(std::clamp(edge, 0.0, 1.0), ring < 60 && (x / 90) % 2 == 0 ? 1.0 : 0.0);
                pixels[(std::size_t(y) * kCpuEffectWidth + std::size_t(x)) * 4 + 3] = uint8_t(a * 255);
            }
        return pixels;
    }();
    return bytes;
}

struct CpuStorages {
    CpuStorages() {
        input = KivStorage2::initWithSize(CGSizeMake(kCpuEffectWidth, kCpuEffectHeight), std::nullopt,
                                          KivPixelFormat::RGBA8);
        output = KivStorage2::initWithSize(CGSizeMake(kCpuEffectWidth, kCpuEffectHeight), std::nullopt,
                                           KivPixelFormat::RGBA8);
        input->allocRAM();
        output->allocRAM();
        const auto& bytes = cpuEffectLayerBytes();
        // Copied row by row because the storage's bytesPerRow need not equal the 16,000 bytes of a
        // packed source row.
        for (int y = 0; y < kCpuEffectHeight; ++y)
            std::memcpy(input->data8() + std::ptrdiff_t(y) * input->bytesPerRow(),
                        bytes.data() + std::size_t(y) * kCpuEffectWidth * 4, std::size_t(kCpuEffectWidth) * 4);
        input->updatePlainColor();
    }
    ~CpuStorages() {
        input->cleanup();
        output->cleanup();
    }
    // Whether the output holds any alpha: a run that wrote nothing measured nothing.
    bool outputWritten() const {
        // Returns at the first non-zero alpha, so only an empty output costs a full scan. Rows are
        // found through bytesPerRow here too.
        for (int y = 0; y < kCpuEffectHeight; ++y)
            for (int x = 0; x < kCpuEffectWidth; ++x)
                if (output->data8()[std::ptrdiff_t(y) * output->bytesPerRow() + x * 4 + 3] != 0) return true;
        return false;
    }
    std::shared_ptr<KivStorage2> input, output;
};

// Thread t takes rows t, t + 8, t + 16 and so on, 375 rows each, which spreads costly and cheap
// regions evenly. Calls to rows run at the same time, so each may write only to data belonging to
// its own row.
template <class Rows>
void onThreads(const Rows& rows) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kCpuEffectThreads; ++t)
        threads.emplace_back([&, t] {
            for (int y = t; y < kCpuEffectHeight; y += kCpuEffectThreads) rows(y);
        });
    // The threads hold references to the caller's function object, so they must finish before this
    // returns. The join also lets a second pass read what the first wrote.
    for (auto& thread : threads) thread.join();
}

// A separable Gaussian of the program's falloff over the alpha: across the
// rows, then down the columns (walked row by row), both on eight threads.
struct GaussianReference {
    explicit GaussianReference(float radius)
        : alpha(std::size_t(kCpuEffectWidth) * kCpuEffectHeight), across(alpha.size()) {
        float sum = 0;
        const auto weights = KivGaussCurve::weights(radius, 4096, &sum);
        // The centre weight is fixed at 1 and the loop starts at index 1, so weights[0] is not
        // used. The others are scaled down from a 65535 range.
        kernel.push_back(1.0f);
        for (std::size_t i = 1; i < weights.size(); ++i) kernel.push_back(float(weights[i]) / 65535.0f);
        // The kernel holds one half of a symmetric curve, so each weight but the centre counts
        // twice. A half kernel of 1 and 0.5 totals 2 and becomes 0.5 and 0.25, whose full width
        // adds up to 1 and keeps flat areas at their value.
        float total = kernel[0];
        for (std::size_t i = 1; i < kernel.size(); ++i) total += 2 * kernel[i];
        for (float& k : kernel) k /= total;
        const auto& bytes = cpuEffectLayerBytes();
        for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = float(bytes[i * 4 + 3]);
        result.resize(alpha.size());
    }

    void run() {
        const int reach = int(kernel.size()) - 1;
        onThreads([&](int y) {
            const float* row = &alpha[std::size_t(y) * kCpuEffectWidth];
            float* out = &across[std::size_t(y) * kCpuEffectWidth];
            for (int x = 0; x < kCpuEffectWidth; ++x) {
                float s = kernel[0] * row[x];
                // Neighbours beyond the left or right end count as 0, so coverage fades towards
                // the border instead of repeating the edge pixel.
                for (int i = 1; i <= reach; ++i)
                    s += kernel[std::size_t(i)] *
                         ((x - i >= 0 ? row[x - i] : 0) + (x + i < kCpuEffectWidth ? row[x + i] : 0));
                out[x] = s;
            }
        });
        // Starts only after the first pass has joined, since a row here reads rows of across that
        // other threads filled.
        onThreads([&](int y) {
            uint8_t* out = &result[std::size_t(y) * kCpuEffectWidth];
            std::vector<float> s(kCpuEffectWidth);
            const float* centre = &across[std::size_t(y) * kCpuEffectWidth];
            for (int x = 0; x < kCpuEffectWidth; ++x) s[std::size_t(x)] = kernel[0] * centre[x];
            // The offset is the outer loop, so whole rows are added into s in memory order instead
            // of jumping 16,000 bytes for each sample of a column. A row above or below the image
            // is a null pointer and adds 0.
            for (int i = 1; i <= reach; ++i) {
                const float k = kernel[std::size_t(i)];
                const float* up = y - i >= 0 ? &across[std::size_t(y - i) * kCpuEffectWidth] : nullptr;
                const float* down = y + i < kCpuEffectHeight ? &across[std::size_t(y + i) * kCpuEffectWidth] : nullptr;
                for (int x = 0; x < kCpuEffectWidth; ++x)
                    s[std::size_t(x)] += k * ((up ? up[x] : 0) + (down ? down[x] : 0));
            }
            // Adding 0.5 before truncation rounds to nearest, so 99.6 becomes 100. The cap keeps a
            // sum slightly over the range from leaving what a byte can hold.
            for (int x = 0; x < kCpuEffectWidth; ++x) out[x] = uint8_t(std::min(255.0f, s[std::size_t(x)] + 0.5f));
        });
        benchmark::DoNotOptimize(result.data());
    }

    // kernel[i] is the weight at distance i. alpha must stay declared before across, whose
    // initialiser takes its size from alpha.
    std::vector<float> kernel, alpha, across;
    std::vector<uint8_t> result;
};

void BM_FastBlur(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    // Matches the eight threads of the reference, so that both sides are given the same
    // parallelism.
    KivStorageManager::sharedInstance().setCpuCores(kCpuEffectThreads);
    {
        // Everything in this block is destroyed before the manager is reset below, with the
        // operation going before the storages it was given.
        CpuStorages storages;
        auto op = KivFastBlurOperation::createOperation();
        op->setParameter(15.0, QStringLiteral("radius"));
        op->setInputStorage1(storages.input);
        op->setOutputStorage(storages.output);
        GaussianReference reference(15);
        measureAgainstReference(
            state, [&] { op->process(); }, [&] { reference.run(); });
        // Marks the run as failed, so that a time for a blur without output is not taken for a
        // result.
        if (!storages.outputWritten()) state.SkipWithError("the blur wrote nothing");
    }
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_FastBlur)->UseManualTime()->Unit(benchmark::kMillisecond);

std::shared_ptr<KivMipmapBuffer> layerBuffer() {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, kCpuEffectWidth, kCpuEffectHeight));
    buffer->setFormat(KivPixelFormat::RGBA8);
    buffer->setName("Layer");
    buffer->prepareMipmapsFromLevel(1, 1);
    // Tiles are created during set-up, for the one level prepared. The caller has to call cleanup
    // on the buffer before resetting the storage manager.
    buffer->bufferInLevel(1)->createMissingTiles();
    return buffer;
}

void BM_ChamferBand(benchmark::State& state) {
    const int radius = int(state.range(0));
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    {
        CpuStorages storages;
        auto chamfer = KivChamferDistanceOperation::createOperation();
        // Radius and position must match the values given to the GPU operation below, or the two
        // sides would draw different bands.
        chamfer->setParameter(radius, QStringLiteral("radius"));
        chamfer->setParameter(1, QStringLiteral("position"));
        chamfer->setInputStorage1(storages.input);
        chamfer->setOutputStorage(storages.output);

        auto layer = layerBuffer();
        // Loads the same bytes that CpuStorages copied, packed at 16,000 bytes per row and 4 per
        // pixel, this time into a tiled buffer.
        layer->bufferInLevel(1)->loadRawBytes(cpuEffectLayerBytes().data(), KivPixelFormat::RGBA8,
                                              CGSizeMake(kCpuEffectWidth, kCpuEffectHeight),
                                              int64_t(kCpuEffectWidth) * 4, 4, CGPointZero);
        auto gpuOutput = layerBuffer();
        auto gpu = KivDistanceOperation::createOperation();
        gpu->setParameter(radius, QStringLiteral("radius"));
        gpu->setParameter(1, QStringLiteral("position"));
        measureAgainstReference(
            state, [&] { chamfer->process(); },
            [&] {
                benchmark::DoNotOptimize(&applyOperation(*gpu, *layer->bufferInLevel(1), nullptr,
                                                         *gpuOutput->bufferInLevel(1), KivEdgeModeTransparent));
            });
        if (!storages.outputWritten()) state.SkipWithError("the chamfer band wrote nothing");
        gpuOutput->cleanup();
        layer->cleanup();
    }
    KivStorageManager::resetSharedInstance();
}
// Iterations(1) replaces the library's own search for an iteration count, which would repeat these
// long runs.
BENCHMARK(BM_ChamferBand)
    ->ArgName("radius")
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
