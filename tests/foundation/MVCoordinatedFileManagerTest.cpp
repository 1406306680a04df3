/*
 * Drives the coordinated file manager against real files, from plain reads and copies to the trash
 * and locks held by another process. Asynchronous calls go through the fixture's run(), which
 * pumps the main queue on the test's own thread until the completion has reported; the static
 * calls ending in Now return their error directly. An Error is true when something failed, so
 * EXPECT_FALSE around an operation means it has to succeed. For the lock tests the executable
 * starts itself again, an environment variable and a test filter turning that copy into the lock
 * holder.
 */
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "platform/MainQueue.h"
#include "platform/Dispatch.h"
#include "platform/FileLock.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

class CoordinatedFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QDir(testsupport::makeTemporaryDirectory()); }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)); }
    // Makes the parent folders first, so "Sky.morvessan/Data/data.json" builds a whole package. A
    // failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(dir_.filePath(name)).path());
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing, unreadable or empty file gives an empty array alike, so callers can poll for
    // content but cannot tell these cases apart.
    QByteArray read(const QString& name) const {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs the main queue until the operation reported; its error, counting reports.
    Error run(const std::function<void(MVCoordinatedFileManager::Completion)>& start) {
        std::optional<Error> result;
        int reports = 0;
        // The two locals need no lock: the completion has to run on the main thread, the same one
        // that pumps the queue below, and the check inside confirms it.
        start([&](const Error& error) {
            EXPECT_TRUE(isMainThread());
            result = error;
            ++reports;
        });
        // The work runs on a worker; its report comes through the main queue.
        for (long turn = 0; turn < 100000000 && !result; ++turn) {
            if (!MainQueue::shared().runOne()) std::this_thread::yield();
        }
        // Runs whatever is still queued, so that a second report of the same operation is counted
        // and fails the next check.
        MainQueue::shared().drain();
        EXPECT_EQ(reports, 1);
        // An operation that never reported comes back as an error, so a test expecting success
        // fails at its own line too.
        return result.value_or(Error("Test", -1, {}));
    }

    std::shared_ptr<MVCoordinatedFileManager> manager = MVCoordinatedFileManager::defaultManager();
    QDir dir_;
};

}  // namespace

TEST_F(CoordinatedFileManagerTest, AReadHandsBackTheURLOfAnExistingFileOnly) {
    write("a.txt", "A");
    QUrl granted;
    const Error ok = run([&](auto done) {
        // done is captured by copy because this callback runs after the outer lambda has returned.
        // The URL is stored before done is called, so it is in place when run() returns.
        manager->readFileAtURL(url("a.txt"), [&, done](const QUrl& u, const Error& e) {
            granted = u;
            done(e);
        });
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(granted, url("a.txt"));
    const Error missing = run([&](auto done) {
        manager->readFileAtURL(url("none.txt"), [&, done](const QUrl& u, const Error& e) {
            granted = u;
            done(e);
        });
    });
    EXPECT_EQ(missing.code(), NSFileReadNoSuchFileError);
    // granted still held the URL of a.txt from the first read, so this shows that the failed read
    // passed an empty URL.
    EXPECT_TRUE(granted.isEmpty());
}

TEST_F(CoordinatedFileManagerTest, CopiesAndMovesNeverReplaceAnExistingItem) {
    write("a.txt", "A");
    write("b.txt", "B");
    EXPECT_TRUE(run([&](auto done) { manager->copyFileAtURL(url("a.txt"), url("b.txt"), done); }));
    EXPECT_TRUE(run([&](auto done) { manager->moveItemAtURL(url("a.txt"), url("b.txt"), done); }));
    EXPECT_EQ(read("a.txt"), "A");
    EXPECT_EQ(read("b.txt"), "B");
    EXPECT_FALSE(run([&](auto done) { manager->moveFileAtURL(url("a.txt"), url("c.txt"), done); }));
    EXPECT_FALSE(QFile::exists(dir_.filePath("a.txt")));
    EXPECT_EQ(read("c.txt"), "A");
}

// A move onto another file system that fails half-way (here at a file-size
// limit) leaves nothing at the destination, so that a retry is not refused
// as "already exists", and the source as it was.
TEST_F(CoordinatedFileManagerTest, AMoveOntoAnotherFileSystemThatFailsLeavesNothingAtTheDestination) {
    QTemporaryDir other(QStringLiteral("/dev/shm/morvessan-move-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    struct stat here {}, there {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.path()).constData(), &here), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other.path()).constData(), &there), 0);
    // Within one file system a move can be a plain rename that writes no file data, and the size
    // limit would never be reached.
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    write("Sky.morvessan/Data/data.json", "{}");
    // At 262144 bytes this layer is four times the 65536-byte limit set below, while the 2 bytes
    // of data.json fit under it.
    write("Sky.morvessan/Layers/A.bmp.lz4", QByteArray(256 * 1024, 'a'));
    const QUrl destination = QUrl::fromLocalFile(other.filePath("Sky.morvessan"));

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with EFBIG, and the move has an error to handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The hard limit stays as it is, so the process may raise the soft one again afterwards
    // without privileges.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Error failed = MVCoordinatedFileManager::moveItemNow(url("Sky.morvessan"), destination);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    // Hidden entries are listed too, so a partial copy left under a dot name would also be
    // noticed.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(read("Sky.morvessan/Layers/A.bmp.lz4"), QByteArray(256 * 1024, 'a'));

    EXPECT_FALSE(run([&](auto done) { manager->moveItemAtURL(url("Sky.morvessan"), destination, done); }));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("Sky.morvessan")));
    QFile moved(other.filePath("Sky.morvessan/Layers/A.bmp.lz4"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray(256 * 1024, 'a'));
}

// Deleted items go to the freedesktop.org trash of their volume: the item
// under "files", an entry under "info" naming where it was and when it went,
// and a second item of the same name beside the first, not over it. The
// user's trash is in the data folder, on another volume in its own.
TEST_F(CoordinatedFileManagerTest, TrashedItemsGoToTheDesktopTrashWithTheEntryAFileManagerRestoresFrom) {
    // A null array means the variable was not set, as opposed to set but empty; the end of the
    // test unsets it again in that case.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data")));
    QTemporaryDir otherVolume(QStringLiteral("/dev/shm/morvessan-trash-XXXXXX"));
    ASSERT_TRUE(otherVolume.isValid());
    const QString elsewhere = otherVolume.filePath("Elsewhere.morvessan");
    QDir().mkpath(elsewhere + "/Data");
    QStringList trashes;
    // The trash entry records whole seconds: an item deleted at 12:00:05.7 is written as 12:00:05,
    // before a start of 12:00:05.6. Taking one second off keeps the later comparison true.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    for (const QString& path : {dir_.filePath("Sky.morvessan"), dir_.filePath("Sea/Sky.morvessan"), elsewhere}) {
        SCOPED_TRACE(path.toStdString());
        if (path != elsewhere) write(dir_.relativeFilePath(path) + "/Data/data.json", path.toUtf8());
        QUrl trashed;
        const Error error = MVCoordinatedFileManager::trashItemNow(QUrl::fromLocalFile(path), &trashed);
        ASSERT_FALSE(error) << error.localizedDescription().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        const QFileInfo inTrash(trashed.toLocalFile());
        ASSERT_TRUE(inTrash.isDir());
        // Taking the parent twice, from Trash/files/Sky.morvessan to Trash/files to Trash, gives
        // the folder that holds both files and info.
        const QDir trash(QFileInfo(inTrash.path()).path());
        EXPECT_EQ(QFileInfo(inTrash.path()).fileName(), "files");
        if (path != elsewhere) {
            EXPECT_TRUE(trash.path().startsWith(dir_.filePath("data/Trash")) || trash.dirName().startsWith(".Trash"));
            QFile data(inTrash.filePath() + "/Data/data.json");
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            EXPECT_EQ(data.readAll(), path.toUtf8());
        } else {
            EXPECT_TRUE(trash.path().startsWith(QStringLiteral("/dev/shm/.Trash")));
        }
        QFile info(trash.filePath("info/" + inTrash.fileName() + ".trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(info.readAll());
        EXPECT_TRUE(entry.startsWith("[Trash Info]\n"));
        const QRegularExpression pathLine("^Path=(.*)$", QRegularExpression::MultilineOption);
        EXPECT_EQ(QUrl::fromPercentEncoding(pathLine.match(entry).captured(1).toUtf8()), path);
        const QRegularExpression dateLine("^DeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)$",
                                          QRegularExpression::MultilineOption);
        const QDateTime deleted = QDateTime::fromString(dateLine.match(entry).captured(1), Qt::ISODate);
        EXPECT_TRUE(deleted.isValid()) << entry.toStdString();
        EXPECT_GE(deleted, before);
        trashes << trashed.toLocalFile();
        if (path == elsewhere) QDir(trash.path()).removeRecursively();
    }
    EXPECT_NE(trashes[0], trashes[1]);  // the same name twice: both kept
    if (dataHome.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", dataHome);
}

TEST_F(CoordinatedFileManagerTest, RenamesKeepTheExtensionOfFilesAndPackagesOnly) {
    write("photo.png", "P");
    write("Picture.morvessan/data.json", "{}");
    write("Old/inside.txt", "I");
    // The new names come without an extension: photo.png becomes sky.png and the package folder
    // Picture.morvessan becomes Sky.morvessan, but the plain folder Old becomes exactly New.
    EXPECT_FALSE(run([&](auto done) { manager->renameFileAtURL(url("photo.png"), "sky", done); }));
    EXPECT_FALSE(run([&](auto done) { manager->renameItemAtURL(url("Picture.morvessan"), "Sky", done); }));
    EXPECT_FALSE(run([&](auto done) { manager->renameDirectoryAtURL(url("Old"), "New", done); }));
    EXPECT_EQ(read("sky.png"), "P");
    EXPECT_EQ(read("Sky.morvessan/data.json"), "{}");
    EXPECT_EQ(read("New/inside.txt"), "I");
}

TEST_F(CoordinatedFileManagerTest, FoldersAreCreatedWithTheirParentsAndDeletedWithTheirContents) {
    EXPECT_FALSE(run([&](auto done) { manager->createDirectoryAtURL(url("x/y/z"), done); }));
    EXPECT_FALSE(run([&](auto done) { manager->createDirectoryAtURL(url("x/y/z"), done); }));
    EXPECT_TRUE(QFileInfo(dir_.filePath("x/y/z")).isDir());
    EXPECT_FALSE(run([&](auto done) { manager->deleteDirectoryAtURL(url("x"), done); }));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("x")));
    EXPECT_EQ(run([&](auto done) { manager->deleteItemAtURL(url("x"), done); }).code(), NSFileReadNoSuchFileError);
}

TEST_F(CoordinatedFileManagerTest, ANilCompletionReportsNothing) {
    write("a.txt", "A");
    manager->copyFileAtURL(url("a.txt"), url("b.txt"), nullptr);
    manager->readFileAtURL(url("a.txt"), nullptr);
    // Anything reported would come after a later operation's own report.
    EXPECT_FALSE(run([&](auto done) { manager->copyFileAtURL(url("a.txt"), url("c.txt"), done); }));
    // The copy to b.txt may still be running when the later one has reported, so its content is
    // polled for before the final check.
    for (long turn = 0; turn < 100000000 && read("b.txt").isEmpty(); ++turn) std::this_thread::yield();
    MainQueue::shared().drain();
    EXPECT_EQ(read("b.txt"), "A");
}

namespace {

// The second program of the lock tests: this test program started again with
// the phase variable naming an item. It takes the item's exclusive lock, says
// "locked", and lets go when told so on its input.
const char* const LockPhaseVariable = "MORVESSAN_LOCK_PHASE_ITEM";

class SecondProgramHoldingTheLock {
public:
    explicit SecondProgramHoldingTheLock(const QUrl& item) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(LockPhaseVariable, item.toLocalFile());
        // With inherited sharding the one filtered test could fall to another shard, and the
        // second program would end without taking the lock.
        environment.remove("GTEST_SHARD_INDEX");
        environment.remove("GTEST_TOTAL_SHARDS");
        process_.setProcessEnvironment(environment);
        // The filter has to match the name of the test below. Output is collected until "locked"
        // appears, up to a minute per wait, because googletest prints lines of its own first and
        // the word may arrive in pieces. That test's name must not contain the word in this
        // spelling.
        process_.start(QCoreApplication::applicationFilePath(),
                       {"--gtest_filter=CoordinatedFileManagerSecondProgram.HoldsTheExclusiveLockUntilToldToLetGo"});
        while (!output_.contains("locked") && process_.waitForReadyRead(60000)) output_ += process_.readAllStandardOutput();
    }
    ~SecondProgramHoldingTheLock() { letGo(); }
    bool holdsTheLock() const { return output_.contains("locked"); }
    void letGo() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("go\n");
        // End of input also ends the child's getline. Waiting for its exit means the lock is gone
        // when letGo() returns, unless the minute runs out first.
        process_.closeWriteChannel();
        process_.waitForFinished(60000);
    }

private:
    QProcess process_;
    QByteArray output_;
};

}  // namespace

TEST(CoordinatedFileManagerSecondProgram, HoldsTheExclusiveLockUntilToldToLetGo) {
    if (!qEnvironmentVariableIsSet(LockPhaseVariable)) GTEST_SKIP() << "the second program's part of the lock tests";
    const QUrl item = QUrl::fromLocalFile(qEnvironmentVariable(LockPhaseVariable));
    const Error error = MVCoordinatedFileManager::coordinateNow({item}, true, [] {
        // endl flushes: standard output is a pipe here and buffered, so without it the first
        // program would wait for a word not yet sent.
        std::cout << "locked" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return Error();
    });
    EXPECT_FALSE(error);
}

TEST_F(CoordinatedFileManagerTest, AReadWaitsForAnotherProgramsWriteAndFailsOnceTheBoundPassed) {
    write("Sky.morvessan/data.json", "{}");
    // The bound is measured on a clock that moves only when the test says so.
    std::atomic<double> now{0};
    // The clock can be read by the worker waiting for the lock while this thread advances it,
    // hence the atomic.
    FileLock::setWaitClock([&now] { return now.load(); });
    FileLock::setWaitBound(30);

    // The first round lets the other program go and expects the read to succeed; the second keeps
    // the lock held and moves the clock beyond the bound instead.
    for (const bool pastTheBound : {false, true}) {
        SecondProgramHoldingTheLock other(url("Sky.morvessan"));
        ASSERT_TRUE(other.holdsTheLock());
        std::optional<Error> result;
        manager->readFileAtURL(url("Sky.morvessan"), [&](const QUrl&, const Error& error) { result = error; });
        // Gives the read time to go ahead wrongly. The clock still stands at 0 here in both
        // rounds, so the bound of 30 cannot end the wait.
        for (int turn = 0; turn < 2000; ++turn) {
            MainQueue::shared().runOne();
            std::this_thread::yield();
        }
        EXPECT_FALSE(result) << "the read went ahead while the other program wrote";
        if (!pastTheBound) other.letGo();
        for (long turn = 0; turn < 100000000 && !result; ++turn) {
            // The clock keeps moving past any bound, also one the reader set only now (a busy machine may
            // start its wait late).
            if (pastTheBound) now = now + 31;
            if (!MainQueue::shared().runOne()) std::this_thread::yield();
        }
        ASSERT_TRUE(result);
        if (pastTheBound) {
            EXPECT_EQ(result->code(), EWOULDBLOCK);
            EXPECT_TRUE(result->localizedDescription().contains("in use by another program"));
        } else {
            EXPECT_FALSE(*result) << result->localizedDescription().toStdString();
        }
    }
    // The clock refers to the local variable now, so it is replaced before that variable goes out
    // of scope.
    FileLock::setWaitClock(nullptr);
    FileLock::setWaitBound(10);
}
