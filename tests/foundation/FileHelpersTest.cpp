/*
 * Runs the file, folder, URL and bookmark helpers against real items in temporary directories, and
 * the purely textual ones on made-up paths. The TemporarySave fixture redirects the locations of
 * KivDirectoryUtility before a test and resets them afterwards, whereas the FileHelpers tests make
 * a directory themselves when they need one. Failure is mostly reported by an empty path or URL,
 * by std::nullopt or through an optional Error, and the tests check these along with the state
 * left on disk.
 */
#include "foundation/KivDirectoryUtility.h"
#include "foundation/NSDataTemporarySave.h"
#include "foundation/NSFileManagerDirectory.h"
#include "foundation/NSStringFullPathExtension.h"
#include "foundation/NSURLBookmark.h"
#include "foundation/NSURLFileSize.h"
#include "foundation/NSURLFileSystemResource.h"
#include "foundation/NSURLFileURL.h"
#include "foundation/NSURLFilename.h"
#include "foundation/NSURLRelationship.h"
#include "foundation/NSURLTrailingSlash.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The assertion leaves just this function, so a calling test goes on after a failed open and fails
// at its later checks. The file is closed on return, before the caller looks at it.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so this tells missing from present only when some
// content is expected.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TemporarySave : public ::testing::Test {
protected:
    // The locations are shared by the whole process, hence the reset in TearDown. The temporary
    // path must be asked for after setLocations, since it follows from the locations set there.
    void SetUp() override {
        const QString root = testsupport::makeTemporaryDirectory();
        KivDirectoryUtility::setLocations({root + "/Documents", root + "/Library", root + "/Data", root + "/Cache",
                                           root + "/tmp", 0});
        temporary = KivDirectoryUtility::temporaryDirectory().toLocalFile();
    }
    void TearDown() override { KivDirectoryUtility::reset(); }
    QString temporary;
};

TEST_F(TemporarySave, WritesIntoTheTemporaryDirectoryAndItsSubdirectories) {
    const QString plain = saveInTemporaryDirectoryWithName("abc", "channel.raw", QString());
    EXPECT_EQ(plain, temporary + "/channel.raw");
    EXPECT_EQ(read(plain), "abc");
    // The subfolder does not exist yet, so saving has to create it.
    const QString nested = saveInTemporaryDirectoryWithName("def", "pattern.raw", "PSD Import");
    EXPECT_EQ(nested, temporary + "/PSD Import/pattern.raw");
    EXPECT_EQ(read(nested), "def");

    deleteTemporaryDirectory("PSD Import");
    EXPECT_FALSE(QFileInfo::exists(temporary + "/PSD Import"));
    deleteTemporaryDirectory(QString());  // nothing to do
    // A null folder name must not be taken for the temporary directory itself, or this file would
    // be deleted with it.
    EXPECT_TRUE(QFileInfo::exists(plain));
}

TEST_F(TemporarySave, AFailedWriteReturnsNoPath) {
    // A plain file already bears the folder's name, so the folder cannot be created and the save
    // has nowhere to write.
    write(temporary + "/Blocked", "a file where the folder should be");
    Error error;
    EXPECT_TRUE(saveInTemporaryDirectoryWithName("abc", "channel.raw", "Blocked", &error).isEmpty());
    EXPECT_TRUE(error.isValid());
    EXPECT_EQ(error.code(), 512);

    // Mode 0500 lets the owner list and enter the folder but not create files in it, so here the
    // folder exists and the write itself fails.
    QDir().mkdir(temporary + "/Locked");
    ::chmod(QFile::encodeName(temporary + "/Locked").constData(), 0500);
    // Permission bits alone do not settle the matter, so the probe tries to create a file.
    const bool writable = QFileInfo(temporary + "/Locked").isWritable() &&
                          QFile(temporary + "/Locked/probe").open(QIODevice::WriteOnly);
    if (!writable) {  // (a privileged user can write anyway)
        EXPECT_TRUE(saveInTemporaryDirectoryWithName("abc", "channel.raw", "Locked").isEmpty());
    }
    ::chmod(QFile::encodeName(temporary + "/Locked").constData(), 0700);
}

TEST_F(TemporarySave, NamesFromFilesCannotLeaveTheTemporaryDirectory) {
    // Slashes in the file name become dashes, which turns ../../escape into the single component
    // ..-..-escape.
    const QString path = saveInTemporaryDirectoryWithName("x", "../../escape", "..");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(temporary + "/"));
    EXPECT_EQ(QFileInfo(path).fileName(), "..-..-escape");
    deleteTemporaryDirectory("..");  // the same mapping: removes that folder, nothing above
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(temporary).isDir());
}

TEST(FileHelpers, CreateDirectoryWithIntermediatesOrFail) {
    const QString dir = testsupport::makeTemporaryDirectory();
    const QUrl deep = QUrl::fromLocalFile(dir + "/a/b/c");
    // Success hands back the URL that was passed in, also when the directory exists already;
    // failure gives an empty URL.
    EXPECT_EQ(createDirectoryAtURL(deep), deep);
    EXPECT_EQ(createDirectoryAtURL(deep), deep);  // already there
    write(dir + "/file", "x");
    // A plain file cannot be a parent directory, and an https URL names no local path to create.
    EXPECT_TRUE(createDirectoryAtPath(dir + "/file/sub").isEmpty());
    EXPECT_TRUE(createDirectoryAtURL(QUrl("https://example.org/x")).isEmpty());
}

TEST(FileHelpers, SizesOfFilesAndFolders) {
    const QString dir = testsupport::makeTemporaryDirectory();
    QDir().mkdir(dir + "/empty");
    // An empty folder measures 0 while a missing item has no size, so callers can tell them apart.
    EXPECT_EQ(calculateFileSize(QUrl::fromLocalFile(dir + "/empty")), 0u);
    EXPECT_EQ(calculateFileSize(QUrl::fromLocalFile(dir + "/missing")), std::nullopt);
    QDir().mkpath(dir + "/doc/Layers");
    write(dir + "/doc/data.json", QByteArray(100, 'a'));
    write(dir + "/doc/Layers/1.bmp.lz4", QByteArray(1000, 'b'));
    EXPECT_EQ(calculateFileSize(QUrl::fromLocalFile(dir + "/doc/data.json")), 100u);
    // The sum is 100 + 1000 bytes of files plus the own size of the Layers folder. That size
    // depends on the file system, so it is read here instead of being written as a number. The own
    // size of the outer folder is not counted.
    const quint64 folderOwnSize = QFileInfo(dir + "/doc/Layers").size();
    EXPECT_EQ(calculateFileSize(QUrl::fromLocalFile(dir + "/doc")), 1100u + folderOwnSize);
}

TEST(FileHelpers, KindsOfItems) {
    const QString dir = testsupport::makeTemporaryDirectory();
    // Both are empty directories that differ in name alone, so it is the extension that makes the
    // first a package. A package still counts as a directory.
    QDir().mkdir(dir + "/Sketch.morvessan");
    QDir().mkdir(dir + "/Folder");
    write(dir + "/file.png", "x");
    struct Case {
        QString name;
        bool file, directory, package;
    };
    const Case cases[] = {
        {"Sketch.morvessan", false, true, true},
        {"Folder", false, true, false},
        {"file.png", true, false, false},
        {"missing", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QUrl url = QUrl::fromLocalFile(dir + "/" + c.name);
        EXPECT_EQ(isFile(url), c.file);
        EXPECT_EQ(isDirectory(url), c.directory);
        EXPECT_EQ(isPackage(url), c.package);
    }
}

TEST(FileHelpers, NamesAndExtensions) {
    // The full extension starts at the first dot of the last path component, so the dot in dir.d
    // does not count, nor does the leading dot of .hidden. The filename helper below strips just
    // the last extension: a.bmp.lz4 becomes a.bmp.
    EXPECT_EQ(fullPathExtension("a.bmp.lz4"), "bmp.lz4");
    EXPECT_EQ(stringByDeletingFullPathExtension("a.bmp.lz4"), "a");
    EXPECT_EQ(stringByDeletingFullPathExtension("Layers/a.bmp.lz4"), "Layers/a");
    EXPECT_EQ(fullPathExtension("dir.d/name"), "");
    EXPECT_EQ(stringByDeletingFullPathExtension(".hidden"), ".hidden");
    EXPECT_EQ(fullPathExtension("name"), "");
    EXPECT_EQ(filename(QUrl::fromLocalFile("/Folder/Sketch.morvessan")), "Sketch");
    EXPECT_EQ(filename(QUrl::fromLocalFile("/Folder/a.bmp.lz4")), "a.bmp");
    EXPECT_EQ(filename(QUrl("file:///Folder/Sketch.morvessan/")), "Sketch");
}

TEST(FileHelpers, TrailingSlashesAndEqualFileURLs) {
    EXPECT_TRUE(hasTrailingSlash(QUrl("file:///a/b/")));
    EXPECT_EQ(URLByDeletingTrailingSlash(QUrl("file:///a/b/")), QUrl("file:///a/b"));
    EXPECT_EQ(URLByDeletingTrailingSlash(QUrl("file:///a/b")), QUrl("file:///a/b"));
    EXPECT_EQ(URLByAppendingTrailingSlash(QUrl("file:///a/b")), QUrl("file:///a/b/"));
    EXPECT_EQ(URLByAppendingTrailingSlash(QUrl("file:///a/b/")), QUrl("file:///a/b/"));
    // Dots are resolved in the path before comparing; /a/c/../b equals /a/b without either being
    // created here.
    EXPECT_TRUE(isEqualToFileURL(QUrl::fromLocalFile("/a/./b"), QUrl::fromLocalFile("/a/b")));
    EXPECT_TRUE(isEqualToFileURL(QUrl::fromLocalFile("/a/c/../b"), QUrl::fromLocalFile("/a/b")));
    EXPECT_FALSE(isEqualToFileURL(QUrl::fromLocalFile("/a/b"), QUrl::fromLocalFile("/a/c")));
}

TEST(FileHelpers, FolderContainsItem) {
    const QString dir = testsupport::makeTemporaryDirectory();
    QDir().mkpath(dir + "/Docs/Sub");
    const QUrl docs = QUrl::fromLocalFile(dir + "/Docs");
    // The item need not exist, but the folder must, as the last check shows. Paths are compared by
    // whole components after resolving dots: Docs2 merely shares a prefix with Docs, and Docs/../a
    // lies beside it. A folder does not contain itself.
    EXPECT_TRUE(contains(docs, QUrl::fromLocalFile(dir + "/Docs/Sub/Sketch.morvessan")));
    EXPECT_TRUE(contains(docs, QUrl::fromLocalFile(dir + "/Docs/Sub/../a")));
    EXPECT_FALSE(contains(docs, docs));
    EXPECT_FALSE(contains(docs, QUrl::fromLocalFile(dir + "/Docs2/a")));
    EXPECT_FALSE(contains(docs, QUrl::fromLocalFile(dir + "/Docs/../a")));
    Error error;
    EXPECT_FALSE(contains(QUrl::fromLocalFile(dir + "/Missing"), docs, &error));
    EXPECT_TRUE(error.isValid());
}

TEST(FileHelpers, BookmarksOfLocalFiles) {
    const QString dir = testsupport::makeTemporaryDirectory();
    // The length matters: base64 makes 4 characters of 3 bytes, so a line of 64 holds 48 bytes and
    // a longer bookmark must wrap.
    const QString path = dir + "/A folder with a rather long name to need two lines/Sketch.morvessan";
    QDir().mkpath(path);
    EXPECT_EQ(bookmarkCreationOptions(), 1024);
    EXPECT_EQ(bookmarkResolutionOptions(), 256);

    const QString bookmark = MVBookmarkStringFromURL(QUrl::fromLocalFile(path));
    ASSERT_FALSE(bookmark.isEmpty());
    EXPECT_TRUE(bookmark.contains("\r\n"));
    for (const QString& line : bookmark.split("\r\n")) EXPECT_LE(line.size(), 64);
    EXPECT_EQ(MVURLFromBookmarkString(bookmark).toLocalFile(), path);
    // Starting from true proves that resolving writes the flag.
    bool stale = true;
    EXPECT_EQ(MVURLFromBookmarkData(MVBookmarkDataFromURL(QUrl::fromLocalFile(path)), &stale).toLocalFile(), path);
    EXPECT_FALSE(stale);

    EXPECT_TRUE(MVURLFromBookmarkString("!!!! ????").isEmpty());
    EXPECT_TRUE(MVURLFromBookmarkString("bm90IGEgcGF0aA==").isEmpty());  // "not a path"
    EXPECT_TRUE(MVURLFromBookmarkString(QString()).isEmpty());
    EXPECT_TRUE(MVBookmarkStringFromURL(QUrl()).isEmpty());
    EXPECT_TRUE(MVBookmarkStringFromURL(QUrl::fromLocalFile(dir + "/missing")).isEmpty());
    // The path was made as a directory, hence the recursive removal. The same string that resolved
    // above must now give an empty URL.
    QDir(path).removeRecursively();
    EXPECT_TRUE(MVURLFromBookmarkString(bookmark).isEmpty());  // the item has gone
}

}  // namespace
