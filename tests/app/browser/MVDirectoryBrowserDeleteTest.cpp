/*
 * Checks deleting from the browser: the wording of the menu, what leaves the disk and the list,
 * what reaches the trash, and what becomes of open documents. Most tests select items, click the
 * trash button, confirm in the menu and let pending events run before they look at the results;
 * two call the delete operation directly. For an open document the order is save, close, delete. A
 * failed save stops there with the document still open, while a refused deletion comes after the
 * document was saved and closed. Both failures put a "File Error" alert on the level, and editing
 * ends either way.
 */
#include "FileOperationsFixtures.h"

#include "app/browser/MVDirectoryBrowserDelete.h"
#include "app/documents/MVDocumentImage.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"

#include <QMessageBox>
#include <QToolButton>

using fileoperations::FileOperationsTest;

namespace {

class BrowserDelete : public FileOperationsTest {
protected:
    // Names are those shown in the list, so a package is given without its extension. The menu is
    // fetched from the level's delete operation after the click; callers check it for null.
    QMenu* openDeleteMenu(MVDirectoryBrowserController* level, const QStringList& names) {
        select(level, names);
        EXPECT_TRUE(level->trashButton()->isEnabled());
        QTest::mouseClick(level->trashButton(), Qt::LeftButton);
        return level->deleteOperation()->deleteAlertController();
    }
    // Finds the action by object name because its title changes with the number of items. Events
    // are settled before returning, so callers can look at the disk and the list straight away. A
    // failed ASSERT leaves only this helper.
    void confirm(QMenu* menu) {
        ASSERT_TRUE(menu);
        QAction* remove = menu->findChild<QAction*>(QStringLiteral("deleteAction"));
        ASSERT_TRUE(remove);
        remove->trigger();
        settleEvents();
    }
    // An open document in Studies with a change not saved yet, and the browser.
    std::shared_ptr<MVDocument> changedDocumentInStudies(MVDirectoryBrowserController** level) {
        // The document is made before the browser is presented, so the listing already contains
        // its folder. A null document is passed on for the caller to assert on, and the level is
        // filled in either way.
        make("Studies/");
        const std::shared_ptr<MVDocument> document = newDocument("Studies");
        if (document) change(document);
        *level = present();
        return document;
    }
    // A change the next save writes.
    static void change(const std::shared_ptr<MVDocument>& document) {
        // Both calls matter: the property alters what is written to disk, and the change count
        // tells the document that it has something to save.
        document->image()->kivImage()->properties()->setInteger(150, "resolution");
        document->updateChangeCount(Document::ChangeDone);
    }
};

TEST_F(BrowserDelete, TheMenuNamesHowManyItemsGoAndCancelKeepsTheSelection) {
    make("a.png");
    make("b.png");
    make("c.png");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    struct Case {
        QStringList selected;
        QStringList menu;
    };
    // A single item is named without a number; three items put the count in the title.
    const Case cases[] = {{{"a.png"}, {"Delete Item", "Cancel"}},
                          {{"a.png", "b.png", "c.png"}, {"Delete 3 Items", "Cancel"}}};
    for (const Case& c : cases) {
        QMenu* menu = openDeleteMenu(level, c.selected);
        ASSERT_TRUE(menu);
        EXPECT_EQ(titles(menu), c.menu);
        action(menu, "Cancel")->trigger();
        settleEvents();
        EXPECT_TRUE(level->isEditing());
        EXPECT_EQ(level->selectedURLs().size(), c.selected.size());
        EXPECT_EQ(listed(level), QStringList({"a.png", "b.png", "c.png"}));
        // Ends editing so that the next case selects from a clean start; its count would otherwise
        // include the item still selected here.
        level->setEditing(false);
    }
}

TEST_F(BrowserDelete, InTheCloudContainerTheMenuOffersRemovingOnlyThisComputersCopyWhenThereIsOne) {
    const QDir cloud(root_.filePath("cloud/Documents"));
    ASSERT_TRUE(cloud.mkpath("."));
    // Built directly, not through present(), because it has to open the cloud folder instead of
    // the documents folder. As a local object it is destroyed before the fixture is torn down.
    MVDirectoryBrowserController level(QUrl::fromLocalFile(cloud.path() + '/'), window_.get());
    // A precondition for the rest: the wording checked below belongs to a folder that is not local
    // documents.
    ASSERT_FALSE(level.contents()->usesLocalDocuments());
    const QUrl here = browserfixtures::makeItem(cloud, "Here.morvessan");
    // Just a URL with no file behind it, standing for an item without a copy on this computer. One
    // selected item that does have a copy, as in the second case, is enough to add the remove
    // entry.
    const QUrl gone = QUrl::fromLocalFile(cloud.filePath("Gone.morvessan"));
    struct Case {
        QList<QUrl> urls;
        QStringList menu;
    };
    const Case cases[] = {{{gone}, {"Delete From All Devices", "Cancel"}},
                          {{gone, here}, {"Remove From This Computer", "Delete From All Devices", "Cancel"}}};
    for (const Case& c : cases) {
        QMenu* menu = level.deleteOperation()->presentDeleteAlertControllerForURLs(c.urls, nullptr);
        ASSERT_TRUE(menu);
        EXPECT_EQ(titles(menu), c.menu);
        menu->close();
        settleEvents();
    }
    // The copy stays in the container, which is on this computer.
    level.setEditing(true);
    level.deleteOperation()->removeFilesFromThisDevice({here});
    settleEvents();
    // Editing ends even though the file was left where it is.
    EXPECT_FALSE(level.isEditing());
    EXPECT_TRUE(QFileInfo::exists(here.toLocalFile()));
}

TEST_F(BrowserDelete, ConfirmedItemsLeaveTheDiskAndTheListAndEditingEnds) {
    const QUrl a = make("a.png");
    make("b.png");
    const QUrl folder = make("Drafts/");
    // Puts something inside Drafts, so the test shows that a folder goes together with its
    // contents.
    make("Drafts/inside.png");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    confirm(openDeleteMenu(level, {"a.png", "Drafts"}));
    EXPECT_FALSE(QFileInfo::exists(a.toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(documentsDir_.filePath("Drafts")));
    EXPECT_EQ(listed(level), QStringList({"b.png"}));
    EXPECT_FALSE(level->isEditing());
    EXPECT_FALSE(level->errorAlert());
}

// Deleted documents go to the desktop's trash, where a file manager finds
// each with the entry that says where it was; a second of the same name
// does not replace the first, and putting one back restores it whole.
TEST_F(BrowserDelete, DeletedItemsGoToTheDesktopTrashFromWhichTheyCanBeRestored) {
    make("Sky.morvessan/Data/data.json", "first");
    make("Drafts/Sky.morvessan/Data/data.json", "second");
    // The trash is expected under the test's own root, with the deleted items in files and their
    // descriptions in info.
    const QString trash = root_.filePath("data/Trash");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    confirm(openDeleteMenu(level, {"Sky"}));
    EXPECT_FALSE(level->errorAlert());
    EXPECT_FALSE(documentsDir_.exists("Sky.morvessan"));
    // The first browser is destroyed before a second one is opened on Drafts.
    delete page_.data();
    MVDirectoryBrowserController* drafts = present("Drafts");
    ASSERT_TRUE(drafts);
    confirm(openDeleteMenu(drafts, {"Sky"}));
    EXPECT_FALSE(documentsDir_.exists("Drafts/Sky.morvessan"));

    // Both items were called Sky.morvessan, so finding two entries shows that the second was
    // stored under another name.
    const QStringList trashed = QDir(trash + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_EQ(trashed.size(), 2);
    QStringList contents;
    for (const QString& name : trashed) {
        // The description carries the name the item has inside the trash, not its original one,
        // which is what ties the two together after a rename.
        QFile info(trash + "/info/" + name + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString entry = QString::fromUtf8(info.readAll());
        EXPECT_TRUE(entry.startsWith("[Trash Info]\n"));
        EXPECT_TRUE(entry.contains("\nDeletionDate=")) << entry.toStdString();
        // Skips the five characters of "Path=" and reads up to the end of that line. If Path
        // follows the 13 characters of the header line, the value starts at 18. The path is stored
        // percent-encoded and has to be decoded before it is compared.
        const qsizetype start = entry.indexOf("Path=") + 5;
        const QString original = QUrl::fromPercentEncoding(entry.mid(start, entry.indexOf('\n', start) - start).toUtf8());
        QFile data(trash + "/files/" + name + "/Data/data.json");
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        // Joins content and origin in one string, so two descriptions that were swapped would show
        // up as a mismatch.
        contents << QString::fromUtf8(data.readAll()) + " from " + documentsDir_.relativeFilePath(original);
        // Renaming back works because Drafts itself was not deleted; the parent folder has to
        // exist.
        if (original.endsWith("/Drafts/Sky.morvessan")) {
            // What a file manager does to put it back.
            ASSERT_TRUE(QDir().rename(trash + "/files/" + name, original));
            EXPECT_TRUE(QFile::exists(original + "/Data/data.json"));
        }
    }
    // The listing follows the names chosen in the trash, so the pairs are sorted before they are
    // compared.
    contents.sort();
    EXPECT_EQ(contents, QStringList({"first from Sky.morvessan", "second from Drafts/Sky.morvessan"}));
}

// An open document with unsaved changes is saved and closed before its file
// goes; when the deletion is then refused (as by a folder without write
// permission) the alert says so and the file stays, listed, with the changes.
TEST_F(BrowserDelete, AnOpenChangedDocumentIsSavedAndClosedBeforeItsDeletion) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "deleted");
        files_->refuseDeleting = refused;
        const std::shared_ptr<MVDocument> document = newDocument();
        ASSERT_TRUE(document);
        // cleanPath drops a trailing slash, with which QFileInfo would see an empty file name and
        // the name looked up in the list would be empty too.
        const QString path = QDir::cleanPath(document->fileURL().toLocalFile());
        const auto before = contentsOf(path);
        change(document);
        MVDirectoryBrowserController* level = present();
        ASSERT_TRUE(level);
        const QString name = QFileInfo(path).completeBaseName();
        confirm(openDeleteMenu(level, {name}));
        // Holds in both runs: the document is closed before the deletion is tried, and a refusal
        // does not open it again.
        EXPECT_TRUE(documents_->mvDocuments().empty());
        EXPECT_FALSE(level->isEditing());
        if (!refused) {
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(listed(level).contains(name));
            EXPECT_FALSE(level->errorAlert());
        } else {
            ASSERT_TRUE(QFileInfo::exists(path));
            EXPECT_NE(contentsOf(path), before);  // the change was saved
            EXPECT_TRUE(listed(level).contains(name));
            ASSERT_TRUE(level->errorAlert());
            EXPECT_EQ(level->errorAlert()->windowTitle(), "File Error");
            EXPECT_TRUE(level->errorAlert()->text().contains("permission"));
            // The refused run leaves its package on disk, so the test removes it itself.
            ASSERT_TRUE(QDir(path).removeRecursively());
        }
        // Takes the browser down at the end of a pass, so the next one presents its own with a
        // fresh listing.
        delete page_.data();
        settleEvents();
    }
}

TEST_F(BrowserDelete, AFolderHoldingTheOpenDocumentClosesItThenGoes) {
    MVDirectoryBrowserController* level = nullptr;
    const std::shared_ptr<MVDocument> document = changedDocumentInStudies(&level);
    ASSERT_TRUE(document && level);
    // The folder is not a document itself; it counts because an open document lies somewhere
    // inside it.
    EXPECT_TRUE(MVDirectoryBrowserDelete::doesSelectionContainOpenDocuments(
        {QUrl::fromLocalFile(documentsDir_.filePath("Studies") + '/')}));
    confirm(openDeleteMenu(level, {"Studies"}));
    EXPECT_TRUE(documents_->mvDocuments().empty());
    EXPECT_FALSE(QFileInfo::exists(documentsDir_.filePath("Studies")));
    // Studies was the sole item in the documents folder, so the list ends up empty.
    EXPECT_TRUE(listed(level).isEmpty());
}

// A document whose save fails stays open with its changes, and nothing is deleted.
TEST_F(BrowserDelete, ADocumentThatCannotBeSavedStaysOpenAndNothingIsDeleted) {
    MVDirectoryBrowserController* level = nullptr;
    const std::shared_ptr<MVDocument> document = changedDocumentInStudies(&level);
    ASSERT_TRUE(document && level);
    // Its folder went behind its back: saving to its place fails.
    ASSERT_TRUE(QDir(documentsDir_.filePath("Studies")).removeRecursively());
    level->setEditing(true);
    // Called directly with the document's URL, since its folder has gone from the disk and the
    // menu route needs a row to select. Editing is switched on first so that the last check can
    // see it end.
    level->deleteOperation()->removeFilesFromEveryDevice({document->fileURL()});
    settleEvents();
    // The save fails before anything is closed, so the document is still registered and keeps its
    // unsaved mark; closing it here would lose the change.
    ASSERT_EQ(documents_->mvDocuments().size(), 1u);
    EXPECT_TRUE(document->hasUnsavedChanges());
    ASSERT_TRUE(level->errorAlert());
    EXPECT_EQ(level->errorAlert()->windowTitle(), "File Error");
    EXPECT_TRUE(level->errorAlert()->text().contains("could not be saved"));
    EXPECT_FALSE(level->isEditing());
}

}  // namespace
