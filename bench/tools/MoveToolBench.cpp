#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVDisplayLink.h"
#include "app/canvas/MVGLDisplayView.h"
#include "bench/BenchReference.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivMoveTool.h"
#include "platform/Color.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kEvents = 60;
constexpr std::size_t kTileBytes = 512 * 512 * 4;

// One drag of the move tool across a 4096 × 4096 layer shown in a 1024 × 768
// canvas at zoom 1: 60 move events, each followed by the synchronous refresh the
// canvas makes during a drag, and the lift; undone outside the measurement. The
// reference copies the visible display tiles' bytes once per event.
void BM_MoveToolDrag(benchmark::State& state) {
    QTemporaryDir directory;
    MainScreen::setScaleOverride(1.0);
    MainQueue::shared().reset();
    MainQueue::shared().setMainThread();
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivProcessingManager::resetSharedInstance();
    KivGPUContext::sharedContext()->useAsCurrentContext();
    auto image = KivImage3::initWithSize(CGSizeMake(kSide, kSide));
    image->undoManager()->setGroupsByEvent(false);
    auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.2, 0.6, 0.9, 1));
    image->rootLayers()->attachMerger(layer, 0);
    layer->properties()->setBool(true, "selected");
    image->updateActiveLayer();
    auto canvas = KivCanvas::init(image->notificationCenter());
    image->setCanvas(canvas);
    const std::weak_ptr<KivImage3> weak = image;
    KivGraphActiveImage::setSource([weak] { return weak.lock(); });
    auto view = MVGLDisplayView::init();
    view->setFrameSize(CGSizeMake(1024, 768));
    view->setDrawsTilesOnTheCPU(true);
    auto controller = MVCanvasController::initWithDocument(
        image, view, [](MVDisplayLink::Frame frame) { return MVDisplayLink::manualLinkWithFrame(std::move(frame)); });
    view->layoutSubviews();
    controller->setEnabled(true);
    canvas->setCanvasTransform(CGAffineTransformMake(1, 0, 0, 1, 0, 0));
    controller->syncFullRefresh();
    const auto document = KivImageDocument::initWithImage(image);
    KivActiveDocument::setSource([document] { return document; });
    const auto tool = std::dynamic_pointer_cast<KivMoveTool>(KivMoveTool::itemClass().instantiate());
    tool->activate();

    const std::size_t tiles = image->getGLBuffer()->visibleStorages().size();
    std::vector<unsigned char> from(kTileBytes * tiles, 1), to(from.size());
    measureAgainstReference(
        state,
        [&] {
            const auto begin = KivEvent::testEventWithLocation(CGPointMake(500, 400), KivEventPhase::Began);
            tool->setInitialEvent(begin);
            tool->beginWithEvent(begin);
            for (int i = 1; i <= kEvents; ++i) {
                tool->moveWithEvent(KivEvent::testEventWithLocation(CGPointMake(500 + i, 400 + i / 2),
                                                                    KivEventPhase::Moved));
                controller->syncFullRefresh();
            }
            tool->endWithEvent(KivEvent::testEventWithLocation(CGPointMake(500 + kEvents, 400 + kEvents / 2),
                                                               KivEventPhase::Ended));
            controller->syncFullRefresh();
        },
        [&] {
            for (int i = 0; i < kEvents; ++i) {
                std::memcpy(to.data(), from.data(), from.size());
                benchmark::DoNotOptimize(to.data());
            }
        },
        [&] {
            image->undoManager()->undo();
            MainQueue::shared().drain();
        });
    state.counters["tiles"] = double(tiles);

    tool->deactivate();
    KivActiveDocument::reset();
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
BENCHMARK(BM_MoveToolDrag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
