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
