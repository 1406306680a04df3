/*
 * Times one perspective transform of a filled square layer, from starting the transform to ending
 * it, beside a plain loop that computes a comparable picture. Both sides start from the same
 * generated bytes, written once into the layer's tiles and once into a flat array. The engine side
 * is handed the forward transform and the loop its inverse. The shared storage, GPU context and
 * tool container have to be set up before the image exists, and they are reset only after its
 * cleanup.
 */
#include "bench/BenchReference.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivPerspectiveTrans.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivTransformToolInterface.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivToolType.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/Color.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each flat RGBA array of this side takes 4096 * 4096 * 4 = 67,108,864 bytes.
constexpr int kPerspectiveCommitSide = 4096;

// The transform tool as the commit sees it: cubic sharp.
class CubicTransformTool : public KivToolInterface, public KivTransformToolInterface {
public:
    qint64 type() const override { return qint64(KivToolType::Transform); }
    int64_t transformInterpolation() const override { return KivInterpolationCubicSharp; }

protected:
    // The constructor is protected, so KivPresetItem::make needs this friendship to build the
    // tool.
    friend class KivPresetItem;
    CubicTransformTool() = default;
};

uint8_t channel(int x, int y, int c) {
    // Colour values wrap at 256: x = 100, y = 0 gives 300, stored as 44. Alpha stays between 160
    // and 255, so no source pixel is transparent.
    switch (c) {
        case 0: return uint8_t(x * 3 + y);
        case 1: return uint8_t(x ^ y);
        case 2: return uint8_t(y * 5);
        default: return uint8_t(160 + (x + y) % 96);
    }
}

// The reference: the same pixels resampled through the same transform on one
// thread with a plain bilinear loop over a flat array (colour weighted by alpha).
void bilinearReference(const std::vector<uint8_t>& source, const KivPerspectiveTransform& inverse,
                       std::vector<uint8_t>& out) {
    // Outside the source every channel reads as 0, so samples straddling the border fade out
    // instead of reading past the array.
    const auto at = [&](int x, int y, int c) -> double {
        if (x < 0 || y < 0 || x >= kPerspectiveCommitSide || y >= kPerspectiveCommitSide) return 0;
        return source[(std::size_t(y) * kPerspectiveCommitSide + std::size_t(x)) * 4 + std::size_t(c)];
    };
    for (int y = 0; y < kPerspectiveCommitSide; ++y)
        for (int x = 0; x < kPerspectiveCommitSide; ++x) {
            // Pixel centres are mapped, not corners, and the half is taken off again to return to
            // index space. Under an identity transform x = 10 becomes 10.5, then qx = 10 with fx =
            // 0, which hits the pixel exactly.
            const CGPoint s = KivPerspectiveTransformApplyToPoint(inverse, x + 0.5, y + 0.5);
            const double qx = s.x - 0.5, qy = s.y - 0.5;
            // floor matters below zero: qx = -0.25 gives i = -1 and fx = 0.75, where a bare cast
            // would give 0 and a negative weight.
            const int i = int(std::floor(qx)), j = int(std::floor(qy));
            const double fx = qx - i, fy = qy - j;
            double sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const int px = i + k % 2, py = j + k / 2;
                // The low bit of k picks the column and the high bit the row, so k = 2 is the
                // pixel below. Alpha is part of the weight, which makes sum[3] the interpolated
                // alpha.
                const double w = (k % 2 ? fx : 1 - fx) * (k / 2 ? fy : 1 - fy) * at(px, py, 3);
                for (int c = 0; c < 3; ++c) sum[c] += w * at(px, py, c);
                sum[3] += w;
            }
            uint8_t* p = &out[(std::size_t(y) * kPerspectiveCommitSide + std::size_t(x)) * 4];
            // Dividing by the summed alpha gives back unweighted colour. Halfway between red 200
            // at alpha 200 and an empty pixel, 20000 / 100 is still 200, while alpha drops to 100.
            // The test avoids dividing by zero where all four samples are empty.
            for (int c = 0; c < 3; ++c) p[c] = sum[3] > 0 ? uint8_t(std::min(sum[c] / sum[3], 255.0)) : 0;
            p[3] = uint8_t(std::min(sum[3], 255.0));
        }
}

// A cubic perspective commit of a 4096 × 4096 layer through the pending
// transform (CPU, rows split over the worker pool), undone outside the
// measurement; held against a one-thread bilinear resample of the same pixels.
void BM_PerspectiveCommitCubic(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    const auto container = std::make_shared<KivToolsPresetContainer>();
    KivPresetManager::sharedInstance()->setToolsContainer(container);
    // The container holds its active tool weakly: the bench keeps it alive, or
    // the commit would find no transform tool and fall back to linear.
    const auto tool = KivPresetItem::make<CubicTransformTool>();
    container->setActiveToolQuiet(tool);

    auto image = KivImage3::initWithSize(CGSizeMake(kPerspectiveCommitSide, kPerspectiveCommitSide));
    // Groups are opened and closed by hand around the commit, so a single undo reverts exactly
    // one.
    image->undoManager()->setGroupsByEvent(false);
    auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0, 0, 0, 0));
    std::vector<uint8_t> pixels(std::size_t(kPerspectiveCommitSide) * kPerspectiveCommitSide * 4);
    {
        const auto tiles = layer->contentBuffer()->bufferInLevel(1);
        const auto ram = tiles->getRAMStorageWithRect(CGRectMake(0, 0, kPerspectiveCommitSide, kPerspectiveCommitSide));
        for (int y = 0; y < kPerspectiveCommitSide; ++y)
            for (int x = 0; x < kPerspectiveCommitSide; ++x)
                for (int c = 0; c < 4; ++c) {
                    const uint8_t v = channel(x, y, c);
                    // The RAM storage is addressed by its own row stride, while the flat array is
                    // packed at four bytes a pixel.
                    ram->data8()[std::size_t(y) * std::size_t(ram->bytesPerRow()) + std::size_t(4 * x + c)] = v;
                    pixels[(std::size_t(y) * kPerspectiveCommitSide + std::size_t(x)) * 4 + std::size_t(c)] = v;
                }
        tiles->applyRAMStorage(*ram, CGRectMake(0, 0, kPerspectiveCommitSide, kPerspectiveCommitSide));
        ram->cleanup();
    }
    layer->changed();
    image->rootLayers()->attachMerger(layer, 0);
    // All four target corners lie inside the canvas, so the transformed layer is not cut off at
    // its edges.
    const KivPerspectiveTransform transform = KivPerspectiveTransformMakeRectToQuad(
        CGRectMake(0, 0, kPerspectiveCommitSide, kPerspectiveCommitSide), CGPointMake(300, 200), CGPointMake(3900, 120),
        CGPointMake(150, 3950), CGPointMake(4000, 3700));
    std::vector<uint8_t> reference(pixels.size());
    // The loop walks over output pixels and asks where each came from, hence the inverse, worked
    // out once before timing.
    const KivPerspectiveTransform inverse = KivPerspectiveTransformInvert(transform);

    measureAgainstReference(
        state,
        [&] {
            layer->startTransformingWithClass<KivPerspectiveTrans>();
            const auto trans = std::dynamic_pointer_cast<KivPerspectiveTrans>(layer->transformable());
            trans->setPerspectiveTransform(transform);
            // The undo after each run relies on this group: it puts the original pixels back, so
            // the next run does not resample an already transformed layer.
            image->undoManager()->beginUndoGrouping();
            trans->applyTransforming();
            image->undoManager()->endUndoGrouping();
            layer->endTransforming();
        },
        [&] { bilinearReference(pixels, inverse, reference); },
        [&] { image->undoManager()->undo(); });
    state.counters["megapixels"] = double(kPerspectiveCommitSide) * kPerspectiveCommitSide / 1e6;

    image->cleanup();
    container->setActiveToolQuiet(nullptr);
    KivPresetManager::resetSharedInstance();
    KivStorageManager::resetSharedInstance();
}
// The count is fixed at two, so the library does not choose how often to repeat this long run.
BENCHMARK(BM_PerspectiveCommitCubic)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
