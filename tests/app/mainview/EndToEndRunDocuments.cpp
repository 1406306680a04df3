// The driven runs about documents: painting, saving, quitting and starting
// again, closing, reopening, and a filter left open at the quit.
#include "EndToEndRun.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVDocumentStandIn.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "app/shell/MainWindow.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/tools/KivTool.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"
#include "tests/app/mainview/EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <cmath>

namespace {

// Notes a document stand-in shown over the watched view.
class StandInWatch : public QObject {
public:
    // The filter sits on the view itself, because Qt reports a widget's new children as events
    // sent to that widget. A null view is accepted and simply leaves seen() false.
    explicit StandInWatch(QWidget* view) : view_(view) {
        if (view_) view_->installEventFilter(this);
    }
    // The view may be destroyed before the watch. Its QPointer is null by then, so the filter is
    // removed only from a view that still exists.
    ~StandInWatch() override {
        if (view_) view_->removeEventFilter(this);
    }
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // ChildPolished is used rather than ChildAdded because a child is announced as added while
        // its base class is still being constructed, when the cast to the derived type would fail.
        // By the time it is polished the whole object exists.
        if (event->type() == QEvent::ChildPolished &&
            dynamic_cast<MVDocumentStandIn*>(static_cast<QChildEvent*>(event)->child()))
            seen_ = true;
        // Returning false lets the event go on to the view, so watching changes nothing in what is
        // watched.
        return false;
    }

private:
    QPointer<QWidget> view_;
    bool seen_ = false;
};

}  // namespace

namespace endtoend {

// The steps depend on each other through the undo count. With three strokes it reads 3 after
// painting, 2 after the undo button, 2 again after the redo and undo keys, and 3 after Paste.
// Adding or dropping a step here means adjusting the counts that the later checks expect.
bool EndToEndRun::paint() {
    if (!activate()) return false;
    // The first start makes a new untitled document and shows it.
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    shot(QStringLiteral("01-started"));
    // Kept to tell the next document from this one, and to check at the end of the painting that
    // no stroke landed here.
    const auto first = controller()->activeMVDocument();
    if (first->fileURL().fileName() != QStringLiteral("Untitled.morvessan"))
        return fail(QStringLiteral("the document at start is %1").arg(first->fileURL().fileName()));
    // File > New while the first start's document is shown.
    if (!newWithTheDialog()) return false;
    // The first document is still the active one when the dialog closes, so the wait is first for
    // the active document to differ and only then for the new one to be shown.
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
    // Both are checked on the first document, as a stroke sent to the wrong one would leave a step
    // in its history or mark it as changed.
    if (first->undoManager()->undoCount() != 0 || first->hasUnsavedChanges())
        return fail("the strokes went into the document shown before File > New");
    // Copy Merged and Paste put what is seen back as a layer of its own over
    // the same place: one step, and the picture stays as it was.
    QTest::keyClick(&window_, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    if (!QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")))
        return fail("Edit > Copy Merged put no picture on the clipboard");
    // Counted before the paste, because the step count alone would not show that the step was a
    // new layer.
    const std::size_t layers = document->image()->kivImage()->allLayers().size();
    QTest::keyClick(&window_, Qt::Key_V, Qt::ControlModifier);
    // One stroke was taken back before, so the pasted layer brings the count back to the number of
    // strokes: with three strokes, from 2 to 3.
    if (!runEventsUntil([&] { return undo->undoCount() == strokes().size() && idle(); }))
        return fail("Edit > Paste did not add a step");
    if (document->image()->kivImage()->allLayers().size() != layers + 1)
        return fail("Edit > Paste did not add a layer");
    QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
    // The "Saving" alert outlives its save a little; the menus are opened once it has gone.
    if (!runEventsUntil(
            [&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0 && idle(); }))
        return fail("File > Save did not save");
    // Written once the save is through and before Save As, so it holds the picture with the last
    // stroke undone and the merged layer pasted.
    if (!saveComposite(PaintedComposite)) return fail("no composite");
    shot(QStringLiteral("03-saved"));
    if (!saveAsWithTheDialog(*document)) return false;
    // Written after Save As, so the path in the file is the new one and not that of the first
    // save. It is closed before the quit so that the text is on disk when the run ends.
    QFile path(folder_.filePath(DocumentPath));
    if (!path.open(QIODevice::WriteOnly)) return fail("cannot write the document's path");
    path.write(document->fileURL().toLocalFile().toUtf8());
    path.close();
    return quitWithTheKeys();
}

// Needs the document that paint() saved under savedAsPath(). It ends by quitting with one stroke
// unsaved on purpose, which closeOne() then looks for in the reopened document.
bool EndToEndRun::resume() {
    // The start's reopen shows the package's picture over the canvas while its
    // layers are read, though the canvas waits hidden for the bars at first.
    const StandInWatch standIn(window_.canvasView());
    if (!activate()) return false;
    if (!waitForShownDocument(savedAsPath())) return fail("the document saved last did not come back at start");
    if (!standIn.seen()) return fail("the start's reopen showed no stand-in");
    shot(QStringLiteral("01-resumed"));
    if (!saveComposite(ReopenedComposite)) return fail("no composite");
    // Each stroke's brush settings are compared with what painting left behind. This comes before
    // the next stroke is painted, since that one sets up a brush of its own.
    for (const Stroke& stroke : strokes()) {
        if (!brushIsAsLeft(stroke)) return false;
    }
    if (!paintStroke(unsavedStroke())) return false;
    // Without unsaved changes here, the quit would have nothing to save and the check in
    // closeOne() would prove nothing.
    if (!controller()->activeMVDocument()->hasUnsavedChanges()) return fail("the stroke left nothing to save");
    if (!saveComposite(ResumedComposite)) return fail("no composite");
    shot(QStringLiteral("02-unsaved-stroke"));
    return quitWithTheKeys();
}

// Follows resume(): the quit there must have saved the last stroke without being told to. The run
// then opens a second document, closes it, and expects the first one to come back into view.
bool EndToEndRun::closeOne() {
    if (!activate()) return false;
    if (!waitForShownDocument(savedAsPath())) return fail("the document quit last did not come back at start");
    const auto kept = controller()->activeMVDocument();
    if (kept->hasUnsavedChanges()) return fail("the document came back changed");
    // Samples the picture halfway along the stroke, away from its ends. A stroke from 0.2, 0.2 to
    // 0.6, 0.4 would be read at 0.4, 0.3.
    const QColor stroke = at(kept->image()->kivImage()->exportOSImage(),
                             (unsavedStroke().from + unsavedStroke().to) / 2);
    // The colour has to match exactly, with no tolerance, so the stroke must cover fully at its
    // middle for this to hold.
    if (stroke != QColor(unsavedStroke().colour))
        return fail(QStringLiteral("File > Quit did not save the last stroke: %1").arg(stroke.name()));
    shot(QStringLiteral("01-quit-saved"));
    if (!newWithTheDialog()) return false;
    if (!runEventsUntil([&] { return controller()->activeMVDocument() != kept; }) || !waitForShownDocument(QString()))
        return fail("File > New did not show a new document");
    shot(QStringLiteral("02-second-document"));
    // The new document is the active one here, so Close acts on it and leaves the saved one as the
    // only document.
    if (!chooseFromMenu(mainView_.fileMenu(), QStringLiteral("Close"))) return false;
    // Both halves are needed: one document left does not say which one, and the shown path does
    // not say that the other is gone.
    if (!runEventsUntil([&] { return controller()->mvDocuments().size() == 1; }) || !waitForShownDocument(savedAsPath()))
        return fail("File > Close did not bring back the other document");
    shot(QStringLiteral("03-closed-one"));
    // The user quits by closing the window.
    window_.close();
    // The wait's result decides: fail is reached only when the window is still visible after the
    // wait gave up.
    return runEventsUntil([&] { return !window_.isVisible(); }) || fail("closing the window did not quit");
}

// Starts from the one document that closeOne() left open, closes it too, and checks that a window
// without documents neither keeps a picture nor takes paint, and can still open its dialog and
// quit.
bool EndToEndRun::closeLast() {
    if (!activate()) return false;
    if (!waitForShownDocument(savedAsPath())) return fail("the document left by a close did not come back at start");
    shot(QStringLiteral("01-reopened-after-close"));
    QTest::keyClick(&window_, Qt::Key_W, Qt::ControlModifier);
    // The list of documents, the canvas shown and the pending work are waited for together, as an
    // empty list alone does not mean that the view has let go of its canvas.
    if (!runEventsUntil([&] { return controller()->mvDocuments().empty() && !mainView_.shownCanvas() && idle(); }))
        return fail("File > Close did not close the document");
    // Asked apart from the wait above, which looks at the objects only; this one looks at what the
    // canvas still displays.
    if (!runEventsUntil([&] { return canvasIsEmpty(); })) return fail("the closed document's picture stays on the canvas");
    shot(QStringLiteral("02-closed"));
    const QRect view = window_.canvasView()->rect();
    // The drag is sent as raw mouse events, since there is no document whose picture could place a
    // stroke.
    send(QEvent::MouseButtonPress, view.center() - QPoint(100, 0), Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step) {
        // Runs from 100 pixels left of the centre to 100 right: step 1 is at -80, step 5 at 0 and
        // step 10 at +100, where the button is released. A move carries no button of its own, only
        // the one held.
        send(QEvent::MouseMove, view.center() + QPoint(20 * step - 100, 0), Qt::NoButton, Qt::LeftButton);
        nextFrame();
    }
    send(QEvent::MouseButtonRelease, view.center() + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
    // Idle comes first, so that work started by the drag has ended before the documents and the
    // canvas are looked at.
    if (!runEventsUntil([&] { return idle(); }) || !controller()->mvDocuments().empty() || !canvasIsEmpty())
        return fail("painting on the empty canvas changed something");
    shot(QStringLiteral("03-painted-on-nothing"));
    QTest::keyClick(&window_, Qt::Key_O, Qt::ControlModifier);
    QFileDialog* dialog = nullptr;
    // The condition stores the dialog it finds, so the pointer is set whenever the wait succeeds.
    if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("File > Open showed no dialog");
    const QString documents = QDir::home().filePath(QStringLiteral("Documents/Morvessan"));
    // Comparing QFileInfo objects compares places in the file system, with its rules for upper and
    // lower case, rather than the two texts.
    if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(documents))
        return fail(QStringLiteral("the Open dialog starts in %1").arg(dialog->directory().absolutePath()));
    shot(QStringLiteral("04-open-dialog"));
    // The dialog is dismissed without a choice and must be gone before the quit, whose keys are
    // meant for the window.
    QTest::keyClick(dialog, Qt::Key_Escape);
    if (!runEventsUntil([&] { return shownDialog() == nullptr; })) return fail("the Open dialog stays");
    return quitWithTheKeys();
}

// Tries both uses of the button: held down it opens the history, held again it closes it, and a
// plain click takes back one step. Expects the strokes to be the only steps, and leaves one of
// them undone for redoAndUndoWithTheKeys().
bool EndToEndRun::undoWithTheButton(UndoManager& undo) {
    MVUndoButton* button = mainView_.undoButton();
    if (!button || !button->isVisible()) return fail("no undo button in the window");
    // Compares addresses: after File > New the button must follow the new document's undo manager
    // and not one it had before.
    if (button->undoManager().get() != &undo) return fail("the undo button acts on another document");
    for (const bool open : {true, false}) {
        QTest::mousePress(button, Qt::LeftButton);
        // The outcome is kept rather than acted on at once, so that the button is released on both
        // paths and no press is left hanging when the run fails.
        const bool shown = runEventsUntil([&] {
            const MVUndoTableViewController* list = button->undoController();
            // A list that does not exist counts as closed, so the second round passes whether the
            // list was hidden or deleted.
            return (list && list->isVisible()) == open;
        });
        QTest::mouseRelease(button, Qt::LeftButton);
        if (!shown) return fail(open ? "holding the undo button did not open the history" : "the history stays open");
        const MVUndoTableViewController* list = button->undoController();
        // The list may be null in the closing round, so open is tested before it is used. A popup
        // window of its own would fail here: the list has to be a child within the main window.
        if (open && (list->isWindow() || list->window() != &window_))
            return fail("the history list is not laid over the window");
        // The top row names the step that would be undone next. For a step titled Brush it reads
        // "Undo Brush"; the question mark stands in when there is no title.
        const QString row = QStringLiteral("Undo %1").arg(undoTitle(undo).value_or(QStringLiteral("?")));
        if (open && list->tableView()->item(0)->text() != row)
            return fail(QStringLiteral("the history's first row reads %1").arg(list->tableView()->item(0)->text()));
    }
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one step may go: with three strokes the count must come to 2.
    if (!runEventsUntil([&] { return undo.undoCount() == strokes().size() - 1 && idle(); }))
        return fail("the undo button did not take back the last stroke");
    return true;
}

// Opens whichever file it is handed and ends with the layers panel; unlike the other runs it does
// not quit by itself.
bool EndToEndRun::reopen(const QString& file) {
    if (!activate()) return false;
    if (!waitForShownDocument(file)) return fail(QStringLiteral("%1 did not open").arg(file));
    shot(QStringLiteral("01-opened"));
    if (!saveComposite(ReopenedComposite)) return fail("no composite");
    return showLayers();
}

bool EndToEndRun::showLayers() {
    const auto image = controller()->activeKivImage();
    MVLayersNavController* panel = mainView_.layersNavController();
    QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
    // Only the root level is counted, so this matches the tree as long as no row is expanded to
    // show children.
    const auto rows = static_cast<std::int64_t>(image->rootLayers()->mergersArray().size());
    // A visible panel may not have its rows yet, so the wait covers both.
    if (!runEventsUntil([&] {
            return panel->isVisible() && mainView_.layersPanel()->layersTreeView()->numberOfRows() == rows;
        }))
        return fail("the Layers button did not show the document's layers");
    if (panel->window() != &window_) return fail("the layers panel is not laid over the window");
    // The screen shows the panel once the window has been painted again.
    for (int frame = 0; frame < 10; ++frame) nextFrame();
    shot(QStringLiteral("02-layers"));
    // The same button hides the panel again.
    QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
    return runEventsUntil([&] { return !panel->isVisible(); }) || fail("the layers panel stays");
}

// Needs a step that was undone before, or there is nothing to redo. Each round goes one step up
// and one down, so the count ends where it began: 2, 3, 2 for the first shortcut and the same for
// the second.
bool EndToEndRun::redoAndUndoWithTheKeys(UndoManager& undo) {
    const std::size_t steps = undo.undoCount();
    for (const Qt::KeyboardModifiers redo : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        // The modifiers choose the key: Ctrl alone goes with Y, Ctrl and Shift with Z.
        const Qt::Key key = redo & Qt::ShiftModifier ? Qt::Key_Z : Qt::Key_Y;
        QTest::keyClick(&window_, key, redo);
        if (!runEventsUntil([&] { return undo.undoCount() == steps + 1 && idle(); }))
            return fail(QStringLiteral("%1 did not redo").arg(QKeySequence(redo | key).toString()));
        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo.undoCount() == steps && idle(); })) return fail("Ctrl+Z did not undo");
    }
    return true;
}

// The document is watched through the reference, whose file URL changes once the save is done, so
// the caller reads the new path from the same object.
bool EndToEndRun::saveAsWithTheDialog(const MVDocument& document) {
    // Save As has no shortcut on every desktop: the menu it is.
    if (!chooseFromMenu(mainView_.fileMenu(), QStringLiteral("Save As..."))) return false;
    QFileDialog* dialog = nullptr;
    if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("File > Save As showed no dialog");
    // The dialog should open in the folder of the file saved before. The path is cleaned first so
    // that dots or doubled slashes in it do not count as a difference.
    if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(QFileInfo(QDir::cleanPath(document.fileURL().toLocalFile())).absolutePath()))
        return fail(QStringLiteral("the Save As dialog starts in %1").arg(dialog->directory().absolutePath()));
    // The name goes in as the dialog's own field would take it.
    dialog->selectFile(savedAsPath());
    shot(QStringLiteral("04-save-as-dialog"));
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs through the cast.
    static_cast<QDialog*>(dialog)->accept();
    // The new URL alone is not enough: the file must also be written, with nothing pending and no
    // dialog left, before the caller goes on.
    if (!runEventsUntil([&] {
            return QFileInfo(document.fileURL().toLocalFile()) == QFileInfo(savedAsPath()) &&
                   !document.hasUnsavedChanges() && document.pendingFileOperations() == 0 && !shownDialog();
        }))
        return fail(QStringLiteral("File > Save As did not save as %1").arg(savedAsPath()));
    shot(QStringLiteral("05-saved-as"));
    return true;
}

bool EndToEndRun::newWithTheDialog() {
    QTest::keyClick(&window_, Qt::Key_N, Qt::ControlModifier);
    QWidget* dialog = nullptr;
    // Takes whatever modal widget is up, so no other may be open when this is called.
    if (!runEventsUntil([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; }))
        return fail("File > New showed no dialog");
    QTest::keyClick(dialog, Qt::Key_Return);
    if (!runEventsUntil([&] { return QApplication::activeModalWidget() == nullptr; }))
        return fail("Return did not close the new-image dialog");
    // The dialog had the focus, so the window is activated again before the caller sends it keys.
    return activate();
}

// Saves a stroke first, so that any change found after the quit can only come from the blur. The
// panel is then left open with its preview showing, and closing the window must drop the preview
// without adding a step.
bool EndToEndRun::filterQuit() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    const auto document = controller()->activeMVDocument();
    if (!paintStroke(selectedStroke())) return false;
    QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
    // The "Saving" alert outlives its save a little; the menus are opened once it has gone.
    if (!runEventsUntil(
            [&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0 && idle(); }))
        return fail("File > Save did not save");
    if (!saveComposite(PaintedComposite)) return fail("no composite");
    QFile path(folder_.filePath(DocumentPath));
    if (!path.open(QIODevice::WriteOnly)) return fail("cannot write the document's path");
    path.write(document->fileURL().toLocalFile().toUtf8());
    path.close();
    const auto image = controller()->activeKivImage();
    // The picture and the step count before the blur are the two references: the first must differ
    // while the preview shows, the second must be the same after the quit.
    const QImage saved = image->exportOSImage();
    const std::size_t steps = document->undoManager()->undoCount();

    auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
    if (!dock) return fail("the window has no bottom dock");
    if (!chooseFromSubmenu(QStringLiteral("Filters"), QStringLiteral("Blurs"), QStringLiteral("Gaussian Blur...")))
        return false;
    // The dock can be visible before the panel is in it, so both are waited for, along with the
    // work that opening starts.
    if (!runEventsUntil([&] { return dock->isVisible() && dock->filterPanel() && idle(); }))
        return fail("Gaussian Blur... showed no panel in the dock");
    QDoubleSpinBox* radius = dock->filterPanel()->radiusSpinBox();
    if (!radius) return fail("the blur panel has no radius");
    radius->setFocus();
    // Selecting the old number makes the typed one replace it instead of being inserted into it.
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("5.5"));
    // Return makes the spin box take the text as its value, which the next check reads.
    QTest::keyClick(radius, Qt::Key_Return);
    if (std::abs(radius->value() - 5.5) > 1e-9) return fail("the radius typed is not 5.5");
    // The exported picture includes the preview, so a difference from the saved one shows that the
    // blur has been computed.
    if (!runEventsUntil([&] { return idle() && image->exportOSImage() != saved; }))
        return fail("the blur's preview does not show");
    if (!saveComposite(PreviewedComposite)) return fail("no composite");
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-blur-panel-open"));
    // If the filter had already ended, the checks after the quit would pass without testing
    // anything.
    if (!KivFilterEdit::shared().isFiltering()) return fail("the blur ended before the quit");

    // The window's close button quits as File > Quit does.
    window_.close();
    if (!runEventsUntil([&] { return !window_.isVisible(); })) return fail("closing the window did not quit");
    if (KivFilterEdit::shared().isFiltering()) return fail("the blur still runs after the quit");
    // A higher count would mean that the quit committed the preview instead of cancelling it.
    if (document->undoManager()->undoCount() != steps) return fail("quitting applied the blur as a step");
    return !document->hasUnsavedChanges() || fail("quitting left the document changed");
}

}  // namespace endtoend
