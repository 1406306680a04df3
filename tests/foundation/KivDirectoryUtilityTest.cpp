/*
 * Checks directory lookups against a throw-away tree. The fixture points the locations at paths
 * beneath a fresh root before each test and resets the utility afterwards, because its state is
 * static and would otherwise carry over. Tests ask for a directory and then compare the answer
 * with the real file system, permission bits included. Temporary directories nest: a per-user
 * directory holds per-process ones, and these hold the application's own. A lookup that fails
 * answers with an empty URL or path.
 */
#include "foundation/KivDirectoryUtility.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString pathOf(const QUrl& url) { return url.toLocalFile(); }

// Uses lstat so that a symbolic link is examined itself and not its target. The mask leaves only
// the nine permission bits, so the result compares directly with 0700, and -1 can't be mistaken
// for a mode.
int modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return -1;
    return status.st_mode & 0777;
}

// The parent directory must exist already. A failed assertion here returns from this helper only,
// so the calling test carries on with the failure recorded.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class KivDirectoryUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = testsupport::makeTemporaryDirectory();
        // Only path strings are built here. With 0 as the last value, the per-process directory is
        // expected to carry the id of the running process; a later test sets processId to play a
        // second instance.
        locations = {root + "/Documents/Morvessan", root + "/Library", root + "/Data", root + "/Cache", root + "/tmp", 0};
        KivDirectoryUtility::setLocations(locations);
    }
    void TearDown() override { KivDirectoryUtility::reset(); }

    QString root;
    KivDirectoryUtility::Locations locations;
};

TEST_F(KivDirectoryUtilityTest, DirectoriesAndWhichOnesAreCreated) {
    struct Case {
        const char* what;
        QUrl (*get)();
        QString path;
        // Whether asking for the directory must also make it on disk.
        bool created;
    };
    const QString docs = root + "/Documents/Morvessan";
    // Row order matters: creating "User Resources" also creates its parent, the documents
    // directory, so the documents row has to be checked while that directory is still absent.
    const Case cases[] = {
        {"documents", &KivDirectoryUtility::localDocumentsDirectory, docs, false},
        {"documents inbox", &KivDirectoryUtility::localDocumentsInboxDirectory, docs + "/Inbox", false},
        {"library", &KivDirectoryUtility::libraryDirectory, root + "/Library", false},
        {"user resources", &KivDirectoryUtility::userResourcesDirectory, docs + "/User Resources", true},
        {"fonts", &KivDirectoryUtility::usersFontsDirectory, docs + "/User Resources/Fonts", true},
        {"application support", &KivDirectoryUtility::applicationSupportDirectory,
         root + "/Data/org.morvessan.Morvessan", true},
        {"caches", &KivDirectoryUtility::cachesDirectory, root + "/Cache/org.morvessan.Morvessan", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QUrl url = c.get();
        EXPECT_EQ(pathOf(url), c.path);
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.created);
        EXPECT_EQ(c.get(), url);  // cached
    }
    // The documents directory exists by now, as a parent of the created ones, yet its inbox must
    // still not have been made.
    EXPECT_FALSE(QFileInfo::exists(docs + "/Inbox"));
}

TEST_F(KivDirectoryUtilityTest, TemporaryDirectoriesBelongToThisProcessAndThisUser) {
    const QString user = KivDirectoryUtility::userTemporaryPath();
    EXPECT_EQ(user, root + "/tmp/org.morvessan.Morvessan-" + QString::number(::getuid()));
    const QString process = pathOf(KivDirectoryUtility::rootTemporaryDirectory());
    // absolutePath() of a QFileInfo is the containing directory, so this checks that the process
    // directory lies directly in the user's one.
    EXPECT_EQ(QFileInfo(process).absolutePath(), user);
    // The name starts with the process id and a dash. The clean-up test below builds a name of the
    // same shape for a process that has ended.
    EXPECT_TRUE(QFileInfo(process).fileName().startsWith(QString::number(::getpid()) + "-"));
    EXPECT_EQ(modeOf(user), 0700);
    EXPECT_EQ(modeOf(process), 0700);

    const QUrl temporary = KivDirectoryUtility::temporaryDirectory();
    EXPECT_EQ(temporary, KivDirectoryUtility::temporaryMorvessanDirectory());
    EXPECT_EQ(QFileInfo(pathOf(temporary)).fileName(), "Morvessan");
    EXPECT_TRUE(QFileInfo(pathOf(temporary)).isDir());
    const QString inbox = pathOf(KivDirectoryUtility::temporaryInboxDirectory());
    EXPECT_EQ(QFileInfo(inbox).absolutePath(), process);  // a sibling of the application's temporary directory
    EXPECT_EQ(QFileInfo(inbox).fileName(), "org.morvessan.Morvessan-Inbox");
    EXPECT_TRUE(QFileInfo(inbox).isDir());
    // Unlike the inbox, the outbox lies inside the application's temporary directory.
    EXPECT_EQ(pathOf(KivDirectoryUtility::outboxDirectory()), pathOf(temporary) + "/Outbox");
    EXPECT_TRUE(QFileInfo(pathOf(temporary) + "/Outbox").isDir());
}

TEST_F(KivDirectoryUtilityTest, TemporaryDirectoriesAreUsableWhateverTheCreationMask) {
    // This mask takes away the owner's write permission: a plain mkdir with mode 0700 would give
    // 0700 & ~0277 = 0500, and an ordinary user could then create nothing inside. The mode
    // therefore has to be set independently of the mask. The mask belongs to the whole process, so
    // it is put back before any assertion can leave the test.
    const mode_t previous = ::umask(0277);
    const QString process = KivDirectoryUtility::rootTemporaryDirectory().toLocalFile();
    ::umask(previous);
    ASSERT_FALSE(process.isEmpty());
    // Both levels were made under the restrictive mask, by the single call above.
    EXPECT_EQ(modeOf(KivDirectoryUtility::userTemporaryPath()), 0700);
    EXPECT_EQ(modeOf(process), 0700);
    EXPECT_FALSE(KivDirectoryUtility::temporaryDirectory().isEmpty());
}

TEST_F(KivDirectoryUtilityTest, UniqueTemporarySubdirectoriesAreNewEveryTime) {
    const QUrl first = KivDirectoryUtility::uniqueTemporarySubdirectory();
    const QUrl second = KivDirectoryUtility::uniqueTemporarySubdirectory();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(pathOf(first)).isDir());
    EXPECT_TRUE(QFileInfo(pathOf(second)).isDir());
    // Unique directories are placed beside the application's temporary directory, not within it.
    EXPECT_EQ(QFileInfo(pathOf(first)).absolutePath(), pathOf(KivDirectoryUtility::rootTemporaryDirectory()));
}

// Covers two states found at the per-user path: a link, which is refused although it leads to a
// directory, and a real directory with too wide a mode, which is accepted after tightening. The
// refusal spreads to the lookups that build on this path.
TEST_F(KivDirectoryUtilityTest, TheUsersTemporaryDirectoryMustBeTheUsersOwn) {
    QDir().mkpath(root + "/tmp");
    const QString user = root + "/tmp/org.morvessan.Morvessan-" + QString::number(::getuid());
    // Someone put a link where the directory belongs: refused.
    ASSERT_TRUE(QFile::link(root, user));
    EXPECT_TRUE(KivDirectoryUtility::userTemporaryPath().isEmpty());
    EXPECT_TRUE(KivDirectoryUtility::temporaryDirectory().isEmpty());
    EXPECT_TRUE(KivDirectoryUtility::uniqueTemporarySubdirectory().isEmpty());
    // A directory of this user open to others is closed again.
    ASSERT_TRUE(QFile::remove(user));
    // Removing the link left its target, the root, in place, so a real directory can now take the
    // same name.
    ASSERT_TRUE(QDir().mkdir(user));
    ::chmod(QFile::encodeName(user).constData(), 0777);
    EXPECT_EQ(KivDirectoryUtility::userTemporaryPath(), user);
    // 0777 has become 0700: the directory is repaired in place and keeps its path.
    EXPECT_EQ(modeOf(user), 0700);
    EXPECT_FALSE(KivDirectoryUtility::temporaryDirectory().isEmpty());  // retried after the failure
}

TEST_F(KivDirectoryUtilityTest, StartUpCleanUpSparesRunningInstances) {
    // Instance A: this process, with a swap file.
    const QString instanceA = pathOf(KivDirectoryUtility::temporaryDirectory());
    touch(instanceA + "/swap000000001");
    // A crashed instance (its process id names no process) and an unknown entry.
    const QString user = KivDirectoryUtility::userTemporaryPath();
    // Linux process ids stay below pid_max, so one more than its value can't belong to a running
    // process; a limit of 32768, for example, gives 32769.
    QFile pidMax("/proc/sys/kernel/pid_max");
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const qint64 deadPid = pidMax.readAll().trimmed().toLongLong() + 1;
    const QString crashed = user + "/" + QString::number(deadPid) + "-1f";
    ASSERT_TRUE(QDir().mkpath(crashed + "/Morvessan"));
    touch(crashed + "/Morvessan/swap000000002");
    // This name has no leading process id, so the clean-up can't tie it to an ended process and
    // must leave it.
    ASSERT_TRUE(QDir().mkdir(user + "/notes"));

    // Instance B starts (another running process) and cleans up.
    KivDirectoryUtility::Locations instanceB = locations;
    // The parent's id differs from this process's own and names a live process, so it can stand
    // for a second running instance without starting one.
    instanceB.processId = ::getppid();
    KivDirectoryUtility::setLocations(instanceB);
    const QString instanceBTemporary = pathOf(KivDirectoryUtility::temporaryDirectory());
    EXPECT_NE(instanceBTemporary, instanceA);
    // The result counts removed directories. Only the crashed one qualifies, and it goes together
    // with the swap file inside it.
    EXPECT_EQ(KivDirectoryUtility::removeAbandonedTemporaryDirectories(), 1);
    EXPECT_TRUE(QFileInfo::exists(instanceA + "/swap000000001"));
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_TRUE(QFileInfo::exists(user + "/notes"));

    // Instance A cleans up in turn: B runs, so nothing goes.
    KivDirectoryUtility::setLocations(locations);
    EXPECT_EQ(KivDirectoryUtility::removeAbandonedTemporaryDirectories(), 0);
    EXPECT_TRUE(QFileInfo(instanceBTemporary).isDir());
}

TEST_F(KivDirectoryUtilityTest, AFailedCreationIsTriedAgain) {
    QDir().mkpath(root + "/Data");
    // The parent has to exist first, or the blocking file couldn't be written.
    touch(root + "/Data/org.morvessan.Morvessan");  // a file where the directory belongs
    EXPECT_TRUE(KivDirectoryUtility::applicationSupportDirectory().isEmpty());
    QFile::remove(root + "/Data/org.morvessan.Morvessan");
    // Succeeds only if the earlier empty answer was not kept as the cached result.
    EXPECT_EQ(pathOf(KivDirectoryUtility::applicationSupportDirectory()), root + "/Data/org.morvessan.Morvessan");
}

}  // namespace
