/*
 * Times the distance operation over a tiled layer against a threaded search written as plain
 * loops. Both start from the same generated shape and the same radius. The search first stores,
 * for each pixel, how far the nearest covered pixel lies along its row and along its column, then
 * combines those stored values into a distance and a falloff. The layer and output buffers are set
 * up before timing, and are cleaned up before the storage manager is reset.
 */
#include "bench/BenchReference.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// The distance field of a layer (an outer glow's, or the Distance filter's) over
// a 4000 × 3000 layer holding a painted shape, tile by tile (as CPU loops on a
// software renderer, else as the GPU programs). The lower bound in the same
// binary is a plain CPU loop doing the same bounded search (4R + 5 reads per
// pixel in the first pass, 4R + 1 in the second), rows split over eight threads.

namespace {

constexpr int kDistanceWidth = 4000;
constexpr int kDistanceHeight = 3000;
constexpr int kReferenceThreads = 8;

// A painted shape: a large ellipse, a thick diagonal stroke and scattered dabs.
const std::vector<uint8_t>& shapeBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> pixels(std::size_t(kDistanceWidth) * kDistanceHeight * 4, 0);
        for (int y = 0; y < kDistanceHeight; ++y)
            for (int x = 0; x < kDistanceWidth; ++x) {
                const double ex = (x - 1300.0) / 700.0, ey = (y - 1200.0) / 500.0;
                // (0.6, -0.8) has length 1, so this is the true distance in pixels from a slanted
                // line through (2000, 1500). The limit of 40 below makes the stroke 80 wide, and x
                // > 1800 cuts off one end.
                const double stroke = std::abs((x - 2000.0) * 0.6 - (y - 1500.0) * 0.8);
                // The layer is divided into 150-pixel cells, and those whose column and row add up
                // to a multiple of 7 get a disc of radius 30 at their centre. Cell (3, 4) has one
                // around (525, 675).
                const bool dab = (x / 150 + y / 150) % 7 == 0 && (x % 150 - 75) * (x % 150 - 75) + (y % 150 - 75) * (y % 150 - 75) < 900;
                const bool in = ex * ex + ey * ey <= 1.0 || (stroke < 40 && x > 1800) || dab;
                uint8_t* p = &pixels[(std::size_t(y) * kDistanceWidth + std::size_t(x)) * 4];
                // The colour is the same everywhere, covered or not; only alpha carries the shape,
                // with hard edges.
                p[0] = 220, p[1] = 120, p[2] = 40, p[3] = in ? 255 : 0;
            }
        return pixels;
    }();
    return bytes;
}

std::shared_ptr<KivMipmapBuffer> distanceMipmapBuffer() {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, kDistanceWidth, kDistanceHeight));
    buffer->setFormat(5);
    buffer->setName("Layer");
    buffer->prepareMipmapsFromLevel(1, 1);
    buffer->bufferInLevel(1)->createMissingTiles();
    return buffer;
}

// The same two passes written as loops over bytes: the nearest covered pixel
// along each row and column within R, then the smallest distance through the
// rows and columns within R, turned into the linear falloff.
struct SearchReference {
    // The search goes one pixel beyond the radius, so radius 10 looks 11 pixels each way and the
    // falloff reaches zero at 11.
    explicit SearchReference(int radius)
        : reach(radius + 1),
          alpha(std::size_t(kDistanceWidth) * kDistanceHeight),
          across(alpha.size()),
          down(alpha.size()),
          result(alpha.size()) {
        const auto& bytes = shapeBytes();
        for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = bytes[i * 4 + 3];
    }

    // Rows are dealt out in turn to the threads, and all of them are joined before returning. The
    // second pass depends on that, because it reads rows written by other threads.
    template <class Rows>
    static void onThreads(const Rows& rows) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kReferenceThreads; ++t)
            threads.emplace_back([&, t] {
                for (int y = t; y < kDistanceHeight; y += kReferenceThreads) rows(y);
            });
        for (auto& thread : threads) thread.join();
    }

    // Positions outside the layer read as uncovered, so the border itself is never found as a
    // shape.
    uint8_t alphaAt(int x, int y) const {
        return x < 0 || y < 0 || x >= kDistanceWidth || y >= kDistanceHeight
                   ? 0
                   : alpha[std::size_t(y) * kDistanceWidth + std::size_t(x)];
    }

    void run() {
        onThreads([&](int y) {
            for (int x = 0; x < kDistanceWidth; ++x) {
                const std::size_t at = std::size_t(y) * kDistanceWidth + std::size_t(x);
                // A covered pixel stores 0 in both fields. Searches start at 1, so 0 cannot mean
                // anything else, and the second pass uses it to recognise covered pixels.
                if (alpha[at] > 0) {
                    across[at] = down[at] = 0;
                    continue;
                }
                // 255 stands for nothing found within reach. Real distances must stay below it to
                // be told apart, which holds for the largest registered radius, 200, with its
                // reach of 201.
                uint8_t h = 255, v = 255;
                // Both sides are tried at each step, outwards from the pixel, so the first hit is
                // the nearest and the loop can stop.
                for (int i = 1; i <= reach; ++i)
                    if (alphaAt(x - i, y) > 0 || alphaAt(x + i, y) > 0) {
                        h = uint8_t(i);
                        break;
                    }
                for (int i = 1; i <= reach; ++i)
                    if (alphaAt(x, y - i) > 0 || alphaAt(x, y + i) > 0) {
                        v = uint8_t(i);
                        break;
                    }
                across[at] = h;
                down[at] = v;
            }
        });
        onThreads([&](int y) {
            const auto acrossAt = [&](int x, int yy) {
                return x < 0 || yy < 0 || x >= kDistanceWidth || yy >= kDistanceHeight
                           ? 255
                           : across[std::size_t(yy) * kDistanceWidth + std::size_t(x)];
            };
            // Reading 255 outside the layer has the same effect as a search that found nothing.
            const auto downAt = [&](int x, int yy) {
                return x < 0 || yy < 0 || x >= kDistanceWidth || yy >= kDistanceHeight
                           ? 255
                           : down[std::size_t(yy) * kDistanceWidth + std::size_t(x)];
            };
            for (int x = 0; x < kDistanceWidth; ++x) {
                const std::size_t at = std::size_t(y) * kDistanceWidth + std::size_t(x);
                float D = 0;
                if (across[at] != 0) {
                    D = 255;
                    for (int i = 1; i <= reach; ++i) {
                        // A row i above or below whose nearest covered pixel is d1 or d2 sideways
                        // lies at the hypotenuse: 3 rows up and 4 across gives 5. Columns to the
                        // left and right work the same way through down, and they also supply hits
                        // in the pixel's own row, where down is 0 and the distance is just i. A
                        // stored 255 gives more than 255 and so cannot lower D.
                        const float d1 = float(acrossAt(x, y - i)), d2 = float(acrossAt(x, y + i));
                        const float d3 = float(downAt(x - i, y)), d4 = float(downAt(x + i, y));
                        const float ii = float(i * i);
                        D = std::min({D, std::sqrt(d1 * d1 + ii), std::sqrt(d2 * d2 + ii), std::sqrt(d3 * d3 + ii),
                                      std::sqrt(d4 * d4 + ii)});
                    }
                }
                // Linear falloff from 1 at the shape to 0 at reach. With reach 11, a distance of 5
                // gives 6 / 11 = 0.545, stored as 139; a covered pixel has D = 0 and stores 255.
                float value = std::max(0.0f, 1.0f - D / float(reach));
                // The last pixel before reach is faded once more by what is left of it. With reach
                // 11 and D = 10.2, the value 0.073 is multiplied by 0.8 and stored as 15 instead
                // of 19.
                const float f = float(reach) - D;
                if (f < 0)
                    value = 0;
                else if (f < 1)
                    value *= f;
                result[at] = uint8_t(value * 255 + 0.5f);
            }
        });
        benchmark::DoNotOptimize(result.data());
    }

    int reach;
    // alpha has to stay first in this list, since the other three take their sizes from it while
    // being initialised.
    std::vector<uint8_t> alpha, across, down, result;
};

void BM_DistanceField(benchmark::State& state) {
    const int radius = int(state.range(0));
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    // The directory is set before the first buffer is created, and as a local declared at the top
    // it outlives the reset at the end.
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    auto layer = distanceMipmapBuffer();
    layer->bufferInLevel(1)->loadRawBytes(shapeBytes().data(), 5, CGSizeMake(kDistanceWidth, kDistanceHeight),
                                          int64_t(kDistanceWidth) * 4, 4, CGPointZero);
    auto output = distanceMipmapBuffer();
    auto op = KivDistanceOperation::createOperation();
    op->setParameter(radius, QStringLiteral("radius"));
    op->setParameter(1, QStringLiteral("position"));
    // Built outside the timed calls, so copying the alpha out of the RGBA bytes is not counted.
    SearchReference reference(radius);
    measureAgainstReference(
        state,
        [&] {
            benchmark::DoNotOptimize(
                &applyOperation(*op, *layer->bufferInLevel(1), nullptr, *output->bufferInLevel(1), KivEdgeModeTransparent));
        },
        [&] { reference.run(); });
    // Both buffers give up their tiles while the manager they were used with is still in place.
    output->cleanup();
    layer->cleanup();
    KivStorageManager::resetSharedInstance();
}
// The reference's work per uncovered pixel grows with the radius, so the three radii show how each
// side scales. Each is run for a single iteration.
BENCHMARK(BM_DistanceField)->ArgName("radius")->Arg(10)->Arg(100)->Arg(200)->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
