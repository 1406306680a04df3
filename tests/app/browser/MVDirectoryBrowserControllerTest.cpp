/*
 * Drives the folder browser with simulated clicks and scrolling and checks what its levels,
 * buttons and delegate show or receive; the last two tests read thumbnails and size cells without
 * opening a browser. The fixture presents the browser over a real, exposed window, and
 * RecordingDelegate collects the picks and cancels. Work posted to MainQueue runs when a test
 * drains it, so checks placed before and after drain() see different states. The last folder and
 * scroll position are static and outlive a browser, so the fixture clears them around its tests.
 * The thumbnail tests swap in a runner that queues background work, run that work by hand, then
 * drain the main queue.
 */
#include "BrowserFixtures.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserControllerCell.h"
#include "app/browser/MVDirectoryBrowserControllerDelegate.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "tests/support/ImageComparison.h"

#include <QBuffer>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <minizip/zip.h>

#include <deque>

using browserfixtures::BrowserTest;

namespace {

// Keeps picks in the order they arrive and counts cancels, so a test can tell a browser closed by
// a choice from one closed without.
class RecordingDelegate : public MVDirectoryBrowserControllerDelegate {
public:
    void directoryBrowserDidPickDocumentAtURL(MVDirectoryBrowserController&, const QUrl& url) override {
        picked.append(url);
    }
    void directoryBrowserWasCancelled(MVDirectoryBrowserController&) override { ++cancelled; }
    QList<QUrl> picked;
    int cancelled = 0;
};

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// QImage::save does not create folders, so the parents are made first; that lets a test write
// straight into a package that does not exist yet. A failed ASSERT returns from this helper alone,
// and the calling test runs on.
void writePNG(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG"));
}

class MVDirectoryBrowserControllerTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // These two are static, so a folder opened in one test would otherwise become the starting
        // level of the next one's browser.
        MVDirectoryBrowserController::setLastDirectoryURL({});
        MVDirectoryBrowserController::setLastScrollPosition({});
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 700);
        window_->show();
        // Child widgets report isVisible() as false until their window is shown, and the button
        // checks depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        // The window goes first and the remembered state is cleared after it, so anything stored
        // while widgets are being destroyed is wiped as well.
        window_.reset();
        MVDirectoryBrowserController::setLastDirectoryURL({});
        MVDirectoryBrowserController::setLastScrollPosition({});
        BrowserTest::TearDown();
    }

    // Returns a raw pointer that stays valid only until the browser closes and its deferred
    // deletion is delivered. A later call in the same test starts from the folder remembered by
    // then, not necessarily from the top.
    MVBasicNavigationController* present() {
        return MVBasicNavigationController::presentDirectoryBrowser(QUrl::fromLocalFile(documents_.path() + '/'), {},
                                                                    window_.get(), delegate_);
    }

    // visualRect gives viewport coordinates, hence the events go to the viewport and not to the
    // view. It does not scroll, so the row has to be laid out and on screen for the click to hit
    // it.
    static void doubleClickRow(MVDirectoryBrowserController* level, int row) {
        QListView* view = level->collectionView();
        const QPoint point = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    }
    // Compares the displayed name, which for a package lacks the extension: Sketch.morvessan is
    // found as "Sketch". A missing name gives -1, which makes an invalid index in the callers.
    static int rowNamed(MVDirectoryBrowserController* level, const QString& name) {
        QAbstractItemModel* model = level->collectionView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) return row;
        return -1;
    }

    std::unique_ptr<QWidget> window_;
    // Shared by the browsers a test presents one after another, so picks and cancels add up over
    // the whole test.
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

}  // namespace

TEST_F(MVDirectoryBrowserControllerTest, AFolderOpensAsALevelAndAPickedDocumentClosesTheBrowserFirst) {
    make(documents_, "Studies/");
    const QUrl sketch = makePackage(documents_, "Studies/Sketch.morvessan");
    make(documents_, "Studies/Notes.txt");
    MVBasicNavigationController* page = present();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->geometry(), window_->rect());
    MVDirectoryBrowserController* top = page->topViewController();
    EXPECT_EQ(top->collectionView()->viewMode(), QListView::IconMode);
    EXPECT_EQ(page->titleLabel()->text(), "documents");
    // The top level has nothing to go back to and shows the plain close button. One level down,
    // the back button appears and closeSegment replaces closeButton.
    EXPECT_FALSE(top->closeSegment()->isVisible());
    EXPECT_TRUE(top->closeButton()->isVisible());

    doubleClickRow(top, rowNamed(top, "Studies"));
    ASSERT_EQ(page->viewControllers().size(), 2);
    MVDirectoryBrowserController* studies = page->topViewController();
    EXPECT_EQ(page->titleLabel()->text(), "Studies");
    EXPECT_TRUE(page->backButton()->isVisible());
    EXPECT_FALSE(studies->closeButton()->isVisible());
    EXPECT_TRUE(studies->closeSegment()->isVisible());
    // Read from the parent level while its child is open. The package counts as one item whatever
    // it holds, so Sketch and Notes.txt make 2.
    EXPECT_EQ(top->collectionView()->model()->index(rowNamed(top, "Studies"), 0)
                  .data(MVDirectoryBrowserControllerCell::SecondaryTextRole)
                  .toString(),
              "2 items");

    // The page is destroyed during the next steps; QPointer turns null at that moment, where a
    // plain pointer would dangle.
    QPointer<MVBasicNavigationController> guard = page;
    doubleClickRow(studies, rowNamed(studies, "Sketch"));
    EXPECT_TRUE(delegate_->picked.isEmpty());  // told only once the browser has gone
    // Draining comes before sending the deferred deletes, so that a deleteLater() asked for by
    // queued work is delivered too. Without an event loop running, those deletes have to be sent
    // explicitly.
    MainQueue::shared().drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(delegate_->picked, QList<QUrl>{sketch});

    // The next browser opens on the same folder, with its parent beneath it.
    page = present();
    // present() passes the top folder again, yet the remembered folder decides the depth:
    // documents below, Studies on top, hence 2 levels.
    ASSERT_EQ(page->viewControllers().size(), 2);
    EXPECT_EQ(page->titleLabel()->text(), "Studies");
    page->backButton()->click();
    EXPECT_EQ(page->titleLabel()->text(), "documents");
    page->topViewController()->closeButton()->click();
    MainQueue::shared().drain();
    // The count is 1 and not 2: the first browser closed through a pick, which is not reported as
    // a cancel as well.
    EXPECT_EQ(delegate_->cancelled, 1);
}

TEST_F(MVDirectoryBrowserControllerTest, EditingModesSetTheTitleTheButtonsAndWhatCanBeChosen) {
    make(documents_, "Folder/");
    makePackage(documents_, "One.morvessan");
    makePackage(documents_, "Two.morvessan");
    MVBasicNavigationController* page = present();
    MVDirectoryBrowserController* top = page->topViewController();
    // The rows are looked up once and used through the whole test, which holds as long as changing
    // the mode does not reorder the list.
    const int folder = rowNamed(top, "Folder");
    const int one = rowNamed(top, "One");
    const int two = rowNamed(top, "Two");
    QListView* view = top->collectionView();
    const auto click = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    };

    top->editButton()->click();
    // The modes seen here are 0 for plain browsing, 1 for selecting several items and 2 for
    // choosing one document to share.
    EXPECT_EQ(top->editingMode(), 1u);
    EXPECT_EQ(page->titleLabel()->text(), "Select Items");
    EXPECT_TRUE(top->versionsButton()->isVisible());  // local documents keep versions too
    // With nothing selected the buttons are shown but disabled; the selection, not the mode, is
    // what enables them.
    EXPECT_FALSE(top->versionsButton()->isEnabled());
    EXPECT_TRUE(top->trashButton()->isVisible());
    EXPECT_FALSE(top->trashButton()->isEnabled());
    click(one);
    EXPECT_EQ(page->titleLabel()->text(), "1 Item Selected");
    EXPECT_TRUE(top->versionsButton()->isEnabled());
    EXPECT_TRUE(top->duplicateButton()->isEnabled());
    EXPECT_TRUE(top->renameButton()->isEnabled());
    EXPECT_TRUE(top->moveButton()->isEnabled());
    // In this mode a click toggles its row and leaves the others alone. One, Two and Folder make
    // 3; clicking One and Two again takes them out, leaving Folder by itself. Rename is off for
    // three items and on for one, and the lone folder can be renamed but not duplicated.
    click(two);
    click(folder);
    EXPECT_EQ(page->titleLabel()->text(), "3 Items Selected");
    EXPECT_FALSE(top->renameButton()->isEnabled());
    click(one);
    click(two);
    EXPECT_FALSE(top->duplicateButton()->isEnabled());  // a folder alone
    EXPECT_TRUE(top->renameButton()->isEnabled());
    top->editButton()->click();
    EXPECT_EQ(top->editingMode(), 0u);
    // Leaving the mode empties the selection, so items picked earlier cannot be acted on when
    // editing starts again.
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(top->trashButton()->isEnabled());

    top->shareButton()->click();
    EXPECT_EQ(top->editingMode(), 2u);
    EXPECT_EQ(page->titleLabel()->text(), "Select a Document");
    EXPECT_TRUE(top->cancelButton()->isVisible());
    EXPECT_FALSE(top->editButton()->isVisible());
    // A folder is ruled out twice: the missing flag stops the view from selecting it, and the role
    // tells the cell that it is not enabled.
    EXPECT_FALSE(view->model()->index(folder, 0).flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(view->model()->index(folder, 0).data(MVDirectoryBrowserControllerCell::IsEnabledRole).toBool());
    top->cancelButton()->click();
    EXPECT_EQ(top->editingMode(), 0u);
    EXPECT_EQ(page->titleLabel()->text(), "documents");
}

TEST_F(MVDirectoryBrowserControllerTest, ScrollingFiveHundredDocumentsKeepsSixtyThumbnailsAndReadsOnlyVisibleOnes) {
    // Twice as wide as high and smaller than the cell's box, so the size check at the end shows
    // both the scaling up and the kept proportions.
    const QImage picture = solid({64, 32}, Qt::red);
    for (int i = 0; i < 500; ++i)
        writePNG(documents_.filePath(QString("Sketch %1.morvessan/QuickLook/Thumbnail.png").arg(i)), picture);
    MVBasicNavigationController* page = present();
    MVDirectoryBrowserController* top = page->topViewController();
    ASSERT_EQ(top->contents()->count(), 500);
    std::deque<std::function<void()>> background;
    // Background reads pile up here until settle() runs them, which makes their timing repeatable.
    // The runner goes in before the first forced repaint; requests made earlier would have gone to
    // the previous one.
    top->thumbnails()->setRunner([&](std::function<void()> task) { background.push_back(std::move(task)); });
    QListView* view = top->collectionView();
    QSet<int> everVisible;
    // Two turns are needed: the first repaint requests pictures for the rows in view, and the
    // tasks and the drain deliver them; the second repaint draws with those results and serves
    // whatever it still asks for. Visible rows go into a set, so seeing one twice counts once.
    const auto settle = [&] {
        for (int turn = 0; turn < 2; ++turn) {
            view->viewport()->repaint();
            for (int row = 0; row < 500; ++row) {
                const QRect rect = view->visualRect(view->model()->index(row, 0));
                if (rect.intersects(view->viewport()->rect())) everVisible.insert(row);
            }
            // Runs until the queue is empty, so tasks that queue further tasks are served as well.
            while (!background.empty()) {
                auto task = std::move(background.front());
                background.pop_front();
                task();
            }
            MainQueue::shared().drain();
        }
    };
    // Lays the items out now; before that the scroll bar has no range to step through.
    view->doItemsLayout();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    std::size_t mostCached = 0;
    // Jumps three viewport heights and clamps to the end. With a height of 600 and a maximum of
    // 4000 the stops are 0, 1800, 3600 and 4000, and the loop breaks only after the last stop has
    // been settled and measured.
    for (int value = 0;; value = std::min(bar->maximum(), value + view->viewport()->height() * 3)) {
        bar->setValue(value);
        settle();
        mostCached = std::max(mostCached, top->thumbnails()->cachedCount());
        if (value == bar->maximum()) break;
    }
    EXPECT_LE(mostCached, MVDirectoryBrowserThumbnails::CacheCountLimit);
    EXPECT_EQ(mostCached, MVDirectoryBrowserThumbnails::CacheCountLimit);
    // Equality rules out two things at once: reading a row that was never in view, and reading a
    // row twice. Scrolling moves only forward, so rows dropped from the full cache are not asked
    // for again.
    EXPECT_EQ(top->thumbnails()->decodedCount(), static_cast<std::size_t>(everVisible.size()));
    EXPECT_LT(everVisible.size(), 500);  // steps of three pages: not every item came into view
    // What is on screen now shows the document's picture, not the placeholder.
    const int last = 499;
    // The bar rests at its maximum, so the last row is in view and its picture has been delivered.
    const QModelIndex lastItem = view->model()->index(last, 0);
    const QImage shown = lastItem.data(MVDirectoryBrowserControllerCell::ThumbnailRole).value<QImage>();
    EXPECT_FALSE(lastItem.data(MVDirectoryBrowserControllerCell::IsPlaceholderRole).toBool());
    // The 64 by 32 picture is enlarged to fit 128, giving 128 by 64 in logical units; at a device
    // pixel ratio of 2 the image holds 256 by 128 pixels.
    EXPECT_EQ(shown.size(), QSize(128, 64) * view->devicePixelRatioF());
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(BrowserTest, AThumbnailIsReadFromThePackageOrItsZippedFormAndAMissingOneGivesThePlaceholder) {
    writePNG(documents_.filePath("Package.morvessan/QuickLook/Thumbnail.png"), solid({8, 4}, Qt::blue));
    // The zipped form holds the package's entries at its root.
    const QString zipped = documents_.filePath("Zipped.morvessan");
    {
        zipFile zip = zipOpen64(QFile::encodeName(zipped).constData(), APPEND_STATUS_CREATE);
        ASSERT_TRUE(zip);
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(solid({6, 6}, Qt::green).save(&buffer, "PNG"));
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, "QuickLook/Thumbnail.png", &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, 6, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, png.constData(), static_cast<unsigned>(png.size())), ZIP_OK);
        zipCloseFileInZip(zip);
        // Closing writes the archive's central directory. Until then the file cannot be opened as
        // a zip, so this has to happen before the thumbnail is read.
        zipClose(zip, nullptr);
    }
    // Two ways to fail: a package with data but no picture, and a plain file that is no archive.
    // Missing.morvessan, used below, is never created.
    make(documents_, "Broken.morvessan/Data/data.json");
    make(documents_, "NotAZip.morvessan");

    // The far corner of the 8 by 4 picture, so the check also fails if the image comes back
    // smaller.
    EXPECT_EQ(MVDirectoryBrowserThumbnails::getThumbnailByReadingMetadata(QUrl::fromLocalFile(
                  documents_.filePath("Package.morvessan")))
                  .pixelColor(7, 3),
              QColor(Qt::blue));
    EXPECT_EQ(MVDirectoryBrowserThumbnails::getThumbnailByReadingMetadata(QUrl::fromLocalFile(zipped)).size(),
              QSize(6, 6));
    // The direct read reports failure as a null image; putting the placeholder in its place is
    // left to the queued path tested below.
    for (const QString name : {"Broken.morvessan", "NotAZip.morvessan", "Missing.morvessan"})
        EXPECT_TRUE(
            MVDirectoryBrowserThumbnails::getThumbnailByReadingMetadata(QUrl::fromLocalFile(documents_.filePath(name)))
                .isNull())
            << name.toStdString();

    // Through the queue: a document without a thumbnail caches the placeholder; a cancelled one caches nothing.
    auto thumbnails = std::make_shared<MVDirectoryBrowserThumbnails>(QSize(16, 16));
    const QList<QUrl> list{QUrl::fromLocalFile(documents_.filePath("Broken.morvessan")),
                           QUrl::fromLocalFile(documents_.filePath("Package.morvessan"))};
    // Answers with an empty URL for an index past the end instead of letting at() assert.
    thumbnails->setListReader([&](qsizetype index) { return index < list.size() ? list.at(index) : QUrl(); });
    std::deque<std::function<void()>> background;
    thumbnails->setRunner([&](std::function<void()> task) { background.push_back(std::move(task)); });
    QList<qsizetype> ready;
    thumbnails->setReadyHandler([&](qsizetype index, const QUrl&) { ready.append(index); });
    // The request returns at once with the placeholder while the read waits in the queue. Equal
    // cache keys mean the very same shared image, not merely equal pixels.
    EXPECT_EQ(thumbnails->requestThumbnailForURL(list[0], 0).cacheKey(),
              MVDirectoryBrowserThumbnails::defaultThumbnail().cacheKey());
    thumbnails->requestThumbnailForURL(list[1], 1);
    // Cancelled while its task is still waiting, so the loop below finds nothing left to read for
    // this document.
    thumbnails->cancelThumbnailForURL(list[1]);
    while (!background.empty()) {
        background.front()();
        background.pop_front();
    }
    MainQueue::shared().drain();
    EXPECT_EQ(thumbnails->cachedThumbnail(list[0]).cacheKey(), MVDirectoryBrowserThumbnails::defaultThumbnail().cacheKey());
    // A null image means nothing is cached, which differs from a cached placeholder: a valid
    // picture stands in for Broken, none for the cancelled Package.
    EXPECT_TRUE(thumbnails->cachedThumbnail(list[1]).isNull());
    // The one read is Broken's, so an attempt that finds no picture counts too, and its row is
    // still reported ready.
    EXPECT_EQ(thumbnails->decodedCount(), 1u);
    EXPECT_EQ(ready, QList<qsizetype>{0});
    EXPECT_FALSE(thumbnails->hasPendingRequest(list[0]));
}

TEST(MVDirectoryBrowserControllerCellTest, TheThumbnailFitsItsBoxAndASmallOneShrinksTheBadge) {
    // The scale is 128 divided by the longer side: 0.64 turns 200 by 100 into 128 by 64, and 1.28
    // turns 50 by 100 into 64 by 128. Small pictures grow as well, so 10 by 10 fills the box.
    EXPECT_EQ(MVDirectoryBrowserControllerCell::fittedThumbnailSize({200, 100}, 128), QSizeF(128, 64));
    EXPECT_EQ(MVDirectoryBrowserControllerCell::fittedThumbnailSize({50, 100}, 128), QSizeF(64, 128));
    EXPECT_EQ(MVDirectoryBrowserControllerCell::fittedThumbnailSize({10, 10}, 128), QSizeF(128, 128));
    // A badge of 34 does not fit a picture 10 high and shrinks to 10; a height of 64 leaves room
    // for the full 34.
    EXPECT_EQ(MVDirectoryBrowserControllerCell::adjustStatusBadgeConstraints(34, {20, 10}), 10);
    EXPECT_EQ(MVDirectoryBrowserControllerCell::adjustStatusBadgeConstraints(34, {128, 64}), 34);
}
