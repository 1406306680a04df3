#include "KivImageDocumentTest.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "platform/FileLock.h"
#include "platform/FileVersion.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <csignal>
#include <functional>
#include <iostream>

namespace {

using documenttests::fileBytes;
using documenttests::writeFileBytes;

// Saves of documents on the engine's image when the file system fails them
// or another program changed the file: no stroke is lost, and what is saved
// is always one side's whole state.
class MVDocumentLayerSaveTest : public documenttests::KivImageDocumentTest {
protected:
    void SetUp() override {
        KivImageDocumentTest::SetUp();
        MVDocumentController::resetSharedDocumentController();
        MVDocumentController::sharedDocumentController()->setConflictResolutionPresenter(
            [this](const QUrl& url, std::function<void(bool)>) { resolverShownFor_.push_back(url); });
    }
    void TearDown() override {
        KivImageDocumentTest::TearDown();
        MVDocumentController::resetSharedDocumentController();
    }

    // A 256 x 256 document of two layers, noise below (which no file
    // compresses) and a small stroke above, saved.
    std::shared_ptr<MVDocument> savedTwoLayerDocument(const QUrl& url) {
        const auto image = KivImage3::initWithSize(CGSizeMake(256, 256));
        const auto below = KivLayer3::initWithImage(image);
        const auto above = KivLayer3::initWithImage(image);
        stroke(*below, CGRectMake(0, 0, 256, 256), 1);
        stroke(*above, CGRectMake(10, 10, 20, 20), 2);
        image->rootLayers()->attachMerger(below, 0);
        image->rootLayers()->attachMerger(above, 1);
        auto document = MVDocument::initWithFileURL(url, MVDocumentKivImage::initWithKivImage(image));
        documents_.push_back(document);
        EXPECT_TRUE(save(document, Document::SaveForCreating));
        return document;
    }
    static QString layerFile(const std::shared_ptr<MVDocument>& document, std::size_t index) {
        return document->fileURL().toLocalFile() + "/Layers/" + layerAt(document, index)->identifier() + ".bmp.lz4";
    }
    // Every layer's pixels as a fresh reading of the file gives them.
    std::vector<std::vector<uint8_t>> reopenedPixels(const QUrl& url) { return layerPixels(opened(url)); }

    std::vector<QUrl> resolverShownFor_;
};

// How a save fails, and how the painter makes room afterwards.
struct Failure {
    const char* name;
    std::function<bool()> fail;  // false: not possible here (no right to mount)
    std::function<void()> makeRoom;
    // Short of room for the earlier version, a save drops older versions and then that one
    // rather than fail; a package that cannot be written fails the save.
    bool saveFails;
};

TEST_F(MVDocumentLayerSaveTest, EveryStrokeBeforeAFailedSaveIsInTheNextSave) {
    const QString smallDisk = dir_.filePath("small");
    const QString blocked = dir_.filePath("blocked");
    const Failure failures[] = {
        // Keeping the earlier version (a zipped copy of the package) finds
        // the disk of the temporary files full.
        {"disk full",
         [&] {
             if (!QDir().mkpath(smallDisk) ||
                 ::mount("tmpfs", QFile::encodeName(smallDisk).constData(), "tmpfs", 0, "size=4m") != 0)
                 return false;
             documenttests::setTemporaryFolder(smallDisk + "/tmp");
             struct statvfs space {};
             if (::statvfs(QFile::encodeName(smallDisk).constData(), &space) != 0) return false;
             const qint64 filled = qint64(space.f_bavail) * qint64(space.f_frsize) - 96 * 1024;
             QFile filler(smallDisk + "/filler");
             return filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(filled, 'x')) == filled;
         },
         [&] { QFile::remove(smallDisk + "/filler"); },
         false},
        // No file may grow past 600 KB: every file of the package fits, the
        // zipped earlier version does not.
        {"file size limit",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{600 * 1024, RLIM_INFINITY};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         [] {
             const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
             (void)::setrlimit(RLIMIT_FSIZE, &limit);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         false},
        // No file may grow past 1 KB: the package's own files cannot be written.
        {"file size limit below the package's files",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{1024, RLIM_INFINITY};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         [] {
             const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
             (void)::setrlimit(RLIMIT_FSIZE, &limit);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         true},
        // A file where the temporary folder should be.
        {"unusable temporary folder",
         [&] {
             documenttests::setTemporaryFolder(blocked);
             return writeFileBytes(blocked, "a file");
         },
         [&] { QFile::remove(blocked); },
         false},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const auto document = savedTwoLayerDocument(url_);
        stroke(*layerAt(document, 0), CGRectMake(100, 100, 64, 64), 3);
        stroke(*layerAt(document, 1), CGRectMake(30, 200, 40, 8), 4);
        document->updateChangeCount(Document::ChangeDone);
        const std::vector<std::vector<uint8_t>> painted = layerPixels(document);

        if (!failure.fail()) {
            failure.makeRoom();
            ::umount2(QFile::encodeName(smallDisk).constData(), MNT_DETACH);
            documenttests::setTemporaryFolder(dir_.filePath("tmp"));
            std::cout << "[ SKIPPED  ] " << failure.name << ": cannot be arranged here\n";
            continue;
        }
        EXPECT_EQ(save(document, Document::SaveForOverwriting), !failure.saveFails);
        EXPECT_EQ(document->hasUnsavedChanges(), failure.saveFails);
        failure.makeRoom();
        EXPECT_TRUE(save(document, Document::SaveForOverwriting));
        EXPECT_FALSE(document->hasUnsavedChanges());

        EXPECT_EQ(reopenedPixels(url_), painted);
        ::umount2(QFile::encodeName(smallDisk).constData(), MNT_DETACH);
        documenttests::setTemporaryFolder(dir_.filePath("tmp"));
        ASSERT_TRUE(FileVersion::removeItem(url_.toLocalFile()));
    }
}

TEST_F(MVDocumentLayerSaveTest, ALayerFileChangedOnDiskIsWrittenFromMemoryAndTheOtherStateKeptAsAConflict) {
    struct Change {
        const char* name;
        std::function<QByteArray(const QByteArray& file, const QByteArray& otherLayersFile)> bytes;
        bool keepTime;  // the same size and time: only the contents tell
    };
    const Change changes[] = {
        {"another copy's file", [](const QByteArray&, const QByteArray& other) { return other; }, false},
        {"cut in half", [](const QByteArray& file, const QByteArray&) { return file.left(file.size() / 2); }, false},
        {"garbage of the same size and time",
         [](const QByteArray& file, const QByteArray&) { return QByteArray(file.size(), '\x5a'); }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        resolverShownFor_.clear();
        const auto document = savedTwoLayerDocument(url_);
        const std::vector<std::vector<uint8_t>> ours = layerPixels(document);
        const QString below = layerFile(document, 0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(below).constData(), &before), 0);
        const QByteArray theirs = change.bytes(fileBytes(below), fileBytes(layerFile(document, 1)));
        ASSERT_TRUE(writeFileBytes(below, theirs));
        if (change.keepTime) {
            const timespec times[] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(below).constData(), times, 0), 0);
        }

        // Only the layer above changed here; the one below must not be taken from the file.
        stroke(*layerAt(document, 1), CGRectMake(50, 50, 10, 10), 5);
        ASSERT_TRUE(save(document, Document::SaveForOverwriting));
        const std::vector<std::vector<uint8_t>> painted = layerPixels(document);
        EXPECT_EQ(reopenedPixels(url_), painted);
        EXPECT_EQ(painted[0], ours[0]);
        // The state another program left is kept whole, and the painter is asked.
        EXPECT_TRUE(document->documentState() & Document::StateInConflict);
        EXPECT_EQ(resolverShownFor_, std::vector<QUrl>{url_});
        const QList<FileVersion> conflicts = FileVersion::unresolvedConflictVersionsOfItemAtURL(url_);
        ASSERT_EQ(conflicts.size(), 1);
        const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(conflicts.first().url, nullptr);
        EXPECT_EQ(fileBytes(unzipped.toLocalFile() + "/Layers/" + QFileInfo(below).fileName()), theirs);
        ASSERT_TRUE(FileVersion::removeItem(url_.toLocalFile()));
    }
}

TEST_F(MVDocumentLayerSaveTest, TwoChangedCopiesStayWholeOneAsTheFileTheOtherAsTheConflict) {
    const auto here = savedTwoLayerDocument(url_);
    // The same document on another machine, changed there on the layer below.
    const QUrl elsewhere = QUrl::fromLocalFile(dir_.filePath("Elsewhere.morvessan"));
    ASSERT_TRUE(copyTree(url_.toLocalFile(), elsewhere.toLocalFile()));
    const auto there = opened(elsewhere);
    stroke(*layerAt(there, 0), CGRectMake(0, 0, 128, 128), 6);
    ASSERT_TRUE(save(there, Document::SaveForOverwriting));
    const std::vector<std::vector<uint8_t>> theirs = layerPixels(there);
    // Here the layer above changes, and the sync tool puts their file in place.
    stroke(*layerAt(here, 1), CGRectMake(128, 128, 128, 128), 7);
    const std::vector<std::vector<uint8_t>> ours = layerPixels(here);
    ASSERT_TRUE(FileVersion::removeItem(url_.toLocalFile()));
    ASSERT_TRUE(copyTree(elsewhere.toLocalFile(), url_.toLocalFile()));

    ASSERT_TRUE(save(here, Document::SaveForOverwriting));
    EXPECT_TRUE(here->documentState() & Document::StateInConflict);
    EXPECT_EQ(reopenedPixels(url_), ours);
    const QList<FileVersion> conflicts = FileVersion::unresolvedConflictVersionsOfItemAtURL(url_);
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(reopenedPixels(conflicts.first().url), theirs);
}

TEST_F(MVDocumentLayerSaveTest, TheZippedExportAfterAFailedAutosaveHoldsWhatThePainterSees) {
    const auto saved = savedTwoLayerDocument(url_);
    ASSERT_TRUE(wait([&](Document::Completion c) { saved->closeWithCompletionHandler(std::move(c)); }));
    const auto controller = MVDocumentController::sharedDocumentController();
    std::shared_ptr<MVDocument> document;
    controller->openDocumentAtURL(url_, [&](std::shared_ptr<MVDocument> made, const Error&) { document = made; });
    MainQueue::shared().drain();
    ASSERT_TRUE(document);
    documents_.push_back(document);
    stroke(*layerAt(document, 1), CGRectMake(0, 0, 64, 64), 8);
    document->updateChangeCount(Document::ChangeDone);
    const std::vector<std::vector<uint8_t>> painted = layerPixels(document);

    // Another copy of the program holds the file: the autosave cannot have it.
    FileLock::setWaitBound(0);
    FileLock holder;
    ASSERT_TRUE(holder.lock(url_, FileLock::Exclusive, nullptr));
    const QUrl exported = QUrl::fromLocalFile(dir_.filePath("Export/Painting.morvessan"));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("Export")));
    EXPECT_TRUE(wait([&](Document::Completion c) { controller->zipDocument(url_, exported, std::move(c)); }));
    holder.unlock();
    FileLock::setWaitBound(10);

    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_TRUE(MVDocumentZipArchive::isDocumentInZipFormat(exported));
    EXPECT_EQ(reopenedPixels(exported), painted);
    EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(exported).isEmpty());
}

}  // namespace
