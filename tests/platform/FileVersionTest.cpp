/*
 * Keeps states of items in a temporary directory and checks where they are stored, how they are
 * listed and how files are linked or exchanged. Most tests write an item, add states with chosen
 * dates through the fixture, then read the listed files back to tell by their bytes which state is
 * which. Earlier states and unresolved conflicts come back in separate lists, and resolving a
 * conflict moves it from the second to the first.
 */
#include "platform/FileVersion.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class FileVersionTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QDir(testsupport::makeTemporaryDirectory()); }

    // Creates missing parent folders, so a name such as "From/Data/data.json" is enough to build a
    // tree. The file closes on return, so its bytes are on disk for the next call.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Fixed UTC times make the order of the states independent of the clock and the time zone of
    // the machine.
    static QDateTime at(int minute) { return QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC); }
    // Keeps `bytes` as a state of the item saved at `minute`.
    FileVersion keep(const QUrl& item, const QByteArray& bytes, int minute, bool conflict = false,
                     const QString& thumbnail = QString()) {
        // Each call writes the same "incoming" path again with new bytes; the states kept before
        // must not change with it.
        const QString contents = write("incoming", bytes);
        Error error;
        const std::optional<FileVersion> version =
            FileVersion::addVersion(FileVersion::versionsFolderOfItem(item), contents, "morvessan", at(minute),
                                    thumbnail, conflict, &error);
        EXPECT_TRUE(version) << error.localizedDescription().toStdString();
        return version.value_or(FileVersion{});
    }
    static QList<QByteArray> contentsOf(const QList<FileVersion>& versions) {
        QList<QByteArray> list;
        for (const FileVersion& version : versions) list.append(read(version.url.toLocalFile()));
        return list;
    }

    QDir dir_;
};

}  // namespace

TEST_F(FileVersionTest, AFolderKeepsItsStatesInsideAndAFileInAHiddenFolderBesideIt) {
    write("Sky.morvessan/data.json", "{}");
    write("Sea.morvessan", "PK zipped");
    const QUrl package = QUrl::fromLocalFile(dir_.filePath("Sky.morvessan"));
    const QUrl zipped = QUrl::fromLocalFile(dir_.filePath("Sea.morvessan"));
    EXPECT_EQ(FileVersion::versionsFolderOfItem(package), dir_.filePath("Sky.morvessan/Versions"));
    EXPECT_EQ(FileVersion::versionsFolderOfItem(zipped), dir_.filePath(".Sea.morvessan.Versions"));

    const QString picture = write("thumb.png", "PNG");
    for (const QUrl& item : {package, zipped}) {
        // Added in the order 1, 3, 2, so a list that comes back newest first must be sorted by
        // date and not by the order of adding.
        keep(item, "first", 1);
        keep(item, "third", 3, false, picture);
        keep(item, "second", 2);
        keep(item, "theirs", 4, true);
        const QList<FileVersion> earlier = FileVersion::otherVersionsOfItemAtURL(item);
        // "theirs", at minute 4, is the newest state but an unresolved conflict, so it is absent
        // here.
        EXPECT_EQ(contentsOf(earlier), (QList<QByteArray>{"third", "second", "first"}));
        ASSERT_EQ(earlier.size(), 3);
        EXPECT_EQ(earlier[0].modificationDate, at(3));
        EXPECT_TRUE(earlier[0].hasThumbnail());
        EXPECT_FALSE(earlier[1].hasThumbnail());
        EXPECT_FALSE(earlier[0].current);
        // A state answers the name of its item, not that of the file it is stored in.
        EXPECT_EQ(earlier[0].localizedName(), QFileInfo(item.toLocalFile()).fileName());
        const QList<FileVersion> conflicts = FileVersion::unresolvedConflictVersionsOfItemAtURL(item);
        EXPECT_EQ(contentsOf(conflicts), (QList<QByteArray>{"theirs"}));
        ASSERT_TRUE(FileVersion::currentVersionOfItemAtURL(item));
        EXPECT_TRUE(FileVersion::currentVersionOfItemAtURL(item)->current);

        // A resolved conflict stays as an earlier state; removing the others leaves none.
        ASSERT_TRUE(FileVersion::setResolved(conflicts[0], nullptr));
        EXPECT_TRUE(FileVersion::unresolvedConflictVersionsOfItemAtURL(item).isEmpty());
        // Once resolved, the state of minute 4 is the newest of the earlier ones and comes before
        // "third".
        EXPECT_EQ(contentsOf(FileVersion::otherVersionsOfItemAtURL(item)).first(), "theirs");
        EXPECT_TRUE(FileVersion::removeOtherVersionsOfItemAtURL(item, nullptr));
        EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(item).isEmpty());
        // Removing the other states leaves the item itself, which is still its current version.
        EXPECT_TRUE(FileVersion::currentVersionOfItemAtURL(item));
    }
}

TEST_F(FileVersionTest, TwoStatesOfOneMillisecondAreBothKept) {
    write("Sky.morvessan/data.json", "{}");
    const QUrl item = QUrl::fromLocalFile(dir_.filePath("Sky.morvessan"));
    // Three states share one date, so the date alone cannot tell them apart in storage. Two are
    // listed as earlier states and the third as a conflict.
    keep(item, "a", 5);
    keep(item, "b", 5);
    keep(item, "c", 5, true);
    EXPECT_EQ(FileVersion::otherVersionsOfItemAtURL(item).size(), 2);
    EXPECT_EQ(FileVersion::unresolvedConflictVersionsOfItemAtURL(item).size(), 1);
    // An item that does not exist has an empty list.
    EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(QUrl::fromLocalFile(dir_.filePath("none"))).isEmpty());
}

TEST_F(FileVersionTest, ALinkedTreeSharesItsFilesAndLeavesTheExcludedEntryOut) {
    const QString data = write("From/Data/data.json", "{}");
    write("From/Versions/old.morvessan", "old");
    Error error;
    ASSERT_TRUE(FileVersion::linkTree(dir_.filePath("From"), dir_.filePath("To"), "Versions", &error));
    EXPECT_EQ(read(dir_.filePath("To/Data/data.json")), "{}");
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("To/Versions")));
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir_.filePath("To/Data/data.json")).constData(), &b), 0);
    // The same inode number means a hard link and not a copy. The comparison holds because both
    // paths lie on one file system.
    EXPECT_EQ(a.st_ino, b.st_ino);
    // An existing destination is refused.
    EXPECT_FALSE(FileVersion::linkTree(dir_.filePath("From"), dir_.filePath("To"), QString(), &error));
    EXPECT_TRUE(error);
}

TEST_F(FileVersionTest, AnExchangeSwapsAFolderForAFileAndPutsANewItemInPlace) {
    write("new/inside", "folder");
    write("target", "file");
    bool replaced = false;
    QString reason;
    // The two paths trade contents: the folder is now at "target" and the old file at "new", where
    // the caller can still reach it.
    ASSERT_TRUE(FileVersion::exchangeItem(dir_.filePath("new"), dir_.filePath("target"), &replaced, &reason));
    EXPECT_TRUE(replaced);
    EXPECT_EQ(read(dir_.filePath("target/inside")), "folder");
    EXPECT_EQ(read(dir_.filePath("new")), "file");
    write("other", "x");
    // Nothing is at "fresh", so the item just moves there. The flag was true from the call before,
    // so it must be written in this case too.
    ASSERT_TRUE(FileVersion::exchangeItem(dir_.filePath("other"), dir_.filePath("fresh"), &replaced, &reason));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(read(dir_.filePath("fresh")), "x");
}
