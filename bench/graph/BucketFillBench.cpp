/*
 * Times the engine's bucket fill against a plain flood written here, both starting at (10, 10) on
 * the same layer. The setup owns the layer, the distance map and the mask, and links the two
 * operations through the distance map, so preparing has to run before filling. The setup also
 * replaces the shared storage manager for as long as it lives.
 */
#include "bench/BenchReference.h"
#include "bench/graph/BucketFillOperations.h"

#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kBucketFillSide = 4096;

// A white 4096 × 4096 layer cut in two by a wavy black line: a fill from the
// left fills half of it.
struct BucketFillSetup {
    // The manager is reset and configured before the first storage is created. The directory and
    // both operations are initialised as members, so they already exist when this body uses them.
    BucketFillSetup() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivStorageManager::sharedInstance().setCpuCores(3);
        const CGSize size = CGSizeMake(kBucketFillSide, kBucketFillSide);
        layer = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::RGBA8);
        layer->allocRAM();
        for (int y = 0; y < kBucketFillSide; ++y) {
            uint8_t* row = layer->data8() + std::ptrdiff_t(y) * layer->bytesPerRow();
            std::memset(row, 255, size_t(kBucketFillSide) * 4);
            // The line moves by at most 2 columns per row (200 / 100) and is 3 wide, so
            // neighbouring rows overlap and a flood that steps sideways, up and down cannot slip
            // through. Only three bytes per pixel are cleared, which keeps it opaque black.
            const int line = kBucketFillSide / 2 + int(200 * std::sin(y / 100.0));
            for (int x = line - 1; x <= line + 1; ++x) std::memset(row + x * 4, 0, 3);
        }
        distances = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::OneComponent8);
        distances->allocRAM();
        mask = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::OneComponent8);
        mask->allocRAM();
        configureBucketFill(*prepare, *fill, layer, distances, mask);
    }
    // This body runs before the members are destroyed, so the manager is reset while its temporary
    // directory still exists.
    ~BucketFillSetup() { KivStorageManager::resetSharedInstance(); }

    QTemporaryDir directory;
    std::shared_ptr<KivStorage2> layer, distances, mask;
    std::shared_ptr<KivPrepareToBucketFillOperation> prepare = KivPrepareToBucketFillOperation::createOperation();
    std::shared_ptr<KivBucketFillOperation> fill = KivBucketFillOperation::createOperation();
};

// The least work that gives the same mask: one plain scanline flood over the
// layer's pixels with the same closeness test, on one core.
void plainFlood(const KivStorage2& layer, std::vector<uint8_t>& mask, std::vector<int>& stack) {
    // The mask doubles as the record of visited pixels and is reused between runs, so it has to
    // start clear.
    std::fill(mask.begin(), mask.end(), 0);
    const auto close = [&](int x, int y) {
        const uint8_t* p = layer.data8() + std::ptrdiff_t(y) * layer.bytesPerRow() + x * 4;
        // Distance to white, with colour weighted by alpha: an opaque grey of 239 gives 16 and is
        // filled, 238 gives 17 and is not, and a fully transparent pixel gives 255.
        const int colour = std::max({255 - p[0], 255 - p[1], 255 - p[2]});
        return std::max(255 - p[3], p[3] * colour / 255) <= 16;
    };
    stack.clear();
    // A position is packed as y × side + x, here 40,970. Seed and the limit of 16 must match
    // configureBucketFill, or the two sides fill different areas.
    stack.push_back(10 * kBucketFillSide + 10);
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int y = at / kBucketFillSide;
        int x0 = at % kBucketFillSide, x1 = x0;
        // The same pixel can be pushed from several runs before it is filled, so later copies are
        // dropped here.
        if (mask[size_t(at)]) continue;
        while (x0 > 0 && !mask[size_t(y * kBucketFillSide + x0 - 1)] && close(x0 - 1, y)) --x0;
        while (x1 + 1 < kBucketFillSide && !mask[size_t(y * kBucketFillSide + x1 + 1)] && close(x1 + 1, y)) ++x1;
        std::memset(mask.data() + y * kBucketFillSide + x0, 255, size_t(x1 - x0 + 1));
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= kBucketFillSide) continue;
            bool inRun = false;
            for (int x = x0; x <= x1; ++x) {
                const bool open = !mask[size_t(ny * kBucketFillSide + x)] && close(x, ny);
                // Pushes just the first pixel of each open stretch: open columns 5–9 and 12–14
                // push 5 and 12. Widening after the pop finds the rest, including parts beyond x0
                // and x1.
                if (open && !inRun) stack.push_back(ny * kBucketFillSide + x);
                inRun = open;
            }
        }
    }
    benchmark::DoNotOptimize(mask.data());
}

// The bucket fill's computation on a 4096 × 4096 layer with half of it filled:
// the distance map (striped over three cores) and the contiguous flood, against
// a plain scanline flood of the same pixels.
void BM_BucketFillHalfOfA4096Layer(benchmark::State& state) {
    BucketFillSetup setup;
    std::vector<uint8_t> mask(size_t(kBucketFillSide) * kBucketFillSide);
    std::vector<int> stack;
    measureAgainstReference(
        state,
        [&] {
            setup.prepare->process();
            setup.fill->process();
        },
        [&] { plainFlood(*setup.layer, mask, stack); });
    const CGRect filled = setup.fill->filledRect();
    state.counters["filled_width"] = filled.size.width;
    // Counts the whole layer, 67,108,864 bytes per iteration, although only about half is filled.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBucketFillSide) * kBucketFillSide * 4);
}
BENCHMARK(BM_BucketFillHalfOfA4096Layer)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
