#include "app/documents/MVDocumentKivImage.h"
#include "app/documents/MVVideoFileOperation.h"
#include "app/documents/MVVideoManager.h"
#include "bench/BenchReference.h"
#include "bench/brush/BenchRecording.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivGPUContext.h"
#include "platform/Color.h"
#include "platform/UndoManager.h"
#include "platform/VideoEncoder.h"
#include "tests/engine/brush/TestBrush.h"
#include "tests/engine/brush/TestStrokeDrawable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The time-lapse's main-thread cost on a 4000 x 3000 document: after each
// stroke of the recorded pen input (round brush of radius 16), the frame
// picture is taken from the display level covering the largest frame and
// handed to the recorder, as a document does after a closed undo group. The
// reference is the painting of that stroke itself (its samples drawn and the
// dirty tiles recomposited, as the canvas does), so x_reference is the
// capture's share of the stroke's own time. The recorder's thread codes each
// frame meanwhile; "encoder_ms_per_frame" is its time per frame (fitting the
// picture into the frame and coding it), measured after the loop.
void BM_TimeLapseCaptureAfterStroke(benchmark::State& state) {
    KivGPUContext::useContext();
    const auto brush = TestBrush::brush(32.0f, 1.0f);
    brush->stamp()->storageWithScale(CGPointMake(0.1, 0.1));
    const auto image = KivImage3::initWithSize(CGSizeMake(4000, 3000));
    image->undoManager()->setGroupsByEvent(false);
    const auto background = KivLayer3::initWithImage(image, image->size(), Color::colorWithWhite(1.0, 1.0));
    image->rootLayers()->attachMerger(background, 0);
    const auto layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
    image->rootLayers()->attachMerger(layer, 1);
    layer->addDrawableWithMode(5, KivDrawable3::drawableClass<TestStrokeDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable());
    const auto documentImage = MVDocumentKivImage::initWithKivImage(image);
    auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
    const QString identifier = QStringLiteral("TIME-LAPSE-BENCH");
    const auto& strokes = benchRecording().strokes();

    KivPaintStroke::resetCache();
    KivStrokeReplay replay(brush, 1, 2);
    std::size_t next = 0;
    const auto paintNextStroke = [&] {
        replay.replayStroke(strokes[next % strokes.size()], [&](KivStrokeReplay::Dabs& made) {
            drawable->drawStrokeArray(made, false, true, false);
            image->updateGraphIfNecessary();
            processor.processDirtyTilesInNode(image->displayNode(), 1);
        });
        drawable->setFirstStroke(true);
        ++next;
    };
    paintNextStroke();

    std::unique_ptr<MVVideoManager> recorder;
    QImage last;
    const auto capture = [&] {
        last = documentImage->getUnscaledOSImageWithMinSize(MVVideoManager::maxVideoSize());
        if (!recorder) {
            recorder = MVVideoManager::initWithSettings(
                MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, last.width(), last.height()),
                identifier);
            recorder->startVideoWithImage(last);
        } else if (recorder->videoSize() == MVVideoManager::videoSizeForSize(CGSizeMake(last.width(), last.height()))) {
            recorder->addImageToVideo(last);
        }
    };
    // The recorder's thread has its queue to itself between strokes.
    measureAgainstReference(state, capture, paintNextStroke, [&] { recorder->waitForQueuedPictures(); });

    const CGSize frame = recorder->videoSize();
    recorder.reset();
    QTemporaryDir folder;
    auto encoder = VideoEncoder::create(folder.filePath("frames.mov"), int(frame.width), int(frame.height), 30, nullptr);
    if (encoder && !last.isNull()) {
        constexpr int frames = 10;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            (void)encoder->appendFrame(MVVideoManager::framePicture(last, int(frame.width), int(frame.height)), i);
        (void)encoder->finish();
        state.counters["encoder_ms_per_frame"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    }
    MVVideoFileOperation::removeVideoTemporaryDirectoryWithDocumentID(identifier);
    layer->deleteDrawable();
    image->cleanup();
    brush->stamp()->cleanup();
}
BENCHMARK(BM_TimeLapseCaptureAfterStroke)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
