#include "FileOperationsFixtures.h"

#include "app/browser/MVDirectoryBrowserDownload.h"
#include "app/export/MVExportViewController.h"

#include <QToolButton>

using fileoperations::FileOperationsTest;

namespace {

class BrowserShare : public FileOperationsTest {
protected:
    // The item made current and Return pressed.
    static void activate(MVDirectoryBrowserController* level, const QString& name) {
        QListView* view = level->collectionView();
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
    ASSERT_EQ(level->editingMode(), 2u);
    ASSERT_GE(rowNamed(level, "Drafts"), 0) << listed(level).join(",").toStdString();
    activate(level, "Drafts");
    ASSERT_FALSE(page_.isNull());
    EXPECT_FALSE(level->downloadOperation()->exportController());
    EXPECT_EQ(level->editingMode(), 2u);
    EXPECT_EQ(page_->viewControllers().size(), 1);

    activate(level, name);
    MVExportViewController* screen = level->downloadOperation()->exportController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(QDir::cleanPath(screen->documentURL().toLocalFile()), QDir::cleanPath(document->fileURL().toLocalFile()));
    EXPECT_FALSE(level->isEditing());
    screen->close();
    settleEvents();
}

TEST_F(BrowserShare, AnItemThatIsNotHereRunsNothingAndEndsEditing) {
    MVDirectoryBrowserController* level = present();
    ASSERT_TRUE(level);
    for (const QUrl& url : {QUrl(), QUrl::fromLocalFile(documentsDir_.filePath("gone.png"))}) {
        level->setEditing(true);
        bool ran = false;
        level->downloadOperation()->downloadItemAtURL(url, [&] { ran = true; });
        EXPECT_FALSE(ran);
        EXPECT_FALSE(level->isEditing());
    }
}

}  // namespace
