// The feature dialogs opened from the menus of the real window: Image > Resize
// Image... with a width typed and Return resizes the document as one undo
// step; View > Grid Settings... cancelled leaves the grid as it was. Then
// View > Show Rulers shows the rulers, here in millimetres at 200 %; a
// guideline dragged out of the top ruler onto the canvas stays as one undo
// step, one dragged out of the left ruler and back onto it does not; Ctrl+R
// hides the rulers again. Last, a picture dropped on the window from another
// program opens as a new document.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVInfoBarView.h"
#include "app/canvas/MVMousePointerView.h"
#include "app/canvas/MVRulerView.h"
#include "app/canvas/MVRulersView.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "app/documents/MVDocumentController.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivCanvas.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/panels/features/MVGridController.h"
#include "app/panels/features/MVResizeImageController.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QDoubleSpinBox>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// Drives the resize dialog, the grid dialog, the rulers and a file drop through one session of the
// real window, where each step starts from the state the previous one left. A step acts by menu,
// key, mouse or event, waits in runEventsUntil for the result to appear, and compares sizes,
// properties and undo counts with values it noted beforehand. The steps are chained with &&, so
// the first failure ends the run and the later steps are not tried. Dialogs are reached through
// the shared MVFeaturePresenter, whose empty featureController tells that a dialog has closed.
class FeaturesRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        // The drop comes last because it makes another document the active one, while the earlier
        // steps work on the document that startWithDocument provided.
        return resizeImage() && cancelGridSettings() && showRulers() && dropPicture();
    }

private:

    // Finds the open dialog by polling the presenter, since a menu choice may show it only some
    // turns later. A controller of another type casts to null and keeps the wait going, so the
    // caller gets null when no dialog of the wanted kind came up.
    template <class Dialog>
    Dialog* shownDialog() {
        Dialog* dialog = nullptr;
        runEventsUntil([&] {
            dialog = dynamic_cast<Dialog*>(MVFeaturePresenter::shared()->featureController());
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    // The dialog's field of `key` with `text` typed over its value; null without one.
    static QDoubleSpinBox* typeInto(QWidget* dialog, const QString& key, const QString& text) {
        dialog->activateWindow();
        // Activation is granted by the window system some time after it is asked for, so typing
        // waits for it.
        runEventsUntil([&] { return dialog->isActiveWindow(); });
        // The field is found by object name, the key followed by "Field": "width" looks for
        // "widthField".
        auto* field = dialog->findChild<QDoubleSpinBox*>(key + QStringLiteral("Field"));
        if (!field) return nullptr;
        QTest::mouseDClick(field, Qt::LeftButton);
        // Selecting the whole value makes the typed digits replace it; otherwise they would be
        // inserted into the old number. The entry is not finished here: the caller sends the
        // Return or Tab that ends it.
        field->selectAll();
        QTest::keyClicks(field, text);
        return field;
    }

    bool resizeImage() {
        const auto document = image();
        const CGSize before = document->size();
        // Size and step count are taken before the menu is used, so that whatever the dialog does
        // to either shows in the comparisons at the end.
        const std::size_t steps = document->undoManager()->undoCount();
        if (!choose(QStringLiteral("Image"), QStringLiteral("Resize Image..."))) return false;
        auto* dialog = shownDialog<MVResizeImageController>();
        if (!dialog) return fail("Resize Image... showed no dialog");
        // The document has to be in its feature run while the dialog is open and out of it once
        // the dialog has closed, which is checked again at the end.
        if (!document->isFeaturing()) return fail("the resize runs without its feature");
        // Only the width is typed, so the height has to follow in proportion. The width is halved
        // in whole pixels and the height rounded: 801 x 600 gives 400, then 600 * 400 / 801 =
        // 299.6, so 300.
        const int width = int(before.width) / 2;
        const int height = int(std::lround(before.height * width / before.width));
        QDoubleSpinBox* field = typeInto(dialog, QStringLiteral("width"), QString::number(width));
        if (!field) return fail("no width field");
        shot(QStringLiteral("resize-image-dialog"));
        QTest::keyClick(field, Qt::Key_Return);
        // The dialog being gone is not enough, since the resize may still be processing then; the
        // size is read only once the program is idle too.
        if (!runEventsUntil([&] { return !MVFeaturePresenter::shared()->featureController() && idle(); }))
            return fail("Return left the Resize Image dialog open");
        if (document->size().width != width || document->size().height != height)
            return fail(QStringLiteral("the document is %1 x %2 after resizing to %3 x %4")
                            .arg(document->size().width).arg(document->size().height).arg(width).arg(height));
        // Exactly one more step: changes made while typing in the dialog must not leave steps of
        // their own.
        if (document->undoManager()->undoCount() != steps + 1) return fail("the resize took more or less than one step");
        // An optional without a title is unequal to every string, so an untitled step fails here
        // as well and is reported as such.
        if (const auto title = undoTitle(*document->undoManager()); title != QStringLiteral("Resize Image"))
            return fail("the step is " + title.value_or(QStringLiteral("untitled")));
        if (document->isFeaturing()) return fail("the feature run did not end");
        shot(QStringLiteral("resized"));
        return true;
    }

    bool cancelGridSettings() {
        const auto properties = image()->properties();
        // The spacing is kept as the reference for both checks: the field must change it while the
        // dialog is open, and Cancel must bring it back.
        const int spacing = properties->integerForKey(QStringLiteral("gridSpacing"));
        // The grid shown, so that the screenshot has it follow the field.
        if (!choose(QStringLiteral("View"), QStringLiteral("Show Grid"))) return false;
        if (!choose(QStringLiteral("View"), QStringLiteral("Grid Settings..."))) return false;
        auto* dialog = shownDialog<MVGridController>();
        if (!dialog) return fail("Grid Settings... showed no dialog");
        // An offset from the present spacing guarantees a different value, so a field without
        // effect is noticed: from 20 the grid must go to 57, and back to 20 after Cancel.
        QDoubleSpinBox* field = typeInto(dialog, QStringLiteral("gridSpacing"), QString::number(spacing + 37));
        if (!field) return fail("no spacing field");
        // Tab ends the entry without pressing a button of the dialog. The property is read right
        // after it with no wait, so the field has to pass its value on at once.
        QTest::keyClick(field, Qt::Key_Tab);
        if (properties->integerForKey(QStringLiteral("gridSpacing")) != spacing + 37)
            return fail("the spacing typed did not reach the grid");
        shot(QStringLiteral("grid-settings"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !MVFeaturePresenter::shared()->featureController() && idle(); }))
            return fail("Cancel left the grid dialog open");
        if (properties->integerForKey(QStringLiteral("gridSpacing")) != spacing)
            return fail("Cancel did not put the grid spacing back");
        // Closing the dialog must also end the feature run; the || turns a run still going into a
        // reported failure.
        return !image()->isFeaturing() || fail("the grid feature run did not end");
    }

    bool dropPicture() {
        const auto documents = MVDocumentController::sharedDocumentController();
        // The number of open documents before the drop, against which exactly one more is
        // expected.
        const std::size_t open = documents->mvDocuments().size();
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(QColor(200, 40, 40));
        const QString path = folder_.filePath(QStringLiteral("Dropped.png"));
        // The drop carries a file URL and not pixels, so the picture has to exist on disk before
        // the events are sent.
        if (!picture.save(path)) return fail("cannot write the picture to drop");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // A drop is preceded by an enter event that the target must accept, so that one is sent
        // first and its answer checked. sendEvent delivers at once, which lets isAccepted be read
        // on the next line. Both events only point to the mime data, which therefore has to
        // outlive them.
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &enter);
        if (!enter.isAccepted()) return fail("the window does not take a dropped file");
        QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &drop);
        if (!runEventsUntil([&] {
                const auto active = documents->activeKivImage();
                // The size identifies the new document: 64 x 48 must be what is active, so an
                // extra document of another size, or the old one still being active, does not
                // pass.
                return documents->mvDocuments().size() == open + 1 && active && active->size().width == 64 &&
                       active->size().height == 48 && mainView_.shownCanvas() && idle();
            }))
            return fail("the dropped picture did not open as a document");
        shot(QStringLiteral("dropped-picture"));
        return true;
    }

    // The mouse events of a drag go to a child of the ruler and not to the ruler itself. This
    // looks through the direct children only and gives null when none is of that type.
    static MVRulersView* dragsOf(MVRulerView* ruler) {
        for (QObject* child : ruler->children())
            if (auto* drags = dynamic_cast<MVRulersView*>(child)) return drags;
        return nullptr;
    }

    bool dragGuidelines(MVRulerView* top, MVRulerView* left) {
        MVRulersView* fromTop = dragsOf(top);
        MVRulersView* fromLeft = dragsOf(left);
        if (!fromTop || !fromLeft) return fail("the rulers take no drags");
        const auto document = image();
        const auto guidelines = document->guidelines();
        // Both drags are measured against these two counts. The undo after the first drag has to
        // bring them back, or the checks of the second would start from a wrong base.
        const std::size_t lines = guidelines->staticGuidelines().size();
        const std::size_t steps = document->undoManager()->undoCount();
        MVAppController* app = MVAppController::sharedInstance();
        // Gives an empty string when there is no app or no info bar, so it can be polled at any
        // moment without further checks.
        const auto infoBar = [app] { return app && app->infoBarView() ? app->infoBarView()->text() : QString(); };

        // Out of the top ruler, down onto the canvas.
        const QPoint start(240, MVRulerView::Thickness / 2);
        QTest::mousePress(fromTop, Qt::LeftButton, {}, start);
        QTest::mouseMove(fromTop, start + QPoint(0, 40));
        QTest::mouseMove(fromTop, start + QPoint(0, 160));
        // Read between the moves and the release, while the drag is still going on; its location
        // supplies the number the info bar must show.
        const auto added = fromTop->addedGuideline();
        if (!added) return fail("no guideline while dragging out of the top ruler");
        // A guideline from the top ruler is horizontal, so only its Y is shown, with two decimals:
        // a location of 81.5 reads "Y:81.50".
        const QString expected = QString::asprintf("Y:%.2f", added->location());
        if (!runEventsUntil([&] { return infoBar() == expected; }))
            return fail("the info bar reads \"" + infoBar() + "\" instead of " + expected);
        shot(QStringLiteral("guideline-dragged"));
        QTest::mouseRelease(fromTop, Qt::LeftButton, {}, start + QPoint(0, 160));
        if (guidelines->staticGuidelines().size() != lines + 1) return fail("the guideline did not stay");
        // The step's group closes at the end of the event loop's turn.
        if (!runEventsUntil([&] { return document->undoManager()->undoCount() == steps + 1; }))
            return fail(QStringLiteral("the guideline took %1 undo steps")
                            .arg(document->undoManager()->undoCount() - steps));
        if (const auto title = undoTitle(*document->undoManager()); title != QStringLiteral("Add Guideline"))
            return fail("the step is " + title.value_or(QStringLiteral("untitled")));
        // Takes the guideline away again, which checks the undo and also restores the starting
        // counts for the second drag.
        document->undoManager()->undo();
        if (!runEventsUntil([&] { return guidelines->staticGuidelines().size() == lines; }))
            return fail("undo left the guideline");

        // Out of the left ruler onto the canvas and back onto the ruler: nothing stays.
        const QPoint side(MVRulerView::Thickness / 2, 200);
        QTest::mousePress(fromLeft, Qt::LeftButton, {}, side);
        QTest::mouseMove(fromLeft, side + QPoint(120, 0));
        // Makes sure that the drag really had a guideline out on the canvas; without this, a drag
        // that did nothing would pass the checks below.
        if (!fromLeft->addedGuideline()) return fail("no guideline while dragging out of the left ruler");
        QTest::mouseMove(fromLeft, side);
        QTest::mouseRelease(fromLeft, Qt::LeftButton, {}, side);
        int turns = 0;
        (void)runEventsUntil([&] { return ++turns > 5; });
        if (guidelines->staticGuidelines().size() != lines) return fail("a guideline released over the ruler stayed");
        if (document->undoManager()->undoCount() != steps) return fail("a guideline released over the ruler left a step");
        // Either an empty text or a hidden bar will do. A text that is not empty implies that app
        // and its info bar exist, so the second half may use them unchecked.
        if (!infoBar().isEmpty() && app->infoBarView()->isVisible()) return fail("the info bar stays after the drag");
        return true;
    }

    bool showRulers() {
        MVRulerView* top = mainView_.topRuler();
        MVRulerView* left = mainView_.leftRuler();
        if (!top || !left) return fail("the window has no rulers");
        // The rulers must start hidden, or their being visible after the menu choice would prove
        // nothing.
        if (top->isVisible() || left->isVisible()) return fail("the rulers show before they are asked for");
        if (const auto units = MVSettings::sharedInstance()->properties()->propertyForKey(QStringLiteral("units")))
            units->setValue(MVRulerView::UnitMillimetres);
        else
            return fail("no units setting");
        const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas();
        if (!canvas) return fail("no canvas");
        // Unit and zoom are set before the rulers are shown, so the first marks awaited below are
        // already those for millimetres at 200 %.
        canvas->scaleTo(2.0f);
        if (!choose(QStringLiteral("View"), QStringLiteral("Show Rulers"))) return false;
        if (!runEventsUntil([&] { return top->isVisible() && left->isVisible() && top->marks() && left->marks(); }))
            return fail("View > Show Rulers did not show both rulers with marks");
        const int resolution = image()->properties()->integerForKey(QStringLiteral("resolution"));
        // The expected distance is computed from the document's own resolution and the same zoom
        // factor, 2.0, as given to the canvas. The distances are floating-point numbers and are
        // compared within a thousandth.
        const auto expected = MVRulerView::computeMarkValues(MVRulerView::UnitMillimetres, resolution, 2.0);
        if (top->unit() != MVRulerView::UnitMillimetres || !expected ||
            std::abs(top->marks()->unitDistance - expected->unitDistance) > 1e-3f ||
            top->marks()->marksBetweenLabels != 10)
            return fail("the rulers do not count millimetres at 200 %");
        const QRect canvasArea = window_.canvasView()->rect();
        // The top ruler starts one Thickness from the left and is narrower by as much, leaving the
        // corner to the left ruler. With a Thickness of 20 and a canvas 800 wide it would span x
        // 20 to 800.
        if (top->geometry() != QRect(MVRulerView::Thickness, 0, canvasArea.width() - MVRulerView::Thickness,
                                     MVRulerView::Thickness) ||
            left->geometry().left() != 0 || left->geometry().width() != MVRulerView::Thickness)
            return fail("the rulers are not along the canvas's top and left edges");
        // The markers follow a hovering mouse.
        QTest::mouseMove(window_.canvasView(), QPoint(300, 250));
        if (!runEventsUntil([&] {
                return mainView_.topPointer()->currentFrame().origin.x == 300 &&
                       mainView_.leftPointer()->currentFrame().origin.y == 250;
            }))
            return fail("the rulers' markers do not follow the mouse");
        shot(QStringLiteral("rulers-millimetres-200"));
        // The drags need both rulers visible, so they run between showing and hiding them.
        if (!dragGuidelines(top, left)) return false;
        // The keyboard comes back to the window as when the artist clicks into it.
        window_.activateWindow();
        // A keyboard shortcut takes effect only in an active window, so Ctrl+R waits for the
        // activation.
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        QTest::keyClick(&window_, Qt::Key_R, Qt::ControlModifier);
        if (!runEventsUntil([&] { return !top->isVisible() && !left->isVisible(); }))
            return fail("Ctrl+R did not hide the rulers");
        return true;
    }
};

}  // namespace

bool driveFeatures(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return FeaturesRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, ResizeImageGridSettingsRulersGuidelinesAndADroppedPicture) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::FeaturesPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("FeaturesInTheWindow"), log);
    // The log is attached to the expectation, so a failed run prints its reason along with the
    // status.
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
