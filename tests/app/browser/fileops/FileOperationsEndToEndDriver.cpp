// A driven run of the whole program: the browser opened from the menu bar,
// Add > New Empty and the new-image dialog make a document in the folder it
// shows and the browser goes; opened again, two pictures are selected, the
// trash button's "Delete 2 Items" chosen, and both leave the disk and the list.
#include "FileOperationsEndToEndScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVDirectoryBrowserAdd.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserDelete.h"
#include "app/browser/MVNewImageController.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace fileoperationsendtoend {
namespace {

// The steps of the run, done with clicks and keys on the real widgets. A step waits with
// runEventsUntil for what it needs and returns through fail with a message when that doesn't come,
// so a stuck run names the place where it stopped.
class Run : public endtoend::MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool manage() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        // The program opens a document by itself at the start. The steps wait until it is shown
        // and work has stopped, or the later check for the new document could meet a half-finished
        // start.
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        // The order matters: deleteTwo also checks that the document made by addNewEmpty is still
        // listed. The first step that fails ends the chain.
        return addNewEmpty() && deleteTwo() && quit();
    }

private:
    // Add > New Empty over the documents folder; Return in the dialog.
    bool addNewEmpty() {
        if (!openBrowser()) return false;
        MVDirectoryBrowserController* level = page()->topViewController();
        QTest::mouseClick(level->addButton(), Qt::LeftButton);
        // The menu is fetched right after the click, so it must exist by then; only its appearance
        // on screen is waited for.
        QMenu* menu = level->addOperation()->addAlertController();
        if (!menu || !runEventsUntil([&] { return menu->isVisible(); })) return fail("Add showed no menu");
        shot(QStringLiteral("01-add-menu"));
        if (!click(menu, QStringLiteral("New Empty"))) return false;
        MVNewImageController* dialog = nullptr;
        // The condition stores the dialog as it finds it, so the pointer is set once the wait
        // succeeds and is still null when it runs out.
        if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("New Empty showed no dialog");
        dialog->activateWindow();
        if (!runEventsUntil([&] { return dialog->isActiveWindow(); })) return fail("the dialog never became active");
        QTest::mouseClick(dialog->nameField(), Qt::LeftButton);
        // Selects whatever name the field already holds, so the typed one replaces it instead of
        // being added to it.
        QTest::keyClick(dialog->nameField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->nameField(), NewName);
        shot(QStringLiteral("02-new-image"));
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        // The dialog is given the bare name; the file gets the suffix, so "Harbour" is expected as
        // "Harbour.morvessan".
        const QString made = documentsFolder().filePath(NewName + QStringLiteral(".morvessan"));
        // Three things must hold at once: the browser has closed, the new document is both active
        // and on the canvas, and no work is left. The file's path alone would not show that it was
        // opened.
        if (!runEventsUntil([&] { return !page() && activeIs(made) && idle(); }))
            return fail("the browser did not go, or " + made + " was not made and shown");
        shot(QStringLiteral("03-created"));
        return true;
    }

    // Two pictures selected in the browser and deleted with the trash button.
    bool deleteTwo() {
        // A new QImage has undefined pixels until it is filled. The format written by save follows
        // from the ".png" ending of the name.
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        for (const QString& name : {FirstPicture, SecondPicture})
            if (!picture.save(documentsFolder().filePath(name))) return fail("cannot write " + name);
        if (!openBrowser()) return false;
        MVDirectoryBrowserController* level = page()->topViewController();
        // The list may fill after the browser is already visible, so both rows are waited for
        // before anything is clicked.
        if (!runEventsUntil([&] { return rowNamed(level, FirstPicture) >= 0 && rowNamed(level, SecondPicture) >= 0; }))
            return fail("the browser does not list both pictures");
        // Editing has to be on first, so that the clicks below select the pictures; the count of
        // selected URLs confirms it.
        QTest::mouseClick(level->editButton(), Qt::LeftButton);
        for (const QString& name : {FirstPicture, SecondPicture}) {
            QListView* view = level->collectionView();
            // visualRect is given in the viewport's coordinates, so the click goes to the viewport
            // and not to the view around it. Nothing is scrolled, so both rows must lie in the
            // visible part. The row is looked up again for each picture.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(rowNamed(level, name), 0)).center());
        }
        // Checked before the trash button is pressed, so that a missed click is reported here and
        // not as a wrong menu title later.
        if (level->selectedURLs().size() != 2) return fail("the two pictures are not selected");
        QTest::mouseClick(level->trashButton(), Qt::LeftButton);
        QMenu* menu = level->deleteOperation()->deleteAlertController();
        if (!menu || !runEventsUntil([&] { return menu->isVisible(); })) return fail("the trash button showed no menu");
        shot(QStringLiteral("04-delete-menu"));
        // The title carries the number of selected items, so finding it also shows that the menu
        // counted two.
        if (!click(menu, QStringLiteral("Delete 2 Items"))) return false;
        // A finished deletion ends editing and takes both rows out of the list.
        if (!runEventsUntil([&] {
                return !level->isEditing() && rowNamed(level, FirstPicture) < 0 && rowNamed(level, SecondPicture) < 0;
            }))
            return fail("the pictures are still listed");
        // The list could drop a row while the file stays, so the disk is checked separately.
        for (const QString& name : {FirstPicture, SecondPicture})
            if (QFileInfo::exists(documentsFolder().filePath(name))) return fail(name + " is still on disk");
        // The document is listed without its suffix, as "Harbour", while the pictures are listed
        // with theirs. This shows that the deletion took nothing beyond the selection.
        if (rowNamed(level, NewName) < 0) return fail("the new document is no longer listed");
        shot(QStringLiteral("05-deleted"));
        QTest::mouseClick(level->closeButton(), Qt::LeftButton);
        return runEventsUntil([&] { return !page(); }) || fail("Close left the browser open");
    }

    bool quit() {
        // The browser was in use until now, so the window is made active again before the shortcut
        // is sent to it.
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active again");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        // A hidden window counts as having quit; the end of the process itself is left to whoever
        // started the run.
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

    // Finds the entry by its exact text and clicks the middle of its rectangle, as a user would,
    // instead of triggering the action. It returns right after the click, so the caller must wait
    // for the effect.
    bool click(QMenu* menu, const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() != title) continue;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
        return fail("no " + title + " in the menu");
    }

    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
    // Asked anew at each use, so the paths follow the folder the program currently works in.
    static QDir documentsFolder() {
        return QDir(MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory().toLocalFile());
    }
    // Both paths are cleaned first, so that "a//b" and "a/b" compare equal. The canvas must also
    // hold the very image the controller calls active, which rules out a document that is active
    // but not yet drawn.
    bool activeIs(const QString& path) const {
        const auto active = controller()->activeMVDocument();
        return active && QDir::cleanPath(active->fileURL().toLocalFile()) == QDir::cleanPath(path) &&
               mainView_.shownCanvas() && mainView_.shownCanvas()->image() == controller()->activeKivImage();
    }

    // Pages that exist but are hidden are passed over, so null means that no browser is on screen.
    // The steps use that to wait for it to close.
    MVBasicNavigationController* page() const {
        // The page is found by name: it has no meta-object of its own.
        for (QWidget* widget : window_.findChildren<QWidget*>(QStringLiteral("directoryBrowser")))
            if (auto* page = dynamic_cast<MVBasicNavigationController*>(widget); page && page->isVisible()) return page;
        return nullptr;
    }
    bool openBrowser() {
        QMenuBar* bar = window_.menuBar();
        QAction* item = nullptr;
        for (QAction* action : bar->actions())
            if (action->text() == QStringLiteral("Documents")) item = action;
        if (!item) return fail("the menu bar has no Documents item");
        // Menu bar entries are no widgets of their own, so the click is aimed at the entry's
        // rectangle within the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
        return runEventsUntil([&] { return page() != nullptr && idle(); }) || fail("Documents showed no browser");
    }
    // Compares the displayed text and gives the first match, or -1 when there is none. Rows shift
    // as the list changes, so a result should be used at once and not kept.
    static int rowNamed(MVDirectoryBrowserController* level, const QString& name) {
        QAbstractItemModel* model = level->collectionView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) return row;
        return -1;
    }
    MVNewImageController* shownDialog() const {
        // Hidden dialogs are skipped, so one that was closed but not yet destroyed is not mistaken
        // for a new one.
        for (MVNewImageController* dialog : childrenOfKind<MVNewImageController>(&window_))
            if (dialog->isVisible()) return dialog;
        return nullptr;
    }
};

}  // namespace

int drive(int argc, char** argv) {
    // Both values come from the environment, set by the test that starts this program.
    const QString phase = qEnvironmentVariable(PhaseVariable);
    const QDir folder(qEnvironmentVariable(FolderVariable));
    return driveProgram(argc, argv, [&](MainWindow& window, MVMainViewController& mainView) {
        Run run(window, mainView, folder);
        // With any other phase the comparison is false, so no step runs and the run counts as
        // failed.
        return phase == ManagePhase && run.manage();
    });
}

}  // namespace fileoperationsendtoend
