/*
 * Follows the earlier states that saving a document leaves behind: how they are kept, restored,
 * thinned, bounded in size and left out of exports, and how a change by another program turns into
 * a conflict. Each saved state is painted in a colour of its own, so reading a version back tells
 * which save it came from. Conflicts are made by a real second process, while a held file, a long
 * span of time and a lack of room are brought about with a lock, replaced clocks and a file-size
 * limit. Those clocks and limits belong to the whole process and have to be put back.
 */
#include "DocumentTestSupport.h"
#include "FakeDocumentImage.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentVersions.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/FileLock.h"
#include "platform/FileVersion.h"
#include "platform/FileVersionThinning.h"
#include "platform/MainQueue.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include <gtest/gtest.h>

namespace {

using documenttests::FakeImage;
using documenttests::paintedImage;
using documenttests::wait;

// The second program of the conflict test: this test program started again
// with the phase variable naming a document, which it opens, paints over
// with the colour given and saves.
const char* const ConflictPhaseVariable = "MORVESSAN_CONFLICT_PHASE_DOCUMENT";
// Must match the suite and test name of the second program below. With a mismatch the child would
// run no test, and the colour check after it would fail.
const char* const ConflictPhaseTest = "MVDocumentVersionsSecondProgram.ChangesTheDocumentAndSavesIt";

// Gives each test a folder, a document URL, and helpers that tell states apart by the colour of
// the pixel at 0, 0.
class MVDocumentVersionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = documenttests::prepareFakeDocumentsFolder();
        url_ = QUrl::fromLocalFile(dir_.filePath("docs/Painting.morvessan"));
    }
    void TearDown() override {
        MainQueue::shared().drain();
        // The shared controller may still hold a presenter that refers to a finished test's
        // locals.
        MVDocumentController::resetSharedDocumentController();
        MVDocumentImage::setReader(nullptr);
        KivDirectoryUtility::reset();
    }

    // Filling the pixels directly goes past the undo manager, so the change is counted by hand;
    // otherwise the document would not know that it has something to save.
    static void paint(const std::shared_ptr<MVDocument>& document, QRgb colour) {
        const_cast<FakeImage&>(static_cast<const FakeImage&>(*document->image())).pixels.fill(colour);
        document->updateChangeCount(Document::ChangeDone);
    }
    static QRgb colourOf(const std::shared_ptr<MVDocument>& document) {
        return static_cast<const FakeImage&>(*document->image()).pixels.pixel(0, 0);
    }
    static bool save(const std::shared_ptr<MVDocument>& document, Document::SaveOperation operation) {
        return wait([&](Document::Completion c) { document->saveToURL(document->fileURL(), operation, std::move(c)); });
    }
    // Always a new object, so the result comes from the file and any other open document keeps its
    // own view of it.
    static std::shared_ptr<MVDocument> open(const QUrl& url) {
        auto document = MVDocument::initWithFileURL(url);
        EXPECT_TRUE(wait([&](Document::Completion c) { document->openWithCompletionHandler(std::move(c)); }));
        return document;
    }
    // The colour a stored version holds, read as a new document of its own.
    QRgb colourOfVersion(const FileVersion& version) {
        // The counter gives each copy its own path, so reading several versions never meets an
        // earlier copy.
        const QUrl copy = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("copies/%1.morvessan").arg(++copies_)));
        QDir().mkpath(dir_.filePath("copies"));
        Error error;
        EXPECT_TRUE(MVDocumentVersions::createDocumentFromVersion(version, copy, &error))
            << error.localizedDescription().toStdString();
        const auto document = open(copy);
        // Zero is fully transparent, so a version without an image cannot pass for one of the
        // opaque test colours.
        return document->hasImage() ? colourOf(document) : 0;
    }
    // Keeps the order of the versions, so comparing with a list checks their order as well.
    QList<QRgb> coloursOf(const QList<FileVersion>& versions) {
        QList<QRgb> colours;
        for (const FileVersion& version : versions) colours.append(colourOfVersion(version));
        return colours;
    }

    // The package's files say they were saved at `time`, as a save then would have left them.
    static void stampPackage(const QUrl& url, const QDateTime& time) {
        QDirIterator files(url.toLocalFile(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The stored versions lie inside the package and must keep their own dates.
            if (path.contains("/" + FileVersion::VersionsFolderName + "/")) continue;
            QFile file(path);
            // Qt sets a file's times only while it is open; ReadWrite leaves the contents as they
            // are, where WriteOnly would empty the file.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
    }
    // Adds up the document alone, without the versions stored inside it.
    static qint64 bytesOfPackage(const QUrl& url) {
        qint64 bytes = 0;
        QDirIterator files(url.toLocalFile(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.contains("/" + FileVersion::VersionsFolderName + "/")) bytes += QFileInfo(path).size();
        }
        return bytes;
    }
    static qint64 bytesOfVersions(const QList<FileVersion>& versions) {
        qint64 bytes = 0;
        for (const FileVersion& version : versions) bytes += FileVersionThinning::sizeOfVersion(version);
        return bytes;
    }

    QDir dir_;
    QUrl url_;
    int copies_ = 0;
};

const QRgb Red = qRgba(255, 0, 0, 255);
const QRgb Green = qRgba(0, 255, 0, 255);
const QRgb Blue = qRgba(0, 0, 255, 255);
const QRgb Yellow = qRgba(255, 255, 0, 255);

}  // namespace

TEST_F(MVDocumentVersionsTest, ThreeSavesKeepTwoEarlierStatesWhichRestoreAndGo) {
    // Both rounds use the same URL, so the file is removed at the end of each.
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "zipped" : "package");
        const auto document = MVDocument::initWithFileURL(url_, paintedImage(Red));
        ASSERT_TRUE(save(document, Document::SaveForCreating));
        if (zipped) {
            ASSERT_TRUE(wait([&](Document::Completion c) { document->zip(std::move(c)); }));
        }
        paint(document, Green);
        ASSERT_TRUE(save(document, Document::SaveForOverwriting));
        paint(document, Blue);
        ASSERT_TRUE(save(document, Document::SaveForOverwriting));
        EXPECT_FALSE(document->documentState() & Document::StateInConflict);
        EXPECT_EQ(MVDocumentZipArchive::isDocumentInZipFormat(url_), zipped);

        // The zipped save of the red state kept it once more.
        const QList<FileVersion> earlier = FileVersion::otherVersionsOfItemAtURL(url_);
        // Newest first. Saving green keeps red and saving blue keeps green; in the zipped round,
        // zipping had already replaced the red package and kept it, which gives the second red.
        const QList<QRgb> expected = zipped ? QList<QRgb>{Green, Red, Red} : QList<QRgb>{Green, Red};
        EXPECT_EQ(coloursOf(earlier), expected);
        ASSERT_GE(earlier.size(), 2);
        EXPECT_GE(earlier[0].modificationDate, earlier[1].modificationDate);
        for (const FileVersion& version : earlier) {
            EXPECT_FALSE(version.current);
            // A kept state has a file of its own, apart from the document.
            EXPECT_NE(version.url, url_);
            EXPECT_TRUE(version.hasThumbnail());
        }
        EXPECT_TRUE(FileVersion::unresolvedConflictVersionsOfItemAtURL(url_).isEmpty());

        // Restoring the oldest makes the file hold it; the state it replaced is kept.
        Error error;
        // The last in the list is the oldest, red in both rounds. The blue state it replaces must
        // then come first among the earlier ones, so that a restore can itself be undone.
        ASSERT_TRUE(MVDocumentVersions::replaceItemWithVersion(earlier.last(), url_, &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(colourOf(open(url_)), Red);
        EXPECT_EQ(MVDocumentZipArchive::isDocumentInZipFormat(url_), zipped);
        EXPECT_EQ(coloursOf(FileVersion::otherVersionsOfItemAtURL(url_)).first(), Blue);

        // Removes the kept states only; the document stays and still opens red.
        ASSERT_TRUE(FileVersion::removeOtherVersionsOfItemAtURL(url_, &error));
        EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(url_).isEmpty());
        EXPECT_EQ(colourOf(open(url_)), Red);
        ASSERT_TRUE(FileVersion::removeItem(url_.toLocalFile()));
    }
}

TEST_F(MVDocumentVersionsTest, AVersionThatCannotReplaceTheDocumentLeavesItAsItWas) {
    const auto document = MVDocument::initWithFileURL(url_, paintedImage(Red));
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    paint(document, Green);
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    // Taken while the version is still good: the entry goes on naming the file after its contents
    // are spoilt.
    FileVersion version = FileVersion::otherVersionsOfItemAtURL(url_).first();
    ASSERT_TRUE(documenttests::writeFileBytes(version.url.toLocalFile(), "not an archive"));
    Error error;
    EXPECT_FALSE(MVDocumentVersions::replaceItemWithVersion(version, url_, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(colourOf(open(url_)), Green);
    // The failed restore neither used up the version nor added the green state as another one.
    EXPECT_EQ(FileVersion::otherVersionsOfItemAtURL(url_).size(), 1);
    // No half-restored copy is left beside the document.
    EXPECT_TRUE(QDir(dir_.filePath("docs")).entryList({"*restoring*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(MVDocumentVersionsSecondProgram, ChangesTheDocumentAndSavesIt) {
    // In an ordinary run the variable is not set and the test steps aside; only the process
    // started by the conflict test goes on.
    if (!qEnvironmentVariableIsSet(ConflictPhaseVariable)) GTEST_SKIP() << "the second program's part of the conflict test";
    (void)documenttests::prepareFakeDocumentsFolder();
    // Works on the path it is given, which lies in the folder of the program that started it.
    auto document = MVDocument::initWithFileURL(QUrl::fromLocalFile(qEnvironmentVariable(ConflictPhaseVariable)));
    ASSERT_TRUE(wait([&](Document::Completion c) { document->openWithCompletionHandler(std::move(c)); }));
    const_cast<FakeImage&>(static_cast<const FakeImage&>(*document->image())).pixels.fill(Yellow);
    document->updateChangeCount(Document::ChangeDone);
    ASSERT_TRUE(wait([&](Document::Completion c) {
        document->saveToURL(document->fileURL(), Document::SaveForOverwriting, std::move(c));
    }));
    // There is no fixture here, so the reader and the folders are reset by hand.
    MVDocumentImage::setReader(nullptr);
    KivDirectoryUtility::reset();
}

TEST_F(MVDocumentVersionsTest, AChangeByAnotherProgramIsKeptAsAConflictWhenWeSave) {
    // Notes the URLs and never calls the function it is given, so the conflict stays unresolved
    // for the checks that follow.
    std::vector<QUrl> resolverShownFor;
    MVDocumentController::sharedDocumentController()->setConflictResolutionPresenter(
        [&](const QUrl& url, std::function<void(bool)>) { resolverShownFor.push_back(url); });

    const auto document = MVDocument::initWithFileURL(url_, paintedImage(Red));
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    paint(document, Blue);  // unsaved

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child gets the variable; the environment of this process is left alone.
    environment.insert(ConflictPhaseVariable, url_.toLocalFile());
    // The child inherits the environment. With the shard variables in place it would run only its
    // share of the tests and might leave out the one asked for.
    environment.remove("GTEST_SHARD_INDEX");
    environment.remove("GTEST_TOTAL_SHARDS");
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + ConflictPhaseTest});
    // In milliseconds: two minutes at most for the child.
    ASSERT_TRUE(other.waitForFinished(120000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardOutput().toStdString();
    // A skipped test also exits with 0, so the colour is what proves that the child saved. Opening
    // a separate document leaves ours unaware of the change.
    ASSERT_EQ(colourOf(open(url_)), Yellow);

    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    // The save goes through and our blue becomes the document; the other program's yellow is set
    // aside as the conflict, while red stays an ordinary earlier state.
    EXPECT_TRUE(document->documentState() & Document::StateInConflict);
    EXPECT_EQ(resolverShownFor, std::vector<QUrl>{url_});
    EXPECT_EQ(colourOf(open(url_)), Blue);
    const QList<FileVersion> conflicts = FileVersion::unresolvedConflictVersionsOfItemAtURL(url_);
    EXPECT_EQ(coloursOf(conflicts), QList<QRgb>{Yellow});
    EXPECT_EQ(coloursOf(FileVersion::otherVersionsOfItemAtURL(url_)), QList<QRgb>{Red});

    // Our next save meets the file as we left it: no further conflict.
    paint(document, Green);
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    // Still the one conflict from before: a later save neither adds another nor resolves it, and
    // the resolver is not shown again.
    EXPECT_EQ(FileVersion::unresolvedConflictVersionsOfItemAtURL(url_).size(), 1);
    EXPECT_EQ(resolverShownFor.size(), 1u);
}

TEST_F(MVDocumentVersionsTest, WhileAnotherProgramHoldsTheFileASaveOrReadFailsOnceTheBoundPassed) {
    const auto document = MVDocument::initWithFileURL(url_, paintedImage(Red));
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    paint(document, Blue);
    // Every look at the clock moves it a second on: the bound passes after a few attempts.
    double now = 0;
    // With a step of one second per look, the bound of 5 is reached after a few looks and the test
    // does not really wait.
    FileLock::setWaitClock([&now] { return now += 1.0; });
    FileLock::setWaitBound(5);
    FileLock other;
    // A separate lock object in this process takes the part of the other program.
    ASSERT_TRUE(other.lock(url_, FileLock::Exclusive, nullptr));

    EXPECT_FALSE(save(document, Document::SaveForOverwriting));
    EXPECT_EQ(document->lastWriteError().code(), EWOULDBLOCK);
    // A save that was refused must leave the change marked as unsaved, or it could be lost on
    // closing.
    EXPECT_TRUE(document->hasUnsavedChanges());
    auto reader = MVDocument::initWithFileURL(url_);
    // Stays empty if the completion never runs, which the assertion after draining would catch.
    std::optional<Error> readError;
    reader->openWithCompletionHandlerWithError([&](bool, const Error& error) { readError = error; });
    MainQueue::shared().drain();
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->code(), EWOULDBLOCK);
    EXPECT_FALSE(reader->hasImage());

    other.unlock();
    // The clock refers to a local variable and must not outlive it.
    FileLock::setWaitClock(nullptr);
    FileLock::setWaitBound(10);
    // The refused save did not touch the file, which still holds red.
    EXPECT_EQ(colourOf(open(url_)), Red);
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    EXPECT_EQ(colourOf(open(url_)), Blue);
    // Having had to wait is no conflict, since the file was not changed meanwhile.
    EXPECT_FALSE(document->documentState() & Document::StateInConflict);
}

// A month of saves: ten minutes apart for two hours, three hours apart for
// two days, then daily (the package's files stamped with the save's time). After every save the earlier states are those the
// schedule keeps, within four times the document's size (the newest always
// kept), and the newest is the state the save replaced.
TEST_F(MVDocumentVersionsTest, EarlierStatesAreThinnedWithAgeAndBoundedInSize) {
    QDateTime now = QDateTime::fromString("2026-06-01T08:00:00Z", Qt::ISODate);
    // The clock reads the variable anew at each call, so moving it on below is enough to age the
    // versions.
    MVDocumentVersions::setClock([&now] { return now; });
    ASSERT_TRUE(save(MVDocument::initWithFileURL(url_, paintedImage(qRgba(0, 0, 0, 255))), Document::SaveForCreating));
    stampPackage(url_, now);
    QList<qint64> minutes;
    // 12 steps of 10 minutes make two hours, 16 of 180 minutes make 48 hours, and 35 of 1440
    // minutes make 35 days: 63 saves in all.
    for (int i = 0; i < 12; ++i) minutes << 10;
    for (int i = 0; i < 16; ++i) minutes << 180;
    for (int i = 0; i < 35; ++i) minutes << 24 * 60;
    int saves = 0;
    for (const qint64 step : minutes) {
        SCOPED_TRACE(saves);
        now = now.addSecs(step * 60);
        // Opened anew: the times set on its files are what it read, not another program's change.
        const auto document = open(url_);
        // The red value is the number of the save, so each state can be recognised; 63 saves stay
        // well below the 255 that a channel can hold.
        paint(document, qRgba(++saves, 0, 0, 255));
        ASSERT_TRUE(save(document, Document::SaveForOverwriting));
        // Without this the files would carry the real time of the run, and the next save would
        // date the state it keeps by that.
        stampPackage(url_, now);
        const QList<FileVersion> earlier = FileVersion::otherVersionsOfItemAtURL(url_);
        ASSERT_FALSE(earlier.isEmpty());
        // Asking the schedule again at the same moment finds nothing more to remove, so the save
        // has already thinned fully.
        EXPECT_EQ(FileVersionThinning::versionsPastTheSchedule(earlier, now).size(), 0);
        // The allowance is worked out from the larger of the package and the newest version, so
        // that a newest state bigger than the document still counts as within bounds.
        EXPECT_LE(bytesOfVersions(earlier), MVDocumentVersions::maximumBytesOfVersions(std::max(
                                                 bytesOfPackage(url_), FileVersionThinning::sizeOfVersion(earlier.first()))));
    }
    const QList<FileVersion> earlier = FileVersion::otherVersionsOfItemAtURL(url_);
    EXPECT_LE(earlier.size(), 4);
    // The document now holds state 63, so the newest earlier one must be 62, the state replaced by
    // the last save.
    EXPECT_EQ(colourOfVersion(earlier.first()), qRgba(saves - 1, 0, 0, 255));
    MVDocumentVersions::setClock(nullptr);
}

// A state that finds no room (here the file-size limit stops its zipped form,
// which is larger than any file of the package) takes older states with it
// and, with none left, is not kept; the save itself succeeds. Once there is
// room again, states are kept again.
TEST_F(MVDocumentVersionsTest, KeepingAnEarlierStateNeverFailsTheSave) {
    // Random pixels hardly compress, which makes the files large. The seed makes them repeatable,
    // so noise(3) can be made again later and compared; the mask keeps each pixel opaque.
    const auto noise = [](quint32 seed) {
        auto image = paintedImage(Red);
        image->pixels = QImage(160, 160, QImage::Format_ARGB32);
        QRandomGenerator random(seed);
        for (int y = 0; y < image->pixels.height(); ++y)
            for (int x = 0; x < image->pixels.width(); ++x) image->pixels.setPixel(x, y, random.generate() | 0xff000000u);
        return image;
    };
    const auto document = MVDocument::initWithFileURL(url_, noise(1));
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    paint(document, Green);  // one earlier state, small
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    ASSERT_EQ(FileVersion::otherVersionsOfItemAtURL(url_).size(), 1);
    // Replaces the pixels without paint(), so the change has to be counted separately.
    const_cast<FakeImage&>(static_cast<const FakeImage&>(*document->image())).pixels = noise(2)->pixels;
    document->updateChangeCount(Document::ChangeDone);
    // After this the file holds noise(2), which is the state that the save under the limit will
    // try to keep.
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    const_cast<FakeImage&>(static_cast<const FakeImage&>(*document->image())).pixels = noise(3)->pixels;
    document->updateChangeCount(Document::ChangeDone);

    // The largest single file of the package, without the stored versions, sets the scale for the
    // limit.
    qint64 largest = 0;
    QDirIterator files(url_.toLocalFile(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.contains("/" + FileVersion::VersionsFolderName + "/")) largest = std::max(largest, QFileInfo(path).size());
    }
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the code can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // A quarter above the largest file: if that has 100,000 bytes, the limit is 125,000. Each file
    // of the package can still be written, but not the zipped whole. Only the soft limit is
    // lowered, so it can be raised again.
    limited.rlim_cur = static_cast<rlim_t>(largest + largest / 4);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked later, because an assertion failing here would return with
    // the limit and the signal handling still changed.
    const bool savedUnderTheLimit = save(document, Document::SaveForOverwriting);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back only after the limit is lifted, so no write meets both the limit and the default
    // action.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(savedUnderTheLimit);
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_EQ(static_cast<const FakeImage&>(*open(url_)->image()).pixels, noise(3)->pixels);
    // The older states were given up to make room, and the one that did not fit was not kept
    // either.
    EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(url_).isEmpty());

    paint(document, Blue);
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    const QList<FileVersion> earlier = FileVersion::otherVersionsOfItemAtURL(url_);
    // With the limit gone, replacing noise(3) keeps it as an earlier state again.
    ASSERT_EQ(earlier.size(), 1);
    const auto restored = open(url_);
    EXPECT_EQ(colourOf(restored), Blue);
}

TEST_F(MVDocumentVersionsTest, AZippedCopyForExportTakesNoEarlierVersionsAlong) {
    const auto document = MVDocument::initWithFileURL(url_, paintedImage(Red));
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    paint(document, Green);
    ASSERT_TRUE(save(document, Document::SaveForOverwriting));
    ASSERT_EQ(FileVersion::otherVersionsOfItemAtURL(url_).size(), 1);

    // Outside the docs folder, so whatever an export might leave beside its target shows up in the
    // listing below.
    const QUrl exported = QUrl::fromLocalFile(dir_.filePath("Shared.morvessan"));
    EXPECT_TRUE(wait([&](Document::Completion c) {
        MVDocumentController::sharedDocumentController()->zipDocument(url_, exported, std::move(c));
    }));
    ASSERT_TRUE(MVDocumentZipArchive::isDocumentInZipFormat(exported));
    EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(exported).isEmpty());
    // Looks beside the exported file, hidden entries included; the unzipping that follows looks
    // inside it.
    EXPECT_TRUE(QDir(dir_.path()).entryList({"*Versions*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    Error error;
    const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(exported, &error);
    ASSERT_FALSE(unzipped.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(unzipped.toLocalFile()).filePath(FileVersion::VersionsFolderName)));
    // The export holds the current state, green, and not the red one kept in the source.
    EXPECT_EQ(colourOf(open(exported)), Green);
    // Exporting only reads the source, which still has its earlier state.
    EXPECT_EQ(FileVersion::otherVersionsOfItemAtURL(url_).size(), 1);
}
