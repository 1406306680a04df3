/*
 * Tests the opener from a URL to what the user ends up with: the document shown, the alert on
 * screen, and what the completion receives. One fixture saves real two-layer packages and reopens
 * them whole, damaged or in conflict; the other feeds in pictures, fonts, PSD files and unusable
 * files. A test calls opener_, lets the queued work run with settle() or drain(), and only then
 * reads shown_, the alerts and its own record of completions. Alerts stay up until their button is
 * clicked, so tests that go on to another file dismiss them first.
 */
#include "DocumentTestSupport.h"
#include "OpenerTestSupport.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentKivImage.h"
#include "app/documents/MVDocumentOpener.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/NSErrorMVError.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/text/KivFontManager.h"
#include "platform/FileVersion.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>

#include <gmock/gmock.h>

namespace {

using documenttests::Damage;
using documenttests::damagedLayerFile;
using documenttests::fileBytes;
using documenttests::wait;
using documenttests::writeFileBytes;

// The opener over a package of two painted layers.
class MVDocumentOpenerTest : public openertests::OpenerTest {
protected:
    // Saves a package of two painted layers and returns their file paths.
    std::vector<QString> savePackage() { return savePackage(url_); }
    // The layers are attached bottom first, so paths[0] is the file of the layer at index 0 and
    // paths[1] the one above it. The document is closed and cleaned up before returning, so a test
    // can change the files and have the opener read them from disk. Failures are EXPECTs because a
    // gtest ASSERT cannot be used in a function that returns a value.
    std::vector<QString> savePackage(const QUrl& url) {
        const CGSize size = CGSizeMake(96, 64);
        const auto image = KivImage3::initWithSize(size);
        std::vector<QString> paths;
        // A different seed for each layer gives the two files different pixels.
        for (int seed : {3, 7}) {
            // Pixels that differ from their neighbours, so the file is not trivially small.
            std::vector<uint8_t> pixels(static_cast<size_t>(size.width * size.height * 4));
            // Every fourth byte is the alpha and stays 255, so the layer is opaque; the others
            // wrap at 256. With seed 3, byte 4 is 12 and byte 100 is 300 - 256 = 44.
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * seed);
            const auto layer = KivLayer3::initWithImage(image);
            const auto level = layer->contentBuffer()->bufferInLevel(1);
            // The buffer is tightly packed: 96 pixels of 4 bytes make a row of 384 bytes, and 64
            // rows make the 24576 bytes allocated above.
            level->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, size, static_cast<int64_t>(size.width) * 4, 4,
                                CGPointZero);
            image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
            // The file name comes from the layer's identifier, so the path is known before the
            // save below has created the file.
            paths.push_back(url.toLocalFile() + "/Layers/" + layer->identifier() + ".bmp.lz4");
        }
        const auto document = MVDocument::initWithFileURL(url, MVDocumentKivImage::initWithKivImage(image));
        EXPECT_TRUE(wait([&](Document::Completion done) {
            document->saveToURL(url, Document::SaveForCreating, std::move(done));
        }));
        EXPECT_TRUE(wait([&](Document::Completion done) { document->closeWithCompletionHandler(std::move(done)); }));
        document->cleanup();
        return paths;
    }

};

// Runs each case against the same package, rewriting its two layer files before every open. Damage
// to a layer must not stop the open: the completion still gets a document and that document is
// shown, with a single alert telling of the loss. The damaged bytes must still be on disk
// afterwards, so opening does not overwrite what might yet be recovered.
TEST_F(MVDocumentOpenerTest, ADamagedLayerFileIsReportedOnceWhenTheDocumentOpens) {
    struct Case {
        const char* name;
        // Damage to the file at paths[0]; second is the damage to the one at paths[1].
        Damage first;
        Damage second;
        const char* cause;  // part of the alert's text; null: no alert
    };
    const Case cases[] = {
        {"intact", Damage::None, Damage::None, nullptr},
        {"cut frame", Damage::None, Damage::CutFrame, "The compressed data is damaged or incomplete."},
        {"short bitmap", Damage::ShortBitmap, Damage::None, "The bitmap's pixel rows are incomplete."},
        // Two damaged layers still make one alert.
        {"both", Damage::CutFrame, Damage::ShortBitmap, ""},
    };
    const std::vector<QString> paths = savePackage();
    ASSERT_EQ(paths.size(), 2u);
    // Read once, before any damage. Each case starts from these bytes, so the damage of one case
    // does not carry over into the next.
    const QByteArray intact[] = {fileBytes(paths[0]), fileBytes(paths[1])};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray files[] = {damagedLayerFile(intact[0], c.first), damagedLayerFile(intact[1], c.second)};
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(writeFileBytes(paths[i], files[i]));

        std::vector<std::shared_ptr<MVDocumentInterface>> completed;
        opener_->openDocumentAtURL(url_, true, [&](std::shared_ptr<MVDocumentInterface> d) { completed.push_back(d); });
        settle();
        // Holds for the damaged cases too: one completion, with a document rather than null.
        ASSERT_EQ(completed.size(), 1u);
        ASSERT_TRUE(completed[0]);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0], completed[0]);

        const std::vector<MVProgressAlert*> alerts = app_->progressAlerts();
        if (!c.cause) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            MVProgressAlert* alert = alerts[0];
            EXPECT_TRUE(alert->isVisible());
            EXPECT_EQ(alert->title(), "Missing layer file");
            EXPECT_THAT(alert->message().toStdString(),
                        ::testing::StartsWith("A missing layer has been replaced with an empty one.\n\n"));
            EXPECT_THAT(alert->message().toStdString(), ::testing::HasSubstr(c.cause));
            EXPECT_EQ(alert->buttonTitle(), "OK");
            // The alert goes only after its button is clicked and the work that follows has run;
            // the check after the click would find it still listed without settle().
            QTest::mouseClick(alert->button(), Qt::LeftButton);
            settle();
            EXPECT_TRUE(app_->progressAlerts().empty());
        }
        // Opening shows nothing else, and reads without writing.
        settle();
        EXPECT_TRUE(app_->progressAlerts().empty());
        // Compared with what this case wrote, not with the intact bytes: a damaged file must stay
        // exactly as damaged as it was.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(fileBytes(paths[i]), files[i]);

        const auto document = std::dynamic_pointer_cast<MVDocument>(completed[0]);
        ASSERT_TRUE(document);
        // Closed before the next round rewrites the layer files under the same URL.
        ASSERT_TRUE(wait(
            [&](Document::Completion done) { document->closeImmediatelyWithCompletionHandler(std::move(done)); }));
        // shown_ belongs to the fixture and outlives the round, while completed is made anew in
        // each; without this the next case would count two documents shown.
        shown_.clear();
    }
}

// Opens two packages in turn and compares how far each gets with drain() alone. The first, with no
// picture on screen, finishes there; the second is still waiting behind its alert and needs
// settle() to complete. Using settle() for the first open would hide the difference being tested.
TEST_F(MVDocumentOpenerTest, TheOpeningAlertWaitsOnItsTransitionsOnlyOverAPictureShown) {
    (void)savePackage();
    const QUrl other = QUrl::fromLocalFile(root_.filePath("documents/Other.morvessan"));
    (void)savePackage(other);
    // Shared by both opens, so its size tells which of them has ended: 1 after the first, still 1
    // while the second waits, 2 at the end.
    std::vector<std::shared_ptr<MVDocumentInterface>> completed;
    const auto open = [&](const QUrl& url) {
        opener_->openDocumentAtURL(url, true, [&](std::shared_ptr<MVDocumentInterface> d) { completed.push_back(d); });
    };

    // Nothing shown yet, as when a start reopens the last document: with the
    // clock standing still the open ends, shown, and its alert is gone.
    open(url_);
    MainQueue::shared().drain();
    ASSERT_EQ(completed.size(), 1u);
    ASSERT_TRUE(completed[0]);
    EXPECT_EQ(shown_, completed);
    EXPECT_TRUE(app_->progressAlerts().empty());
    EXPECT_FALSE(opener_->isOpening());

    // Over the picture shown, the alert's transitions still come first.
    open(other);
    MainQueue::shared().drain();
    // The second open is under way but held back: no new completion, and one alert still up.
    EXPECT_EQ(completed.size(), 1u);
    EXPECT_EQ(app_->progressAlerts().size(), 1u);
    settle();
    ASSERT_EQ(completed.size(), 2u);
    ASSERT_TRUE(completed[1]);
    EXPECT_NE(completed[1], completed[0]);
    EXPECT_TRUE(app_->progressAlerts().empty());

    for (const auto& opened : completed) {
        const auto document = std::dynamic_pointer_cast<MVDocument>(opened);
        ASSERT_TRUE(document);
        ASSERT_TRUE(
            wait([&](Document::Completion done) { document->closeImmediatelyWithCompletionHandler(std::move(done)); }));
    }
}

// Opens the same URL twice, first with another version registered beside it and then with that
// version removed. The first open must end cleanly, with a null document, no alert and nothing
// left in the controller, or the second could not run as an ordinary open.
TEST_F(MVDocumentOpenerTest, ADocumentWithUnresolvedConflictsGoesToTheResolverInsteadOfOpening) {
    (void)savePackage();
    const QString incoming = root_.filePath("theirs.morvessan");
    // These bytes are not a readable package. The test depends on the version being there, not on
    // what it holds.
    ASSERT_TRUE(writeFileBytes(incoming, "their state"));
    ASSERT_TRUE(FileVersion::addVersion(FileVersion::versionsFolderOfItem(url_), incoming, "morvessan",
                                        QDateTime::currentDateTimeUtc(), QString(), true, nullptr));
    std::vector<QUrl> resolverShownFor;
    // The presenter notes the URL and drops the callback it is given, so the resolver never
    // answers. The open has to complete without waiting for that answer.
    documents_->setConflictResolutionPresenter(
        [&](const QUrl& url, std::function<void(bool)>) { resolverShownFor.push_back(url); });

    std::vector<std::shared_ptr<MVDocumentInterface>> completed;
    const auto open = [&] {
        opener_->openDocumentAtURL(url_, true, [&](std::shared_ptr<MVDocumentInterface> d) { completed.push_back(d); });
        settle();
    };
    open();
    EXPECT_EQ(resolverShownFor, std::vector<QUrl>{url_});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_FALSE(completed[0]);
    EXPECT_TRUE(documents_->documents().empty());
    EXPECT_TRUE(app_->progressAlerts().empty());
    EXPECT_FALSE(opener_->isOpening());

    // Resolved, it opens as any document.
    ASSERT_TRUE(FileVersion::removeOtherVersionsOfItemAtURL(url_, nullptr));
    open();
    // Still 1, counted over both opens: the second one did not go to the resolver again.
    EXPECT_EQ(resolverShownFor.size(), 1u);
    ASSERT_EQ(completed.size(), 2u);
    ASSERT_TRUE(completed[1]);
    const auto document = std::dynamic_pointer_cast<MVDocument>(completed[1]);
    ASSERT_TRUE(document);
    ASSERT_TRUE(
        wait([&](Document::Completion done) { document->closeImmediatelyWithCompletionHandler(std::move(done)); }));
}

}  // namespace

namespace {

// The opener's routes for files that are not documents, over pictures ImageMagick makes.
class MVDocumentOpenerRoutesTest : public openertests::ImportTest {
protected:
    // Hides the base class's function of the same name, which gives a path, and turns that path
    // into the URL the opener takes. The call must stay qualified, or it would find this function
    // instead.
    QUrl picture(const QString& name, const QString& size = QStringLiteral("16x16")) {
        return QUrl::fromLocalFile(ImportTest::picture(name, size));
    }
    // Writes the bytes, which may be empty, under the given name in files_. A failed write is
    // reported but the URL is still returned, so the test goes on.
    QUrl file(const QString& name, const QByteArray& bytes) {
        EXPECT_TRUE(writeFileBytes(files_.filePath(name), bytes));
        return QUrl::fromLocalFile(files_.filePath(name));
    }
    // Clicks the button of every alert now up, then lets the work that waited on the dismissal
    // run. Completions held back by an alert arrive in this call.
    void dismissAlerts() {
        for (MVProgressAlert* alert : app_->progressAlerts()) QTest::mouseClick(alert->button(), Qt::LeftButton);
        settle();
    }
    // File names of the open documents, in the controller's order. An imported picture is listed
    // under its new document name, so A.png appears as A.morvessan.
    std::vector<QString> documentNames() const {
        std::vector<QString> names;
        for (const auto& document : documents_->mvDocuments()) names.push_back(document->fileURL().fileName());
        return names;
    }
};

// An empty file is refused alike whether its name is a picture's or a document's. The completion
// is held until the alert is dismissed, and then brings neither a document nor an error, so a
// caller cannot tell the refusal from the error argument.
TEST_F(MVDocumentOpenerRoutesTest, AnEmptyFileIsRefusedWithAnAlertAndCompletesOnceDismissed) {
    for (const QString& name : {QStringLiteral("Blank.png"), QStringLiteral("Blank.morvessan")}) {
        SCOPED_TRACE(name.toStdString());
        std::vector<std::pair<std::shared_ptr<MVDocumentInterface>, Error>> completed;
        opener_->openDocumentAtURLWithError(file(name, QByteArray()), true,
                                   MVDocumentOpener::OpenCompletion(
                                       [&](std::shared_ptr<MVDocumentInterface> d, const Error& e) {
                                           completed.emplace_back(d, e);
                                       }));
        settle();
        EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{
                                    {QStringLiteral("Cannot Open \"%1\"").arg(name), "The file is empty."}}));
        // Nothing may arrive while the alert is up; the single completion is checked after
        // dismissAlerts().
        EXPECT_TRUE(completed.empty());
        dismissAlerts();
        ASSERT_EQ(completed.size(), 1u);
        EXPECT_FALSE(completed[0].first);
        EXPECT_FALSE(completed[0].second);
        EXPECT_TRUE(documents_->documents().empty());
        EXPECT_FALSE(opener_->documentBeingOpened());
    }
}

// Three opens are requested without running the queue between them, so the second and third arrive
// while the first is still going. Each must complete with its own document, in the order asked.
TEST_F(MVDocumentOpenerRoutesTest, FilesArrivingDuringAnOpenWaitAndOpenInArrivalOrder) {
    std::vector<QString> completed;
    for (const QString& name : {QStringLiteral("A.png"), QStringLiteral("B.jpg"), QStringLiteral("C.tif")}) {
        // The name is captured by value because the completions run in settle(), after the loop
        // and its list of names are gone. An open that failed would add an empty name and break
        // the comparison below.
        opener_->openDocumentAtURL(picture(name), false, [&completed, name](std::shared_ptr<MVDocumentInterface> d) {
            completed.push_back(d ? name : QString());
        });
    }
    EXPECT_TRUE(opener_->isNextDocumentWaitingForOpen());
    // One open is running and two are waiting, yet the count is 1, so waiting files are not in it.
    // It is back to 0 once the queue has emptied.
    EXPECT_EQ(opener_->documentOpenedCount(), 1);
    settle();
    EXPECT_EQ(completed, (std::vector<QString>{"A.png", "B.jpg", "C.tif"}));
    EXPECT_EQ(documentNames(), (std::vector<QString>{"A.morvessan", "B.morvessan", "C.morvessan"}));
    EXPECT_EQ(shown_.size(), 3u);
    EXPECT_TRUE(app_->progressAlerts().empty());
    EXPECT_FALSE(opener_->documentBeingOpened());
    EXPECT_EQ(opener_->documentOpenedCount(), 0);
}

// An invalid URL does not join the queue. Its completion has already run, with null, when the call
// returns, ahead of the open that was requested first, and that open carries on undisturbed.
TEST_F(MVDocumentOpenerRoutesTest, ANilURLDuringARunningOpenCompletesAtOnceAndStartsNothing) {
    std::vector<QString> completed;
    opener_->openDocumentAtURL(picture("A.png"), false,
                               [&completed](std::shared_ptr<MVDocumentInterface> d) { completed.push_back(d ? "A" : ""); });
    ASSERT_TRUE(opener_->documentBeingOpened());
    opener_->openDocumentAtURL(QUrl(), false,
                               [&completed](std::shared_ptr<MVDocumentInterface> d) { completed.push_back(d ? "?" : "nil"); });
    // Checked before settle(), which shows that the completion came from within the call itself.
    EXPECT_EQ(completed, std::vector<QString>{"nil"});
    EXPECT_TRUE(opener_->documentBeingOpened());
    EXPECT_FALSE(opener_->isNextDocumentWaitingForOpen());
    settle();
    EXPECT_EQ(completed, (std::vector<QString>{"nil", "A"}));
    EXPECT_EQ(documentNames(), std::vector<QString>{"A.morvessan"});
}

TEST_F(MVDocumentOpenerRoutesTest, ARescaledImageIsShownWithTheNoticeUnlessMoreFilesWait) {
    // The limit is on the pixel count, not on the sides. A 64x64 picture has 4096 pixels and is
    // scaled to 31x31, which is 961; 32x32 would be 1024 and over the limit. The 40x40 picture
    // below, with 1600, is also too big.
    KivStorageManager::sharedInstance().setMaxImagePixels(1000);
    opener_->openDocumentAtURL(picture("Big.png", "64x64"), false, MVDocumentOpener::DocumentCompletion());
    settle();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{
                                {"Image rescaled", "Size of the loaded image (64x64) was bigger than max Morvessan Pro "
                                                   "canvas size for your device, so it was scaled to: 31x31"}}));
    dismissAlerts();
    // Two at once: only the last one, with nothing after it, says so.
    opener_->openDocumentAtURL(picture("First.png", "64x64"), false, MVDocumentOpener::DocumentCompletion());
    opener_->openDocumentAtURL(picture("Second.png", "40x40"), false, MVDocumentOpener::DocumentCompletion());
    settle();
    // One document from the first part and two from this one: First.png is opened and shown as
    // well, only without a notice.
    EXPECT_EQ(shown_.size(), 3u);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_THAT(alertTexts()[0].second.toStdString(), ::testing::HasSubstr("(40x40)"));
}

// Every case writes the same six bytes, so the file name alone decides which reader is tried and
// which reason is given. The extension counts in capitals too, as Scan.JPEG shows. Unlike an empty
// file, these complete with an error, and do so while the alert is still up.
TEST_F(MVDocumentOpenerRoutesTest, DamagedFilesFontsAndUnknownKindsAreRefusedByNameWithTheReason) {
    struct Case {
        QString name;
        QString message;
    };
    const Case cases[] = {{"Layers.psd", "The file is not a PSD file of version 1."},
                          {"Photo.png", "The file is damaged: it cannot be read as a PNG picture."},
                          {"Scan.JPEG", "The file is damaged: it cannot be read as a JPEG picture."},
                          {"Notes.txt", "Morvessan does not read files of this kind."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The optional separates a completion that never came (no value) from one that came
        // without an error (a value that tests false).
        std::optional<Error> error;
        // The length is given because the bytes contain a NUL, at which a plain C string would end
        // after four.
        opener_->openDocumentAtURLWithError(file(c.name, QByteArray("8BPS\0\x01", 6)), false,
                                   MVDocumentOpener::OpenCompletion(
                                       [&](std::shared_ptr<MVDocumentInterface>, const Error& e) { error = e; }));
        settle();
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(*error);
        EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{
                                    {QStringLiteral("Cannot Open \"%1\"").arg(c.name), c.message}}));
        dismissAlerts();
        // Refusing a file must leave it where the user put it.
        EXPECT_TRUE(QFileInfo::exists(files_.filePath(c.name)));
    }
    EXPECT_TRUE(documents_->documents().empty());
}

// Here an error does not mean that nothing opened: the document is shown and listed, and the
// completion still carries an error with code 4. The alert has to name the five layers that may
// look different and leave out the one that does not.
TEST_F(MVDocumentOpenerRoutesTest, APSDFileWithLayersThatMayLookDifferentOpensAndSaysWhichOnce) {
    const QString path = files_.filePath(QStringLiteral("Features.psd"));
    // The picture is written by a Python script. QProcess::execute gives a nonzero result also
    // when python3 cannot be started, so the test stops here rather than go on without a file.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QDir(testsupport::sourceDir()).filePath("tests/formats/psd/psdwriter.py"),
                                 QStringLiteral("unread-features"), path}),
              0);
    std::optional<Error> error;
    opener_->openDocumentAtURLWithError(QUrl::fromLocalFile(path), false,
                               MVDocumentOpener::OpenCompletion(
                                   [&](std::shared_ptr<MVDocumentInterface>, const Error& e) { error = e; }));
    settle();
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(documentNames(), std::vector<QString>{"Features.morvessan"});
    const auto alerts = alertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Some layers may look different") << alerts[0].second.toStdString();
    for (const char* name : {"Faded", "Outline", "Levels", "Tint", "Shadow"})
        EXPECT_THAT(alerts[0].second.toStdString(), ::testing::HasSubstr(name));
    EXPECT_THAT(alerts[0].second.toStdString(), ::testing::Not(::testing::HasSubstr("Plain")));
    dismissAlerts();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), 4);
}

// Imports the same font twice, first cut in half and then whole, into a font manager with an empty
// folder of its own. The refused file must leave nothing behind there, not even a hidden one, and
// its family must stay unknown. The whole one is kept under its file name, while the text tool
// finds it by the names stored inside the font.
TEST_F(MVDocumentOpenerRoutesTest, AFontFileIsImportedForTheTextToolAndADamagedOneIsRefused) {
    const QString userFolder = testsupport::makeTemporaryDirectory();
    const auto fonts = std::make_shared<KivFontManager>(KivFontManager::Sources{false, userFolder, "ots-sanitize"});
    KivFontManager::setSharedInstance(fonts);
    // Clears the shared instance on every way out, including an ASSERT that returns early, so
    // later tests do not get this test's font manager.
    struct Restore {
        ~Restore() { KivFontManager::setSharedInstance(nullptr); }
    } restore;

    QFile font(MORVESSAN_TEST_FONT);
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const QByteArray bytes = font.readAll();
    // Cut short, as a broken download leaves it.
    std::optional<Error> damaged;
    opener_->openDocumentAtURLWithError(file("Serif.ttf", bytes.left(bytes.size() / 2)), false,
                                        MVDocumentOpener::OpenCompletion(
                                            [&](std::shared_ptr<MVDocumentInterface>, const Error& e) { damaged = e; }));
    settle();
    ASSERT_TRUE(damaged.has_value());
    EXPECT_TRUE(*damaged);
    EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{
                                {"Cannot Open \"Serif.ttf\"", "“Serif.ttf” is not a font that can be used."}}));
    // Needed before the second import: the check there expects its own alert to be the only one.
    dismissAlerts();
    EXPECT_TRUE(QDir(userFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(fonts->fontExistsForFamilyName("Morvessan Test Sans"));

    std::optional<Error> imported;
    opener_->openDocumentAtURLWithError(file("Renamed Sans.ttf", bytes), false,
                                        MVDocumentOpener::OpenCompletion(
                                            [&](std::shared_ptr<MVDocumentInterface>, const Error& e) { imported = e; }));
    settle();
    ASSERT_TRUE(imported.has_value());
    // A value without an error: the completion ran and the import succeeded. No document comes of
    // it, as the last check confirms.
    EXPECT_FALSE(*imported);
    EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{{"1 Fonts Imported", ""}}));
    EXPECT_TRUE(fonts->usersSortedFamilyNames().contains("Morvessan Test Sans"));
    EXPECT_TRUE(fonts->fontExistsForPostscriptName("MorvessanTestSans-Regular"));
    EXPECT_TRUE(QFileInfo::exists(QDir(userFolder).filePath("Renamed Sans.ttf")));
    EXPECT_TRUE(documents_->documents().empty());
}

// Replaces the importer with one that looks only at the file name, so the files need not hold real
// fonts. Of three queued files one fails, and the alert at the end counts 3 - 1 = 2.
TEST_F(MVDocumentOpenerRoutesTest, ABatchOfFontsEndsWithTheCountOfThoseImported) {
    std::vector<QString> imported;
    opener_->setFontImporter([&imported](const QUrl& url, MVDocumentOpener::FontImportCompletion done) {
        // The second one fails: it is said, and not counted.
        const bool fails = url.fileName() == "Two.otf";
        if (!fails) imported.push_back(url.fileName());
        // The result is posted to the main queue instead of being given at once, so the opener
        // gets it after the importer has returned and has to keep the remaining files waiting
        // until then.
        MainQueue::shared().async([done, fails] {
            done(fails ? Error::errorWithDomain("Fonts", 1, QStringLiteral("Damaged font.")) : Error());
        });
    });
    for (const QString& name : {QStringLiteral("One.ttf"), QStringLiteral("Two.otf"), QStringLiteral("Three.ttf")})
        opener_->openDocumentAtURL(file(name, QByteArray("font")), false, MVDocumentOpener::DocumentCompletion());
    settle();
    EXPECT_EQ(imported, (std::vector<QString>{"One.ttf", "Three.ttf"}));
    EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{{"2 Fonts Imported", ""}}));
}

}  // namespace

namespace {

// The completion must run with a null document and an error that leads back to Cocoa's code for a
// missing file, and the opener must not be left busy.
TEST_F(MVDocumentOpenerRoutesTest, AMissingFileIsSaidSoAndNothingOpens) {
    std::optional<Error> error;
    opener_->openDocumentAtURLWithError(QUrl::fromLocalFile(files_.filePath("Gone.png")), true,
                                        MVDocumentOpener::OpenCompletion(
                                            [&](std::shared_ptr<MVDocumentInterface> d, const Error& e) {
                                                EXPECT_FALSE(d);
                                                error = e;
                                            }));
    settle();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(hasUnderlyingErrorDomain(*error, NSCocoaErrorDomain, NSFileReadNoSuchFileError));
    const auto alerts = alertTexts();
    ASSERT_EQ(alerts.size(), 1u);
    // Title and message are joined because the file's name may stand in either of them.
    EXPECT_THAT(alerts[0].first.toStdString() + " " + alerts[0].second.toStdString(), ::testing::HasSubstr("Gone.png"));
    EXPECT_TRUE(documents_->documents().empty());
    EXPECT_FALSE(opener_->documentBeingOpened());
}

}  // namespace
