// The version browser through its real widgets over an open document saved
// three times: the rows, restoring (and cancelling it), a restore that fails,
// and removing the other versions.
#include "app/browser/MVDocumentVersionBrowserController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/FileVersion.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "tests/app/documents/DocumentTestSupport.h"
#include "tests/app/documents/FakeDocumentImage.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

using documenttests::FakeImage;
using documenttests::wait;

// Each save in SetUp gets its own colour, so one pixel tells which version is on disk or in
// memory: red is the oldest, green the middle one and blue the current one.
const QRgb Red = qRgba(255, 0, 0, 255);
const QRgb Green = qRgba(0, 255, 0, 255);
const QRgb Blue = qRgba(0, 0, 255, 255);

// Every test starts with a document saved three times and no unsaved changes. Work then moves in
// two steps a test controls: file work waits on the browser's own queue, and results come back
// over the main queue.
class VersionBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = documenttests::prepareFakeDocumentsFolder();
        // In manual mode queued file work waits until runPending() is called, which lets a test
        // look at the Restoring and Removing states or cancel before anything has happened.
        SerialQueue::setManual(true);
        window_.resize(800, 600);
        window_.show();
        url_ = QUrl::fromLocalFile(dir_.filePath("docs/Painting.morvessan"));
        document_ = MVDocument::initWithFileURL(url_, documenttests::paintedImage(Red));
        ASSERT_TRUE(save(Document::SaveForCreating));
        // Each overwriting save turns the contents it replaces into an earlier version, so three
        // saves leave blue current, green at index 0 and red at index 1.
        paint(Green);
        ASSERT_TRUE(save(Document::SaveForOverwriting));
        paint(Blue);
        ASSERT_TRUE(save(Document::SaveForOverwriting));
    }
    void TearDown() override {
        // Drained on both sides of the release: blocks already queued run while document_ is still
        // set, and blocks queued by the release run before the shared controller and the folders
        // are reset.
        MainQueue::shared().drain();
        document_.reset();
        MainQueue::shared().drain();
        SerialQueue::setManual(false);
        MVDocumentController::resetSharedDocumentController();
        MVDocumentImage::setReader(nullptr);
        KivDirectoryUtility::reset();
    }

    bool save(Document::SaveOperation operation) {
        return wait([&](Document::Completion c) { document_->saveToURL(url_, operation, std::move(c)); });
    }
    void paint(QRgb colour) {
        // Fills the pixels behind the document's back, so the change has to be counted by hand or
        // the document would not know it has something to save. The cast relies on the image being
        // a FakeImage.
        const_cast<FakeImage&>(static_cast<const FakeImage&>(*document_->image())).pixels.fill(colour);
        document_->updateChangeCount(Document::ChangeDone);
    }
    // paint() fills the whole image, so the corner pixel speaks for all of it.
    static QRgb colourOf(const std::shared_ptr<MVDocument>& document) {
        return static_cast<const FakeImage&>(*document->image()).pixels.pixel(0, 0);
    }
    QRgb colourOnDisk() const {
        // Reads through a second document, so the answer comes from the file and not from what
        // document_ holds in memory. Without an image it returns 0, which is fully transparent and
        // equals none of the three colours.
        auto reader = MVDocument::initWithFileURL(url_);
        EXPECT_TRUE(wait([&](Document::Completion c) { reader->openWithCompletionHandler(std::move(c)); }));
        return reader->hasImage() ? colourOf(reader) : 0;
    }

    MVDocumentVersionBrowserController* show() {
        auto* browser = new MVDocumentVersionBrowserController(url_, document_, &window_);
        // Qt defers this deletion to the event loop, so a test can still read the browser right
        // after the click that closes it.
        browser->setAttribute(Qt::WA_DeleteOnClose);
        // An empty reports_ therefore means that the browser has not finished yet.
        browser->setCompletion([this](bool restored, const Error& error) { reports_.push_back({restored, error}); });
        browser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser));
        MainQueue::shared().drain();  // the versions arrive on the main queue
        EXPECT_TRUE(browser->versionsLoaded());
        return browser;
    }
    static QStringList sections(MVDocumentVersionBrowserController* browser) {
        QStringList titles;
        for (int index = 0; index < browser->table()->topLevelItemCount(); ++index)
            titles.append(browser->table()->topLevelItem(index)->text(0));
        return titles;
    }
    // previousRow counts within the second section, in the order of fileVersions(): 0 is green and
    // 1 is red. That section has to exist, so this cannot be used once the other versions are
    // removed.
    static void click(MVDocumentVersionBrowserController* browser, int previousRow) {
        QTreeWidget* table = browser->table();
        QTreeWidgetItem* row = table->topLevelItem(1)->child(previousRow);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(row).center());
    }
    static void runFileWork(MVDocumentVersionBrowserController* browser) {
        // The file work runs first and then the main queue, because the outcome is handed back
        // there; without the drain the browser would still show the working state.
        browser->fileAccessQueue().runPending();
        MainQueue::shared().drain();
    }

    QDir dir_;
    QUrl url_;
    QWidget window_;
    std::shared_ptr<MVDocument> document_;
    std::vector<std::pair<bool, Error>> reports_;
};

}  // namespace

TEST_F(VersionBrowser, ListsTheEarlierVersionsNewestFirstAndRestoresTheOneChosen) {
    auto* browser = show();
    EXPECT_EQ(browser->windowTitle(), "Version History");
    EXPECT_EQ(sections(browser), (QStringList{"Current Version", "Previous Versions"}));
    ASSERT_EQ(browser->fileVersions().size(), 2);
    ASSERT_TRUE(browser->currentVersion());
    EXPECT_EQ(browser->currentVersion()->url, url_);
    for (const FileVersion& version : browser->fileVersions()) EXPECT_NE(version.url, url_);
    // Equal dates are allowed, since saves this close together can get the same time stamp.
    EXPECT_GE(browser->fileVersions()[0].modificationDate, browser->fileVersions()[1].modificationDate);
    EXPECT_EQ(browser->table()->topLevelItem(1)->child(0)->text(0), "Painting.morvessan");
    EXPECT_FALSE(browser->restoreButton()->isEnabled());

    // The current version's row cannot be chosen.
    QTreeWidgetItem* current = browser->table()->topLevelItem(0)->child(0);
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {},
                      browser->table()->visualItemRect(current).center());
    EXPECT_FALSE(browser->restoreButton()->isEnabled());

    paint(qRgba(255, 255, 255, 255));  // unsaved, and lost to the restore
    click(browser, 1);
    ASSERT_TRUE(browser->restoreButton()->isEnabled());
    QTest::mouseClick(browser->restoreButton(), Qt::LeftButton);
    // The file work has not run yet, so this is the state in between: cancelling is possible,
    // while finishing or choosing another row is not.
    EXPECT_EQ(browser->windowTitle(), "Restoring...");
    EXPECT_TRUE(browser->cancelButton()->isVisible());
    EXPECT_FALSE(browser->doneButton()->isVisible());
    EXPECT_FALSE(browser->table()->isEnabled());
    runFileWork(browser);

    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0].first);
    EXPECT_EQ(colourOnDisk(), Red);
    // The open document has to follow the file, or its next save would write the old picture back.
    EXPECT_EQ(colourOf(document_), Red);
    EXPECT_FALSE(document_->hasUnsavedChanges());
    // The state the restore replaced is the newest earlier version now.
    EXPECT_EQ(FileVersion::otherVersionsOfItemAtURL(url_).size(), 3);
}

TEST_F(VersionBrowser, CancellingARestoreClosesWithoutRestoring) {
    auto* browser = show();
    click(browser, 1);
    QTest::mouseClick(browser->restoreButton(), Qt::LeftButton);
    QTest::mouseClick(browser->cancelButton(), Qt::LeftButton);
    // Nothing is left to run, so cancelling withdraws the queued restore instead of letting it
    // finish and ignoring the result.
    EXPECT_EQ(browser->fileAccessQueue().runPending(), 0u);
    MainQueue::shared().drain();
    // Cancelling still reports once, with false, so the caller learns that the browser is done.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_FALSE(reports_[0].first);
    EXPECT_EQ(colourOnDisk(), Blue);
    EXPECT_EQ(colourOf(document_), Blue);
}

TEST_F(VersionBrowser, ARestoreThatFailsSaysSoAndChangesNothing) {
    auto* browser = show();
    const FileVersion older = browser->fileVersions()[1];
    QFile damaged(older.url.toLocalFile());
    // Overwrites the stored red version with bytes that cannot be opened as a document, while its
    // row stays in the list and can be chosen.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("no archive");
    damaged.close();
    click(browser, 1);
    QTest::mouseClick(browser->restoreButton(), Qt::LeftButton);
    runFileWork(browser);
    // A failure is not an ending: the browser goes back to browsing with a message, and the
    // completion waits until Done is pressed.
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->state(), MVDocumentVersionBrowserController::Browsing);
    EXPECT_TRUE(browser->messageLabel()->text().startsWith("The version could not be restored"));
    EXPECT_EQ(colourOnDisk(), Blue);
    EXPECT_EQ(colourOf(document_), Blue);
    // Still two, so the failed attempt did not file the current state as another version.
    EXPECT_EQ(FileVersion::otherVersionsOfItemAtURL(url_).size(), 2);
    QTest::mouseClick(browser->doneButton(), Qt::LeftButton);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_FALSE(reports_[0].first);
}

TEST_F(VersionBrowser, RemovingTheOtherVersionsLeavesTheCurrentOneOnly) {
    auto* browser = show();
    QTest::mouseClick(browser->removeButton(), Qt::LeftButton);
    EXPECT_EQ(browser->windowTitle(), "Removing...");
    runFileWork(browser);
    EXPECT_EQ(browser->windowTitle(), "Version History");
    // The whole section goes, not just its rows.
    EXPECT_EQ(sections(browser), QStringList{"Current Version"});
    EXPECT_TRUE(browser->fileVersions().isEmpty());
    EXPECT_FALSE(browser->restoreButton()->isEnabled());
    EXPECT_FALSE(browser->removeButton()->isEnabled());
    EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(url_).isEmpty());
    EXPECT_EQ(colourOnDisk(), Blue);
    // Removing versions leaves the browser open, so nothing has been reported.
    EXPECT_TRUE(reports_.empty());

    // A number without a title throws instead of giving an empty string.
    EXPECT_THROW(MVDocumentVersionBrowserController::titleForState(3), std::invalid_argument);
    // Optional, so that a completion that was not called differs from one called with false. It is
    // read without draining a queue, so for an address that is not a local file the answer must
    // come before present() returns.
    std::optional<bool> answer;
    EXPECT_FALSE(MVDocumentVersionBrowserController::present(QUrl("https://example.org/a"), &window_,
                                                             [&](bool restored, const Error&) { answer = restored; }));
    EXPECT_EQ(answer, std::optional<bool>(false));
}
