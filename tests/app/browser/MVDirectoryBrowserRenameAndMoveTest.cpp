/*
 * Moves and renames items through the browser's buttons, the folder picker and the rename screen,
 * then checks the disk, the list and the alerts. A move goes from selection to move button to
 * picker row, and its outcome arrives only once queued events have been settled. A rename goes
 * through a document file controller, which also handles documents that are open, so their URLs
 * must follow the file. Failures are gathered into one alert for each move, worded by how many
 * items failed. Alerts are deleted between moves so that a later check cannot find an old one.
 */
#include "FileOperationsFixtures.h"

#include "app/browser/MVDirectoryBrowserRenameAndMove.h"
#include "app/browser/MVDirectoryPickerController.h"
#include "app/documents/MVDocumentFileController.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using fileoperations::FileOperationsTest;

namespace {

class BrowserRenameAndMove : public FileOperationsTest {
protected:
    // The picker for the items, and a click on the folder's row.
    void moveInto(MVDirectoryBrowserController* level, const QStringList& names, const QString& folder) {
        // The ASSERTs in here leave this helper only, so a test notices a missing picker or row
        // through its own checks afterwards.
        select(level, names);
        ASSERT_TRUE(level->moveButton()->isEnabled());
        QTest::mouseClick(level->moveButton(), Qt::LeftButton);
        MVDirectoryPickerController* picker = level->renameAndMoveOperation()->directoryPicker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->isVisible());
        QListWidget* table = picker->tableView();
        QListWidgetItem* row = nullptr;
        // Rows are matched by folder name alone, and the last match wins, so folder names in a
        // test's tree should be unique.
        for (int i = 0; i < table->count(); ++i)
            if (table->item(i)->text() == folder) row = table->item(i);
        ASSERT_TRUE(row) << folder.toStdString();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(row).center());
        // The pick is reported after the picker has closed, so the move has not happened until
        // events are settled.
        settleEvents();
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        // A missing file reads as empty, which is why the files compared through this helper have
        // some content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QStringList names(const QList<QUrl>& urls) {
        QStringList list;
        // Folder URLs end in a slash, for which QFileInfo::fileName() is empty; filePath() gives a
        // path that still yields the folder's name.
        for (const QUrl& url : urls) list << QFileInfo(MVDirectoryBrowserContents::filePath(url)).fileName();
        return list;
    }
};

TEST_F(BrowserRenameAndMove, TheTreeHoldsEveryFolderButHiddenOnesAndNothingInsideAPackage) {
    make("A/");
    make("A/B/");
    make("C/");
    make(".hidden/inner/");
    // The package is a folder on disk with a folder inside it; neither "Sketch.morvessan" nor
    // "QuickLook" may turn up in the tree.
    make("Sketch.morvessan/QuickLook/Thumbnail.png");
    // A hidden folder below a visible one, so the rule is tested beyond the top level.
    make("A/.tucked/");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    const QList<QUrl> tree = level->renameAndMoveOperation()->getDirectoryTree();
    ASSERT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree.first(), QUrl::fromLocalFile(documentsDir_.path() + '/'));
    // The root is left out here because it was checked above as the first entry. Sorting the rest
    // keeps this check free of the tree's order.
    QStringList found = names(tree.mid(1));
    found.sort();
    EXPECT_EQ(found, QStringList({"A", "B", "C"}));
    // Sorted by path, numbers by value.
    const QList<QUrl> sorted = MVDirectoryBrowserRenameAndMove::sortDirectoryTree(
        {QUrl::fromLocalFile("/d/Folder 10/"), QUrl::fromLocalFile("/d/Folder 9/"), QUrl::fromLocalFile("/d/")});
    QStringList paths;
    for (const QUrl& url : sorted) paths << url.toLocalFile();
    // Compared as plain text, "Folder 10" would come before "Folder 9", since '1' is less than
    // '9'.
    EXPECT_EQ(paths.join(", ").toStdString(), "/d/, /d/Folder 9/, /d/Folder 10/");
}

// Moving two items into a folder that already holds one of the names: the
// other moves, one alert names the failure, and nothing is overwritten.
TEST_F(BrowserRenameAndMove, AMoveNeverReplacesAnItemAndEachFailureIsReportedOnce) {
    make("Target/a.png", "kept");
    make("a.png", "moving");
    make("b.png", "b");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    moveInto(level, {"a.png", "b.png"}, "Target");
    // The different contents tell a refused move from a replacement: "kept" is still in the target
    // and "moving" still at its old place.
    EXPECT_EQ(read(documentsDir_.filePath("Target/a.png")), "kept");
    EXPECT_EQ(read(documentsDir_.filePath("a.png")), "moving");
    EXPECT_EQ(read(documentsDir_.filePath("Target/b.png")), "b");
    EXPECT_FALSE(QFileInfo::exists(documentsDir_.filePath("b.png")));
    EXPECT_EQ(listed(level), QStringList({"Target", "a.png"}));
    EXPECT_FALSE(level->isEditing());
    ASSERT_TRUE(level->errorAlert());
    EXPECT_TRUE(level->errorAlert()->windowTitle().contains("already exists"));
    // With a single failure the title says everything, so the alert has no further text.
    EXPECT_TRUE(level->errorAlert()->text().isEmpty());
}

TEST_F(BrowserRenameAndMove, SeveralFailuresAreCountedAndPickingTheShownFolderMovesNothing) {
    make("Target/a.png");
    make("Target/b.png");
    make("a.png");
    make("b.png");
    make("c.png");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    moveInto(level, {"a.png", "b.png", "c.png"}, "Target");
    ASSERT_TRUE(level->errorAlert());
    // Two of three items clash, so the alert counts the failures and not the selection; "c.png"
    // has moved and is gone from the list.
    EXPECT_EQ(level->errorAlert()->windowTitle(), "Unable to move 2 items.");
    EXPECT_EQ(listed(level), QStringList({"Target", "a.png", "b.png"}));
    // Removed so that the check after the next move can find only an alert raised by that move.
    delete level->errorAlert();

    // "documents" is the row of the folder on show, where "a.png" already lies. Picking it ends
    // editing without a move or an "already exists" alert.
    moveInto(level, {"a.png"}, "documents");
    EXPECT_FALSE(level->isEditing());
    EXPECT_FALSE(level->errorAlert());
    EXPECT_TRUE(QFileInfo::exists(documentsDir_.filePath("a.png")));
}

TEST_F(BrowserRenameAndMove, AFolderCannotMoveIntoItselfAndAnOpenDocumentFollowsItsFile) {
    make("Target/");
    make("Target/Inner/");
    const std::shared_ptr<MVDocument> document = newDocument();
    ASSERT_TRUE(document);
    const QString name = QFileInfo(document->fileURL().toLocalFile()).fileName();
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    // The picker offers "Inner" although it lies inside the folder being moved, so the refusal
    // comes from the move itself.
    moveInto(level, {"Target"}, "Inner");
    ASSERT_TRUE(level->errorAlert());
    EXPECT_EQ(level->errorAlert()->windowTitle(), "\"Target\" cannot be moved into itself.");
    EXPECT_TRUE(QFileInfo(documentsDir_.filePath("Target/Inner")).isDir());
    delete level->errorAlert();

    // The browser lists documents without their extension, while the checks on disk below need the
    // full file name.
    moveInto(level, {QFileInfo(name).completeBaseName()}, "Target");
    EXPECT_EQ(QDir::cleanPath(document->fileURL().toLocalFile()), documentsDir_.filePath("Target/" + name));
    EXPECT_TRUE(QFileInfo::exists(documentsDir_.filePath("Target/" + name)));
    EXPECT_FALSE(QFileInfo::exists(documentsDir_.filePath(name)));
}

TEST_F(BrowserRenameAndMove, ARenamedItemKeepsItsPlaceInTheListAndCancelKeepsEditing) {
    make("a.png");
    make("b.png");
    make("c.png");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    // Set before the sort is changed, so that the listing work this causes runs inline and the
    // order is settled when the test goes on.
    level->contents()->setBackgroundRunner([](std::function<void()> work) { work(); });
    level->sortingSegmentChanged(1);  // by name
    settleEvents();
    select(level, {"a.png"});
    QTest::mouseClick(level->renameButton(), Qt::LeftButton);
    // Held across both attempts: the same file controller presents a new rename screen after the
    // first was cancelled.
    const auto files = level->renameAndMoveOperation()->documentFileController();
    ASSERT_TRUE(files && files->renameController());
    QPushButton* cancel = nullptr;
    for (QPushButton* button : files->renameController()->findChildren<QPushButton*>())
        if (button->text() == "Cancel") cancel = button;
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(level->isEditing());  // "Cancel" says nothing back

    QTest::mouseClick(level->renameButton(), Qt::LeftButton);
    ASSERT_TRUE(files->renameController());
    auto* field = files->renameController()->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(field);
    // The field shows the name without ".png". Entering "z" gives "z.png", so the extension is put
    // back by the rename.
    EXPECT_EQ(field->text(), "a");
    field->setText(QStringLiteral("z"));
    QTest::mouseClick(files->renameAction(), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(level->isEditing());
    EXPECT_TRUE(QFileInfo::exists(documentsDir_.filePath("z.png")));
    QStringList order;
    for (const QUrl& url : level->contents()->directoryContentsURLs()) order << QFileInfo(url.toLocalFile()).fileName();
    // Sorting again by name would give b, c, z. The renamed item staying first shows that its
    // entry was replaced in place.
    EXPECT_EQ(order, QStringList({"z.png", "b.png", "c.png"}));
}

TEST_F(BrowserRenameAndMove, AnOpenDocumentIsRenamedThroughItselfAndItsEntryChangesAtOnce) {
    const std::shared_ptr<MVDocument> document = newDocument();
    ASSERT_TRUE(document);
    const QString old = QFileInfo(document->fileURL().toLocalFile()).completeBaseName();
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    select(level, {old});
    QTest::mouseClick(level->renameButton(), Qt::LeftButton);
    const auto files = level->renameAndMoveOperation()->documentFileController();
    ASSERT_TRUE(files && files->renameController());
    auto* field = files->renameController()->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("Harbour"));
    QTest::mouseClick(files->renameAction(), Qt::LeftButton);
    settleEvents();
    // The open document's own URL has changed, so later saves go to the new name and do not bring
    // the old file back.
    EXPECT_EQ(QFileInfo(document->fileURL().toLocalFile()).fileName(), "Harbour.morvessan");
    EXPECT_TRUE(QFileInfo::exists(documentsDir_.filePath("Harbour.morvessan")));
    // One entry only: the old name was replaced in the list and not joined by a second row.
    EXPECT_EQ(listed(level), QStringList{"Harbour"});
    EXPECT_FALSE(level->isEditing());
}

}  // namespace
