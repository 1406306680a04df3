/*
 * Zips and unzips a small document package on real files and compares the results as sorted lists
 * of relative paths. The fixture builds the package under a temporary root and points the
 * temporary location of KivDirectoryUtility below that same root, so whatever the zipping code
 * leaves behind can be listed. Ordinary archives come from MVDocumentZipArchive or MVZipArchive,
 * while writeArchive() calls minizip directly so that a test can choose entry names and modes
 * freely. The refusal tests then look at both the error and the folder contents.
 */
#include "app/documents/MVDocumentZipArchive.h"
#include "app/documents/MVZipArchive.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVDocumentError.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT returns only from this helper, so the calling test goes on with the failure
// recorded. The parent folders are made first because opening a file for writing does not create
// them.
void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every path below `root`, directories ending in '/'.
QStringList tree(const QString& root) {
    QStringList paths;
    // Without Hidden and System, dot files and links to missing targets would be left out, and a
    // comparison could pass although such an entry had been written.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        paths << base.relativeFilePath(path) + (QFileInfo(path).isDir() ? "/" : "");
    }
    // QDirIterator promises no order, so two equal folders could otherwise give unequal lists.
    paths.sort();
    return paths;
}

struct RawEntry {
    QByteArray name;
    QByteArray contents;
    // Entries that name no mode are regular files. With S_IFLNK the entry is a symbolic link and
    // its contents are the link's target.
    unsigned mode = S_IFREG | 0644;
};

// An archive written entry by entry, names and modes exactly as given.
void writeArchive(const QString& path, const std::vector<RawEntry>& entries) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const RawEntry& entry : entries) {
        zip_fileinfo info{};
        // The Unix mode sits in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000.
        info.external_fa = static_cast<uLong>(entry.mode) << 16;
        // Method 0 stores the bytes uncompressed. The value 3 << 8 names Unix as the creating
        // system, which is what makes the upper half of external_fa readable as a mode.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                          0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.contents.constData(), static_cast<unsigned>(entry.contents.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory; until then the file cannot be opened as an archive.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class MVDocumentZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QDir(testsupport::makeTemporaryDirectory());
        KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
        locations.temporary = root_.filePath("tmp");
        // The locations are set through a static call and outlast the fixture object, so
        // TearDown() has to reset them for the tests that follow.
        KivDirectoryUtility::setLocations(locations);
        package_ = root_.filePath("work/Painting.morvessan");
        writeFile(package_ + "/Data/data.json", "{\"width\": 4}");
        writeFile(package_ + "/Data/DocumentIdentifier", "ROOT-ID");
        // 70000 bytes is more than 65536, so copying that stopped after one 64 KiB block would
        // lose the tail and fail the content comparison.
        writeFile(package_ + "/QuickLook/Preview.png", QByteArray(70000, '\x7f'));
        // An empty folder has no file whose path would bring it back, so it survives the round
        // trip only if the archive carries an entry for the folder itself.
        ASSERT_TRUE(QDir().mkpath(package_ + "/Layers"));
    }
    void TearDown() override { KivDirectoryUtility::reset(); }

    QDir root_;
    QString package_;
};

TEST_F(MVDocumentZipArchiveTest, ZipsStoredWithoutTopFolderAndUnzipsToTheSameEntries) {
    Error error;
    const QUrl zipped = MVDocumentZipArchive::zipMorvessanFileAtURL(QUrl::fromLocalFile(package_), &error);
    ASSERT_FALSE(zipped.isEmpty()) << error.localizedDescription().toStdString();
    EXPECT_EQ(QFileInfo(zipped.toLocalFile()).fileName(), "Painting-Temporary-Zipped.morvessan");
    EXPECT_TRUE(MVDocumentZipArchive::isDocumentInZipFormat(zipped));
    EXPECT_FALSE(MVDocumentZipArchive::isDocumentInZipFormat(QUrl::fromLocalFile(package_)));

    // Stored entries, every path starting with a package folder.
    unzFile zip = unzOpen64(QFile::encodeName(zipped.toLocalFile()).constData());
    ASSERT_NE(zip, nullptr);
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[256] = {};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(info.compression_method, 0u) << name;
        // Folder entries such as "Layers/" match as well, thanks to their trailing slash. A
        // leading "Painting.morvessan/" would not, which is how a kept top folder would show up.
        EXPECT_TRUE(QString(name).contains(QRegularExpression("^(Data|Layers|QuickLook)/"))) << name;
    }
    unzClose(zip);

    const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(zipped, &error);
    ASSERT_FALSE(unzipped.isEmpty()) << error.localizedDescription().toStdString();
    // Each step adds its own suffix to the base name it is given, so the name of the zipped copy
    // is still visible inside that of the unzipped one.
    EXPECT_EQ(QFileInfo(unzipped.toLocalFile()).fileName(), "Painting-Temporary-Zipped-Temporary-Unzipped.morvessan");
    EXPECT_EQ(tree(unzipped.toLocalFile()), tree(package_));
    QFile preview(unzipped.toLocalFile() + "/QuickLook/Preview.png");
    ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
    EXPECT_EQ(preview.readAll(), QByteArray(70000, '\x7f'));
}

// When the archive holds a single top folder with the file's own name, that folder is the result.
// Its name therefore gets no suffix, unlike in the round trip above.
TEST_F(MVDocumentZipArchiveTest, OpensAnArchiveWhoseOneFolderIsNamedLikeTheFile) {
    const QString zipPath = root_.filePath("shared/Painting.morvessan");
    ASSERT_TRUE(QDir().mkpath(root_.filePath("shared")));
    ASSERT_TRUE(MVZipArchive::createZipFileAtPath(zipPath, package_, true, -1));

    Error error;
    const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(QUrl::fromLocalFile(zipPath), &error);
    ASSERT_FALSE(unzipped.isEmpty());
    EXPECT_EQ(QFileInfo(unzipped.toLocalFile()).fileName(), "Painting.morvessan");
    EXPECT_EQ(tree(unzipped.toLocalFile()), tree(package_));
    // The second argument is the folder that holds the unzipped package, not the package itself.
    EXPECT_TRUE(MVDocumentZipArchive::doesDocument(QUrl::fromLocalFile(zipPath),
                                                   QUrl::fromLocalFile(QFileInfo(unzipped.toLocalFile()).path())));
}

// The wanted entry is given by its bare file name, without "Data/". Only it and its parent folder
// may appear: data.json from the same folder, the preview and the empty Layers must all be absent.
TEST_F(MVDocumentZipArchiveTest, StopsAfterTheWantedEntryAndCountsThatAsSuccess) {
    Error error;
    const QUrl zipped = MVDocumentZipArchive::zipMorvessanFileAtURL(QUrl::fromLocalFile(package_), &error);
    const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(zipped, "DocumentIdentifier", &error);
    ASSERT_FALSE(unzipped.isEmpty());
    EXPECT_EQ(tree(unzipped.toLocalFile()), QStringList({"Data/", "Data/DocumentIdentifier"}));
}

TEST_F(MVDocumentZipArchiveTest, RefusesHostileArchivesWithoutWritingAnything) {
    // Each archive has one entry that would lead out of the target: a climbing path, a climb
    // behind a real folder, an absolute path, a link to the root, and a file placed through such a
    // link. "Data/../../escaped.txt" comes down to "../escaped.txt". The first four begin with an
    // ordinary entry, so writing entries until the bad one turns up would leave a Data folder
    // behind.
    const std::vector<std::vector<RawEntry>> archives = {
        {{"Data/data.json", "{}"}, {"../escaped.txt", "x"}},
        {{"Data/data.json", "{}"}, {"Data/../../escaped.txt", "x"}},
        {{"Data/data.json", "{}"}, {QFile::encodeName(root_.filePath("escaped.txt")), "x"}},
        {{"Data/data.json", "{}"}, {"Data/link", QFile::encodeName(root_.path()), S_IFLNK | 0777}},
        {{"Layers", QFile::encodeName(root_.path()), S_IFLNK | 0777}, {"Layers/escaped.txt", "x"}},
    };
    int number = 0;
    for (const auto& entries : archives) {
        const QString path = root_.filePath(QString("hostile%1/Painting.morvessan").arg(++number));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeArchive(path, entries);
        // Taken after the archive is written, so that the archive and its folder are in both
        // lists.
        const QStringList before = tree(root_.path());

        Error error;
        EXPECT_TRUE(MVDocumentZipArchive::unzipMorvessanFileAtURL(QUrl::fromLocalFile(path), &error).isEmpty())
            << number;
        EXPECT_EQ(error.domain(), MVZipArchive::ErrorDomain) << number;
        EXPECT_EQ(error.code(), MVZipArchive::ErrorCodeUnsafeEntry) << number;
        // Only the new temporary folder may have come (and stays empty).
        QStringList after = tree(root_.path());
        // The temporary folder is listed as "tmp/" and is dropped as well, since unzipping may
        // create it. Its contents are checked separately below.
        after.removeIf([](const QString& p) { return p.startsWith("tmp/"); });
        QStringList expected = before;
        expected.removeIf([](const QString& p) { return p.startsWith("tmp/"); });
        EXPECT_EQ(after, expected) << number;
        EXPECT_TRUE(tree(root_.filePath("tmp")).filter("Data").isEmpty()) << number;
        EXPECT_FALSE(QFile::exists(root_.filePath("escaped.txt")));
    }
}

TEST_F(MVDocumentZipArchiveTest, ADamagedArchiveFailsAndLeavesNoUnzippedCopy) {
    const QString path = root_.filePath("Broken.morvessan");
    // The file starts with the signature of a zip entry but has no central directory, so it looks
    // like an archive by its first bytes and still cannot be opened.
    writeFile(path, QByteArray("PK\x03\x04", 4) + QByteArray(100, 'z'));
    Error error;
    EXPECT_TRUE(MVDocumentZipArchive::unzipMorvessanFileAtURL(QUrl::fromLocalFile(path), &error).isEmpty());
    EXPECT_EQ(error.code(), MVZipArchive::ErrorCodeFailedOpenZipFile);
    EXPECT_TRUE(tree(root_.filePath("tmp")).filter("Unzipped").isEmpty());
}

}  // namespace
