// The tone and colour adjustments chosen from the Adjust menu of the real
// window: each opens its panel in the dock, its first slider changes what the
// canvas shows, Ok bakes what was shown into the layer as one undo step, and
// Undo gives the layer back.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/PictureShare.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasTouchController.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/dock/MVBigDockAdjustmentController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MainWindow.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// The adjustments the test chooses, by their rows in the Adjust menu.
const QStringList& adjustmentTitles() {
    static const QStringList titles{QStringLiteral("Brightness/Contrast"), QStringLiteral("Exposure/Gamma"),
                                    QStringLiteral("Shadows/Highlights"),
                                    QStringLiteral("Vibrance"),            QStringLiteral("Hue/Saturation"),
                                    QStringLiteral("Temperature/Tint"),    QStringLiteral("Black and White"),
                                    QStringLiteral("Posterize"),           QStringLiteral("Threshold")};
    return titles;
}

class AdjustRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!dock) return fail("no dock");
        if (!fillActiveLayer()) return fail("the active layer is not a raster layer");
        for (const QString& title : adjustmentTitles())
            if (!adjust(*dock, title)) return false;
        return true;
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }

    // Every level of the three colours over the document, half of it half transparent.
    bool fillActiveLayer() {
        const auto image = controller()->activeKivImage();
        const auto layer = std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer());
        if (!layer || !layer->contentBuffer()) return false;
        const int width = int(image->size().width), height = int(image->size().height);
        std::vector<uint8_t> bytes;
        bytes.reserve(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes.insert(bytes.end(), {uint8_t(x * 255 / width), uint8_t(y * 255 / height),
                                           uint8_t(255 - x * 255 / width), uint8_t(y < height / 2 ? 255 : 128)});
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                              CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                              CGPointMake(0, 0));
        layer->invalidateContentBounds();
        layer->dirtyAllMipmapNodes();
        layer->changed();
        image->invalidateGraph();
        return runEventsUntil([&] { return idle(); });
    }

    static QImage activeLayerPicture() {
        const auto image = controller()->activeKivImage();
        const auto layer = image ? std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer()) : nullptr;
        if (!layer || !layer->contentBuffer()) return {};
        return layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    CGAffineTransform shownTransform() const { return mainView_.shownCanvas()->canvas()->canvasTransform(); }

    // What the canvas shows once the program has drawn it.
    QImage shown() {
        int turns = 0;
        runEventsUntil([&] { return ++turns > 5 && idle(); });
        return window_.canvasView()->grabFramebuffer();
    }

    bool adjust(MVBigDockRootController& dock, const QString& title) {
        const auto image = controller()->activeKivImage();
        const auto undo = image->undoManager();
        const QImage layerBefore = activeLayerPicture();
        const std::size_t steps = undo->undoCount();
        if (!choose(QStringLiteral("Adjust"), title)) return false;
        MVBigDockAdjustmentController* panel = nullptr;
        if (!runEventsUntil([&] { return dock.isVisible() && (panel = dock.adjustmentPanel()) && idle(); }))
            return fail(title + " showed no panel in the dock");
        if (panel->titleLabel()->text() != title)
            return fail(QStringLiteral("the panel of %1 is titled %2").arg(title, panel->titleLabel()->text()));
        const QList<QSlider*> sliders = panel->findChildren<QSlider*>();
        if (sliders.isEmpty()) return fail("the panel of " + title + " has no slider");
        for (const QSlider* slider : sliders)
            if (slider->maximum() - slider->minimum() < 2) return fail("an on/off value of " + title + " is a slider");
        const QImage atDefaults = shown();
        // The first slider to its end from the keyboard.
        QSlider* slider = sliders.first();
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        const QImage preview = shown();
        // Where the view showed the preview: fitted above the open dock.
        MVCanvasTouchController& view = *mainView_.shownCanvas()->touchController();
        const double dockCovers = view.coveredBottom();
        const CGAffineTransform previewPlace = shownTransform();
        shot(QStringLiteral("%1-preview").arg(QString(title).replace(QLatin1Char('/'), QLatin1Char('-'))));
        if (shareOff(preview, atDefaults, 8) < 0.05) return fail("the slider of " + title + " left the preview as it was");
        if (activeLayerPicture() != layerBefore) return fail("the preview of " + title + " wrote into the layer");
        QTest::mouseClick(panel->okButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !KivAdjustmentEdit::shared().isQuickAdjusting() && !dock.isVisible() && idle(); }))
            return fail("Ok left the " + title + " edit running or the dock shown");
        if (undo->undoCount() != steps + 1) return fail(title + " took more or less than one undo step");
        if (activeLayerPicture() == layerBefore) return fail("Ok did not bake " + title + " into the layer");
        // With the dock closed the picture fills the whole view again; the
        // baked picture is looked at where the preview was, so that the two
        // are compared pixel for pixel.
        if (dockCovers <= 0) return fail("the view was not fitted above the dock of " + title);
        view.setCoveredBottom(dockCovers);
        view.scaleToFit();
        if (shownTransform() != previewPlace)
            return fail("the view could not show the baked " + title + " where its preview was");
        const QImage baked = shown();
        view.setCoveredBottom(0);
        view.scaleToFit();
        // The canvas shows the document scaled down, and the preview adjusts
        // the scaled-down picture: where an adjustment bends sharply (a
        // threshold, a hue sector's edge) a few pixels show otherwise.
        if (const double off = shareOff(baked, preview, 2); off > 0.01)
            return fail(QStringLiteral("%1 % of the baked %2 shows otherwise than its preview").arg(off * 100).arg(title));
        MVAppController::sharedInstance()->undoButtonTapped();
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); }) || activeLayerPicture() != layerBefore)
            return fail("Undo did not give the layer back from " + title);
        return true;
    }
};

}  // namespace

bool driveAdjustments(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return AdjustRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, EveryToneAndColourAdjustmentPreviewsFromItsSliderAndBakesAsOneStep) {
    // Each adjustment's preview is kept beside the test's log.
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::AdjustPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("AdjustmentsInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
