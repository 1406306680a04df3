// A driven run of the whole program: the real start-up, window and documents,
// operated with synthesised keyboard and mouse input the way an artist would,
// waiting for what the program shows rather than for a time.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/OptionsBarDrag.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasController.h"
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVApplication.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/menus/MVRootMenuBar.h"
#include "app/menus/MVVerticalMenuViewController.h"
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/layers/MVLayerSimpleCell.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVNumericField.h"
#include "app/mainview/MVFullscreenOverlay.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivGPUContext.h"
#include "app/controls/MVNumericPadCell.h"
#include "app/controls/MVNumericPadController.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "app/controls/MVAreaSlider.h"
#include "app/controls/MVSegmentedButtonBar.h"
#include "app/controls/MVTextField.h"
#include "app/panels/presets/MVColorCollectionCell.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorsCollectionController.h"
#include "app/panels/presets/MVColorsDockController.h"
#include "app/canvas/MVInfoBarView.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MainWindow.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivColorPresetItem.h"
#include "foundation/UIColorAdditions.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivCropTool.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivPanTool.h"
#include "engine/tools/KivSelectPolyLassoTool.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/QtSharedGLContext.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSpinBox>
#include <QTabletEvent>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace endtoend {
namespace {

class Run {
public:
    Run(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    // The window takes the keyboard, as when the artist clicks into it.
    bool activate() {
        window_.activateWindow();
        return runEventsUntil([&] { return window_.isActiveWindow(); }) || fail("the window never became active");
    }

    bool paint() {
        if (!activate()) return false;
        // The first start makes a new untitled document and shows it.
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        shot(QStringLiteral("01-started"));
        const auto first = controller()->activeMVDocument();
        if (first->fileURL().fileName() != QStringLiteral("Untitled.morvessan"))
            return fail(QStringLiteral("the document at start is %1").arg(first->fileURL().fileName()));
        // File > New while the first start's document is shown.
        if (!newWithTheDialog()) return false;
        if (!runEventsUntil([&] { return controller()->activeMVDocument() != first; }) || !waitForShownDocument(QString()))
            return fail("File > New did not show a new document");
        const auto document = controller()->activeMVDocument();
        const auto undo = document->undoManager();
        for (const Stroke& stroke : strokes()) {
            if (!paintStroke(stroke)) return false;
        }
        shot(QStringLiteral("02-painted"));
        if (!undoWithTheButton(*undo)) return false;
        if (!redoAndUndoWithTheKeys(*undo)) return false;
        if (first->undoManager()->undoCount() != 0 || first->hasUnsavedChanges())
            return fail("the strokes went into the document shown before File > New");
        // Copy Merged and Paste put what is seen back as a layer of its own over
        // the same place: one step, and the picture stays as it was.
        QTest::keyClick(&window_, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        if (!QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")))
            return fail("Edit > Copy Merged put no picture on the clipboard");
        const std::size_t layers = document->image()->kivImage()->allLayers().size();
        QTest::keyClick(&window_, Qt::Key_V, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo->undoCount() == strokes().size() && idle(); }))
            return fail("Edit > Paste did not add a step");
        if (document->image()->kivImage()->allLayers().size() != layers + 1)
            return fail("Edit > Paste did not add a layer");
        QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
        if (!runEventsUntil([&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0; }))
            return fail("File > Save did not save");
        if (!saveComposite(PaintedComposite)) return fail("no composite");
        shot(QStringLiteral("03-saved"));
        if (!saveAsWithTheDialog(*document)) return false;
        QFile path(folder_.filePath(DocumentPath));
        if (!path.open(QIODevice::WriteOnly)) return fail("cannot write the document's path");
        path.write(document->fileURL().toLocalFile().toUtf8());
        path.close();
        return quitWithTheKeys();
    }

    // The saved-as document comes back at the next start with the brushes as
    // they were; a stroke made then and not saved survives File > Quit.
    bool resume() {
        if (!activate()) return false;
        if (!waitForShownDocument(savedAsPath())) return fail("the document saved last did not come back at start");
        shot(QStringLiteral("01-resumed"));
        if (!saveComposite(ReopenedComposite)) return fail("no composite");
        for (const Stroke& stroke : strokes()) {
            if (!brushIsAsLeft(stroke)) return false;
        }
        if (!paintStroke(unsavedStroke())) return false;
        if (!controller()->activeMVDocument()->hasUnsavedChanges()) return fail("the stroke left nothing to save");
        if (!saveComposite(ResumedComposite)) return fail("no composite");
        shot(QStringLiteral("02-unsaved-stroke"));
        return quitWithTheKeys();
    }

    // Closing one of two documents leaves the other on the view.
    bool closeOne() {
        if (!activate()) return false;
        if (!waitForShownDocument(savedAsPath())) return fail("the document quit last did not come back at start");
        const auto kept = controller()->activeMVDocument();
        if (kept->hasUnsavedChanges()) return fail("the document came back changed");
        const QColor stroke = at(kept->image()->kivImage()->exportOSImage(),
                                 (unsavedStroke().from + unsavedStroke().to) / 2);
        if (stroke != QColor(unsavedStroke().colour))
            return fail(QStringLiteral("File > Quit did not save the last stroke: %1").arg(stroke.name()));
        shot(QStringLiteral("01-quit-saved"));
        if (!newWithTheDialog()) return false;
        if (!runEventsUntil([&] { return controller()->activeMVDocument() != kept; }) || !waitForShownDocument(QString()))
            return fail("File > New did not show a new document");
        shot(QStringLiteral("02-second-document"));
        if (!chooseFromMenu(mainView_.fileMenu(), QStringLiteral("Close"))) return false;
        if (!runEventsUntil([&] { return controller()->mvDocuments().size() == 1; }) || !waitForShownDocument(savedAsPath()))
            return fail("File > Close did not bring back the other document");
        shot(QStringLiteral("03-closed-one"));
        // The user quits by closing the window.
        window_.close();
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("closing the window did not quit");
    }

    // Closing the last document leaves the canvas empty and deaf; the Open
    // dialog then starts in the documents folder.
    bool closeLast() {
        if (!activate()) return false;
        if (!waitForShownDocument(savedAsPath())) return fail("the document left by a close did not come back at start");
        shot(QStringLiteral("01-reopened-after-close"));
        QTest::keyClick(&window_, Qt::Key_W, Qt::ControlModifier);
        if (!runEventsUntil([&] { return controller()->mvDocuments().empty() && !mainView_.shownCanvas() && idle(); }))
            return fail("File > Close did not close the document");
        if (!runEventsUntil([&] { return canvasIsEmpty(); })) return fail("the closed document's picture stays on the canvas");
        shot(QStringLiteral("02-closed"));
        const QRect view = window_.canvasView()->rect();
        send(QEvent::MouseButtonPress, view.center() - QPoint(100, 0), Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step) {
            send(QEvent::MouseMove, view.center() + QPoint(20 * step - 100, 0), Qt::NoButton, Qt::LeftButton);
            nextFrame();
        }
        send(QEvent::MouseButtonRelease, view.center() + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
        if (!runEventsUntil([&] { return idle(); }) || !controller()->mvDocuments().empty() || !canvasIsEmpty())
            return fail("painting on the empty canvas changed something");
        shot(QStringLiteral("03-painted-on-nothing"));
        QTest::keyClick(&window_, Qt::Key_O, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("File > Open showed no dialog");
        const QString documents = QDir::home().filePath(QStringLiteral("Documents/Morvessan"));
        if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(documents))
            return fail(QStringLiteral("the Open dialog starts in %1").arg(dialog->directory().absolutePath()));
        shot(QStringLiteral("04-open-dialog"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        if (!runEventsUntil([&] { return shownDialog() == nullptr; })) return fail("the Open dialog stays");
        return quitWithTheKeys();
    }
    // Holding the undo button opens the history list over the window, which
    // names the step; holding it again closes the list; a tap undoes.
    bool undoWithTheButton(UndoManager& undo) {
        MVUndoButton* button = mainView_.undoButton();
        if (!button || !button->isVisible()) return fail("no undo button in the window");
        if (button->undoManager().get() != &undo) return fail("the undo button acts on another document");
        for (const bool open : {true, false}) {
            QTest::mousePress(button, Qt::LeftButton);
            const bool shown = runEventsUntil([&] {
                const MVUndoTableViewController* list = button->undoController();
                return (list && list->isVisible()) == open;
            });
            QTest::mouseRelease(button, Qt::LeftButton);
            if (!shown) return fail(open ? "holding the undo button did not open the history" : "the history stays open");
            const MVUndoTableViewController* list = button->undoController();
            if (open && (list->isWindow() || list->window() != &window_))
                return fail("the history list is not laid over the window");
            const QString row = QStringLiteral("Undo %1").arg(undoTitle(undo).value_or(QStringLiteral("?")));
            if (open && list->tableView()->item(0)->text() != row)
                return fail(QStringLiteral("the history's first row reads %1").arg(list->tableView()->item(0)->text()));
        }
        QTest::mouseClick(button, Qt::LeftButton);
        if (!runEventsUntil([&] { return undo.undoCount() == strokes().size() - 1 && idle(); }))
            return fail("the undo button did not take back the last stroke");
        return true;
    }

    bool reopen(const QString& file) {
        if (!activate()) return false;
        if (!waitForShownDocument(file)) return fail(QStringLiteral("%1 did not open").arg(file));
        shot(QStringLiteral("01-opened"));
        if (!saveComposite(ReopenedComposite)) return fail("no composite");
        return showLayers();
    }

    // The Layers button opens the layers panel over the window with a row per
    // layer of the document; a second press closes it.
    bool showLayers() {
        const auto image = controller()->activeKivImage();
        MVLayersNavController* panel = mainView_.layersNavController();
        QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        const auto rows = static_cast<std::int64_t>(image->rootLayers()->mergersArray().size());
        if (!runEventsUntil([&] {
                return panel->isVisible() && mainView_.layersPanel()->layersTreeView()->numberOfRows() == rows;
            }))
            return fail("the Layers button did not show the document's layers");
        if (panel->window() != &window_) return fail("the layers panel is not laid over the window");
        // The screen shows the panel once the window has been painted again.
        for (int frame = 0; frame < 10; ++frame) nextFrame();
        shot(QStringLiteral("02-layers"));
        QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        return runEventsUntil([&] { return !panel->isVisible(); }) || fail("the layers panel stays");
    }

    // Redo with Ctrl+Y and with the platform's redo keys, each undone again with Ctrl+Z.
    bool redoAndUndoWithTheKeys(UndoManager& undo) {
        const std::size_t steps = undo.undoCount();
        for (const Qt::KeyboardModifiers redo : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                 Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
            const Qt::Key key = redo & Qt::ShiftModifier ? Qt::Key_Z : Qt::Key_Y;
            QTest::keyClick(&window_, key, redo);
            if (!runEventsUntil([&] { return undo.undoCount() == steps + 1 && idle(); }))
                return fail(QStringLiteral("%1 did not redo").arg(QKeySequence(redo | key).toString()));
            QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
            if (!runEventsUntil([&] { return undo.undoCount() == steps && idle(); })) return fail("Ctrl+Z did not undo");
        }
        return true;
    }

    // Save As through its dialog, typing the new file's path.
    bool saveAsWithTheDialog(const MVDocument& document) {
        // Save As has no shortcut on every desktop: the menu it is.
        if (!chooseFromMenu(mainView_.fileMenu(), QStringLiteral("Save As..."))) return false;
        QFileDialog* dialog = nullptr;
        if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("File > Save As showed no dialog");
        if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(QFileInfo(QDir::cleanPath(document.fileURL().toLocalFile())).absolutePath()))
            return fail(QStringLiteral("the Save As dialog starts in %1").arg(dialog->directory().absolutePath()));
        // The name goes in as the dialog's own field would take it.
        dialog->selectFile(savedAsPath());
        shot(QStringLiteral("04-save-as-dialog"));
        static_cast<QDialog*>(dialog)->accept();
        if (!runEventsUntil([&] {
                return QFileInfo(document.fileURL().toLocalFile()) == QFileInfo(savedAsPath()) &&
                       !document.hasUnsavedChanges() && document.pendingFileOperations() == 0 && !shownDialog();
            }))
            return fail(QStringLiteral("File > Save As did not save as %1").arg(savedAsPath()));
        shot(QStringLiteral("05-saved-as"));
        return true;
    }

    // File > New opens the new-image dialog; Return takes what it offers (the
    // size of the document shown), and the keyboard comes back to the window.
    bool newWithTheDialog() {
        QTest::keyClick(&window_, Qt::Key_N, Qt::ControlModifier);
        QWidget* dialog = nullptr;
        if (!runEventsUntil([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; }))
            return fail("File > New showed no dialog");
        QTest::keyClick(dialog, Qt::Key_Return);
        if (!runEventsUntil([&] { return QApplication::activeModalWidget() == nullptr; }))
            return fail("Return did not close the new-image dialog");
        return activate();
    }

    // A stroke painted and saved, then Filters > Blurs > Gaussian Blur... with
    // radius 5.5 typed key by key and previewed in the dock (the window is shot so), and the window
    // closed with the panel still open: the quit cancels the blur, the program
    // ends without it as a step, and the file keeps what was saved.
    bool filterQuit() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        const auto document = controller()->activeMVDocument();
        if (!paintStroke(selectedStroke())) return false;
        QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
        if (!runEventsUntil([&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0; }))
            return fail("File > Save did not save");
        if (!saveComposite(PaintedComposite)) return fail("no composite");
        QFile path(folder_.filePath(DocumentPath));
        if (!path.open(QIODevice::WriteOnly)) return fail("cannot write the document's path");
        path.write(document->fileURL().toLocalFile().toUtf8());
        path.close();
        const auto image = controller()->activeKivImage();
        const QImage saved = image->exportOSImage();
        const std::size_t steps = document->undoManager()->undoCount();

        auto* dock = window_.findChild<MVBigDockRootController*>(QStringLiteral("bigDock"));
        if (!dock) return fail("the window has no bottom dock");
        if (!chooseFromSubmenu(QStringLiteral("Filters"), QStringLiteral("Blurs"), QStringLiteral("Gaussian Blur...")))
            return false;
        if (!runEventsUntil([&] { return dock->isVisible() && dock->filterPanel() && idle(); }))
            return fail("Gaussian Blur... showed no panel in the dock");
        QDoubleSpinBox* radius = dock->filterPanel()->radiusSpinBox();
        if (!radius) return fail("the blur panel has no radius");
        radius->setFocus();
        radius->selectAll();
        QTest::keyClicks(radius, QStringLiteral("5.5"));
        QTest::keyClick(radius, Qt::Key_Return);
        if (std::abs(radius->value() - 5.5) > 1e-9) return fail("the radius typed is not 5.5");
        if (!runEventsUntil([&] { return idle() && image->exportOSImage() != saved; }))
            return fail("the blur's preview does not show");
        if (!saveComposite(PreviewedComposite)) return fail("no composite");
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-blur-panel-open"));
        if (!KivFilterEdit::shared().isFiltering()) return fail("the blur ended before the quit");

        // The window's close button quits as File > Quit does.
        window_.close();
        if (!runEventsUntil([&] { return !window_.isVisible(); })) return fail("closing the window did not quit");
        if (KivFilterEdit::shared().isFiltering()) return fail("the blur still runs after the quit");
        if (document->undoManager()->undoCount() != steps) return fail("quitting applied the blur as a step");
        return !document->hasUnsavedChanges() || fail("quitting left the document changed");
    }

    // Opens the bar's menu, moves onto the submenu's row and clicks the row titled so, as the mouse would.
    bool chooseFromSubmenu(const QString& menuTitle, const QString& submenuTitle, const QString& title) {
        return endtoend::chooseFromSubmenu(window_, mainView_, menuTitle, submenuTitle, title,
                                           [this](const QString& what) { return fail(what); });
    }

    // The pencil's size dragged from 12 to 40 px with the options bar, a stroke
    // across the new document, and the stroke undone.
    bool brushSize() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!saveComposite(BlankComposite)) return fail("no composite");
        if (!pickTool(QStringLiteral("Pencil"))) return false;
        if (!setBrushSize(12, QStringLiteral("01-size-12"))) return false;
        if (!setBrushSize(40, QStringLiteral("02-size-40-dragged"))) return false;
        const auto undo = controller()->activeMVDocument()->undoManager();
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); }) || !draw(sizedStroke())) return fail("busy before the stroke");
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the pencil stroke was not committed");
        shot(QStringLiteral("03-painted"));
        if (!saveComposite(SizedComposite)) return fail("no composite");
        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); })) return fail("Edit > Undo did not undo the stroke");
        shot(QStringLiteral("04-undone"));
        if (!saveComposite(UndoneComposite)) return fail("no composite");
        return quitWithTheKeys();
    }

    // A box dragged with the rectangle select tool shows its ants; a paint
    // stroke across the whole document then changes the layer inside it only.
    bool selection() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!saveComposite(BlankComposite)) return fail("no composite");
        if (!pickTool(selectionBox().tool)) return false;
        const auto undo = controller()->activeMVDocument()->undoManager();
        const auto image = controller()->activeKivImage();
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); }) || !draw(selectionBox())) return fail("busy before the box");
        if (!runEventsUntil([&] {
                return undo->undoCount() == steps + 1 && image->select() && image->select()->hasSelection() && idle();
            }))
            return fail("the dragged box selected nothing");
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-selected"));
        if (!antsShown()) return fail("no marching ants along the box's top edge");
        if (!paintStroke(selectedStroke())) return false;
        shot(QStringLiteral("02-painted"));
        if (!saveComposite(SelectedComposite)) return fail("no composite");
        return shiftDragAndDeselect();
    }

    // With Shift held, a drag from inside the selection that runs mostly to the
    // right moves the selection straight to the right, as one step; a double
    // click then deselects, as one more.
    bool shiftDragAndDeselect() {
        if (!pickTool(selectionBox().tool)) return false;
        const auto undo = controller()->activeMVDocument()->undoManager();
        const auto image = controller()->activeKivImage();
        if (!image->selectable()) return fail("no selection to drag");
        const CGRect before = image->selectable()->contentBoundsInDocumentSpace();
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the Shift drag");
        QTest::keyPress(keyTarget(), Qt::Key_Shift, Qt::ShiftModifier);
        dragOnView(onView(ShiftDragFrom), onView(ShiftDragTo));
        QTest::keyRelease(keyTarget(), Qt::Key_Shift, Qt::NoModifier);
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the Shift drag did not move the selection");
        if (undoTitle(*undo) != QStringLiteral("Move Selection"))
            return fail(QStringLiteral("the Shift drag's step is %1").arg(undoTitle(*undo).value_or(QStringLiteral("?"))));
        const CGRect after = image->selectable()->contentBoundsInDocumentSpace();
        const double dx = CGRectGetMinX(after) - CGRectGetMinX(before), dy = CGRectGetMinY(after) - CGRectGetMinY(before);
        const double dragged = (ShiftDragTo.x() - ShiftDragFrom.x()) * image->size().width;
        // The tool may take the first of the drag's 40 steps as its start only.
        if (dy != 0 || std::abs(dx - dragged) > dragged / 20 + 1 || after.size.width != before.size.width)
            return fail(QStringLiteral("the Shift drag moved the selection by %1, %2, not %3, 0").arg(dx).arg(dy).arg(dragged));
        nextFrame();
        nextFrame();
        shot(QStringLiteral("03-shift-dragged"));
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the double click");
        const QPointF inside = onView(QPointF(CGRectGetMidX(after) / image->size().width,
                                              CGRectGetMidY(after) / image->size().height));
        click(inside);
        send(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
        nextFrame();
        send(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
        const auto deselected = [&] { return !(image->select() && image->select()->hasSelection()); };
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 2 && deselected() && idle(); }))
            return fail("the double click did not deselect");
        if (undoTitle(*undo) != QStringLiteral("Deselect"))
            return fail(QStringLiteral("the double click's step is %1").arg(undoTitle(*undo).value_or(QStringLiteral("?"))));
        nextFrame();
        nextFrame();
        shot(QStringLiteral("04-deselected"));
        return quitWithTheKeys();
    }

    // A triangle clicked corner by corner with the polygon lasso (its dots and
    // sides shot before it closes) and closed on its first corner holds a paint
    // stroke across the document.
    bool polygon() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!saveComposite(BlankComposite)) return fail("no composite");
        if (!pickTool(QStringLiteral("Polygon Lasso"))) return false;
        const auto undo = controller()->activeMVDocument()->undoManager();
        const auto image = controller()->activeKivImage();
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the polygon");
        for (const QPointF& corner : polygonCorners()) click(onView(corner));
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-polygon"));
        if (undo->undoCount() != steps) return fail("the polygon selected before it was closed");
        click(onView(polygonCorners().front()));
        if (!runEventsUntil([&] {
                return undo->undoCount() == steps + 1 && image->select() && image->select()->hasSelection() && idle();
            }))
            return fail("closing the polygon on its first corner selected nothing");
        nextFrame();
        shot(QStringLiteral("02-closed"));
        if (!paintStroke(selectedStroke())) return false;
        shot(QStringLiteral("03-painted"));
        if (!saveComposite(SelectedComposite)) return fail("no composite");
        return quitWithTheKeys();
    }

    // The pencil paints a closed box, the bucket fills inside it (one undo
    // step), the gradient fill tool draws a line across the document (one
    // more); two undos give the box back.
    bool fills() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        const auto undo = controller()->activeMVDocument()->undoManager();
        const auto& box = fillBox();
        // Each side runs past its corners, so that the box is closed.
        for (std::size_t i = 0; i < box.size(); ++i) {
            const QPointF from = box[i], to = box[(i + 1) % box.size()];
            if (!paintStroke({QStringLiteral("Pencil"), QString(), 12, from - (to - from) * 0.1, to + (to - from) * 0.1}))
                return false;
        }
        shot(QStringLiteral("01-box"));
        if (!saveComposite(BoxedComposite)) return fail("no composite");
        const std::size_t steps = undo->undoCount();
        if (!pickTool(QStringLiteral("Bucket Fill"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the fill");
        click(onView(QPointF(0.5, 0.5)));
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the bucket tap filled nothing");
        nextFrame();
        shot(QStringLiteral("02-filled"));
        if (!saveComposite(FilledComposite)) return fail("no composite");
        if (!pickTool(gradientLine().tool)) return false;
        if (!runEventsUntil([&] { return idle(); }) || !draw(gradientLine())) return fail("busy before the gradient");
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 2 && idle(); }))
            return fail("the gradient was not committed");
        nextFrame();
        shot(QStringLiteral("03-gradient"));
        if (!saveComposite(GradientComposite)) return fail("no composite");
        for (const std::size_t left : {steps + 1, steps}) {
            QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
            if (!runEventsUntil([&] { return undo->undoCount() == left && idle(); }))
                return fail("Edit > Undo did not undo the fill");
        }
        nextFrame();
        shot(QStringLiteral("04-undone"));
        if (!saveComposite(UndoneComposite)) return fail("no composite");
        return quitWithTheKeys();
    }

    // A black bar down the middle, a smudge stroke from inside it out into the
    // white (the dabs carry the bar's paint with them), then Edit > Undo.
    bool smudge() {
        const auto steps =
            startWithBar({QStringLiteral("Pencil"), QStringLiteral("#000000"), 60, {0.5, 0.1}, {0.5, 0.9}});
        if (!steps) return false;
        if (!paintStroke({QStringLiteral("Smudge"), QString(), 40, {0.5, 0.5}, {0.75, 0.5}})) return false;
        nextFrame();
        shot(QStringLiteral("01-smudged"));
        if (!saveComposite(SmudgedComposite)) return fail("no composite");
        return undoWithTheKeysTo(*steps, QStringLiteral("smudge"), QStringLiteral("02-undone"),
                                 SmudgeUndoneComposite) &&
               quitWithTheKeys();
    }

    // The new document at start with `bar` painted on it, its composite kept as
    // BarComposite; the document's undo steps then, none after a failure.
    std::optional<std::size_t> startWithBar(const Stroke& bar) {
        if (!activate()) return std::nullopt;
        if (!waitForShownDocument(QString())) return fail("no new document at start"), std::nullopt;
        if (!paintStroke(bar)) return std::nullopt;
        if (!saveComposite(BarComposite)) return fail("no composite"), std::nullopt;
        return controller()->activeMVDocument()->undoManager()->undoCount();
    }

    // Edit > Undo from the keyboard, one step at a time, until the document is
    // back at `steps`; the window then (as `step`) and the composite are kept.
    bool undoWithTheKeysTo(std::size_t steps, const QString& what, const QString& step, const QString& composite) {
        const auto undo = controller()->activeMVDocument()->undoManager();
        while (undo->undoCount() > steps) {
            const std::size_t left = undo->undoCount() - 1;
            QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
            if (!runEventsUntil([&] { return undo->undoCount() == left && idle(); }))
                return fail("Edit > Undo did not undo the " + what);
        }
        nextFrame();
        shot(step);
        return saveComposite(composite) || fail("no composite");
    }

    // A black bar down the middle painted with the paint tool; Wet Paint picked
    // by holding the paint button, the dock's red swatch, a larger size and a
    // stroke dragged across the bar (the wet paint lays the red and picks the
    // bar's black up on the way), then Edit > Undo.
    bool wetPaint() {
        const auto bar = startWithBar(wetBar());
        if (!bar) return false;
        const std::size_t steps = *bar;
        const auto undo = controller()->activeMVDocument()->undoManager();
        if (!pickTool(wetStroke().tool)) return false;
        const QString red =
            clickSwatch([](const KivColorPresetItem& colour) { return colour.name() == QStringLiteral("Red"); });
        if (red.isEmpty()) return false;
        QFile file(folder_.filePath(ColoursPath));
        if (!file.open(QIODevice::WriteOnly) || file.write((red + '\n').toUtf8()) < 0)
            return fail("could not write the colour");
        // The tool is active and keeps the swatch's colour: the stroke only sets the size.
        if (!paintStroke(wetStroke())) return false;
        if (undo->undoCount() != steps + 1)
            return fail("the tool, the swatch and the wet stroke left other than one undo step");
        nextFrame();
        shot(QStringLiteral("01-wet-painted"));
        if (!saveComposite(WetPaintedComposite)) return fail("no composite");
        return undoWithTheKeysTo(steps, QStringLiteral("wet stroke"), QStringLiteral("02-undone"),
                                 WetUndoneComposite) &&
               quitWithTheKeys();
    }

    // A band across the middle painted in a muted blue with the paint tool;
    // then each of dodge, burn and sponge, picked by holding their button,
    // dragged down across the band at its own place with the tool's own
    // settings, one undo step each; then Edit > Undo of all three.
    bool retouch() {
        const auto band = startWithBar(retouchBand());
        if (!band) return false;
        const std::size_t steps = *band;
        const auto undo = controller()->activeMVDocument()->undoManager();
        for (const Stroke& stroke : retouchStrokes()) {
            if (!paintStroke(stroke)) return false;
            nextFrame();
            shot(QStringLiteral("retouched-%1").arg(stroke.tool));
            if (!saveComposite(retouchedComposite(stroke))) return fail("no composite");
        }
        if (undo->undoCount() != steps + retouchStrokes().size())
            return fail("a retouch stroke took other than one undo step");
        return undoWithTheKeysTo(steps, QStringLiteral("retouch strokes"), QStringLiteral("undone"),
                                 RetouchUndoneComposite) &&
               quitWithTheKeys();
    }

    // A thick stroke, then the free transform: its top-right corner dragged in
    // Free mode (the options panel that would pick the mode is not built yet,
    // so the run sets it on the tool) and applied with Return as one undo step.
    bool transform() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!paintStroke(transformedStroke())) return false;
        if (!saveComposite(UntransformedComposite)) return fail("no composite");
        const auto undo = controller()->activeMVDocument()->undoManager();
        const std::size_t steps = undo->undoCount();
        // Ctrl+T, the shortcut of Edit > Transform...
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the transform");
        QTest::keyClick(&window_, Qt::Key_T, Qt::ControlModifier);
        std::shared_ptr<KivFreeTransformTool> tool;
        if (!runEventsUntil([&] { return (tool = std::dynamic_pointer_cast<KivFreeTransformTool>(mainView_.activeTool())) != nullptr; }))
            return fail("Ctrl+T started no free transform");
        if (!tool || !tool->topRightHelper()) return fail("the free transform shows no frame");
        tool->properties()->setInteger(6, QStringLiteral("mode"));
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the drag");
        nextFrame();
        shot(QStringLiteral("01-frame"));
        const CGPoint corner = tool->topRightHelper()->locationInViewSpace();
        const QPointF from(corner.x, corner.y);
        dragOnView(from, from + QPointF(TransformDragX, TransformDragY));
        if (!runEventsUntil([&] { return idle(); })) return fail("busy after the drag");
        nextFrame();
        shot(QStringLiteral("02-dragged"));
        const KivPerspectiveTransform m = tool->sentTransform();
        if (m == KivPerspectiveTransformIdentity) return fail("the dragged corner sent no transform");
        QFile matrix(folder_.filePath(TransformMatrix));
        if (!matrix.open(QIODevice::WriteOnly)) return fail("cannot write the matrix");
        QTextStream(&matrix) << QString::asprintf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", m.m00, m.m01,
                                                  m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22);
        matrix.close();
        window_.canvasView()->setFocus();
        if (!runEventsUntil([&] { return QApplication::focusWidget() == window_.canvasView(); }))
            return fail("the canvas took no focus");
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("Return applied no transform");
        nextFrame();
        shot(QStringLiteral("03-applied"));
        if (!saveComposite(TransformedComposite)) return fail("no composite");
        return quitWithTheKeys();
    }

    // A part of a stroke selected with the rectangle select tool and dragged
    // with the move tool (the window shot while it is moved and after), then
    // the move undone.
    bool move() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!paintStroke(transformedStroke())) return false;
        if (!saveComposite(UnmovedComposite)) return fail("no composite");
        if (!pickTool(selectionBox().tool)) return false;
        const auto undo = controller()->activeMVDocument()->undoManager();
        const auto image = controller()->activeKivImage();
        if (!runEventsUntil([&] { return idle(); }) || !draw(selectionBox())) return fail("busy before the box");
        if (!runEventsUntil([&] { return image->select() && image->select()->hasSelection() && idle(); }))
            return fail("the dragged box selected nothing");
        if (!pickTool(QStringLiteral("Move"))) return false;
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the move");
        const auto canvas = mainView_.shownCanvas()->canvas();
        const CGSize size = image->size();
        const CGPoint from = canvas->convertPointFromDocumentSpace(CGPointMake(std::round(size.width / 2),
                                                                               std::round(size.height / 2)));
        const CGPoint to = canvas->convertPointFromDocumentSpace(
            CGPointMake(std::round(size.width / 2) + MoveDeltaX, std::round(size.height / 2) + MoveDeltaY));
        dragOnView(QPointF(from.x, from.y), QPointF(to.x, to.y));
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the drag moved nothing");
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-moved"));
        if (!saveComposite(MovedComposite)) return fail("no composite");
        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); }))
            return fail("Ctrl+Z did not undo the move");
        nextFrame();
        shot(QStringLiteral("02-undone"));
        if (!saveComposite(MoveUndoneComposite)) return fail("no composite");
        return quitWithTheKeys();
    }

    // The keyboard in the window: B then E switch tools and "]" grows the tip;
    // with space held a drag pans and the release gives the brush back; Ctrl+Z
    // undoes one step; a numeric field keeps its own keys; the polygon lasso's
    // open end follows the hovering mouse and Return closes the polygon.
    bool keys() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        window_.canvasView()->setFocus();
        if (!runEventsUntil([&] { return QApplication::focusWidget() == window_.canvasView(); }))
            return fail("the canvas never took the keyboard");
        if (!typeForTool(Qt::Key_B, [](const KivTool& tool) { return tool.needsBrush() && tool.name() != QStringLiteral("Eraser"); }))
            return fail("B did not choose the paint tool");
        if (!typeForTool(Qt::Key_E, [](const KivTool& tool) { return tool.name() == QStringLiteral("Eraser"); }))
            return fail("E did not choose the eraser");
        if (!typeForTool(Qt::Key_B, [](const KivTool& tool) { return tool.needsBrush() && tool.name() != QStringLiteral("Eraser"); }))
            return fail("B did not choose the paint tool again");
        const auto brush = mainView_.activeTool();
        const int size = mainView_.brushSize();
        QTest::keyClick(keyTarget(), Qt::Key_BracketRight);
        if (mainView_.brushSize() <= size)
            return fail(QStringLiteral("] left the tip at %1 px from %2 px").arg(mainView_.brushSize()).arg(size));
        shot(QStringLiteral("01-tip-grown"));

        // Space held: a drag pans the canvas and paints nothing.
        const auto undo = controller()->activeMVDocument()->undoManager();
        const std::size_t steps = undo->undoCount();
        QTest::keyPress(keyTarget(), Qt::Key_Space);
        if (!std::dynamic_pointer_cast<KivPanTool>(mainView_.activeTool())) return fail("space did not hold the pan tool");
        const QPointF corner = onView({0.0, 0.0});
        if (!runEventsUntil([&] { return idle(); }) || !draw(Stroke{QString(), QString(), 0, {0.4, 0.4}, {0.6, 0.5}}))
            return fail("busy before the pan");
        if (!runEventsUntil([&] { return idle(); })) return fail("busy after the pan");
        const QPointF moved = onView({0.0, 0.0}) - corner;
        const QPointF dragged = onView({0.6, 0.5}) - onView({0.4, 0.4});
        // The tool may take the first of the drag's 40 steps as its start only.
        const QPointF slack = dragged / 20.0;
        if (std::abs(moved.x() - dragged.x()) > std::abs(slack.x()) + 1.0 ||
            std::abs(moved.y() - dragged.y()) > std::abs(slack.y()) + 1.0)
            return fail(QStringLiteral("the drag with space held moved the canvas by %1, %2, not %3, %4")
                            .arg(moved.x()).arg(moved.y()).arg(dragged.x()).arg(dragged.y()));
        if (undo->undoCount() != steps) return fail("the drag with space held painted");
        QTest::keyRelease(keyTarget(), Qt::Key_Space);
        if (mainView_.activeTool() != brush) return fail("releasing space did not give the brush back");
        shot(QStringLiteral("02-panned"));

        // Two strokes, one Ctrl+Z: exactly one step goes.
        if (!draw(sizedStroke()) || !runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the first stroke was not committed");
        if (!draw(selectedStroke()) || !runEventsUntil([&] { return undo->undoCount() == steps + 2 && idle(); }))
            return fail("the second stroke was not committed");
        QTest::keyClick(keyTarget(), Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo->undoCount() < steps + 2 && idle(); })) return fail("Ctrl+Z undid nothing");
        nextFrame();
        nextFrame();
        if (undo->undoCount() != steps + 1)
            return fail(QStringLiteral("Ctrl+Z undid %1 steps").arg(steps + 2 - undo->undoCount()));

        // A numeric field keeps its keys: "5" is its digit and "e" no tool's letter.
        auto* bar = new QToolBar(&window_);
        window_.addToolBar(Qt::BottomToolBarArea, bar);
        auto* field = new QSpinBox(bar);
        bar->addWidget(field);
        bar->show();
        field->setFocus();
        if (!runEventsUntil([&] { return QApplication::focusWidget() == field; })) return fail("the field never took the keyboard");
        QTest::keyClick(keyTarget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(keyTarget(), QStringLiteral("e5"));
        if (field->value() != 5) return fail(QStringLiteral("typing 5 in the field gave %1").arg(field->text()));
        if (mainView_.activeTool() != brush) return fail("a key typed into the field switched the tool");
        delete bar;
        window_.canvasView()->setFocus();
        if (!runEventsUntil([&] { return QApplication::focusWidget() == window_.canvasView(); }))
            return fail("the canvas never took the keyboard back");

        // The polygon lasso: the open end follows the mouse hovering with no button; Return closes the polygon.
        if (!pickTool(QStringLiteral("Polygon Lasso"))) return false;
        const auto lasso = std::dynamic_pointer_cast<KivSelectPolyLassoTool>(mainView_.activeTool());
        const auto image = controller()->activeKivImage();
        if (!lasso || !image) return fail("no polygon lasso");
        window_.canvasView()->setFocus();
        const std::size_t selected = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the polygon");
        for (const QPointF& corner : polygonCorners()) click(onView(corner));
        const QPointF hover{0.45, 0.6};
        send(QEvent::MouseMove, onView(hover), Qt::NoButton, Qt::NoButton);
        nextFrame();
        nextFrame();
        shot(QStringLiteral("03-hovering"));
        const CGPoint end = lasso->lineHelper() ? lasso->lineHelper()->lastPoint() : CGPointZero;
        if (!lasso->lineHelper() || std::abs(end.x - hover.x() * image->size().width) > 1.5 ||
            std::abs(end.y - hover.y() * image->size().height) > 1.5)
            return fail(QStringLiteral("the open end stayed at %1, %2 under the hovering mouse").arg(end.x).arg(end.y));
        if (undo->undoCount() != selected) return fail("the polygon selected before Return");
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        if (!runEventsUntil([&] {
                return undo->undoCount() == selected + 1 && image->select() && image->select()->hasSelection() && idle();
            }))
            return fail("Return did not close the polygon");
        nextFrame();
        shot(QStringLiteral("04-closed"));
        return quitWithTheKeys();
    }

    // The keys go where the window system would send them: to the focus widget.
    QWidget* keyTarget() {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &window_;
    }

    // Types the key and waits for the tool it chooses.
    bool typeForTool(Qt::Key key, const std::function<bool(const KivTool&)>& chosen) {
        QTest::keyClick(keyTarget(), key);
        return runEventsUntil([&] { return mainView_.activeTool() && chosen(*mainView_.activeTool()); });
    }

    // A click of the left button on the view, with a frame after each half.
    void click(const QPointF& at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        nextFrame();
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        nextFrame();
    }

    // A crop box drawn over a stroke shows the darkened surround and the thirds;
    // Return crops the document to it as one step.
    bool crop() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!paintStroke(cropStroke())) return false;
        if (!saveComposite(UncroppedComposite)) return fail("no composite");
        if (!pickTool(cropBox().tool)) return false;
        const auto tool = std::dynamic_pointer_cast<KivCropTool>(mainView_.activeTool());
        if (!tool) return fail("the Crop tool is not a crop tool");
        const auto undo = controller()->activeMVDocument()->undoManager();
        const auto image = controller()->activeKivImage();
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); }) || !draw(cropBox())) return fail("busy before the box");
        if (!runEventsUntil([&] { return tool->cropRectExists() && !tool->creatingCropRect(); }))
            return fail("the dragged box left no crop rectangle");
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-cropping"));
        const CGRect rect = KivCropTool::roundedRect(tool->cropRect());
        if (!surroundAndThirdsShown(rect)) return false;
        QFile file(folder_.filePath(CropRectPath));
        if (!file.open(QIODevice::WriteOnly)) return fail("cannot write the crop rectangle");
        QTextStream(&file) << rect.origin.x << " " << rect.origin.y << " " << rect.size.width << " "
                           << rect.size.height;
        file.close();
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        if (!runEventsUntil([&] {
                return undo->undoCount() == steps + 1 && CGSizeEqualToSize(image->size(), rect.size) && idle();
            }))
            return fail("Return did not crop the document");
        if (tool->cropRectExists()) return fail("the crop rectangle stays after the crop");
        nextFrame();
        nextFrame();
        shot(QStringLiteral("02-cropped"));
        if (!saveComposite(CroppedComposite)) return fail("no composite");
        return quitWithTheKeys();
    }

    // On the screen: the white document outside the box at half brightness,
    // inside it white, and a line drawn along the box's first vertical third.
    bool surroundAndThirdsShown(CGRect box) {
        CanvasView* view = window_.canvasView();
        QScreen* screen = window_.screen();
        if (!view || !screen) return fail("no canvas view on a screen");
        const QImage shown = screen->grabWindow(0).toImage();
        const qreal ratio = shown.devicePixelRatio();
        const auto gray = [&](const QPointF& fraction, double dx = 0) {
            const QPoint at = view->mapToGlobal((onView(fraction) + QPointF(dx, 0)).toPoint());
            return qGray(shown.pixel(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio)));
        };
        const int outside = gray({0.9, 0.15}), inside = gray({0.7, 0.35});
        if (outside < 100 || outside > 160 || inside < 240)
            return fail(QStringLiteral("the surround is %1 and the inside %2 on the screen").arg(outside).arg(inside));
        // Low in the box's left third, where the paper is white.
        const CGSize size = controller()->activeKivImage()->size();
        const QPointF third((CGRectGetMinX(box) + box.size.width / 3) / size.width,
                            (CGRectGetMinY(box) + box.size.height * 0.9) / size.height);
        int darkest = 255;
        for (int dx = -3; dx <= 3; ++dx) darkest = std::min(darkest, gray(third, dx));
        if (darkest > 235 || gray(third, -15) < 245 || gray(third, 15) < 245)
            return fail(QStringLiteral("no line along the third: %1 at it, %2 and %3 beside it")
                            .arg(darkest)
                            .arg(gray(third, -15))
                            .arg(gray(third, 15)));
        return true;
    }

    // Dark dashes on the white document along the selection box's top edge.
    bool antsShown() const {
        const QImage shown = window_.canvasView()->grabFramebuffer();
        const QPointF from = onView(selectionBox().from), to = onView(selectionBox().to);
        const qreal ratio = window_.canvasView()->devicePixelRatioF();
        int dark = 0;
        for (int x = static_cast<int>(from.x() * ratio) + 4; x < static_cast<int>(to.x() * ratio) - 4; ++x)
            for (int dy = -2; dy <= 2; ++dy)
                if (qGray(shown.pixel(x, static_cast<int>(from.y() * ratio) + dy)) < 100) {
                    ++dark;
                    break;
                }
        return dark > (to.x() - from.x()) * ratio / 4;
    }

    bool quitWithTheKeys() {
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

    // Clicks the tool's button in the tool column.
    bool pickTool(const QString& name) {
        const QString failure = pickFromToolColumn(mainView_, name, [&] {
            // The window draws the list before it is shot.
            nextFrame();
            nextFrame();
            shot(QStringLiteral("subtools-%1").arg(name));
        });
        if (!failure.isEmpty()) return fail(failure);
        if (!runEventsUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == name; }))
            return fail(QStringLiteral("the %1 tool did not become active").arg(name));
        return true;
    }

    // The stroke's tool has the size the stroke gave it and, when it paints in
    // a colour, the colour picked last: the painting tools share one colour.
    bool brushIsAsLeft(const Stroke& stroke) {
        if (!pickTool(stroke.tool)) return false;
        if (mainView_.brushSize() != stroke.size)
            return fail(QStringLiteral("the %1 is %2 px again").arg(stroke.tool).arg(mainView_.brushSize()));
        if (stroke.colour.isEmpty()) return true;
        const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(mainView_.activeTool()->color());
        const Color c = colour ? colour->color() : Color();
        const QString name = colour ? QColor::fromRgbF(static_cast<float>(c.red()), static_cast<float>(c.green()),
                                                       static_cast<float>(c.blue()))
                                          .name()
                                    : QStringLiteral("none");
        QString picked;
        for (const Stroke& painted : strokes())
            if (!painted.colour.isEmpty()) picked = painted.colour;
        if (name != picked) return fail(QStringLiteral("the %1 paints %2, not %3").arg(stroke.tool, name, picked));
        return true;
    }

    // The colour editor from the colour button, in its editor mode; null after a failure.
    MVColorEditorController* openColorEditor() {
        MVColorEditorRootController* root = mainView_.colorEditor();
        QTest::mouseClick(mainView_.colorButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return root->isVisible(); })) return fail("no colour editor"), nullptr;
        MVColorEditorController* editor = root->colorEditorController();
        if (editor->viewModeSegment()->selectedSegmentIndex() != MVColorEditorController::Editor) {
            QWidget* mode = editor->viewModeSegment()->segmentButton(MVColorEditorController::Editor);
            if (!clickOnTop(mode, mode->rect().center())) return nullptr;
            if (!runEventsUntil([&] { return editor->hexTextField()->isVisible(); }))
                return fail("the editor mode shows no hex field"), nullptr;
        }
        return editor;
    }
    // A second press on the colour button closes the editor.
    bool closeColorEditor() {
        QTest::mouseClick(mainView_.colorButton(), Qt::LeftButton);
        return runEventsUntil([&] { return !mainView_.colorEditor()->isVisible(); }) || fail("the colour editor stays");
    }
    QString toolColour() const {
        const auto tool = mainView_.activeTool();
        const auto colour = tool ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
        return colour ? qColorFromColor(colour->color()).name() : QString();
    }

    // A colour picked in the editor by mouse and painted, then a swatch of the
    // dock clicked and painted.
    bool colours() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!pickTool(editorStroke().tool)) return false;
        MVColorEditorController* editor = openColorEditor();
        if (!editor) return false;
        // Red on the strip, blue across and green up on the square.
        QWidget* red = editor->slidersModeRGBSegment()->segmentButton(0);
        if (!clickOnTop(red, red->rect().center())) return false;
        const auto pointOn = [](const MVAreaSlider* slider, double x, double y) {
            const QRectF p = slider->pictureRect();
            return QPointF(p.left() + x * p.width(), p.bottom() - y * p.height()).toPoint();
        };
        if (!clickOnTop(editor->rectSlider(), pointOn(editor->rectSlider(), 0.5, 0.85))) return false;
        if (!clickOnTop(editor->squareSlider(), pointOn(editor->squareSlider(), 0.2, 0.6))) return false;
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-editor-picked"));
        const QString picked = QLatin1Char('#') + editor->hexTextField()->text();
        if (toolColour() != picked)
            return fail(QStringLiteral("the editor shows %1 but the tool paints %2").arg(picked, toolColour()));
        if (editor->slidersMode() != 0 || picked == QStringLiteral("#000000"))
            return fail("the clicks on the sliders picked nothing");
        if (!closeColorEditor()) return false;
        if (!paintStroke(editorStroke())) return false;

        // A strong colour the first stroke does not have.
        const QString swatchColour = clickSwatch([&](const KivColorPresetItem& colour) {
            return qColorFromColor(colour.color()).name() != picked &&
                   colour.properties()->floatForKey(QStringLiteral("saturation")) > 0.5f;
        });
        if (swatchColour.isEmpty()) return false;
        if (!paintStroke(swatchStroke())) return false;
        nextFrame();
        nextFrame();
        shot(QStringLiteral("02-swatch-painted"));
        if (!saveComposite(ColouredComposite)) return fail("no composite");
        QFile file(folder_.filePath(ColoursPath));
        if (!file.open(QIODevice::WriteOnly) || file.write((picked + '\n' + swatchColour + '\n').toUtf8()) < 0)
            return fail("could not write the colours");
        return true;
    }

    // Clicks the first swatch shown in the colour dock that `wanted` accepts and
    // waits for the tool to take its colour; the colour ("#rrggbb"), or nothing
    // after a failure.
    QString clickSwatch(const std::function<bool(const KivColorPresetItem&)>& wanted) {
        MVColorsCollectionController* swatches = mainView_.colorsDock()->collectionController();
        for (MVColorCollectionCell* cell : swatches->cells()) {
            const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(cell->presetItem());
            if (!colour || !wanted(*colour) ||
                !swatches->viewport()->rect().intersects(QRect(cell->mapTo(swatches->viewport(), QPoint()), cell->size())))
                continue;
            const QString name = qColorFromColor(colour->color()).name();
            if (!clickOnTop(cell, cell->rect().center())) return {};
            if (!runEventsUntil([&] { return toolColour() == name; }))
                return fail(QStringLiteral("the swatch %1 left the tool at %2").arg(name, toolColour())), QString();
            return name;
        }
        return fail("the dock shows no swatch to pick"), QString();
    }

    // A stroke, then the layer's opacity typed on its options page: 40 on the
    // field's pad with the mouse, 60 on the keyboard.
    bool opacity() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!paintStroke(selectedStroke())) return false;
        if (!saveComposite(OpaqueComposite)) return fail("no composite");
        const auto image = controller()->activeKivImage();
        const QString name = image->activeLayer() ? image->activeLayer()->name() : QString();
        QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        MVLayersNavController* panel = mainView_.layersNavController();
        MVLayerSimpleCell* row = nullptr;
        if (!runEventsUntil([&] {
                for (QWidget* w : mainView_.layersPanel()->findChildren<QWidget*>()) {
                    auto* cell = dynamic_cast<MVLayerSimpleCell*>(w);
                    if (cell && cell->isVisible() && cell->title()->text() == name) row = cell;
                }
                return panel->isVisible() && row;
            }))
            return fail("the layers panel shows no row for the painted layer");
        QTest::mouseClick(row->infoButton(), Qt::LeftButton);
        MVLayerOptionsContoller* page = nullptr;
        if (!runEventsUntil([&] {
                page = dynamic_cast<MVLayerOptionsContoller*>(panel->topViewController());
                return page && page->isVisible();
            }))
            return fail("the info button opened no options page");
        MVNumericField* field = page->opacityCell()->numericField();
        const auto opacityIs = [field](float value) {
            const auto& property = field->MVBoundControl::property();
            return property && std::abs(property->value() - value) < 1e-4f;
        };

        // By mouse: the field, then 4, 0 and OK on its pad, each pressed where
        // the window shows it, so that a pad under the panel would fail here.
        if (!clickOnTop(field, field->rect().center())) return false;
        if (!runEventsUntil([&] { return field->pad() && field->pad()->isVisible(); }))
            return fail("a click in the opacity field opened no pad");
        MVNumericPadController* pad = field->pad();
        if (!clickPadKeys(pad, {"4", "0"})) return false;
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-pad-typed"));
        if (!pad->isVisible() || field->pad() != pad) return fail("the pad went while typing on it");
        if (!clickOnTop(pad->okButton(), pad->okButton()->rect().center())) return false;
        if (!runEventsUntil([&] { return opacityIs(0.4f) && !field->pad() && idle(); }))
            return fail(QStringLiteral("OK on the pad did not set the opacity (the field shows %1)").arg(field->text()));
        if (!saveComposite(Opacity40Composite)) return fail("no composite");

        // By keyboard: the field, 6, 0 and Return.
        if (!clickOnTop(field, field->rect().center())) return false;
        if (!runEventsUntil([&] { return field->pad() != nullptr; })) return fail("the second click opened no pad");
        QTest::keyClicks(field, QStringLiteral("60"));
        QTest::keyClick(field, Qt::Key_Return);
        if (!runEventsUntil([&] { return opacityIs(0.6f) && !field->pad() && idle(); }))
            return fail(QStringLiteral("Return did not set the opacity (the field shows %1)").arg(field->text()));
        nextFrame();
        shot(QStringLiteral("02-keyboard-60"));
        if (!saveComposite(Opacity60Composite)) return fail("no composite");
        QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !panel->isVisible(); })) return fail("the layers panel stays");

        // A tool's options: the crop tool's custom ratio, 3 typed on the pad.
        if (!pickTool(cropBox().tool)) return false;
        const auto crop = std::dynamic_pointer_cast<KivCropTool>(mainView_.activeTool());
        if (!crop) return fail("the Crop tool is not a crop tool");
        crop->properties()->setInteger(KivCropTool::Custom, KivCropTool::AspectRatioKey);
        auto* aspectX = window_.findChild<MVNumericField*>(KivCropTool::AspectXKey);
        if (!runEventsUntil([&] { return aspectX && aspectX->isVisible() && aspectX->isEnabled(); }))
            return fail("the crop options show no ratio field");
        if (!clickOnTop(aspectX, aspectX->rect().center())) return false;
        if (!runEventsUntil([&] { return aspectX->pad() && aspectX->pad()->isVisible(); }))
            return fail("a click in the ratio field opened no pad");
        MVNumericPadController* cropPad = aspectX->pad();
        if (!clickPadKeys(cropPad, {"3"})) return false;
        nextFrame();
        nextFrame();
        shot(QStringLiteral("03-crop-ratio-pad"));
        if (!clickOnTop(cropPad->okButton(), cropPad->okButton()->rect().center())) return false;
        if (!runEventsUntil([&] { return crop->properties()->floatForKey(KivCropTool::AspectXKey) == 3.0f && !aspectX->pad(); }))
            return fail(QStringLiteral("OK on the pad did not set the ratio (the field shows %1)").arg(aspectX->text()));
        return quitWithTheKeys();
    }

    // Full-screen mode from the menu bar's Fullscreen Mode: the bars and menus
    // go, the strip's sliders follow the tool's need of a brush, a size set
    // on the strip paints sizedStroke that wide, the strip's Undo takes it
    // back, and leaving gives back what was shown. Then the pen: its first
    // touch shows Pencil Mode, which switches to pen-only input, where a
    // finger paints nothing, and back.
    bool fullscreen() {
        if (!activate()) return false;
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        if (!saveComposite(BlankComposite)) return fail("no composite");
        const auto shownWidgets = [&] {
            QStringList shown;
            for (const char* name : {"toolsBar", "optionsView", "rightView"})
                if (auto* bar = window_.findChild<QWidget*>(QString::fromLatin1(name)); bar && bar->isVisible())
                    shown << QString::fromLatin1(name);
            for (const QAction* menu : window_.menuBar()->actions())
                if (menu->isVisible()) shown << menu->text();
            return shown;
        };
        const QStringList before = shownWidgets();
        const Qt::WindowStates stateBefore = window_.windowState();
        auto* fullscreenButton = window_.menuBar()->findChild<QToolButton*>(QStringLiteral("menuFullscreen"));
        if (!fullscreenButton) return fail("the menu bar has no Fullscreen Mode button");
        if (!clickOnTop(fullscreenButton, fullscreenButton->rect().center())) return false;
        MVFullscreenOverlay* overlay = nullptr;
        if (!runEventsUntil([&] {
                overlay = mainView_.fullscreenOverlay();
                return mainView_.fullscreenMode() && overlay && overlay->isVisible() && shownWidgets().isEmpty() &&
                       idle();
            }))
            return fail(QStringLiteral("full-screen mode still shows %1").arg(shownWidgets().join(QStringLiteral(", "))));
        if (!(window_.windowState() & Qt::WindowFullScreen)) return fail("the window is not full screen");
        nextFrame();
        nextFrame();
        shot(QStringLiteral("01-fullscreen"));

        // The sliders follow the tool: none for the eyedropper, both for the eraser.
        const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
        tools->setActiveTool(tools->toolByType(static_cast<qint64>(KivToolType::Eyedropper)));
        if (!runEventsUntil([&] { return !overlay->sizeSlider()->isEnabled() && !overlay->opacitySlider()->isEnabled(); }))
            return fail("the eyedropper leaves the strip's sliders enabled");
        const auto pickOnStrip = [&](KivToolType type) {
            for (MVToolIpadButton* button : overlay->toolButtons()) {
                const auto tool = std::dynamic_pointer_cast<KivTool>(button->tool());
                if (!tool || tool->type() != static_cast<qint64>(type)) continue;
                if (!clickOnTop(button, button->rect().center())) return false;
                return runEventsUntil([&] { return mainView_.activeTool() == tool; }) ||
                       fail(QStringLiteral("the strip's button did not pick %1").arg(tool->name()));
            }
            return fail("the strip has no button for the tool");
        };
        if (!pickOnStrip(KivToolType::Eraser)) return false;
        if (!runEventsUntil([&] { return overlay->sizeSlider()->isEnabled() && overlay->opacitySlider()->isEnabled(); }))
            return fail("the eraser leaves the strip's sliders disabled");
        if (!pickOnStrip(KivToolType::Paint)) return false;
        if (overlay->sizeSlider()->thumbLetter() != QStringLiteral("S")) return fail("the size slider shows no S");

        // 12, then the stroke's size, set on the strip; the stroke and its undo.
        mainView_.setToolColor(QColor(Qt::black));
        if (!setBrushSize(12, QStringLiteral("02-size-12"), overlay->sizeSlider())) return false;
        if (!setBrushSize(sizedStroke().size, QStringLiteral("03-size-dragged"), overlay->sizeSlider())) return false;
        const auto undo = controller()->activeMVDocument()->undoManager();
        const std::size_t steps = undo->undoCount();
        if (!runEventsUntil([&] { return idle(); }) || !draw(sizedStroke())) return fail("busy before the stroke");
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the stroke was not committed");
        nextFrame();
        shot(QStringLiteral("04-painted"));
        if (!saveComposite(SizedComposite)) return fail("no composite");
        if (!clickOnTop(overlay->undoButton(), overlay->undoButton()->rect().center())) return false;
        if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); })) return fail("the strip's Undo did not undo");
        if (!saveComposite(UndoneComposite)) return fail("no composite");

        if (!clickOnTop(fullscreenButton, fullscreenButton->rect().center())) return false;
        if (!runEventsUntil([&] { return !mainView_.fullscreenMode() && shownWidgets() == before && !overlay->isVisible(); }))
            return fail(QStringLiteral("leaving full screen shows %1, not %2")
                            .arg(shownWidgets().join(QStringLiteral(", ")), before.join(QStringLiteral(", "))));
        if (window_.windowState() != stateBefore) return fail("the window keeps another state");
        // The blank document shows again on the screen.
        if (!runEventsUntil([&] { return idle() && qGray(onScreen({0.5, 0.25})) > 240; }))
            return fail("the document is not shown after leaving full screen");
        shot(QStringLiteral("05-left"));

        // The desktop's F11 (View > Fullscreen) enters the same mode and leaves it,
        // though the menus are hidden meanwhile.
        QTest::keyClick(&window_, Qt::Key_F11);
        if (!runEventsUntil([&] {
                return mainView_.fullscreenMode() && shownWidgets().isEmpty() && overlay->isVisible() && idle();
            }))
            return fail("F11 did not enter full-screen mode");
        if (!(window_.windowState() & Qt::WindowFullScreen)) return fail("F11 left the window as it was");
        nextFrame();
        shot(QStringLiteral("05-f11"));
        QTest::keyClick(&window_, Qt::Key_F11);
        if (!runEventsUntil([&] { return !mainView_.fullscreenMode() && shownWidgets() == before && idle(); }))
            return fail("F11 did not leave full-screen mode");
        if (window_.windowState() != stateBefore) return fail("F11 left the window in another state");

        // The pen shows Pencil Mode once; pen-only input ignores a finger.
        QToolButton* pencil = mainView_.pencilModeButton();
        if (!pencil || pencil->isVisible()) return fail("Pencil Mode shows before the pen was used");
        for (const QPointF& at : {onView({0.3, 0.6}), onView({0.6, 0.6})}) {
            penStroke(at, at + QPointF(40, 0));
            if (!runEventsUntil([&] { return pencil->isVisible() && idle(); })) return fail("the pen did not show Pencil Mode");
        }
        MVAppController* app = MVAppController::sharedInstance();
        const auto infoBarSays = [&](const QString& text) {
            return app->infoBarView() && app->infoBarView()->text() == text;
        };
        if (!clickOnTop(pencil, pencil->rect().center())) return false;
        if (!runEventsUntil([&] { return app->isPencilMode() && infoBarSays(QStringLiteral("Pencil Only Mode")); }))
            return fail("Pencil Mode did not switch to pen-only input");
        const std::size_t penSteps = undo->undoCount();
        fingerStroke(onView({0.2, 0.75}), onView({0.8, 0.75}));
        for (int frame = 0; frame < 10; ++frame) nextFrame();
        if (undo->undoCount() != penSteps) return fail("a finger painted in pen-only mode");
        if (!clickOnTop(pencil, pencil->rect().center())) return false;
        if (!runEventsUntil([&] { return !app->isPencilMode() && infoBarSays(QStringLiteral("Finger And Pencil Mode")); }))
            return fail("Pencil Mode did not switch back");
        // The same finger paints again.
        fingerStroke(onView({0.2, 0.75}), onView({0.8, 0.75}));
        if (!runEventsUntil([&] { return undo->undoCount() == penSteps + 1 && idle(); }))
            return fail("a finger did not paint with finger and pen input");
        nextFrame();
        shot(QStringLiteral("06-finger-paints-again"));
        return quitWithTheKeys();
    }

private:
    static std::shared_ptr<MVDocumentController> controller() {
        return MVDocumentController::sharedDocumentController();
    }

    static QString savedAsPath() { return QDir::home().filePath(SavedAsName); }

    static QColor at(const QImage& image, const QPointF& fraction) {
        return image.pixelColor(static_cast<int>(fraction.x() * image.width()),
                                static_cast<int>(fraction.y() * image.height()));
    }

    QFileDialog* shownDialog() const {
        for (QFileDialog* dialog : window_.findChildren<QFileDialog*>())
            if (dialog->isVisible()) return dialog;
        return nullptr;
    }

    // The canvas shows only its background: no document's picture.
    bool canvasIsEmpty() const {
        const QImage shown = window_.canvasView()->grabFramebuffer();
        const QColor background = QColor::fromRgbF(static_cast<float>(CanvasView::backgroundColor().red()),
                                                   static_cast<float>(CanvasView::backgroundColor().green()),
                                                   static_cast<float>(CanvasView::backgroundColor().blue()));
        for (int y = 0; y < shown.height(); y += 4) {
            for (int x = 0; x < shown.width(); x += 4) {
                const QColor pixel = shown.pixelColor(x, y);
                if (std::abs(pixel.red() - background.red()) > 2 || std::abs(pixel.green() - background.green()) > 2 ||
                    std::abs(pixel.blue() - background.blue()) > 2)
                    return false;
            }
        }
        return !shown.isNull();
    }

    // Opens the menu from the menu bar and clicks its item, as the mouse would.
    bool chooseFromMenu(QMenu* menu, const QString& title) {
        QMenuBar* bar = window_.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        if (!runEventsUntil([&] { return menu->isVisible(); })) return fail(QStringLiteral("the %1 menu did not open").arg(menu->title()));
        for (QAction* action : menu->actions()) {
            if (action->text() != title) continue;
            shot(QStringLiteral("menu-%1").arg(QString(title).remove(QStringLiteral("..."))));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return runEventsUntil([&] { return !menu->isVisible(); }) || fail(QStringLiteral("the %1 menu stays").arg(menu->title()));
        }
        return fail(QStringLiteral("no %1 in the %2 menu").arg(title, menu->title()));
    }

    // The window as it is at this step, kept beside the test's log.
    // The whole screen, so that dialogs and alerts over the window are on it too.
    // The screen's colour at a point of the document, as the canvas shows it.
    QRgb onScreen(const QPointF& fraction) {
        nextFrame();
        CanvasView* view = window_.canvasView();
        QScreen* screen = window_.screen();
        if (!view || !screen) return 0;
        const QImage shown = screen->grabWindow(0).toImage();
        const QPoint at = view->mapToGlobal(onView(fraction).toPoint()) * shown.devicePixelRatio();
        return shown.valid(at) ? shown.pixel(at) : 0;
    }

    void penStroke(const QPointF& from, const QPointF& to) {
        static const QPointingDevice pen(QStringLiteral("driven pen"), 71, QInputDevice::DeviceType::Stylus,
                                         QPointingDevice::PointerType::Pen,
                                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        CanvasView* view = window_.canvasView();
        const auto send = [&](QEvent::Type type, const QPointF& at) {
            QTabletEvent event(type, &pen, at, view->mapToGlobal(at), type == QEvent::TabletRelease ? 0.0 : 0.8, 0.0f,
                               0.0f, 0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::LeftButton,
                               type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::TabletPress, from);
        for (int step = 1; step <= 10; ++step) {
            send(QEvent::TabletMove, from + (to - from) * (step / 10.0));
            nextFrame();
        }
        send(QEvent::TabletRelease, to);
    }

    void fingerStroke(const QPointF& from, const QPointF& to) {
        static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        CanvasView* view = window_.canvasView();
        // The finger moves before the program takes another turn: on a slow
        // machine a turn could otherwise outlast the long press that picks a
        // colour, and the stroke would go to the eyedropper.
        {
            auto down = QTest::touchEvent(view, screen, false);
            down.press(0, from.toPoint(), view);
            down.commit(false);
        }
        for (int step = 1; step <= 10; ++step) {
            QTest::touchEvent(view, screen).move(0, (from + (to - from) * (step / 10.0)).toPoint(), view);
            nextFrame();
        }
        QTest::touchEvent(view, screen).release(0, to.toPoint(), view);
    }

    // Clicks `target` at `at` through what the window shows there: the
    // widget found at that point must be `target` or lie inside it.
    bool clickOnTop(QWidget* target, const QPoint& at) {
        if (!target || !target->isVisible()) return fail("nothing to click");
        QWidget* top = target->window();
        const QPoint inWindow = target->mapTo(top, at);
        QWidget* hit = top->childAt(inWindow);
        if (hit != target && !target->isAncestorOf(hit))
            return fail(QStringLiteral("%1 lies under %2 at (%3, %4)")
                            .arg(QString::fromLatin1(target->metaObject()->className()),
                                 hit ? QString::fromLatin1(hit->metaObject()->className()) + QLatin1Char(' ') + hit->objectName()
                                     : QStringLiteral("nothing"))
                            .arg(inWindow.x())
                            .arg(inWindow.y()));
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(top, inWindow));
        return true;
    }

    bool clickPadKeys(MVNumericPadController* pad, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            MVNumericPadCell* cell = pad ? pad->cell(QString::fromLatin1(key)) : nullptr;
            if (!cell) return fail(QStringLiteral("the pad has no key %1").arg(QString::fromLatin1(key)));
            // The keys draw only: the press lands on the pad around them.
            if (!clickOnTop(pad, cell->mapTo(pad, cell->rect().center()))) return false;
        }
        return true;
    }

    void shot(const QString& step) { saveScreen(window_, folder_.filePath(step + WindowSuffix)); }

    bool paintStroke(const Stroke& stroke) {
        const auto undo = controller()->activeMVDocument()->undoManager();
        if (!choose(stroke)) return false;
        const std::size_t steps = undo->undoCount();
        if (!draw(stroke)) return false;
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail(QStringLiteral("the %1 stroke was not committed").arg(stroke.tool));
        return true;
    }

    // Nothing runs and the canvas shows what the document holds.
    bool idle() const { return programIsIdle(mainView_); }

    // The active document (the file, when one is named) is on the view, fitted into it, and nothing runs.
    bool waitForShownDocument(const QString& file) {
        return runEventsUntil([&] {
            const auto document = controller()->activeMVDocument();
            const auto image = controller()->activeKivImage();
            const MVDocumentCanvas* shown = mainView_.shownCanvas();
            if (!document || !image || !shown || shown->image() != image || !idle()) return false;
            if (!file.isEmpty() && QFileInfo(document->fileURL().toLocalFile()) != QFileInfo(file)) return false;
            const CGPoint corner = shown->canvas()->convertPointFromDocumentSpace(
                CGPointMake(image->size().width, image->size().height));
            const CGPoint origin = shown->canvas()->convertPointFromDocumentSpace(CGPointMake(0, 0));
            const QRect view = window_.canvasView()->rect();
            return view.contains(QPoint(static_cast<int>(origin.x), static_cast<int>(origin.y))) &&
                   view.contains(QPoint(static_cast<int>(corner.x), static_cast<int>(corner.y)));
        });
    }

    bool choose(const Stroke& stroke) {
        if (!pickTool(stroke.tool)) return false;
        if (!stroke.colour.isEmpty()) {
            MVColorEditorController* editor = openColorEditor();
            if (!editor) return false;
            MVTextField* hex = editor->hexTextField();
            hex->setFocus();
            QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(hex, stroke.colour);
            QTest::keyClick(hex, Qt::Key_Return);
            if (!closeColorEditor()) return false;
        }
        if (!setBrushSize(stroke.size, QStringLiteral("size-%1").arg(stroke.tool))) return false;
        return runEventsUntil([&] { return idle(); }) || fail("busy before the stroke");
    }

    // Drags the options bar's size slider to `pixels`; while the button is down
    // the brush preview floats over the canvas with the size, shot as `step`.
    // With the options bar's size slider unless another is given.
    bool setBrushSize(int pixels, const QString& step, MVSlider* slider = nullptr) {
        QString caption;
        const bool dragged = dragSizeSlider(slider ? slider : brushSizeSlider(mainView_), pixels, [&] {
            MVAppController* app = MVAppController::sharedInstance();
            if (app && app->brushPreview() && app->brushPreview()->isVisible()) caption = app->brushPreview()->text();
            // The window draws the preview before it is shot.
            nextFrame();
            nextFrame();
            shot(step);
        });
        if (!dragged) return fail("the active tool has no size slider");
        if (mainView_.brushSize() != pixels)
            return fail(QStringLiteral("the size slider set %1, not %2").arg(mainView_.brushSize()).arg(pixels));
        if (caption != QStringLiteral("Size: %1 px").arg(pixels))
            return fail(QStringLiteral("the brush preview said \"%1\" while the size was dragged").arg(caption));
        if (MVAppController::sharedInstance()->brushPreview()) return fail("the brush preview stays after the drag");
        return true;
    }

    QPointF onView(const QPointF& fraction) const {
        const auto image = controller()->activeKivImage();
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(fraction.x() * image->size().width, fraction.y() * image->size().height));
        return QPointF(point.x, point.y);
    }

    void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        CanvasView* view = window_.canvasView();
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // A hand moves the mouse about once a frame: the tool's timing filters
    // take samples by the clock, so the program runs between them.
    static void nextFrame() {
        QEventLoop loop;
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool draw(const Stroke& stroke) {
        dragOnView(onView(stroke.from), onView(stroke.to));
        return true;
    }

    void dragOnView(const QPointF& from, const QPointF& to) {
        constexpr int Steps = 40;
        // The mouse moves as soon as it is down: on a slow machine a turn of the
        // program could otherwise outlast the long press that picks a colour.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // The graph's GL draws each move makes, a line a drag in DrawsPath.
        const auto draws = [] { return KivGPUContext::sharedContext()->draws(); };
        QStringList counts;
        std::uint64_t counted = draws();
        for (int step = 1; step <= Steps; ++step) {
            send(QEvent::MouseMove, from + (to - from) * (static_cast<double>(step) / Steps), Qt::NoButton,
                 Qt::LeftButton);
            nextFrame();
            counts << QString::number(draws() - counted);
            counted = draws();
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        nextFrame();
        QFile file(folder_.filePath(DrawsPath));
        if (file.open(QIODevice::Append)) file.write((counts.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
    }

    bool saveComposite(const QString& name) {
        const auto image = controller()->activeKivImage();
        if (!image) return false;
        return image->exportOSImage().convertToFormat(QImage::Format_RGBA8888).save(folder_.filePath(name));
    }

    bool fail(const QString& what) {
        logFailure(folder_.filePath(Log), window_, what);
        shot(QStringLiteral("failed"));
        return false;
    }

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
};

}  // namespace

int drive(int argc, char** argv) {
    const QString phase = qEnvironmentVariable(PhaseVariable);
    const QDir folder(qEnvironmentVariable(FolderVariable));
    return driveProgram(argc, argv, [&](MainWindow& window, MVMainViewController& mainView) {
        Run run(window, mainView, folder);
        const QStringList arguments = QCoreApplication::arguments();
        if (phase == PaintPhase) return run.paint();
        if (phase == ResumePhase) return run.resume();
        if (phase == CloseOnePhase) return run.closeOne();
        if (phase == CloseLastPhase) return run.closeLast();
        if (phase == BrushSizePhase) return run.brushSize();
        if (phase == SelectionPhase) return run.selection();
        if (phase == PolygonPhase) return run.polygon();
        if (phase == FillsPhase) return run.fills();
        if (phase == SmudgePhase) return run.smudge();
        if (phase == WetPaintPhase) return run.wetPaint();
        if (phase == RetouchPhase) return run.retouch();
        if (phase == KeysPhase) return run.keys();
        if (phase == TransformPhase) return run.transform();
        if (phase == CropPhase) return run.crop();
        if (phase == OpacityPhase) return run.opacity();
        if (phase == FullscreenPhase) return run.fullscreen();
        if (phase == MovePhase) return run.move();
        if (phase == FilterQuitPhase) return run.filterQuit();
        if (phase == ColoursPhase) return run.colours();
        if (phase == AdjustPhase) return driveAdjustments(window, mainView, folder);
        if (phase == FeaturesPhase) return driveFeatures(window, mainView, folder);
        if (phase == BalancePhase) return driveColorBalance(window, mainView, folder);
        if (phase == BrowserPhase) return driveBrowser(window, mainView, folder);
        if (phase == VersionsPhase) return driveVersions(window, mainView, folder);
        if (phase == OpenPhase) return driveOpen(window, mainView, folder);
        if (phase == BrushLibraryPhase) return driveBrushLibrary(window, mainView, folder);
        if (phase == FullscreenBrushPhase) return driveFullscreenBrush(window, mainView, folder);
        if (phase == LayerOpacityFadePhase) return driveLayerOpacityFade(window, mainView, folder);
        if (phase == DialogFocusPhase) return driveDialogFocus(window, mainView, folder);
        if (phase == TextPsdPhase) return driveTextPsd(window, mainView, folder);
        if (phase == CloudPhase) return driveCloudStorage(window, mainView, folder);
        if (phase == ElastifyPhase) return driveElastify(window, mainView, folder);
        if (phase == SoftStrokePhase) return driveSoftStroke(window, mainView, folder);
        if (phase == FilterCentrePhase) return driveFilterCentre(window, mainView, folder);
        if (phase == ToolPanelsPhase) return driveToolPanels(window, mainView, folder);
        if (phase == LayerEffectsPhase) return driveLayerEffects(window, mainView, folder);
        if (phase == FillMenusPhase) return driveFillsFromTheMenus(window, mainView, folder);
        if (phase == PicturePresetsPhase) return drivePresetsFromThePicture(window, mainView, folder);
        if (phase == IntroductionPhase) return driveIntroduction(window, mainView, folder);
        if (phase == TextPhase) return driveText(window, mainView, folder);
        if (phase == TextStylesPhase) return driveTextStyles(window, mainView, folder);
        if (phase == TextTransformPhase) return driveTextTransform(window, mainView, folder);
        if (phase == TextFontPhase) return driveTextFont(window, mainView, folder);
        if (phase == ReopenPhase) return arguments.size() > 1 && run.reopen(arguments.last());
        return false;
    });
}

}  // namespace endtoend
