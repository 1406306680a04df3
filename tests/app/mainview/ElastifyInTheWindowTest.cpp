// The elastify tool through its panel in the real window: Filters >
// Elastify... on a painted layer shows the panel with Done disabled; a mouse
// drag across the canvas deforms what the canvas shows and enables Done; Done
// bakes into the layer what the canvas showed, as one undo step; Undo gives
// the layer back exactly and Redo the baked one.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/PictureShare.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/options/MVElastifyToolController.h"
#include "app/panels/options/MVOptionsController.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivElastifyTool.h"
#include "platform/UndoManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// Drives one elastify session and judges it by two pictures: layerPicture() reads the pixels the
// layer stores, shown() what the canvas draws. While the edit is pending only the second may
// change; after Done both must have.
class ElastifyRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    // The painting comes first because elastify() takes its reference picture and undo count at
    // its start, so the stripes belong to the state that Undo has to give back.
    bool run() {
        if (!startWithDocument()) return false;
        if (!paintActiveLayer()) return fail("the active layer is not a raster layer");
        return elastify();
    }

private:

    // Looked up afresh on each call; null when no image is shown or the active layer is not a
    // KivLayer3.
    static std::shared_ptr<KivLayer3> layer() {
        const auto shown = image();
        return shown ? std::dynamic_pointer_cast<KivLayer3>(shown->layerTypeActiveLayer()) : nullptr;
    }

    // Opaque stripes, which show every push of the tool.
    bool paintActiveLayer() {
        const auto target = layer();
        if (!target || !target->contentBuffer()) return false;
        const int width = int(image()->size().width), height = int(image()->size().height);
        std::vector<uint8_t> bytes;
        // The cast comes first so that the whole product is computed as size_t and not as int.
        bytes.reserve(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Stripes are 24 pixels wide: x 0 to 23 gives 0, an even number, and x 24 to 47
                // gives 1, the other colour. Green rises down the picture and stays below 255,
                // since y is less than height: row 99 of 100 gives 252.
                const bool stripe = (x / 24) % 2 == 0;
                bytes.insert(bytes.end(), {uint8_t(stripe ? 200 : 30), uint8_t(y * 255 / height),
                                           uint8_t(stripe ? 40 : 220), 255});
            }
        // The rows lie in `bytes` without padding, so a row takes width * 4 bytes, 400 for 100
        // pixels.
        target->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                               CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                               CGPointMake(0, 0));
        target->invalidateContentBounds();
        target->dirtyAllMipmapNodes();
        target->changed();
        image()->invalidateGraph();
        return runEventsUntil([&] { return idle(); });
    }

    // An empty image when there is no layer to read. The fixed format lets the later == and !=
    // compare pixels, not differing formats.
    static QImage layerPicture() {
        const auto shown = layer();
        if (!shown || !shown->contentBuffer()) return {};
        return shown->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    // What the canvas shows once the program has drawn it.
    QImage shown() {
        // The counter is tested first, so the wait cannot end before the sixth check even if the
        // program is idle at once. The picture is taken whether or not the wait succeeded.
        int turns = 0;
        runEventsUntil([&] { return ++turns > 5 && idle(); });
        return window_.canvasView()->grabFramebuffer();
    }

    // Null unless the elastify panel is the current tool's, so the script waits on it both for the
    // panel to open and for it to go. The pointer is borrowed: after Done, ask again and don't use
    // an earlier one.
    MVElastifyToolController* panel() const {
        const MVOptionsController* options = mainView_.optionsController();
        return options ? dynamic_cast<MVElastifyToolController*>(options->toolController().get()) : nullptr;
    }

    // x and y are fractions of the document: in one 1000 wide and 800 high, (0.2, 0.5) is document
    // point (200, 400), which the canvas then converts to its view.
    QPointF onView(double x, double y) const {
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(x * image()->size().width, y * image()->size().height));
        return QPointF(point.x, point.y);
    }

    bool elastify() {
        const auto undo = image()->undoManager();
        // The later counts are relative to this one: if it is 3, Done must make it 4, Undo 3 and
        // Redo 4 again.
        const std::size_t steps = undo->undoCount();
        const QImage original = layerPicture();
        const QImage before = shown();
        if (!choose(QStringLiteral("Filters"), QStringLiteral("Elastify..."))) return false;
        if (!runEventsUntil([&] { return panel() && idle(); })) return fail("Elastify... showed no elastify panel");
        MVElastifyToolController* elastify = panel();
        if (elastify->doneButton()->isEnabled() || elastify->undoButton()->isEnabled())
            return fail("Done or Undo is enabled before the first stroke");
        // The control's index and the tool's mode are numbered differently: entry 0 must arrive in
        // the properties as 1.
        elastify->modeControl()->activated(0);  // Smudge
        if (!elastify->tool() || elastify->tool()->properties()->integerForKey(QStringLiteral("mode")) != 1)
            return fail("the mode control did not pick Smudge");

        // The drag runs at right angles to the stripes, so it pushes their edges: in a document
        // 1000 wide it goes from 200 to 800, a length of 25 stripes.
        dragAcrossCanvas(onView(0.2, 0.5), onView(0.8, 0.5));
        if (!runEventsUntil([&] { return elastify->doneButton()->isEnabled() && idle(); }))
            return fail("a stroke left Done disabled");
        if (!elastify->undoButton()->isEnabled()) return fail("a stroke left the panel's Undo disabled");
        const QImage pending = shown();
        shot(QStringLiteral("elastify-pending"));
        // Used twice: as proof that something moved, at least 1 %, and as the measure for the
        // baked picture below. With 0.12 here that one may be off by 0.03; with 0.40 the fixed
        // limit of 0.05 applies.
        const double deformed = shareOff(pending, before, 8);
        if (deformed < 0.01) return fail("the stroke did not deform what the canvas shows");
        if (layerPicture() != original) return fail("the pending edit wrote into the layer");

        QTest::mouseClick(elastify->doneButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !panel() && undo->undoCount() == steps + 1 && idle(); }))
            return fail("Done did not leave the tool with one undo step");
        // Kept as the reference for Redo, which must match it exactly.
        const QImage baked = layerPicture();
        if (baked == original) return fail("Done did not bake the deformation into the layer");
        // The engine's live deformation of the scaled-down canvas and the baked
        // layer show alike, but where the drag squeezed the stripes finer than
        // the canvas's pixels, which the two sample differently: a few pixels,
        // far fewer than the drag changed.
        if (const double off = shareOff(shown(), pending, 6); off > 0.05 || off > deformed / 4)
            return fail(QStringLiteral("%1 % of the baked layer shows otherwise than the pending edit, which changed %2 %")
                            .arg(off * 100).arg(deformed * 100));
        shot(QStringLiteral("elastified"));

        // The panel is gone by now, so this is the program's own Undo, not the panel's button. The
        // wait stands before the comparison so that the layer is read only once the undo has
        // settled.
        MVAppController::sharedInstance()->undoButtonTapped();
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); }) || layerPicture() != original)
            return fail("Undo did not give the layer back");
        shot(QStringLiteral("elastify-undone"));
        MVAppController::sharedInstance()->redoButtonTapped();
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }) || layerPicture() != baked)
            return fail("Redo did not bake the same deformation again");
        shot(QStringLiteral("elastify-redone"));
        return true;
    }
};

}  // namespace

bool driveElastify(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return ElastifyRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

// The script runs in a second process, chosen by the phase variable in its environment. Its
// failures come back as a nonzero status, with the failed step in the log.
TEST(MainViewEndToEnd, ElastifyWithItsPanelDoneUndoAndRedo) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::ElastifyPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("ElastifyInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
