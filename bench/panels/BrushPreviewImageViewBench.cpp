#include "bench/BenchReference.h"

#include "app/panels/presets/MVBrushPreviewImageView.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/tools/KivTool.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// The brush editor's stroke preview (600 × 150 points at scale 1) redrawn
// after one change of the brush's spacing, from the property change through
// the change notification to the picture the view shows, against the brush
// engine alone painting the same preview stroke of the same brush into a
// preview document of the same size and reading it back.
void BM_BrushEditorPreviewAfterSpacingChange(benchmark::State& state) {
    // The view needs the widget application; the benchmark program has none of its own.
    static int argc = 1;
    static char name[] = "morvessan_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)application;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("another benchmark made a non-widget application");
        return;
    }
    KivGPUContext::useContext();
    KivTool::registerClasses();
    MainScreen::setScaleOverride(1.0);
    const auto brush = KivBrushPresetItem::initWithCircleStamp();
    brush->stamp()->properties()->setFloat(30, brush->stamp()->sizePropertyName());
    auto* view = new MVBrushPreviewImageView;
    view->resize(600, 150);
    view->show();
    view->setBrush(brush);
    const QSize pixels = view->previewSizeInPixels();
    const auto document = KivImage3::initForBrushPreviewWithSize(CGSizeMake(pixels.width(), pixels.height()));
    bool wide = false;
    QImage picture;
    const auto work = [&] {
        wide = !wide;
        const int before = view->paintCount();
        brush->properties()->setFloat(wide ? 0.3f : 0.25f, QStringLiteral("spacing"));
        if (view->paintCount() != before + 1) state.SkipWithError("the preview was not redrawn once");
        benchmark::DoNotOptimize(view->image().constBits());
    };
    const auto reference = [&] {
        const int before = view->paintCount();
        if (!document->paintBrushPreviewWithBrush(*brush, true)) state.SkipWithError("no preview painter");
        // The engine alone: the shown preview must not be redrawn meanwhile.
        if (view->paintCount() != before) state.SkipWithError("the reference redrew the preview");
        picture = document->exportOSImage();
        benchmark::DoNotOptimize(picture.constBits());
    };
    measureAgainstReference(state, work, reference, [] { MainQueue::shared().drain(); });
    delete view;
    document->cleanup();
    brush->stamp()->cleanup();
    MainQueue::shared().drain();
    MainScreen::setScaleOverride(std::nullopt);
}
BENCHMARK(BM_BrushEditorPreviewAfterSpacingChange)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
