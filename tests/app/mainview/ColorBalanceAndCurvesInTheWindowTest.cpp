// Colour Balance and Curves chosen from the Adjust menu of the real window.
// Colour Balance: its panel shows the midtones sliders only, a shadows value
// set while Shadows was chosen stays in force after Midtones is chosen again,
// the canvas previews it, and Ok bakes the formula's pixels into the layer as
// one undo step. Curves: a press on the master curve adds a point, dragging it
// up brightens the preview, and Ok bakes the curve's table.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/dock/MVColorBalanceAdjustmentController.h"
#include "app/panels/dock/MVCurveEditorView.h"
#include "app/panels/dock/MVCurveWithHistogramCell.h"
#include "app/panels/dock/MVCurvesAdjustmentController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MainWindow.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivCurvesAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"
#include "tests/engine/adjustments/ToneColorReference.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// Runs both adjustments on one painted layer. Each half notes the layer's pixels and the undo
// count, opens its panel, compares previews, presses Ok, checks the baked pixels and then undoes.
// Because the first half ends with the layer restored, the second starts from the same pixels; if
// the first fails, the second is not run.
class BalanceRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        // The dock is found once and shared by both halves; whether it is visible is waited for
        // later, after each menu choice.
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!dock) return fail("no dock");
        if (!paintLayer()) return fail("the active layer is not a raster layer");
        return balance(*dock) && curves(*dock);
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
    // Looked up afresh on each call, and null both without an image and when the active layer is
    // of another kind, so callers test it before use.
    static std::shared_ptr<KivLayer3> activeLayer() {
        const auto image = controller()->activeKivImage();
        return image ? std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer()) : nullptr;
    }

    // Dark to light greys across, a red ramp down: every tone range has pixels.
    bool paintLayer() {
        const auto image = controller()->activeKivImage();
        const auto layer = activeLayer();
        if (!layer || !layer->contentBuffer()) return false;
        const int width = int(image->size().width), height = int(image->size().height);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Integer division keeps the ramp within a byte: in a picture 512 wide, column 0
                // gives 0, column 256 gives 127 and column 511 gives 254. Red follows the row in
                // the same way, and alpha is 255 throughout.
                const auto grey = uint8_t(x * 255 / width);
                bytes.insert(bytes.end(), {uint8_t(y * 255 / height), grey, grey, 255});
            }
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                              CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                              CGPointMake(0, 0));
        // The bytes were loaded straight into the buffer, so the content bounds, the mipmaps and
        // the image's graph are each told that the layer is different before anything is drawn or
        // measured.
        layer->invalidateContentBounds();
        layer->dirtyAllMipmapNodes();
        layer->changed();
        image->invalidateGraph();
        return runEventsUntil([&] { return idle(); });
    }

    // Reads back the level that paintLayer wrote. The conversion fixes the layout at four bytes a
    // pixel in the order red, green, blue, alpha, which the pixel loops below index directly.
    // Without a raster layer the picture is null.
    static QImage layerPicture() {
        const auto layer = activeLayer();
        if (!layer || !layer->contentBuffer()) return {};
        return layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    // Grabs the canvas as drawn. The counter makes the condition false for its first five checks,
    // so at least six are made before the grab, even if the program reports idle at once and the
    // new preview has not yet been painted.
    QImage shown() {
        int turns = 0;
        runEventsUntil([&] { return ++turns > 5 && idle(); });
        return window_.canvasView()->grabFramebuffer();
    }

    // The sliders the panel shows.
    static QList<QSlider*> visibleSliders(QWidget& panel) {
        QList<QSlider*> shown;
        // isVisibleTo asks whether the slider is hidden within the panel, whatever the state of
        // the windows around it, so sliders of the ranges not chosen drop out.
        for (QSlider* slider : panel.findChildren<QSlider*>())
            if (slider->isVisibleTo(&panel)) shown.push_back(slider);
        return shown;
    }

    // Sets a value in one range, hides it by choosing another, and checks it in four places: the
    // properties, the preview, the baked layer and, through undo, the history.
    bool balance(MVBigDockRootController& dock) {
        const auto undo = controller()->activeKivImage()->undoManager();
        const QImage before = layerPicture();
        const std::size_t steps = undo->undoCount();
        if (!choose(QStringLiteral("Adjust"), QStringLiteral("Color Balance"))) return false;
        MVColorBalanceAdjustmentController* panel = nullptr;
        if (!runEventsUntil([&] {
                return dock.isVisible() &&
                       (panel = dynamic_cast<MVColorBalanceAdjustmentController*>(dock.adjustmentPanel())) && idle();
            }))
            return fail("Color Balance showed no panel of its own");
        QComboBox* range = panel->rangeComboBox();
        if (!range || range->currentText() != QStringLiteral("Midtones")) return fail("the range is not Midtones");
        if (visibleSliders(*panel).size() != 3) return fail("Midtones does not show three sliders");
        // Taken with the panel already open and nothing moved, so a later difference comes from
        // the edit and not from the dock appearing.
        const QImage atDefaults = shown();
        // Shadows from the keyboard, its cyan-red slider to red, then Midtones again.
        range->setFocus();
        QTest::keyClick(range, Qt::Key_Up);
        // The properties are kept and read again after later keys, which works because they are
        // the running edit's own values. In them Shadows is range 1 and Midtones range 2.
        const auto values = KivAdjustmentEdit::shared().activeQuickAdjustment()->properties();
        if (values->integerForKey(QStringLiteral("range")) != 1) return fail("the Up key did not choose Shadows");
        const QList<QSlider*> shadows = visibleSliders(*panel);
        if (shadows.size() != 3) return fail("Shadows does not show three sliders");
        shadows.first()->setFocus();
        // End takes a slider to its maximum, which must arrive in the properties as 100.
        QTest::keyClick(shadows.first(), Qt::Key_End);
        range->setFocus();
        QTest::keyClick(range, Qt::Key_Down);
        if (values->integerForKey(QStringLiteral("range")) != 2) return fail("the Down key did not choose Midtones");
        // The slider found under Shadows is asked again here, so changing the range has to hide
        // the sliders and not destroy them.
        if (shadows.first()->isVisibleTo(panel)) return fail("the shadows slider still shows under Midtones");
        if (values->floatForKey(QStringLiteral("shaCyanRed")) != 100) return fail("the hidden shadows value was lost");
        const QImage preview = shown();
        shot(QStringLiteral("ColorBalance-preview"));
        if (preview == atDefaults) return fail("the hidden shadows value does not show in the preview");
        QTest::mouseClick(panel->okButton(), Qt::LeftButton);
        // Ok is done only when the edit has ended, the dock has closed and the program is idle;
        // the undo count and the layer are read after that.
        if (!runEventsUntil([&] { return !KivAdjustmentEdit::shared().isQuickAdjusting() && !dock.isVisible() && idle(); }))
            return fail("Ok left the edit running");
        if (undo->undoCount() != steps + 1) return fail("Color Balance took more or less than one undo step");
        // The layer against the formula, within one level.
        const QImage after = layerPicture();
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                const uchar* p = before.constScanLine(y) + x * 4;
                const uchar* q = after.constScanLine(y) + x * 4;
                // Expected colour from the original pixel as fractions of 255. The first triple is
                // the shadows, with the 100 set by the End key; the other two ranges stay at zero.
                const auto out = tonecolor::colorBalance({p[0] / 255.0, p[1] / 255.0, p[2] / 255.0},
                                                         {{100, 0, 0}, {}, {}}, false);
                // One level either way is allowed for rounding: an expected 0.5 gives 127.5,
                // rounded to 128, so 127 to 129 pass. Alpha has to match exactly.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(q[c]) - int(std::lround(out[std::size_t(c)] * 255))) > 1 || q[3] != p[3])
                        return fail(QStringLiteral("the baked pixel at %1, %2 is off").arg(x).arg(y));
            }
        // Besides testing undo, this hands the untouched layer on to the Curves half. The picture
        // is compared exactly, with no tolerance.
        MVAppController::sharedInstance()->undoButtonTapped();
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); }) || layerPicture() != before)
            return fail("Undo did not give the layer back");
        return true;
    }

    // Works on the curve through real mouse events, then checks the baked layer against the table
    // of that same curve.
    bool curves(MVBigDockRootController& dock) {
        const auto undo = controller()->activeKivImage()->undoManager();
        const QImage before = layerPicture();
        const std::size_t steps = undo->undoCount();
        if (!choose(QStringLiteral("Adjust"), QStringLiteral("Curves"))) return false;
        MVCurvesAdjustmentController* panel = nullptr;
        // The editor must be visible as well, since the mouse events below go straight to it.
        if (!runEventsUntil([&] {
                return dock.isVisible() &&
                       (panel = dynamic_cast<MVCurvesAdjustmentController*>(dock.adjustmentPanel())) && idle() &&
                       panel->curveCell()->editor()->isVisible();
            }))
            return fail("Curves showed no panel of its own");
        MVCurveEditorView* editor = panel->curveCell()->editor();
        const auto curve = editor->activeCurve();
        if (!curve) return fail("the editor has no curve");
        const QImage atDefaults = shown();
        // Turns curve coordinates, 0 to 1 on both axes, into whole pixels of the editor, so the
        // gestures do not depend on its size.
        const auto point = [editor](double x, double y) { return editor->viewPoint(QPointF(x, y)).toPoint(); };
        // On the untouched curve the middle input gives the middle output, so this press lands on
        // the line.
        QTest::mousePress(editor, Qt::LeftButton, {}, point(0.5, 0.5));
        // The two end points and the new one make three, and the new one sits between them at
        // index 1. It has to be active, as the move below drags the active point.
        if (curve->points().size() != 3 || curve->activePoint() != curve->points()[1])
            return fail("a press on the curve added no active point");
        // The button is still down from the press, so this is a drag. It raises the output for a
        // middle input from 0.5 to 0.75, or from about level 128 to about 191.
        QTest::mouseMove(editor, point(0.5, 0.75));
        QTest::mouseRelease(editor, Qt::LeftButton, {}, point(0.5, 0.75));
        const QImage preview = shown();
        shot(QStringLiteral("Curves-preview"));
        if (preview == atDefaults) return fail("the dragged point left the preview as it was");
        // What Ok must bake: the master curve's table over the colour channels.
        const auto samples = std::static_pointer_cast<KivCurvePresetItem>(curve->copy())->flatSamples();
        QTest::mouseClick(panel->okButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !KivAdjustmentEdit::shared().isQuickAdjusting() && !dock.isVisible() && idle(); }))
            return fail("Ok left the Curves edit running");
        if (undo->undoCount() != steps + 1) return fail("Curves took more or less than one undo step");
        const QImage after = layerPicture();
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                const uchar* p = before.constScanLine(y) + x * 4;
                const uchar* q = after.constScanLine(y) + x * 4;
                // The old level is the index into the table, the same for all three colour
                // channels: a sample of 0.75 gives 191.25, so 191 is required. Unlike Color
                // Balance there is no tolerance, and alpha must stay as it was.
                for (int c = 0; c < 3; ++c)
                    if (q[c] != std::lround(samples[p[c]] * 255) || q[3] != p[3])
                        return fail(QStringLiteral("the pixel curved at %1, %2 is off").arg(x).arg(y));
            }
        MVAppController::sharedInstance()->undoButtonTapped();
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); }) || layerPicture() != before)
            return fail("Undo did not give the layer back from Curves");
        return true;
    }
};

}  // namespace

bool driveColorBalance(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return BalanceRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

// Starts the program with a fresh home and a separate folder, where the run leaves its previews
// and log for the checks below.
TEST(MainViewEndToEnd, ColorBalanceKeepsHiddenRangesInForceAndCurvesDragsAPoint) {
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    const int status = runDrivenProgram(home, {{QString::fromLatin1(endtoend::PhaseVariable), endtoend::BalancePhase},
                                               {QString::fromLatin1(endtoend::FolderVariable), folder.absolutePath()}});
    // Each preview is kept beside the test's log.
    for (const QString& step : {QStringLiteral("ColorBalance-preview"), QStringLiteral("Curves-preview")}) {
        const QString kept = QStringLiteral("InTheWindow.%1.png").arg(step);
        // QFile::copy does not overwrite, so a picture kept from an earlier run would make it
        // fail.
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(folder.filePath(step + endtoend::WindowSuffix), kept)) << kept.toStdString();
    }
    // The log is opened and read only if the status is not 0, because the message after the check
    // is built only on failure.
    QFile log(folder.filePath(endtoend::Log));
    EXPECT_EQ(status, 0) << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string());
}

}  // namespace
