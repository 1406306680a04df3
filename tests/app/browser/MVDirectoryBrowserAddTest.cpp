/*
 * Tests the browser's add button: what its menu offers, how a new folder's name is checked and how
 * a new document is made. Each test opens a browser with present, gets the menu or a dialog from
 * the level's add operation and works it with clicks and keys. After anything that closes a dialog
 * or touches files it calls settleEvents, since the dialogs are destroyed and the list is
 * refreshed later.
 */
#include "FileOperationsFixtures.h"

#include "app/browser/MVDirectoryBrowserAdd.h"
#include "app/browser/MVNewImageController.h"
#include "app/shell/MVClipboardPasteboard.h"
#include "engine/document/KivPasteboard.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using fileoperations::FileOperationsTest;

namespace {

// The prompt stays in every message and a warning is added below it, so the tests compare the
// whole label text.
const QString Base = QStringLiteral("Enter a name for this folder.");
const QString Forbidden = Base + QStringLiteral("\n\n\u26A0\uFE0F Character not allowed in filename");
const QString Taken = Base + QStringLiteral("\n\n\u26A0\uFE0F Name is already taken");

class BrowserAdd : public FileOperationsTest {
protected:
    // The menu belongs to the add operation, so it is fetched again after each click and not kept.
    QMenu* openAddMenu(MVDirectoryBrowserController* level) {
        QTest::mouseClick(level->addButton(), Qt::LeftButton);
        return level->addOperation()->addAlertController();
    }
};

TEST_F(BrowserAdd, TheAddMenuOffersTheClipboardOnlyWhileItHoldsAnImage) {
    // Connects the engine's pasteboard to the system clipboard, which the test fills through Qt.
    // The setting is global and is cleared at the end.
    KivPasteboard::setGeneralPasteboard(std::make_shared<MVClipboardPasteboard>());
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    // Text is put there first, which also clears an image left by an earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    QMenu* menu = openAddMenu(level);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(titles(menu), QStringList({"New Empty", "New From Photos", "New From File", "New Folder", "Cancel"}));
    menu->close();
    settleEvents();

    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    // The menu is built anew on each click, so the image adds "New From Clipboard" without the
    // browser being reopened.
    menu = openAddMenu(level);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), QStringList({"New Empty", "New From Photos", "New From Clipboard", "New From File",
                                         "New Folder", "Cancel"}));
    menu->close();
    KivPasteboard::setGeneralPasteboard(nullptr);
}

TEST_F(BrowserAdd, FolderNamesAreTestedAsTypedAndAnAcceptedOneIsCreatedAndListed) {
    make(QStringLiteral("Drafts/"));
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    QMenu* menu = openAddMenu(level);
    ASSERT_TRUE(menu);
    // The dialog comes from the add operation, which has it ready as soon as the action is
    // triggered.
    action(menu, QStringLiteral("New Folder"))->trigger();
    MVDirectoryBrowserAdd& add = *level->addOperation();
    QDialog* dialog = add.createDirectoryAlertController();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "New Folder");
    EXPECT_EQ(add.createDirectoryTextField()->placeholderText(), "Folder Name");
    // An empty name shows no warning, so the disabled button is the one sign that it will not do.
    EXPECT_FALSE(add.createDirectoryAction()->isEnabled());

    struct Case {
        QString typed;
        QString message;
        bool create;
    };
    // A leading dot, a slash and a colon are refused. Names are compared without regard to case:
    // "DRAFTS" clashes with the existing "Drafts". "Sketches" passes.
    const Case cases[] = {
        {"", Base, false},        {".x", Forbidden, false},   {"a/b", Forbidden, false}, {"a:b", Forbidden, false},
        {"drafts", Taken, false}, {"DRAFTS", Taken, false},    {"Sketches", Base, true},
    };
    for (const Case& c : cases) {
        // Clearing first makes each name start from nothing, and keyClicks sends one key at a
        // time, so the check runs on every partial name. The label is read after the last key:
        // "DRAFT" would still be free, "DRAFTS" is taken.
        add.createDirectoryTextField()->clear();
        QTest::keyClicks(add.createDirectoryTextField(), c.typed);
        EXPECT_EQ(add.createDirectoryMessageLabel()->text(), c.message) << c.typed.toStdString();
        EXPECT_EQ(add.createDirectoryAction()->isEnabled(), c.create) << c.typed.toStdString();
    }
    // Return with a refused name keeps the dialog.
    add.createDirectoryTextField()->setText(QStringLiteral("drafts"));
    QTest::keyClick(add.createDirectoryTextField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // Looks at the disk, since a dialog that stays open does not by itself show that nothing was
    // made.
    EXPECT_EQ(documentsDir_.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Drafts"});

    add.createDirectoryTextField()->setText(QStringLiteral("Sketches"));
    QTest::mouseClick(add.createDirectoryAction(), Qt::LeftButton);
    settleEvents();
    // The dialog is gone after settleEvents, so the field, label and button taken from it may no
    // longer be used.
    EXPECT_FALSE(add.createDirectoryAlertController());
    EXPECT_TRUE(QFileInfo(documentsDir_.filePath("Sketches")).isDir());
    EXPECT_EQ(listed(level), QStringList({"Drafts", "Sketches"}));

    // Return with an acceptable name makes the folder too.
    (void)add.presentCreateDirectoryAlertController();
    // The field is asked for again because it belongs to the newly opened dialog.
    QTest::keyClicks(add.createDirectoryTextField(), QStringLiteral("Studies"));
    QTest::keyClick(add.createDirectoryTextField(), Qt::Key_Return);
    settleEvents();
    EXPECT_TRUE(QFileInfo(documentsDir_.filePath("Studies")).isDir());
    EXPECT_EQ(listed(level), QStringList({"Drafts", "Sketches", "Studies"}));
}

TEST_F(BrowserAdd, AFolderThatCannotBeMadeIsReportedAndTheListStays) {
    files_->refuseCreating = true;
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    // Calls the operation directly, past the dialog, so the failure comes from the file manager
    // and not from the name check.
    level->addOperation()->createSubdirectory(level->addOperation()->directoryURLForName(QStringLiteral("Sketches")));
    settleEvents();
    ASSERT_TRUE(level->errorAlert());
    EXPECT_EQ(level->errorAlert()->windowTitle(), "File Error");
    EXPECT_TRUE(level->errorAlert()->text().contains("permission"));
    // A folder that was refused must not show up in the list as if it had been made.
    EXPECT_TRUE(listed(level).isEmpty());
}

TEST_F(BrowserAdd, NewEmptyMakesTheDocumentInTheShownFolderOnlyAfterTheBrowserHasGone) {
    make(QStringLiteral("Studies/"));
    MVDirectoryBrowserController* level = present(QStringLiteral("Studies"));
    ASSERT_TRUE(level);
    // Makes sure the browser opened in the subfolder, since the new document's place is taken from
    // the folder shown.
    ASSERT_EQ(level->directoryURL(), QUrl::fromLocalFile(documentsDir_.filePath("Studies") + '/'));
    QMenu* menu = openAddMenu(level);
    ASSERT_TRUE(menu);
    action(menu, QStringLiteral("New Empty"))->trigger();
    MVNewImageController* dialog = nullptr;
    // The level may have hidden dialogs of this kind among its children, so the visible one is
    // picked.
    for (MVNewImageController* candidate : childrenOfKind<MVNewImageController>(level))
        if (candidate->isVisible()) dialog = candidate;
    ASSERT_TRUE(dialog);
    dialog->nameField()->setText(QStringLiteral("Harbour"));
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    // The browser goes first; nothing is made while it is on screen.
    EXPECT_TRUE(documents_->mvDocuments().empty());
    // Closing the browser and making the document both happen here, in that order.
    settleEvents();
    EXPECT_TRUE(page_.isNull());
    ASSERT_EQ(documents_->mvDocuments().size(), 1u);
    // Compared as files, so two spellings of the same path count as equal.
    EXPECT_EQ(QFileInfo(documents_->activeMVDocument()->fileURL().toLocalFile()),
              QFileInfo(documentsDir_.filePath("Studies/Harbour.morvessan")));
}

TEST_F(BrowserAdd, CancellingTheNewImageDialogLeavesTheBrowserAsItWas) {
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    MVNewImageController* dialog = level->addOperation()->presentNewImageController();
    ASSERT_TRUE(dialog);
    // Only the dialog closes: page_ is still set afterwards, and no document has been opened.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(page_.isNull());
    EXPECT_TRUE(documents_->mvDocuments().empty());
}

}  // namespace
