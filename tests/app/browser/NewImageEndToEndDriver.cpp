// A driven run of the whole program: File > New opens the new-image dialog,
// the size and the name are typed into it and Return makes the document,
// which the window then shows. File > Rename... renames it, and the
// menu bar's open-documents menu switches back to the first document.
#include "NewImageEndToEndScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/browser/MVDocumentMenuViewController.h"
#include "app/browser/MVDocumentMenuViewControllerCell.h"
#include "app/browser/MVNewImageController.h"
#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivImage3.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace newimageendtoend {
namespace {

// create() is the single entry point and calls rename() and switchBack() itself. Each step waits
// in runEventsUntil for a visible result before the next input is sent, and the first one that
// does not arrive ends the run with a message through fail.
class Run : public endtoend::MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool create() {
        window_.activateWindow();
        // Activation is granted by the window system some time after it is asked for, and Qt
        // delivers a window's shortcuts only while it is active. Without this wait Ctrl+N could be
        // lost.
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return shownDocumentNamed(QStringLiteral("Untitled")); }))
            return fail("no document at start");
        // The menu command is reached by its shortcut here, while rename() goes through the menu
        // itself.
        QTest::keyClick(&window_, Qt::Key_N, Qt::ControlModifier);
        MVNewImageController* dialog = nullptr;
        // The condition assigns dialog as well as testing it, so the pointer is set once the wait
        // succeeds.
        if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("File > New showed no dialog");
        dialog->activateWindow();
        if (!runEventsUntil([&] { return dialog->isActiveWindow(); })) return fail("the dialog never became active");
        type(dialog->widthField(), QString::number(TypedSize.width()));
        type(dialog->heightField(), QString::number(TypedSize.height()));
        type(dialog->nameField(), TypedName);
        shot(QStringLiteral("01-dialog"));
        // Return goes to the name field, the last one typed into, so the dialog has to accept from
        // there without a click on a button.
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        if (!runEventsUntil([&] { return shownDocumentNamed(TypedName); }))
            return fail("Return did not show the new document");
        const auto image = MVDocumentController::sharedDocumentController()->activeKivImage();
        // The size is read back from the engine's image and not from the dialog, so it shows that
        // the typed numbers reached the document: 800 and 600 must come back as QSize(800, 600).
        const QSize size(static_cast<int>(image->size().width), static_cast<int>(image->size().height));
        if (size != TypedSize)
            return fail(QStringLiteral("the new document is %1 x %2").arg(size.width()).arg(size.height()));
        // A prefix is compared, since the title may carry more than the name. "Harbour" is also
        // the start of "Harbour at Dusk", so this check could not tell the two names apart;
        // rename() therefore tests for the longer one.
        if (!window_.windowTitle().startsWith(TypedName)) return fail("the window is titled " + window_.windowTitle());
        shot(QStringLiteral("02-created"));
        // The order is fixed: rename() expects the dialog to show TypedName, and switchBack()
        // expects the renamed document to be the active one.
        if (!rename() || !switchBack()) return false;
        // The keyboard comes back to the window as when the artist clicks into it.
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active again");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        // fail is reached only when the wait runs out with the window still visible.
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    // File > Rename..., the new name typed and "Rename" clicked.
    bool rename() {
        if (!choose(QStringLiteral("File"), QStringLiteral("Rename..."))) return false;
        QDialog* dialog = nullptr;
        // The dialog is looked up again on each try because it may not exist yet when the menu
        // item has just been chosen.
        if (!runEventsUntil([&] {
                dialog = window_.findChild<QDialog*>(QStringLiteral("MVRenameDocumentDialog"));
                return dialog && dialog->isVisible();
            }))
            return fail("File > Rename... showed no dialog");
        dialog->activateWindow();
        if (!runEventsUntil([&] { return dialog->isActiveWindow(); })) return fail("the rename dialog never became active");
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        // Finding "Harbour" already in the field shows that the dialog was opened for the document
        // just made. It has to be checked before the next line types over it.
        if (!field || field->text() != TypedName) return fail("the rename dialog does not show the name");
        type(field, RenamedName);
        shot(QStringLiteral("03-rename"));
        QPushButton* confirm = nullptr;
        // The button has no object name to search by here, so its label decides. A changed label
        // leaves confirm null and ends the run below.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Rename")) confirm = button;
        if (!confirm || !confirm->isEnabled()) return fail("no enabled Rename button");
        QTest::mouseClick(confirm, Qt::LeftButton);
        // The document's name and the window title are waited for together, as they need not
        // change in the same turn of the event loop.
        if (!runEventsUntil([&] { return shownDocumentNamed(RenamedName) && window_.windowTitle().startsWith(RenamedName); }))
            return fail("the document was not renamed; the window is titled " + window_.windowTitle());
        return true;
    }

    // The menu bar's open-documents item, then a click on the first document.
    bool switchBack() {
        QMenuBar* bar = window_.menuBar();
        QAction* documents = nullptr;
        for (QAction* action : bar->actions())
            if (action->text() == QStringLiteral("Open Documents")) documents = action;
        if (!documents) return fail("no Open Documents item in the menu bar");
        // A menu bar item is a QAction and not a widget, so the click goes to the bar, at the
        // centre of the rectangle the bar reserves for that action.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(documents).center());
        MVDocumentMenuViewController* menu = nullptr;
        if (!runEventsUntil([&] {
                menu = mainView_.documentMenuController();
                // Two rows are expected: the document from the start and the one made by create().
                // Waiting for the count keeps the cell lookups below from running on a half-filled
                // list.
                return menu && menu->isVisible() && menu->tableView()->count() == 2;
            }))
            return fail("the open-documents menu did not show both documents");
        // Rows follow the order of opening: row 0 is "Untitled" and row 1 the renamed document,
        // which must carry the check mark before the switch.
        if (!menu->cellForRow(1) || !menu->cellForRow(1)->isAccessoryChecked())
            return fail("the renamed document is not marked active");
        shot(QStringLiteral("04-open-documents"));
        QListWidget* table = menu->tableView();
        // An item view takes its mouse events on the viewport, and visualItemRect is given in
        // viewport coordinates, so the click must be sent there and not to the list widget.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0)).center());
        // The menu has to be gone as well as the document shown, or the next picture would still
        // have the menu in it.
        if (!runEventsUntil([&] { return shownDocumentNamed(QStringLiteral("Untitled")) && !menu->isVisible(); }))
            return fail("clicking the first document did not show it");
        shot(QStringLiteral("05-switched"));
        return true;
    }

    MVNewImageController* shownDialog() const {
        // Hidden dialogs are passed over, so null means that none is on screen and the wait in
        // create() goes on.
        for (MVNewImageController* dialog : childrenOfKind<MVNewImageController>(&window_))
            if (dialog->isVisible()) return dialog;
        return nullptr;
    }

    // Clicks into the field, selects what it shows and types over it.
    static void type(QWidget* field, const QString& text) {
        QWidget* editor = field;
        // A spin box keeps its text in a child QLineEdit that covers most of it, so the click that
        // gives focus has to land on that child. The keys can go to the spin box, which passes
        // them on.
        if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(field)) editor = spinBox->findChild<QLineEdit*>();
        QTest::mouseClick(editor, Qt::LeftButton);
        // Selecting everything makes the typed text replace the old: without it, 800 typed into a
        // field showing 100 could end up as 100800.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // The active document has the name, is on the view and nothing runs.
    bool shownDocumentNamed(const QString& name) const {
        const auto controller = MVDocumentController::sharedDocumentController();
        const auto document = controller->activeMVDocument();
        const MVDocumentCanvas* shown = mainView_.shownCanvas();
        // The null checks come first because the later terms dereference both pointers. Comparing
        // the canvas's image with the active one rejects the moment when a document is already
        // active but its canvas is not yet shown. The name is the file's name without its last
        // suffix, so "Harbour.morvessan" counts as "Harbour".
        return document && shown && shown->image() == controller->activeKivImage() &&
               QFileInfo(document->fileURL().toLocalFile()).completeBaseName() == name &&
               programIsIdle(mainView_);
    }
};

}  // namespace

int drive(int argc, char** argv) {
    const QString phase = qEnvironmentVariable(PhaseVariable);
    const QDir folder(qEnvironmentVariable(FolderVariable));
    return driveProgram(argc, argv, [&](MainWindow& window, MVMainViewController& mainView) {
        Run run(window, mainView, folder);
        // Any phase other than CreatePhase gives false before a step is run.
        return phase == CreatePhase && run.create();
    });
}

}  // namespace newimageendtoend
