/*
 * Exercises the life of a document on disk: creating, overwriting, zipping, reopening, failing and
 * closing. A fake image stands in for the real one, so that a test can set pixels, make a layer
 * write fail or count the writes. Saves and opens report through completions; the wait helper
 * starts one and returns its result, and one test drains the main queue itself to see two saves
 * overlap. Contents are checked by opening a second document on the same URL, which has to read
 * what really reached the disk.
 */
#include "DocumentTestSupport.h"
#include "FakeDocumentImage.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentPackage.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "app/documents/MVFileFormat.h"
#include "foundation/CocoaErrors.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVDocumentError.h"
#include "foundation/NSErrorMVError.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using documenttests::FakeImage;
using documenttests::paintedImage;
using documenttests::readFake;

// Gives each test a prepared folder and one URL in it; no document exists at that URL until the
// test saves one.
class MVDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = documenttests::prepareFakeDocumentsFolder();
        url_ = QUrl::fromLocalFile(dir_.filePath("docs/Painting.morvessan"));
        ASSERT_TRUE(QFileInfo(dir_.filePath("docs")).isDir());
    }
    void TearDown() override {
        // Blocks still queued may need the reader or the folders, so they run before both are
        // reset.
        MainQueue::shared().drain();
        MVDocumentImage::setReader(nullptr);
        KivDirectoryUtility::reset();
    }

    static bool wait(const std::function<void(Document::Completion)>& start) { return documenttests::wait(start); }
    bool save(const std::shared_ptr<MVDocument>& document, Document::SaveOperation operation) {
        return wait([&](Document::Completion c) { document->saveToURL(url_, operation, std::move(c)); });
    }
    // Reads through a new object, so nothing the saving document still holds in memory can hide a
    // bad file. With expectSuccess false the open has to fail.
    std::shared_ptr<MVDocument> reopen(bool expectSuccess = true) {
        auto document = MVDocument::initWithFileURL(url_);
        EXPECT_EQ(wait([&](Document::Completion c) { document->openWithCompletionHandler(std::move(c)); }),
                  expectSuccess);
        return document;
    }
    // The cast is unchecked: it holds only for documents whose image is the fake one, and the
    // document must have an image.
    static const FakeImage& fake(const std::shared_ptr<MVDocument>& document) {
        return static_cast<const FakeImage&>(*document->image());
    }
    // Names of unfinished saves, in the folder itself and beside the document. Some start with a
    // dot, hence the Hidden flag; an empty list means that the save tidied up after itself.
    QStringList leftovers() const {
        return dir_.entryList({"*.saving-*", ".*saving*"}, QDir::AllEntries | QDir::Hidden) +
               QDir(dir_.filePath("docs")).entryList({".*saving*"}, QDir::AllEntries | QDir::Hidden);
    }

    QDir dir_;
    QUrl url_;
};

TEST_F(MVDocumentTest, SavesAPackageAndReopensAnEqualDocument) {
    // Held by the test as well, since the document lets go of its image on closing and the
    // description is compared after that.
    const auto image = paintedImage(qRgba(200, 100, 50, 255));
    const auto document = MVDocument::initWithFileURL(url_, image);
    EXPECT_FALSE(document->runtimeIdentifier().isEmpty());
    EXPECT_EQ(document->identifier(), "ROOT-1");
    ASSERT_TRUE(save(document, Document::SaveForCreating));

    const QString package = url_.toLocalFile();
    // The layer's file carries the identifier of the root, ROOT-1, which the document also reports
    // as its own.
    for (const char* entry : {"Data/data.json", "Layers/ROOT-1.bmp.lz4", "QuickLook/Preview.png",
                              "QuickLook/Thumbnail.png"}) {
        EXPECT_TRUE(QFile::exists(package + "/" + entry)) << entry;
    }
    QFile identifier(package + "/Data/DocumentIdentifier");
    ASSERT_TRUE(identifier.open(QIODevice::ReadOnly));
    EXPECT_EQ(identifier.readAll(), "ROOT-1");
    EXPECT_EQ(QImage(package + "/QuickLook/Preview.png").size(), QSize(8, 6));
    EXPECT_TRUE(leftovers().isEmpty());

    EXPECT_TRUE(wait([&](Document::Completion c) { document->closeWithCompletionHandler(std::move(c)); }));
    EXPECT_FALSE(document->hasImage());

    const auto reopened = reopen();
    ASSERT_TRUE(reopened->hasImage());
    EXPECT_FALSE(reopened->lastReadError());
    EXPECT_EQ(reopened->fileType(), MVFileFormat::nativeUTI);
    EXPECT_EQ(fake(reopened).description, image->description);
    EXPECT_EQ(fake(reopened).rootIdentifier, "ROOT-1");
    // Images of different formats do not compare equal in Qt, so the pixels read are brought to
    // one format first.
    EXPECT_EQ(fake(reopened).pixels.convertToFormat(QImage::Format_ARGB32),
              paintedImage(qRgba(200, 100, 50, 255))->pixels);
}

TEST_F(MVDocumentTest, ADocumentOpenedZippedIsSavedZippedAgain) {
    const auto document = MVDocument::initWithFileURL(url_, paintedImage(qRgba(0, 0, 255, 255)));
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    // Turns the saved package into a zipped document at the same URL.
    ASSERT_TRUE(wait([&](Document::Completion c) { document->zip(std::move(c)); }));
    // The type being saved is set back to empty once the zipping is over.
    EXPECT_TRUE(document->currentSavingFileType().isEmpty());
    EXPECT_TRUE(MVDocumentZipArchive::isDocumentInZipFormat(url_));

    const auto reopened = reopen();
    EXPECT_EQ(reopened->fileType(), MVFileFormat::nativeZippedUTI);
    // This pixel differs from the blue the image was made with, so it shows that detail survives
    // zipping and not just the fill.
    EXPECT_EQ(fake(reopened).pixels.pixel(3, 2), qRgba(10, 20, 30, 255));
    // The unzipped copy it read from is gone.
    QDirIterator it(dir_.filePath("tmp"), {"*Unzipped*"}, QDir::AllEntries, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());

    // Paints straight into the image that was read. The overwriting save is given no format, so
    // the document has to remember that it was opened zipped.
    const_cast<FakeImage&>(fake(reopened)).pixels.fill(qRgba(0, 255, 0, 255));
    ASSERT_TRUE(save(reopened, Document::SaveForOverwriting));
    EXPECT_TRUE(MVDocumentZipArchive::isDocumentInZipFormat(url_));
    EXPECT_EQ(fake(reopen()).pixels.pixel(0, 0), qRgba(0, 255, 0, 255));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(MVDocumentTest, AMissingDescriptionFailsWith104AndAMissingLayerFileOpensWith102) {
    ASSERT_TRUE(save(MVDocument::initWithFileURL(url_, paintedImage(qRgba(9, 9, 9, 255))), Document::SaveForCreating));

    // Losing a layer's pixels is survivable: the open succeeds, the layer comes back transparent,
    // and the reason stays in lastReadError.
    ASSERT_TRUE(QFile::remove(url_.toLocalFile() + "/Layers/ROOT-1.bmp.lz4"));
    const auto recovered = reopen();
    ASSERT_TRUE(recovered->hasImage());
    EXPECT_TRUE(hasUnderlyingErrorDomain(recovered->lastReadError(), MVDocumentErrorDomain, 102));
    EXPECT_TRUE(MVDocument::isReadingErrorRecoverable(recovered->lastReadError()));
    EXPECT_EQ(fake(recovered).pixels.pixel(0, 0), qRgba(0, 0, 0, 0));

    // Without the description there is nothing to build an image from, so this open fails
    // outright.
    ASSERT_TRUE(QFile::remove(url_.toLocalFile() + "/Data/data.json"));
    // Its address also serves as the observer's key, and the block refers to it, so the observer
    // is removed before it goes out of scope.
    int loads = 0;
    auto center = NotificationCenter::defaultCenter();
    center->addObserver(&loads, MVDocumentInterface::DidLoadKivImageNotification, nullptr,
                        [&loads](const Notification&) { ++loads; });
    const auto failed = reopen(false);
    center->removeObserver(&loads);
    EXPECT_FALSE(failed->hasImage());
    EXPECT_EQ(loads, 0);
    // The outer error is the general one for a corrupt file; the document's own code 104 lies
    // beneath it.
    EXPECT_EQ(failed->lastReadError().code(), NSFileReadCorruptFileError);
    EXPECT_TRUE(hasUnderlyingErrorDomain(failed->lastReadError(), MVDocumentErrorDomain, 104));
    // Recovery depends on code and domain together: 104 is refused in the right domain, and 102 is
    // refused in a foreign one.
    EXPECT_FALSE(MVDocument::isReadingErrorRecoverable(MVDocumentError(104)));
    EXPECT_FALSE(MVDocument::isReadingErrorRecoverable(Error("Other", 102)));
}

TEST_F(MVDocumentTest, ASaveThatFailsHalfWayLeavesThePreviousVersionReadable) {
    // The document and the test share this image, so flags and pixels set here take effect at the
    // next save.
    const auto image = paintedImage(qRgba(1, 2, 3, 255));
    const auto document = MVDocument::initWithFileURL(url_, image);
    ASSERT_TRUE(save(document, Document::SaveForCreating));

    image->pixels.fill(qRgba(250, 0, 0, 255));
    image->failLayerWrite = true;
    EXPECT_FALSE(save(document, Document::SaveForOverwriting));
    // The state is a set of flags, so the error is tested by its bit and not by equality.
    EXPECT_TRUE(document->documentState() & Document::StateSavingError);
    EXPECT_EQ(document->lastWriteError().domain(), "Posix");
    EXPECT_TRUE(leftovers().isEmpty());
    // Refused while the last save failed.
    EXPECT_FALSE(wait([&](Document::Completion c) { document->closeWithCompletionHandler(std::move(c)); }));

    // The red fill got no further than memory; the file still holds the colour of the first save.
    EXPECT_EQ(fake(reopen()).pixels.pixel(0, 0), qRgba(1, 2, 3, 255));

    // A save into a folder that cannot be written fails the same way.
    const auto elsewhere = MVDocument::initWithFileURL(QUrl::fromLocalFile(dir_.filePath("missing/X.morvessan")),
                                                        paintedImage(qRgba(0, 0, 0, 255)));
    // The folder named missing was not made beforehand, and a save does not make it.
    EXPECT_FALSE(wait([&](Document::Completion c) {
        elsewhere->saveToURL(elsewhere->fileURL(), Document::SaveForCreating, std::move(c));
    }));

    // The same document recovers: once writing works again, a save clears the error flag and the
    // red fill reaches the file.
    image->failLayerWrite = false;
    EXPECT_TRUE(save(document, Document::SaveForOverwriting));
    EXPECT_FALSE(document->documentState() & Document::StateSavingError);
    EXPECT_EQ(fake(reopen()).pixels.pixel(0, 0), qRgba(250, 0, 0, 255));
}

TEST_F(MVDocumentTest, ASaveAskedForWhileAnotherRunsWaitsAndThenWrites) {
    const auto image = paintedImage(qRgba(5, 5, 5, 255));
    const auto document = MVDocument::initWithFileURL(url_, image);
    std::vector<bool> results;
    // The completion repaints the image between the two writes, so the final colour tells whether
    // the second save read the image when its turn came or when it was asked for.
    document->saveToURL(url_, Document::SaveForCreating, [&](bool ok) {
        results.push_back(ok);
        image->pixels.fill(qRgba(7, 7, 7, 255));  // changed after the first write
    });
    // Asked for before the queue has run, so the first save is still under way.
    document->saveToURL(url_, Document::SaveForOverwriting, [&](bool ok) { results.push_back(ok); });
    EXPECT_TRUE(document->saveInProgress());
    MainQueue::shared().drain();
    EXPECT_EQ(results, std::vector<bool>({true, true}));
    // Two writes: the waiting save is not merged into the first.
    EXPECT_EQ(image->layerWrites, 2);
    EXPECT_FALSE(document->saveInProgress());
    EXPECT_EQ(fake(reopen()).pixels.pixel(0, 0), qRgba(7, 7, 7, 255));
}

TEST_F(MVDocumentTest, CountsUndoStepsAsChangesAndAnnouncesItsLife) {
    const auto image = paintedImage(qRgba(5, 5, 5, 255));
    // Collects the names in the order they are posted. The observers are in place before the
    // document is made, so nothing posted during its construction is missed.
    QStringList posted;
    auto center = NotificationCenter::defaultCenter();
    for (const QString& name : {MVDocument::WillLoadKivImageNotification, MVDocumentInterface::DidLoadKivImageNotification,
                                MVDocument::WillCloseNotification, MVDocument::DidCloseNotification}) {
        center->addObserver(&posted, name, nullptr, [&posted](const Notification& n) { posted << n.name(); });
    }
    const auto document = MVDocument::initWithFileURL(url_, image);
    EXPECT_EQ(document->undoManager(), image->undo);
    ASSERT_TRUE(save(document, Document::SaveForCreating));
    // With the package gone, only the save made on closing can bring data.json back, which is what
    // the check near the end looks for.
    ASSERT_TRUE(QDir(url_.toLocalFile()).removeRecursively());
    // Posted by hand in place of a real edit. A closed undo group counts one change up and an undo
    // counts one down, so the pair returns to no unsaved changes.
    center->postNotificationName(UndoManager::DidCloseUndoGroupNotification, image->undo.get());
    EXPECT_TRUE(document->hasUnsavedChanges());
    center->postNotificationName(UndoManager::DidUndoChangeNotification, image->undo.get());
    EXPECT_FALSE(document->hasUnsavedChanges());

    const auto tool = std::make_shared<UndoManager>();
    document->startUsingTempUndoManager(tool);
    EXPECT_TRUE(document->isUsingTempUndoManager());
    // While the temporary manager is in use, it is the one handed to tools.
    EXPECT_EQ(document->toolUndoManager(), tool);
    document->endUsingTempUndoManager();
    EXPECT_FALSE(document->isUsingTempUndoManager());

    // Closing saves the unsaved change first.
    center->postNotificationName(UndoManager::DidCloseUndoGroupNotification, image->undo.get());
    EXPECT_TRUE(wait([&](Document::Completion c) { document->closeWithCompletionHandler(std::move(c)); }));
    EXPECT_TRUE(QFile::exists(url_.toLocalFile() + "/Data/data.json"));
    // The observers write into a local list and must not outlive it.
    center->removeObserver(&posted);
    // Loading and closing each announce themselves once, in this order; the saves and the undo
    // steps between them add none of these names.
    EXPECT_EQ(posted, QStringList({"MVDocumentWillLoadKivImageNotification", "MVDocumentDidLoadKivImageNotification",
                                   "MVDocumentWillCloseNotification", "MVDocumentDidCloseNotification"}));
}

}  // namespace
