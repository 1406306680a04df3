/*
 * Exercises the browser's download operation through a real browser level, checking which screen
 * opens and when editing mode ends. The fixture picks items as a user would, by making a row
 * current and pressing Return, while the other tests call the operation directly with a URL.
 * Screens are looked up after settleEvents() where they open through queued events, and each path
 * is followed until editing is over. Files come from the shared fixture's documents folder, so a
 * test creates its items before it presents the level.
 */
#include "FileOperationsFixtures.h"

#include "app/browser/MVDirectoryBrowserDownload.h"
#include "app/browser/MVDocumentConflictResolutionController.h"
#include "app/browser/MVDocumentVersionBrowserController.h"
#include "app/export/MVExportViewController.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/FileVersion.h"

#include <QDateTime>

#include <QPushButton>
#include <QToolButton>

using fileoperations::FileOperationsTest;

namespace {

class BrowserShare : public FileOperationsTest {
protected:
    // The item made current and Return pressed.
    static void activate(MVDirectoryBrowserController* level, const QString& name) {
        QListView* view = level->collectionView();
        // The row is looked up by name on each call, so the helper does not depend on how folders
        // and documents are sorted.
        view->setCurrentIndex(view->model()->index(rowNamed(level, name), 0));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
        settleEvents();
    }
};

TEST_F(BrowserShare, ADocumentChosenWhileSharingOpensTheExportScreenAtOnceAndAFolderCannotBeChosen) {
    const std::shared_ptr<MVDocument> document = newDocument();
    ASSERT_TRUE(document);
    const QString name = QFileInfo(document->fileURL().toLocalFile()).completeBaseName();
    make("Drafts/");
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    QTest::mouseClick(level->shareButton(), Qt::LeftButton);
    // Mode 2 is what the share button sets; checking it again after the folder shows that Return
    // on "Drafts" left sharing on.
    ASSERT_EQ(level->editingMode(), 2u);
    ASSERT_GE(rowNamed(level, "Drafts"), 0) << listed(level).join(",").toStdString();
    activate(level, "Drafts");
    ASSERT_FALSE(page_.isNull());
    EXPECT_FALSE(level->downloadOperation()->exportController());
    EXPECT_EQ(level->editingMode(), 2u);
    // Still one controller on the page: Return did not go into the folder either, as it could
    // outside sharing.
    EXPECT_EQ(page_->viewControllers().size(), 1);

    activate(level, name);
    MVExportViewController* screen = level->downloadOperation()->exportController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(QDir::cleanPath(screen->documentURL().toLocalFile()), QDir::cleanPath(document->fileURL().toLocalFile()));
    // Choosing the document ends editing as soon as the export screen is up, not when that screen
    // closes.
    EXPECT_FALSE(level->isEditing());
    screen->close();
    settleEvents();
}

TEST_F(BrowserShare, AnItemThatIsNotHereRunsNothingAndEndsEditing) {
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    // Two ways for an item to be missing: an empty URL, and a path in the documents folder where
    // no file was made.
    for (const QUrl& url : {QUrl(), QUrl::fromLocalFile(documentsDir_.filePath("gone.png"))}) {
        // Set again on each pass, because the call before it has ended editing.
        level->setEditing(true);
        bool ran = false;
        level->downloadOperation()->downloadItemAtURL(url, [&] { ran = true; });
        // Checked without settling events, so editing must have ended by the time the call
        // returns.
        EXPECT_FALSE(ran);
        EXPECT_FALSE(level->isEditing());
    }
}

// Versions of an item open its version browser; an item with an unresolved
// conflict opens the conflict resolver instead. Either ends editing mode when
// it closes.
TEST_F(BrowserShare, VersionsOpenTheVersionBrowserOrForAConflictTheResolver) {
    const std::shared_ptr<MVDocument> document = newDocument();
    ASSERT_TRUE(document);
    const QUrl url = document->fileURL();
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);

    level->setEditing(true);
    level->downloadOperation()->presentVersionBrowserControllerForItemAtURL(url);
    settleEvents();
    auto* versions = childOfKind<MVDocumentVersionBrowserController>(level);
    ASSERT_TRUE(versions);
    EXPECT_TRUE(versions->isVisible());
    EXPECT_EQ(QDir::cleanPath(versions->fileURL().toLocalFile()), QDir::cleanPath(url.toLocalFile()));
    // The document has no conflicting version yet, so the same call must not bring up the
    // resolver.
    EXPECT_FALSE(MVDocumentConflictResolutionController::presented());
    versions->cancelButton()->click();
    settleEvents();
    EXPECT_FALSE(level->isEditing());

    const QString theirs = documentsDir_.filePath("theirs.bin");
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("their state");
    file.close();
    Error error;
    // The true flag adds the version as an unresolved conflict, dated a minute back. That alone
    // makes the repeated call below open the resolver instead of the version browser.
    ASSERT_TRUE(FileVersion::addVersion(FileVersion::versionsFolderOfItem(url), theirs, "morvessan",
                                        QDateTime::currentDateTimeUtc().addSecs(-60), QString(), true, &error));
    level->setEditing(true);
    level->downloadOperation()->presentVersionBrowserControllerForItemAtURL(url);
    settleEvents();
    MVDocumentConflictResolutionController* resolver = MVDocumentConflictResolutionController::presented();
    ASSERT_TRUE(resolver);
    resolver->cancelButton()->click();
    settleEvents();
    EXPECT_FALSE(level->isEditing());
}

}  // namespace
