/*
 * Checks what a directory watcher tells its delegate about real changes in temporary folders:
 * entries added, removed or renamed count, edits to a file do not. Notifications arrive while
 * deliverEvents turns the event loop, so the counts are read after it, and changes made before one
 * delivery are told together. Renames can also be fetched from the watcher as pairs of old and new
 * name.
 */
#include "app/documents/MVDirectoryWatcher.h"
#include "app/documents/MVDirectoryWatcherDelegate.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Counts the calls and not the changed entries, so several changes told together add one.
class CountingDelegate : public MVDirectoryWatcherDelegate {
public:
    void directoryDidChange(MVDirectoryWatcher&) override { ++changes; }
    int changes = 0;
};

// The kernel queues the events when the file operation returns; a few
// turns of the event loop deliver them.
void deliverEvents() {
    // A fixed number of turns and no waiting for a count, so the same helper also serves where no
    // notification is expected.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves this helper but not the calling
// test. The file is closed on return, so the whole write is over before events are delivered.
void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

}  // namespace

TEST(MVDirectoryWatcherTest, AnEntryAddedOrRemovedIsToldOnceAndAnEditIsNot) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    // Made before the watch starts, so its creation is not among the counted changes.
    writeFile(dir.filePath("existing.png"), "old", QIODevice::WriteOnly);
    auto delegate = std::make_shared<CountingDelegate>();
    const auto watcher = MVDirectoryWatcher::watchDirectoryWithURL(QUrl::fromLocalFile(dir.path()), delegate);
    ASSERT_TRUE(watcher);

    writeFile(dir.filePath("new.png"), "picture", QIODevice::WriteOnly);
    deliverEvents();
    EXPECT_EQ(delegate->changes, 1);

    writeFile(dir.filePath("existing.png"), " more", QIODevice::Append);
    deliverEvents();
    EXPECT_EQ(delegate->changes, 1);

    // A removal and a rename before a single delivery: the count goes from 1 to 2, not to 3.
    ASSERT_TRUE(QFile::remove(dir.filePath("new.png")));
    ASSERT_TRUE(QFile::rename(dir.filePath("existing.png"), dir.filePath("renamed.png")));
    deliverEvents();
    EXPECT_EQ(delegate->changes, 2);

    watcher->invalidate();
    // Invalidating twice is allowed, and the file written afterwards must no longer be told.
    watcher->invalidate();
    writeFile(dir.filePath("after.png"), "x", QIODevice::WriteOnly);
    deliverEvents();
    EXPECT_EQ(delegate->changes, 2);
}

TEST(MVDirectoryWatcherTest, StartingFailsForAMissingFolderTwiceOrWithoutADelegate) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    auto delegate = std::make_shared<CountingDelegate>();
    EXPECT_EQ(MVDirectoryWatcher::watchDirectoryWithURL(QUrl::fromLocalFile(dir.filePath("missing")), delegate),
              nullptr);
    EXPECT_EQ(MVDirectoryWatcher::watchDirectoryWithURL(QUrl::fromLocalFile(dir.path()), {}), nullptr);

    MVDirectoryWatcher watcher;
    // A failed start leaves the watcher idle, so the same object can start on an existing folder
    // next. Once it runs, a further start is refused, even for the same folder.
    EXPECT_FALSE(watcher.startMonitoringURL(QUrl::fromLocalFile(dir.filePath("missing"))));
    EXPECT_FALSE(watcher.isMonitoring());
    EXPECT_TRUE(watcher.startMonitoringURL(QUrl::fromLocalFile(dir.path())));
    EXPECT_FALSE(watcher.startMonitoringURL(QUrl::fromLocalFile(dir.path())));
}

TEST(MVDirectoryWatcherTest, ARenameInsideTheFolderIsToldWithBothNamesAndAMoveOutIsNot) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    const QDir elsewhere(testsupport::makeTemporaryDirectory());
    writeFile(dir.filePath("a.png"), "a", QIODevice::WriteOnly);
    writeFile(dir.filePath("b.png"), "b", QIODevice::WriteOnly);
    auto delegate = std::make_shared<CountingDelegate>();
    const auto watcher = MVDirectoryWatcher::watchDirectoryWithURL(QUrl::fromLocalFile(dir.path()), delegate);
    ASSERT_TRUE(watcher);

    // Three renames wait for one delivery. The two inside the folder come out in order and are not
    // joined into "a.png" to "d.png"; the one that leaves gives no pair, as it has no new name
    // here.
    ASSERT_TRUE(QFile::rename(dir.filePath("a.png"), dir.filePath("c.png")));
    ASSERT_TRUE(QFile::rename(dir.filePath("b.png"), elsewhere.filePath("b.png")));
    ASSERT_TRUE(QFile::rename(dir.filePath("c.png"), dir.filePath("d.png")));
    deliverEvents();
    const std::vector<std::pair<QString, QString>> expected{{"a.png", "c.png"}, {"c.png", "d.png"}};
    EXPECT_EQ(watcher->takeRenamedEntries(), expected);
    // Taking the pairs empties the list, so each rename is handed out once.
    EXPECT_TRUE(watcher->takeRenamedEntries().empty());
}
