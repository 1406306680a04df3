/*
 * Tests the list behind the browser without any window: which items of a folder are shown, how
 * they are sorted and how the list follows changes on disk. A test fills the local or cloud
 * folder, reads it through shown and compares names. Sorting goes through a background runner and
 * then the main queue, and tests that care about timing replace the runner with a queue they empty
 * by hand. Changes made outside the list arrive as file events, which deliverFileEvents brings in.
 */
#include "BrowserFixtures.h"

#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/shell/MVSettings.h"

#include <QProcess>

#include <deque>

using browserfixtures::BrowserTest;

namespace {

// Fixed times an hour apart, so date order does not depend on how fast the files are written.
const QDateTime At9 = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
const QDateTime At10 = QDateTime(QDate(2026, 3, 1), QTime(10, 0));

class MVDirectoryBrowserContentsTest : public BrowserTest {
protected:
    // Reads the folder at once, with no background step. URLs handed over must be set before the
    // contents are processed. The cloud tests pass the controller's own list here, while a local
    // folder needs none.
    std::shared_ptr<MVDirectoryBrowserContents> shown(const QUrl& folder, const QList<QUrl>& handedOver = {}) {
        auto contents = std::make_shared<MVDirectoryBrowserContents>(folder);
        contents->setPreprocessedDirectoryContentsURLs(handedOver);
        contents->processInitialDirectoryContents();
        return contents;
    }
    // The controller has to be started first, as the container's documents URL is empty until
    // then.
    QDir cloudDocuments() {
        auto cloud = MVCloudDocumentsController::sharedController();
        cloud->startInBackground({});
        return QDir(cloud->iCloudDocumentsURL().toLocalFile());
    }
};

}  // namespace

TEST_F(MVDirectoryBrowserContentsTest, HiddenSpecialAndForeignItemsAreNotListed) {
    // Items of each folder, and whether each is listed locally and in the cloud.
    struct Case {
        QString name;
        bool local;
        bool cloud;
    };
    // Names with a leading dot are listed nowhere. "Inbox" and "User Resources" are held back only
    // in the local folder, and a picture that is not a document is left out only in the cloud. The
    // ending is matched without regard to case.
    const std::vector<Case> cases{
        {".hidden.morvessan", false, false}, {".dotfolder/", false, false},  {"Inbox/", false, true},
        {"User Resources/", false, true},    {"Picture.png", true, false},   {"SKETCH.MORVESSAN", true, true},
        {"Folder/", true, true},             {"Sketch.morvessan", true, true},
    };
    const QDir cloud = cloudDocuments();
    for (const Case& item : cases) {
        make(documents_, item.name);
        make(cloud, item.name);
    }
    // Documents inside a folder that is left out must not surface in its parent's list either.
    make(documents_, ".dotfolder/Inner.morvessan");
    make(cloud, ".dotfolder/Inner.morvessan");
    make(documents_, "Inbox/Received.morvessan");

    QStringList local, remote;
    for (const Case& item : cases) {
        // names() drops the closing slash of a folder, so the expected names lose it too:
        // "Folder/" is compared as "Folder".
        QString name = item.name;
        if (name.endsWith('/')) name.chop(1);
        if (item.local) local << name;
        if (item.cloud) remote << name;
    }
    const auto localContents = shown(QUrl::fromLocalFile(documents_.path() + '/'));
    QStringList listed = names(localContents->directoryContentsURLs());
    // Both sides are sorted, because this test is about which items appear and not their order.
    listed.sort();
    local.sort();
    EXPECT_EQ(listed, local);
    EXPECT_TRUE(localContents->usesLocalDocuments());

    // The cloud "Inbox" is no special folder: only the local one is.
    auto cloudContents = shown(QUrl::fromLocalFile(cloud.path() + '/'),
                               MVCloudDocumentsController::sharedController()->generateUpToDateURLs());
    EXPECT_FALSE(cloudContents->usesLocalDocuments());
    listed = names(cloudContents->directoryContentsURLs());
    listed.sort();
    remote.sort();
    EXPECT_EQ(listed, remote);
    EXPECT_TRUE(cloudContents->isNativeFileFormat(QUrl::fromLocalFile(cloud.filePath("SKETCH.MORVESSAN"))));
}

TEST_F(MVDirectoryBrowserContentsTest, AnUnreadableFolderAndTheCloudBeforeItsFirstGatheringListNothing) {
    // A folder that does not exist gives an empty list and no failure.
    EXPECT_TRUE(shown(QUrl::fromLocalFile(documents_.filePath("missing/")))->directoryContentsURLs().isEmpty());
    const QUrl cloudFolder = QUrl::fromLocalFile(root_.filePath("cloud/Documents/"));
    make(QDir(root_.filePath("cloud/Documents")), "Early.morvessan");
    // The controller has not been started, so it has no URLs to hand over although the document is
    // on disk.
    const auto contents = shown(cloudFolder, MVCloudDocumentsController::sharedController()->generateUpToDateURLs());
    EXPECT_TRUE(contents->directoryContentsURLs().isEmpty());
    // Tells a cloud that has not been gathered yet from a folder that is truly empty.
    EXPECT_FALSE(contents->directoryContentsAreReady());
}

TEST_F(MVDirectoryBrowserContentsTest, DateOrderPutsFoldersFirstByNameAndNameOrderComparesNumbers) {
    // The mixed case matters: compared by character codes "Beta" would come before "alpha", but
    // the names are compared without regard to case.
    make(documents_, "Beta/");
    make(documents_, "alpha/");
    makePackage(documents_, "Late.morvessan", At10);
    makePackage(documents_, "Early.morvessan", At9);
    const auto contents = shown(QUrl::fromLocalFile(documents_.path() + '/'));
    const QList<QUrl> items = contents->directoryContentsURLs();
    // Mode 0 sorts by date. The last argument reverses the whole list, so the folders then come
    // last and in reverse order too.
    EXPECT_EQ(names(contents->sort(items, 0, false)),
              QStringList({"alpha", "Beta", "Early.morvessan", "Late.morvessan"}));
    EXPECT_EQ(names(contents->sort(items, 0, true)),
              QStringList({"Late.morvessan", "Early.morvessan", "Beta", "alpha"}));

    // Compared by characters "Sketch 10" would come before "Sketch 2", since 1 is less than 2.
    // Mode 1 reads the digits as numbers, and 2 is less than 10. Neither sketch exists on disk, so
    // sorting by name does not need the files.
    const QList<QUrl> sketches{QUrl::fromLocalFile(documents_.filePath("Sketch 10.morvessan")),
                               QUrl::fromLocalFile(documents_.filePath("Beta/")),
                               QUrl::fromLocalFile(documents_.filePath("Sketch 2.morvessan"))};
    EXPECT_EQ(names(contents->sort(sketches, 1, false)),
              QStringList({"Beta", "Sketch 2.morvessan", "Sketch 10.morvessan"}));
}

TEST_F(MVDirectoryBrowserContentsTest, TheSortSegmentReversesOnASecondChoiceAndIsRemembered) {
    makePackage(documents_, "Late.morvessan", At10);
    makePackage(documents_, "Early.morvessan", At9);
    const auto contents = shown(QUrl::fromLocalFile(documents_.path() + '/'));
    std::deque<std::function<void()>> background;
    // Tasks wait in the queue until the test runs them, so no thread is involved and each step
    // happens at a known point.
    contents->setBackgroundRunner([&](std::function<void()> task) { background.push_back(std::move(task)); });
    const auto choose = [&](unsigned segment) {
        contents->sortingSegmentChanged(segment);
        // Runs until nothing is left, because a task or its result may queue another. The task is
        // moved out before its place is removed, so it can add to the queue while it runs.
        // Draining then brings the sorted list back on the main queue.
        while (!background.empty()) {
            auto task = std::move(background.front());
            background.pop_front();
            task();
            MainQueue::shared().drain();
        }
        return names(contents->directoryContentsURLs());
    };
    const QStringList forward{"Early.morvessan", "Late.morvessan"};
    const QStringList backward{"Late.morvessan", "Early.morvessan"};
    ASSERT_EQ(names(contents->directoryContentsURLs()), forward);
    // The list starts in mode 0, forward. Choosing the same segment again turns the order round,
    // and choosing a different one starts forward: 0 gives backward, forward, backward, then 1
    // gives forward. Going back to 0 is forward again, although it was left backward.
    EXPECT_EQ(choose(0), backward);
    EXPECT_EQ(choose(0), forward);
    EXPECT_EQ(choose(0), backward);
    EXPECT_EQ(choose(1), forward);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingFileSortingOrderKey), 1);
    EXPECT_EQ(choose(0), forward);
    // A new list for the same folder takes its mode from the stored setting, which the last choice
    // made 0.
    EXPECT_EQ(std::make_shared<MVDirectoryBrowserContents>(contents->directoryURL())->sortingMode(), 0u);
}

TEST_F(MVDirectoryBrowserContentsTest, AReSortOfAListThatChangedMeanwhileIsNotStored) {
    makePackage(documents_, "Late.morvessan", At10);
    makePackage(documents_, "Early.morvessan", At9);
    const auto contents = shown(QUrl::fromLocalFile(documents_.path() + '/'));
    std::deque<std::function<void()>> background;
    contents->setBackgroundRunner([&](std::function<void()> task) { background.push_back(std::move(task)); });
    // Only queues the sort. The two steps below are run apart so that a change can slip in between
    // them.
    contents->sortAndReloadDirectoryContents(1, false);
    ASSERT_EQ(background.size(), 1u);
    // The sorted copy of the old list now waits on the main queue and has not been stored.
    background.front()();
    background.pop_front();
    // The list is renamed into before the sorted copy arrives.
    const QUrl renamed = QUrl::fromLocalFile(documents_.filePath("Zebra.morvessan"));
    // Row 0 is "Early.morvessan", the first by date, so the list becomes Zebra, Late while the
    // waiting copy still says Early, Late.
    contents->updateDirectoryContents({renamed}, {contents->urlAtIndex(0)});
    MainQueue::shared().drain();
    // Storing the old copy would have brought back a name that is no longer in the list.
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"Zebra.morvessan", "Late.morvessan"}));
    // The stale result is dropped and the list as it is now is sorted instead.
    ASSERT_EQ(background.size(), 1u);
    background.front()();
    MainQueue::shared().drain();
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"Late.morvessan", "Zebra.morvessan"}));
    // There are two modes, 0 and 1, and another number is refused by an exception.
    EXPECT_THROW(contents->sortAndReloadDirectoryContents(2, false), std::invalid_argument);
}

TEST_F(MVDirectoryBrowserContentsTest, AnotherProgramsNewDocumentAppearsAndItsRenameKeepsThePlace) {
    makePackage(documents_, "A.morvessan", At9);
    makePackage(documents_, "B.morvessan", At10);
    const auto contents = shown(QUrl::fromLocalFile(documents_.path() + '/'));
    int reloads = 0;
    contents->setChangeHandler([&](MVDirectoryBrowserContents::Change, const QList<QUrl>&) { ++reloads; });
    // Watching has to start before the changes below, which are not made through this list.
    ASSERT_TRUE(contents->startWatching());

    // The package is built outside the watched folder, then copied in by another process, so the
    // list can learn of it only from file events.
    const QDir elsewhere(testsupport::makeTemporaryDirectory());
    makePackage(elsewhere, "C.morvessan");
    ASSERT_EQ(QProcess::execute("cp", {"-r", elsewhere.filePath("C.morvessan"), documents_.path()}), 0);
    deliverFileEvents();
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"A.morvessan", "B.morvessan", "C.morvessan"}));

    ASSERT_EQ(QProcess::execute("mv", {documents_.filePath("A.morvessan"), documents_.filePath("Z.morvessan")}), 0);
    deliverFileEvents();
    // The renamed package keeps the first row, though by name it would come last.
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"Z.morvessan", "B.morvessan", "C.morvessan"}));
    // A lower bound, since copying a folder with files in it may raise more than one event.
    EXPECT_GE(reloads, 2);

    ASSERT_EQ(QProcess::execute("rm", {"-r", documents_.filePath("B.morvessan")}), 0);
    deliverFileEvents();
    // A removal takes out its own row and leaves the others in order.
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"Z.morvessan", "C.morvessan"}));
}

TEST_F(MVDirectoryBrowserContentsTest, ACloudRenameReplacesOnlyTheRenamedEntry) {
    const QDir cloud = cloudDocuments();
    makePackage(cloud, "One.morvessan", At9);
    makePackage(cloud, "Two.morvessan", At10);
    auto controller = MVCloudDocumentsController::sharedController();
    controller->startInBackground({});
    // No URLs are handed over, so this list starts empty.
    const auto contents = shown(QUrl::fromLocalFile(cloud.path() + '/'));
    // From here the controller passes its changes to this list. The first of them arrives when the
    // main queue is drained.
    controller->setDelegate(contents);
    MainQueue::shared().drain();  // the first update fills the empty browser
    ASSERT_EQ(names(contents->directoryContentsURLs()), QStringList({"One.morvessan", "Two.morvessan"}));

    // Another program adds a document, then renames the first: the new one is
    // not listed until the list is next read, and the renamed one keeps its place.
    makePackage(cloud, "Three.morvessan");
    // Delivered separately, so the addition and the rename reach the controller as two changes and
    // not as one.
    deliverFileEvents();
    ASSERT_TRUE(QFile::rename(cloud.filePath("One.morvessan"), cloud.filePath("Uno.morvessan")));
    deliverFileEvents();
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"Uno.morvessan", "Two.morvessan"}));
    // The controller's own list does take in the added document, so it may hold more than the
    // browser shows.
    EXPECT_EQ(names(controller->initialURLs()).size(), controller->generateUpToDateURLs().size());

    // An update whose previous URL is not listed changes nothing.
    contents->updateDirectoryContents({QUrl::fromLocalFile(cloud.filePath("X.morvessan"))},
                                      {QUrl::fromLocalFile(cloud.filePath("Missing.morvessan"))});
    // The new URL is not added either: an update replaces a listed entry or does nothing.
    EXPECT_EQ(names(contents->directoryContentsURLs()), QStringList({"Uno.morvessan", "Two.morvessan"}));
}
