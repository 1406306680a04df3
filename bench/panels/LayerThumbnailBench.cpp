#include "bench/BenchReference.h"

#include "app/panels/layers/MVLayersController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "platform/MainScreen.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kLayerThumbnailSide = 4096;
constexpr int kThumbnail = MVLayersController::ThumbnailSide;
constexpr int kDab = 64;

// The same pixels on the CPU: one byte quadruple per pixel, straight RGBA.
struct CpuLayer {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(std::size_t(kLayerThumbnailSide) * kLayerThumbnailSide * 4);
    void fill(const uint8_t rgba[4], int x0, int y0, int width, int height) {
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x)
                std::copy(rgba, rgba + 4, &pixels[(std::size_t(y) * kLayerThumbnailSide + x) * 4]);
    }
    // Every source pixel summed into its box of the thumbnail, then averaged.
    std::vector<uint8_t> boxReduced() const {
        constexpr int box = kLayerThumbnailSide / kThumbnail + (kLayerThumbnailSide % kThumbnail ? 1 : 0);
        std::vector<uint32_t> sums(std::size_t(kThumbnail) * kThumbnail * 4);
        std::vector<uint32_t> counts(std::size_t(kThumbnail) * kThumbnail);
        for (int y = 0; y < kLayerThumbnailSide; ++y) {
            const std::size_t row = std::size_t(y / box) * kThumbnail;
            const uint8_t* source = &pixels[std::size_t(y) * kLayerThumbnailSide * 4];
            for (int x = 0; x < kLayerThumbnailSide; ++x, source += 4) {
                const std::size_t at = row + std::size_t(x / box);
                for (int c = 0; c < 4; ++c) sums[at * 4 + c] += source[c];
                ++counts[at];
            }
        }
        std::vector<uint8_t> reduced(sums.size());
        for (std::size_t i = 0; i < sums.size(); ++i) reduced[i] = uint8_t(sums[i] / std::max<uint32_t>(counts[i / 4], 1));
        return reduced;
    }
};

// The layers panel's refresh of the selected row's thumbnail after a dab on a
// 4096 × 4096 layer: the layer's 40 × 40-point thumbnail drawn afresh, as the
// panel asks for it. The dab (a 64-pixel square at a new place each time) is
// painted outside the measurement. Reference: a plain CPU box reduction of
// the same pixels to the thumbnail's size.
void BM_LayerThumbnailRefreshAfterDab(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    MainScreen::setScaleOverride(1.0);
    const Color base = Color::colorWithRed(0.3, 0.5, 0.7, 1);
    auto image = KivImage3::initWithSize(CGSizeMake(kLayerThumbnailSide, kLayerThumbnailSide));
    image->undoManager()->setGroupsByEvent(false);
    auto layer = KivLayer3::initWithImage(image, image->size(), base);
    image->rootLayers()->attachMerger(layer, 0);
    CpuLayer cpu;
    const uint8_t baseBytes[4] = {77, 128, 179, 255};
    cpu.fill(baseBytes, 0, 0, kLayerThumbnailSide, kLayerThumbnailSide);
    const uint8_t dabBytes[4] = {230, 40, 40, 255};
    (void)MVLayersController::thumbnailImageForLayer(*layer);

    int dab = 0;
    const auto paintDab = [&] {
        const int x = (dab * 397) % (kLayerThumbnailSide - kDab), y = (dab * 211) % (kLayerThumbnailSide - kDab);
        ++dab;
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(0.9, 0.16, 0.16, 1),
                      CGRectMake(x, y, kDab, kDab));
        layer->invalidateContentBounds();
        layer->changed();
        cpu.fill(dabBytes, x, y, kDab, kDab);
    };
    paintDab();
    QImage thumbnail;
    std::vector<uint8_t> reduced;
    measureAgainstReference(
        state, [&] { thumbnail = MVLayersController::thumbnailImageForLayer(*layer); },
        [&] { reduced = cpu.boxReduced(); }, paintDab);
    benchmark::DoNotOptimize(thumbnail);
    benchmark::DoNotOptimize(reduced);
    state.counters["thumbnail px"] = thumbnail.width() * thumbnail.height();
    image->cleanup();
    MainScreen::setScaleOverride(std::nullopt);
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_LayerThumbnailRefreshAfterDab)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
