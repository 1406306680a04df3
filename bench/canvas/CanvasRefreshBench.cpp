#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVDisplayLink.h"
#include "app/canvas/MVGLDisplayView.h"
#include "bench/BenchReference.h"
#include "bench/brush/SampleTimes.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 20;
constexpr double kTileBytes = 512.0 * 512.0 * 4;
const CGSize kViewSize = CGSizeMake(1024, 768);

// A 4096 × 4096 document of twenty half-transparent layers shown in a
// 1024 × 768 point canvas at scale 1, through a controller whose frames the
// benchmark runs itself, on the headless GL context.
struct ShownDocument {
    // `onTheCPU`: the view draws its tiles on the CPU (else one GL draw each).
    // `realPixels`: each layer holds a picture of its own (colour and alpha
    // changing from pixel to pixel) instead of one colour.
    ShownDocument(double zoom, bool onTheCPU, bool realPixels = false) {
        MainScreen::setScaleOverride(1.0);
        MainQueue::shared().reset();
        MainQueue::shared().setMainThread();
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivProcessingManager::resetSharedInstance();
        KivGPUContext::sharedContext()->useAsCurrentContext();
        image = KivImage3::initWithSize(CGSizeMake(kSide, kSide));
        image->undoManager()->setGroupsByEvent(false);
        const std::vector<uint8_t> picture = realPixels ? layerPicture() : std::vector<uint8_t>{};
        for (int i = 0; i < kLayers; ++i) {
            auto layer = realPixels ? KivLayer3::initWithImage(image)
                                    : KivLayer3::initWithImage(image, image->size(),
                                                               Color::colorWithRed(i / 20.0, 1 - i / 20.0, 0.5, 0.5));
            // Each layer the picture seen from a few pixels further along.
            if (realPixels)
                layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(picture.data() + std::size_t(i) * 4 * 7, 5,
                                                                        CGSizeMake(kSide, kSide), kPictureStride, 4,
                                                                        CGPointZero);
            image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
            layers.push_back(layer);
            top = layer;
        }
        canvas = KivCanvas::init(image->notificationCenter());
        image->setCanvas(canvas);
        const std::weak_ptr<KivImage3> weak = image;
        KivGraphActiveImage::setSource([weak] { return weak.lock(); });
        view = MVGLDisplayView::init();
        view->setFrameSize(kViewSize);
        view->setDrawsTilesOnTheCPU(onTheCPU);
        controller = MVCanvasController::initWithDocument(
            image, view, [](MVDisplayLink::Frame frame) { return MVDisplayLink::manualLinkWithFrame(std::move(frame)); });
        view->layoutSubviews();
        controller->setEnabled(true);
        transform = CGAffineTransformMake(zoom, 0, 0, zoom, 0, 0);
        canvas->setCanvasTransform(transform);
        controller->syncFullRefresh();
    }
    ~ShownDocument() {
        controller->cleanup();
        controller.reset();
        KivGraphActiveImage::reset();
        image->cleanup();
        image.reset();
        canvas.reset();
        view.reset();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
        MainScreen::setScaleOverride(std::nullopt);
    }

    size_t visibleTiles() const { return image->getGLBuffer()->visibleStorages().size(); }

    // Rows wider than the document, so that each layer can start a few pixels along.
    static constexpr int64_t kPictureStride = int64_t(kSide + 8 * kLayers) * 4;
    static std::vector<uint8_t> layerPicture() {
        std::vector<uint8_t> bytes(std::size_t(kPictureStride) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide + 8 * kLayers; ++x) {
                uint8_t* p = bytes.data() + std::size_t(y) * std::size_t(kPictureStride) + std::size_t(x) * 4;
                p[0] = uint8_t(x * 7 + y);
                p[1] = uint8_t(x ^ y);
                p[2] = uint8_t(y * 3);
                p[3] = uint8_t(96 + (x / 3 + y) % 160);
            }
        return bytes;
    }

    QTemporaryDir directory;
    std::shared_ptr<KivImage3> image;
    std::vector<std::shared_ptr<KivLayer3>> layers;
    std::shared_ptr<KivLayer3> top;
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<MVGLDisplayView> view;
    std::shared_ptr<MVCanvasController> controller;
    CGAffineTransform transform{};
};

// The visible display tiles' bytes copied once: the least a full redraw of them moves.
struct VisibleTilesReference {
    explicit VisibleTilesReference(size_t tiles) : from(static_cast<size_t>(kTileBytes) * tiles, 1), to(from.size()) {}
    void operator()() {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    std::vector<unsigned char> from, to;
};

// The reference for re-compositing `tiles` display tiles: one thread copying
// the twenty layers' bytes under them once.
struct CopyReference {
    explicit CopyReference(size_t tiles) : from(static_cast<size_t>(kTileBytes) * tiles, 1), to(from.size()) {}
    void operator()() {
        for (int layer = 0; layer < kLayers; ++layer) std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    std::vector<unsigned char> from, to;
};

// What panning costs: the view moved by a point and fully refreshed from the
// cached composite (nothing is composited again). Arguments: the zoom in percent
// (100: level 1; 25: level 3, where the whole document is in view) and whether
// the tiles are drawn on the CPU (1) or one GL draw each (0).
void BM_CanvasFullRefresh(benchmark::State& state) {
    ShownDocument shown(static_cast<double>(state.range(0)) / 100.0, state.range(1) != 0);
    VisibleTilesReference reference(shown.visibleTiles());
    int step = 0;
    measureAgainstReference(
        state,
        [&] {
            CGAffineTransform moved = shown.transform;
            moved.tx += (++step & 1);
            shown.canvas->setCanvasTransform(moved);
            shown.controller->syncFullRefresh();
        },
        reference);
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tiles"] = double(shown.visibleTiles());
}
BENCHMARK(BM_CanvasFullRefresh)
    ->Args({100, 1})
    ->Args({25, 1})
    ->Args({100, 0})
    ->Args({25, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A full refresh after every layer changed: each display tile in view composited
// again through the twenty layers and drawn after a clear, with the border and
// shadow. The reference copies the twenty layers' tiles under them.
void BM_CanvasRecompositeAndFullRefresh(benchmark::State& state) {
    ShownDocument shown(static_cast<double>(state.range(0)) / 100.0, true);
    CopyReference reference(shown.visibleTiles());
    measureAgainstReference(
        state,
        [&] {
            shown.image->displayNode()->dirtyAll();
            shown.controller->syncFullRefresh();
        },
        reference);
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tiles"] = double(shown.visibleTiles());
}
BENCHMARK(BM_CanvasRecompositeAndFullRefresh)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseManualTime();

// Compositing again what comes into view, with twenty layers of real pixels:
// after a pan to tiles not composited yet (every display tile dirtied
// beforehand, outside the measurement; the view moved by its width at 100 %,
// by a quarter of it at 25 %, where the view's width would take the whole
// document out of view), or after the middle layer's blend mode changed
// (Multiply and Screen in turn). Arguments: the zoom in percent and the event
// (0 the pan, 1 the blend mode). The reference copies the twenty layers' tiles
// under the view on one thread. Counters: the display tiles composited a
// frame, the layer merges the CPU compositor laid a frame (twenty a display
// tile where no merge is drawn by the renderer), and the processor time of the
// whole process a frame beside the wall time the benchmark reports.
void BM_CanvasRecompositeRealPixels(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0)) / 100.0;
    ShownDocument shown(zoom, true, true);
    CopyReference reference(shown.visibleTiles());
    const bool pan = state.range(1) == 0;
    const auto middle = shown.layers[kLayers / 2];
    const KivGraphProcessor& processor = KivProcessingManager::sharedInstance().graphProcessor();
    const uint64_t tilesBefore = processor.dirtyTilesMade();
    const uint64_t mergesBefore = processor.mergesLaidOnTheCPU();
    double cpuSeconds = 0;
    int step = 0;
    measureAgainstReference(
        state,
        [&] {
            const double cpuStart = processCPUSeconds();
            ++step;
            if (pan) {
                CGAffineTransform moved = shown.transform;
                moved.tx -= (step & 1) * kViewSize.width * zoom;
                shown.canvas->setCanvasTransform(moved);
            } else {
                middle->effects()->fillEffect()->properties()->setInteger(
                    (step & 1) ? KivBlendingMultiply : KivBlendingScreen, QStringLiteral("blending"));
            }
            shown.controller->syncFullRefresh();
            cpuSeconds += processCPUSeconds() - cpuStart;
        },
        reference, [&] {
            if (pan) shown.image->displayNode()->dirtyAll();
        });
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tiles_composited"] = double(processor.dirtyTilesMade() - tilesBefore) / frames;
    state.counters["merges_on_cpu"] = double(processor.mergesLaidOnTheCPU() - mergesBefore) / frames;
    state.counters["process_cpu_ms"] = 1000.0 * cpuSeconds / frames;
}
BENCHMARK(BM_CanvasRecompositeRealPixels)
    ->ArgNames({"zoom_percent", "blend_change"})
    ->ArgsProduct({{100, 25}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// What a dab costs the display: a small rectangle of the top layer dirtied
// across no tile border, then the stroke notification, which re-composites and
// draws that one display tile inside the call. The reference copies the twenty
// layer tiles under it. The argument: tiles drawn on the CPU (1) or through GL (0).
void BM_CanvasDirtyTileAfterDab(benchmark::State& state) {
    ShownDocument shown(1.0, state.range(0) != 0);
    CopyReference reference(1);
    const Notification dab(QStringLiteral("KivStrokeDidDraw"), QVariantMap{{QStringLiteral("blit"), false}});
    measureAgainstReference(
        state,
        [&] {
            shown.top->contentNode()->dirtyRect(CGRectMake(100, 100, 40, 40));
            shown.image->notificationCenter()->postNotification(dab);
        },
        reference);
    state.counters["refreshes_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasDirtyTileAfterDab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();

// The compositing part of a dab's refresh alone: the same rectangle dirtied and
// its display tile composited again, nothing drawn.
void BM_CanvasDabCompositingOnly(benchmark::State& state) {
    ShownDocument shown(1.0, true);
    CopyReference reference(1);
    measureAgainstReference(
        state,
        [&] {
            shown.top->contentNode()->dirtyRect(CGRectMake(100, 100, 40, 40));
            shown.image->updateGraphIfNecessary();
            KivProcessingManager::sharedInstance().syncProcessDirtyVisible();
        },
        reference);
}
BENCHMARK(BM_CanvasDabCompositingOnly)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
