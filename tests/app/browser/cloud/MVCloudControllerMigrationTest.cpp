/*
 * Runs moves of documents between local storage and the synced folder, in both directions, on real
 * files. A test lays out folders with write, turns storage on or off through the cloud object, and
 * lets settle finish the queued work before it reads the disk. Turning storage off also waits for
 * an alert, so those tests press a button and settle a second time. The checks then cover names,
 * bytes, pending operations and the progress alert.
 */
#include "CloudFixtures.h"

#include <QTimeZone>

#include <optional>

using cloudfixtures::CloudTest;
using cloudfixtures::entries;
using cloudfixtures::read;
using cloudfixtures::write;

namespace {

// A fixed moment in UTC, so the rows that shift it by days or years don't depend on the clock or
// time zone of the machine.
const QDateTime cloudDate(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

}  // namespace

// A local "Sketch" beside a cloud "Sketch": what the move into the cloud makes of it.
struct SameNameCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits and underscores.
    const char* name;
    QByteArray localBytes;
    // std::nullopt stands for a cloud document whose date is not known.
    std::optional<QDateTime> cloudDate;  // what the sync facility knows of the cloud one
    // Compared as an ordered list. "Sketch 2.morvessan" stands before "Sketch.morvessan" because a
    // space sorts before a dot.
    QStringList cloudAfter;
    // Left empty when nothing is to arrive; the test then skips the read of "Sketch 2.morvessan".
    QByteArray movedInBytes;  // of "Sketch 2.morvessan", when it is expected
};

class SameNameMoveTest : public CloudTest, public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(SameNameMoveTest, ALocalDocumentGoesOnlyWhenTheCloudHoldsTheSame) {
    const SameNameCase& row = GetParam();
    write(cloudDocuments() + "/Sketch.morvessan/Document.json", "cloud");
    write(local + "/Sketch.morvessan/Document.json", row.localBytes);
    // The reader keeps its own copy of the date and gives the same answer for whatever path it is
    // asked about. It is set before storage is turned on, so the move already finds it in place.
    const std::optional<QDateTime> date = row.cloudDate;
    MVCloudSyncFacility::setModificationDateReader([date](const QString&) { return date; });

    cloud->enableiCloud(true);
    settle();

    // The local folder is gone in all rows, whether it was dropped as a duplicate or moved in.
    // Only the cloud listing below tells the two apart.
    EXPECT_FALSE(QFileInfo::exists(local + "/Sketch.morvessan"));
    EXPECT_EQ(entries(cloudDocuments()), row.cloudAfter);
    // The cloud's own document keeps its name and bytes in all rows; a clash never overwrites it.
    EXPECT_EQ(read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "cloud");
    if (!row.movedInBytes.isEmpty()) {
        EXPECT_EQ(read(cloudDocuments() + "/Sketch 2.morvessan/Document.json"), row.movedInBytes);
    }
    EXPECT_TRUE(progressTitles().empty());
}

// Read together, the rows say that a local copy is dropped only when its bytes equal the cloud's
// and a cloud date is known. Shifting the date by 30 days or 5 years changes nothing. In the last
// row both sides hold "cloud", yet without a date the local one still arrives as "Sketch
// 2.morvessan".
INSTANTIATE_TEST_SUITE_P(
    Rows, SameNameMoveTest,
    ::testing::Values(
        SameNameCase{"IdenticalContentsIsDeleted", "cloud", cloudDate, {"Sketch.morvessan"}, {}},
        SameNameCase{"IdenticalContentsWithALaterCloudDateIsDeleted", "cloud", cloudDate.addDays(30),
                     {"Sketch.morvessan"}, {}},
        SameNameCase{"DifferentContentsArrivesUnderANewName", "local edits", cloudDate,
                     {"Sketch 2.morvessan", "Sketch.morvessan"}, "local edits"},
        // Where only the dates were compared, this local copy, older than the cloud's, was deleted with its edits.
        SameNameCase{"AnEarlierDateWithDifferentContentsIsKept", "local edits", cloudDate.addYears(5),
                     {"Sketch 2.morvessan", "Sketch.morvessan"}, "local edits"},
        SameNameCase{"NoKnownDateArrivesUnderANewName", "cloud", std::nullopt,
                     {"Sketch 2.morvessan", "Sketch.morvessan"}, "cloud"}),
    [](const ::testing::TestParamInfo<SameNameCase>& info) { return std::string(info.param.name); });

TEST_F(CloudTest, EveryLocalDocumentMovesInOneAtATimeWithTheirFoldersWhole) {
    write(local + "/Sketch.morvessan/Document.json", "a");
    write(local + "/Sketches/Tree.morvessan/Document.json", "tree");
    write(local + "/Sketches/Notes/sky.png", "sky");
    write(local + "/Inbox/handed.png", "in");
    // The lock file beside a document is no document.
    write(local + "/.Sketch.morvessan.lock", "");
    // Takes the first free name in advance: local "Sketch" clashes with "Sketch.morvessan", finds
    // "Sketch 2" in use as well, and must end up as "Sketch 3.morvessan".
    write(cloudDocuments() + "/Sketch 2.morvessan/Document.json", "other");
    write(cloudDocuments() + "/Sketch.morvessan/Document.json", "b");

    cloud->enableiCloud(true);
    // Everything is queued before the first operation runs, one operation per document.
    EXPECT_EQ(cloud->fileAccessOperationQueue().pendingCount(), 2u);
    // "Sketches" is one entry although it holds a document and a picture, because a top-level
    // folder moves whole. "Inbox" and the lock file are not on the list, which gives the two
    // operations counted above.
    EXPECT_EQ(cloud->filesToMigrate(), (QStringList{"Sketch.morvessan", "Sketches"}));
    settle();

    EXPECT_EQ(entries(local), QStringList{"Inbox"});
    // Nor is it carried along; the last holder of the moved document's lock took it away.
    EXPECT_FALSE(QFileInfo::exists(local + "/.Sketch.morvessan.lock"));
    EXPECT_FALSE(QFileInfo::exists(cloudDocuments() + "/.Sketch.morvessan.lock"));
    EXPECT_EQ(entries(cloudDocuments()),
              (QStringList{"Sketch 2.morvessan", "Sketch 3.morvessan", "Sketch.morvessan", "Sketches"}));
    EXPECT_EQ(read(cloudDocuments() + "/Sketch 3.morvessan/Document.json"), "a");
    EXPECT_EQ(read(cloudDocuments() + "/Sketches/Tree.morvessan/Document.json"), "tree");
    EXPECT_EQ(read(cloudDocuments() + "/Sketches/Notes/sky.png"), "sky");
    // The list follows the work and is empty again once the queue has run.
    EXPECT_TRUE(cloud->filesToMigrate().isEmpty());
    EXPECT_TRUE(progressTitles().empty());
}

TEST_F(CloudTest, TheMoveShowsItsProgressUntilTheLastDocumentHasMoved) {
    write(local + "/Sketch.morvessan/Document.json", "a");
    cloud->enableiCloud(true);
    // Draining only the main queue lets the progress alert appear while the document is still
    // waiting to move. Calling settle here would finish the move and the alert would already be
    // gone.
    MainQueue::shared().drain();
    EXPECT_EQ(progressTitles(), std::vector<QString>{"Moving files to the synced folder..."});
    EXPECT_TRUE(cloud->shouldShowiCloudMigrationProgressAlert());
    settle();
    EXPECT_TRUE(progressTitles().empty());
    EXPECT_FALSE(cloud->shouldShowiCloudMigrationProgressAlert());
}

// Turning storage off: what each of the alert's choices does.
TEST_F(CloudTest, KeepOnMyComputerCopiesEveryCloudDocumentToLocalStorage) {
    write(cloudDocuments() + "/Sketch.morvessan/Document.json", "cloud sketch");
    write(cloudDocuments() + "/Sketches/Tree.morvessan/Document.json", "tree");
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    cloud->startiCloudIfEnabled();
    settle();
    // A document left in local storage while the synced folder was in use.
    write(local + "/Sketch.morvessan/Document.json", "local sketch");
    // Taken before storage is turned off, so that the comparison at the end shows the copy removed
    // nothing from the cloud and added nothing to it.
    const QStringList cloudBefore = entries(cloudDocuments());

    cloud->enableiCloud(false);
    settle();
    // Has to stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().front(), "You're Not Using the Synced Folder\nWhat would you like to do with the documents currently on "
                                "this Computer?");
    press(shownAlert(), "Keep on My Computer");
    settle();

    EXPECT_FALSE(useiCloud());
    // The cloud's "Sketch" finds its name taken in local storage and is copied as "Sketch
    // 2.morvessan", so the local document keeps both name and bytes.
    EXPECT_EQ(entries(local), (QStringList{"Sketch 2.morvessan", "Sketch.morvessan", "Sketches"}));
    EXPECT_EQ(read(local + "/Sketch.morvessan/Document.json"), "local sketch");
    EXPECT_EQ(read(local + "/Sketch 2.morvessan/Document.json"), "cloud sketch");
    EXPECT_EQ(read(local + "/Sketches/Tree.morvessan/Document.json"), "tree");
    // Copied, not moved.
    EXPECT_EQ(entries(cloudDocuments()), cloudBefore);
    EXPECT_EQ(read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "cloud sketch");
    EXPECT_TRUE(progressTitles().empty());
    EXPECT_TRUE(cloud->filesToMigrate().isEmpty());
}

TEST_F(CloudTest, DeleteFromMyComputerLeavesLocalStorageEmptyAndTheFolderUntouched) {
    write(cloudDocuments() + "/Sketch.morvessan/Document.json", "cloud sketch");
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    cloud->startiCloudIfEnabled();
    settle();

    cloud->enableiCloud(false);
    settle();
    press(shownAlert(), "Delete from My Computer");
    settle();

    EXPECT_FALSE(useiCloud());
    // The document was only ever written to the synced folder, so local storage must not gain a
    // copy of it from this choice.
    EXPECT_TRUE(entries(local).isEmpty());
    EXPECT_EQ(entries(cloudDocuments()), QStringList{"Sketch.morvessan"});
    EXPECT_EQ(read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "cloud sketch");
}

TEST_F(CloudTest, ContinueUsingiCloudChangesNothing) {
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    cloud->enableiCloud(false);
    settle();
    press(shownAlert(), "Continue Using Synced Folder");
    settle();
    EXPECT_TRUE(useiCloud());
}

TEST_F(CloudTest, KeepWithNothingDownloadedEndsAtOnce) {
    bool ended = false;
    // Called directly, without the alert. The callback holds a reference to ended, which lives
    // until the main queue has been drained.
    cloud->migrateiCloudFilesToLocal([&ended] { ended = true; });
    // With no cloud documents nothing is queued, so the callback can't depend on a last operation
    // finishing; draining the main queue is enough for it to arrive.
    EXPECT_EQ(cloud->fileAccessOperationQueue().pendingCount(), 0u);
    MainQueue::shared().drain();
    EXPECT_TRUE(ended);
}

TEST_F(CloudTest, ContentsAreEqualOnlyWithTheSameEntriesAndBytes) {
    write(root.filePath("a/x/one"), "1");
    write(root.filePath("b/x/one"), "1");
    EXPECT_TRUE(MVCloudController::contentsEqualAtPath(root.filePath("a"), root.filePath("b")));
    // The extra file lies one folder down, so a comparison of the top level alone would miss it.
    write(root.filePath("b/x/two"), "2");
    EXPECT_FALSE(MVCloudController::contentsEqualAtPath(root.filePath("a"), root.filePath("b")));
    // Same name and same length as in "a", one byte each, so only reading the contents shows the
    // difference.
    write(root.filePath("c/x/one"), "2");
    EXPECT_FALSE(MVCloudController::contentsEqualAtPath(root.filePath("a"), root.filePath("c")));
    // A folder against a file, and below a folder against a path that doesn't exist, both count as
    // different.
    EXPECT_FALSE(MVCloudController::contentsEqualAtPath(root.filePath("a"), root.filePath("a/x/one")));
    EXPECT_FALSE(MVCloudController::contentsEqualAtPath(root.filePath("a"), root.filePath("missing")));
}
