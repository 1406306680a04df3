#include "platform/FileLock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

TEST(FileLockTest, ALockHeldElsewhereIsAnErrorOnceTheBoundHasPassed) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    QFile file(dir.filePath("Sky.morvessan"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QUrl item = QUrl::fromLocalFile(dir.filePath("Sky.morvessan"));
    // Every look at the clock moves it a second on: the bound passes after a few attempts.
    double now = 0;
    FileLock::setWaitClock([&now] { return now += 1.0; });
    FileLock::setWaitBound(5);

    FileLock reader, otherReader, writer;
    Error error;
    ASSERT_TRUE(reader.lock(item, FileLock::Shared, &error));
    EXPECT_TRUE(QFileInfo(dir.filePath(".Sky.morvessan.lock")).isHidden());
    EXPECT_TRUE(otherReader.lock(item, FileLock::Shared, &error));
    EXPECT_FALSE(writer.lock(item, FileLock::Exclusive, &error));
    EXPECT_EQ(error.code(), EWOULDBLOCK);
    EXPECT_TRUE(error.localizedDescription().contains("in use"));
    reader.unlock();
    otherReader.unlock();
    EXPECT_TRUE(writer.lock(item, FileLock::Exclusive, &error));
    EXPECT_FALSE(reader.lock(item, FileLock::Shared, &error));
    EXPECT_FALSE(FileLock().lock(QUrl("https://example.org/a"), FileLock::Shared, &error));
    FileLock::setWaitClock(nullptr);
    FileLock::setWaitBound(10);
}

// The last holder takes the lock file away: none stays beside a document that
// was closed, moved or deleted, while one still held stays for its holder.
TEST(FileLockTest, TheLastHolderRemovesTheLockFileWhereverTheItemWent) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    const QUrl item = QUrl::fromLocalFile(dir.filePath("Sky.morvessan"));
    ASSERT_TRUE(dir.mkpath("Sky.morvessan"));
    const QString lockFile = dir.filePath(".Sky.morvessan.lock");
    Error error;

    FileLock first, second;
    ASSERT_TRUE(first.lock(item, FileLock::Shared, &error));
    ASSERT_TRUE(second.lock(item, FileLock::Shared, &error));
    first.unlock();
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    second.unlock();
    EXPECT_FALSE(QFileInfo::exists(lockFile));

    // Moved while held, then deleted while held.
    ASSERT_TRUE(first.lock(item, FileLock::Exclusive, &error));
    ASSERT_TRUE(QDir().rename(dir.filePath("Sky.morvessan"), dir.filePath("Sea.morvessan")));
    first.unlock();
    ASSERT_TRUE(second.lock(QUrl::fromLocalFile(dir.filePath("Sea.morvessan")), FileLock::Exclusive, &error));
    ASSERT_TRUE(QDir(dir.filePath("Sea.morvessan")).removeRecursively());
    second.unlock();
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // A lock file taken away under a holder is not shared with the next one.
    ASSERT_TRUE(first.lock(item, FileLock::Exclusive, &error));
    ASSERT_TRUE(QFile::remove(lockFile));
    ASSERT_TRUE(second.lock(item, FileLock::Exclusive, &error));
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    first.unlock();
    EXPECT_TRUE(QFileInfo::exists(lockFile));  // the second one's
    second.unlock();
    EXPECT_FALSE(QFileInfo::exists(lockFile));
}
