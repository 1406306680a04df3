/*
 * Drives the export screen through its widgets and checks the files it writes by reading them
 * back, with the program's own importers, Qt and outside tools. A fixture saves a small two-layer
 * document with computable colours, and the screen opens it from disk. Choosing a tile starts a
 * delayed write into a temporary folder; the manual clock releases the delay and draining the main
 * queue finishes the rest. From there tests go on to the share step, whose result reaches a
 * recording delegate. Clock, queue, timers, folders and managers are shared by the process, so
 * they are reset around each test.
 */
#include "app/export/MVExportViewController.h"

#include "ExportTestSupport.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSlider.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentKivImage.h"
#include "app/export/KivExportImage.h"
#include "app/export/MVExportViewControllerDelegate.h"
#include "app/export/MVFormatCollectionCell.h"
#include "app/export/MVSendToActivity.h"
#include "app/export/MVShareViewController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivDirectoryUtility.h"
#include "formats/psd/OVPhotoshopDocumentImport.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Twice as wide as high, so that swapped sides show up in size checks. At the sketch's 144 pixels
// per inch the page is 32 x 16 points.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Records what the screen reports. The optional stays empty until an export is reported, so a test
// can tell a missing call from an empty URL.
struct Outcome : MVExportViewControllerDelegate {
    void exportControllerDidExportFileAtURL(MVExportViewController&, const QUrl& url) override { exported = url; }
    void exportControllerWasCancelled(MVExportViewController&) override { cancelled = true; }
    std::optional<QUrl> exported;
    bool cancelled = false;
};

// A saved two-layer document "Sketch" whose upper layer "Ink" is opaque
// colours on its left half and transparent on its right; the export screen
// over a shown window opens it.
class MVExportViewControllerTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // Queue, clock and processing manager are put in a known state before the sketch is built,
        // since saving and opening it go through them.
        MainQueue::shared().reset();
        MediaClock::setManual(0);
        KivProcessingManager::resetSharedInstance();
        dir_ = QDir(testsupport::makeTemporaryDirectory());
        KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
        locations.temporary = dir_.filePath("tmp");
        // The temporary location is replaced before the screen exists, so that its export folder
        // falls inside this test's own directory.
        KivDirectoryUtility::setLocations(locations);
        url_ = QUrl::fromLocalFile(dir_.filePath("Sketch.morvessan"));
        saveSketch();
        window_.resize(900, 700);
        window_.show();
        controller_ = new MVExportViewController(url_, &window_);
        controller_->setDelegate(outcome_);
        controller_->show();
        // Lets the opening of the document finish; until then the list of formats may be empty.
        MainQueue::shared().drain();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_));
    }
    void TearDown() override {
        // The screen goes first, while the shared objects it works with still stand; as a child of
        // window_ it would otherwise live until the fixture's members are destroyed. A test that
        // deletes it earlier must set the pointer to null, which makes this delete harmless.
        delete controller_;
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        MVDocumentController::resetSharedDocumentController();
        KivDirectoryUtility::reset();
        KivProcessingManager::resetSharedInstance();
        MainQueue::shared().reset();
        GraphTest::TearDown();
    }

    // Writes the sketch to url_ and may be called again to replace it with one that has other EXIF
    // data. The colour formulas here are repeated in expectSketch and in the JPEG test, so they
    // must change together.
    void saveSketch(const QVariantMap& exif = {}) {
        const CGSize size = CGSizeMake(kWidth, kHeight);
        const auto image = KivImage3::initWithSize(size);
        image->setExifData(exif);
        // The resolution tests rest on this 144, chosen apart from the common 72 and 96 so that a
        // default cannot pass for it.
        image->properties()->setInteger(144, QStringLiteral("resolution"));
        const auto below = KivLayer3::initWithImage(image);
        const auto ink = KivLayer3::initWithImage(image);
        ink->setNameQuiet("Ink");
        // Starts as all zeros; the loop fills the left half alone, and the right half stays
        // transparent.
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 4), 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth / 2; ++x) {
                uint8_t* p = &pixels[static_cast<size_t>((y * kWidth + x) * 4)];
                // With x and y up to 31 the channels stay in a byte without wrapping: red 0 to
                // 217, green 0 to 155, blue 200 down to 169. A larger sketch would need other
                // factors.
                p[0] = static_cast<uint8_t>(x * 7);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = static_cast<uint8_t>(200 - x);
                p[3] = 255;
            }
        ink->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, size, kWidth * 4, 4,
                                                             CGPointZero);
        // Index 0 is the lower layer and 1 the upper, which is why the tests look for "Ink" at
        // index 1.
        image->rootLayers()->attachMerger(below, 0);
        image->rootLayers()->attachMerger(ink, 1);
        auto document = MVDocument::initWithFileURL(url_, MVDocumentKivImage::initWithKivImage(image));
        // Filled by the completion handler, which may run as late as the drain below. An empty
        // value, the handler not having run, counts as failure like false does.
        std::optional<bool> saved;
        document->saveToURL(url_, Document::SaveForCreating, [&](bool ok) { saved = ok; });
        MainQueue::shared().drain();
        ASSERT_TRUE(saved.value_or(false));
        document->cleanup();
    }

    // The painted pixels: opaque colours left, transparent right.
    static void expectSketch(const QImage& picture) {
        // Fatal assertions leave this helper at the first wrong pixel, which avoids 2048 messages
        // for one bad picture, but the calling test goes on.
        ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));
        // ARGB32 is not premultiplied and has alpha, so the comparison does not depend on the
        // format a reader chose.
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb p = image.pixel(x, y);
                // For a clear pixel alpha alone is checked; its colour is invisible and formats
                // may store anything there.
                if (x >= kWidth / 2) {
                    ASSERT_EQ(qAlpha(p), 0) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(qAlpha(p), 255) << x << "," << y;
                // One step of tolerance per channel covers rounding in the conversions between
                // layer, composite and file.
                ASSERT_NEAR(qRed(p), x * 7, 1) << x << "," << y;
                ASSERT_NEAR(qGreen(p), y * 5, 1) << x << "," << y;
                ASSERT_NEAR(qBlue(p), 200 - x, 1) << x << "," << y;
            }
    }

    // The format number serves as the row of its tile, so the enumeration and the list must keep
    // the same order. The item's rectangle is in viewport coordinates, hence the click goes to the
    // viewport and not to the list.
    void clickTile(int format) {
        QListWidget* list = controller_->formatCollectionView();
        const QRect rect = list->visualItemRect(list->item(format));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Chooses the tile and lets the write run.
    void choose(int format) {
        clickTile(format);
        // The write does not start within the click but after a short delay on the media clock;
        // without this advance the drain would find nothing to finish.
        MediaClock::advance(0.02);
        MainQueue::shared().drain();
    }
    // The path where an export is expected, whether or not the file exists. It asks the screen for
    // its folder, so it cannot be used once controller_ is deleted.
    QString exported(const QString& name) const {
        return QDir(controller_->uniqueTemporaryDirectory().toLocalFile()).filePath("Export/" + name);
    }
    // Both parts are needed: the button reads "Next" even while it is disabled and waits for a
    // choice.
    bool nextOffered() const {
        return controller_->doneButton()->isEnabled() && controller_->doneButton()->text() == "Next";
    }
    // Replaces an exported file by a known text. If the text is still there later, the screen has
    // not written the file again; this works without comparing file times, which could be equal
    // for quick writes.
    static void mark(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("marker");
    }
    // False both for a rewritten file and for one that cannot be opened.
    static bool marked(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "marker";
    }
    // A press and a release at the centre without a move between them: the end of the drag is what
    // should trigger a write, whether or not the value changed.
    void dragOn(QWidget* slider) {
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    }

    QDir dir_;
    QUrl url_;
    QWidget window_;
    // Owned by window_ as its Qt parent, yet deleted by hand in TearDown and in the tests that
    // need it gone earlier.
    MVExportViewController* controller_ = nullptr;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
};

TEST_F(MVExportViewControllerTest, ListsTheFormatsWithNothingChosen) {
    EXPECT_EQ(controller_->formatArray(),
              QStringList({"PNG", "JPEG", "TIFF", "Morvessan Pro", "PSD", "PDF"}));
    // -1 stands for no choice, since 0 is a valid row.
    EXPECT_EQ(controller_->formatType(), -1);
    EXPECT_FALSE(nextOffered());
}

// The PSD tile writes the layered file: read back, it holds both layers and the composite.
TEST_F(MVExportViewControllerTest, PSDKeepsTheLayersAndTheComposite) {
    choose(MVExportViewController::PSD);
    const QString psd = exported("Sketch.psd");
    // The screen must name the written file itself, as the share step works from it.
    ASSERT_EQ(controller_->fileURL(), QUrl::fromLocalFile(psd));
    EXPECT_TRUE(nextOffered());
    Error error;
    const auto image = OVPhotoshopDocumentImport::imageFromFile(psd, &error);
    ASSERT_TRUE(image) << error.localizedDescription().toStdString();
    ASSERT_EQ(image->rootLayers()->numberOfMergers(), 2u);
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(1)->name(), "Ink");
    // The imported layers have to be composited before the picture is taken from the graph.
    image->updateGraph();
    expectSketch(image->exportOSImage());
    image->cleanup();
}

// A document that cannot be opened lists no formats; Cancel still closes.
TEST_F(MVExportViewControllerTest, ADocumentThatDoesNotOpenListsNothing) {
    // Built beside the fixture's screen, which stays untouched. Both report to the same outcome,
    // so the cancellation seen below comes from this one.
    MVExportViewController broken(QUrl::fromLocalFile(dir_.filePath("Gone.morvessan")), &window_);
    broken.setDelegate(outcome_);
    broken.show();
    MainQueue::shared().drain();
    EXPECT_TRUE(broken.formatArray().isEmpty());
    EXPECT_EQ(broken.formatCollectionView()->count(), 0);
    QTest::mouseClick(broken.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(outcome_->cancelled);
}

// Choosing JPEG writes "Sketch.jpg" once; choosing it again writes nothing; a
// quality typed in the field (85 % is 0.85) or a drag on the quality slider
// rewrites it, a drag ending on another slider does not.
TEST_F(MVExportViewControllerTest, JPEGIsWrittenOncePerChoiceAndAgainForEachQualityChange) {
    // Clicks without choose, to look at the state between the click and the write: progress on the
    // tile, and a disabled list so that no second choice gets in.
    clickTile(MVExportViewController::JPEG);
    EXPECT_TRUE(controller_->cellForFormat(MVExportViewController::JPEG)->isShowingProgress());
    EXPECT_FALSE(controller_->formatCollectionView()->isEnabled());
    MediaClock::advance(0.02);
    const QString jpeg = exported("Sketch.jpg");
    EXPECT_EQ(controller_->fileURL(), QUrl::fromLocalFile(jpeg));
    EXPECT_TRUE(nextOffered());
    EXPECT_TRUE(controller_->jpegSettingsContainerView()->isVisible());
    EXPECT_FALSE(controller_->sizeLabel()->text().isEmpty());
    EXPECT_EQ(QImage(jpeg).size(), QSize(kWidth, kHeight));

    mark(jpeg);
    clickTile(MVExportViewController::JPEG);
    // A full second is far longer than the 0.02 s a choice needs, so a write that had been
    // scheduled would have run by now.
    MediaClock::advance(1);
    EXPECT_TRUE(marked(jpeg));

    // Typing needs the keyboard focus, which only an active window hands out.
    controller_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller_));
    MVNumericField* field = controller_->qualityField();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "85");
    QTest::keyClick(field, Qt::Key_Return);
    field->clearFocus();
    // The field takes percent and the export image holds a fraction: 85 becomes 0.85.
    EXPECT_FLOAT_EQ(controller_->exportImage().jpegQuality(), 0.85f);
    // The file on disk no longer matches the chosen quality, so Next is withdrawn until the
    // rewrite, which comes within 0.2 s on the media clock.
    EXPECT_FALSE(nextOffered());
    MediaClock::advance(0.2);
    EXPECT_TRUE(nextOffered());
    EXPECT_FALSE(marked(jpeg));
    // ImageMagick estimates the quality from the file's quantization tables, which need not give
    // back exactly the number that was set; hence the tolerance of 2.
    EXPECT_NEAR(exporttests::runTool("identify", {"-format", "%Q", jpeg}).trimmed().toInt(), 85, 2);

    KivExportImage otherOptions;
    MVSlider other(&window_);
    // Configured from the same key of another export image: a slider that looks alike but does not
    // belong to the screen. Its drag must not be taken for one of the quality slider.
    other.configureFromProperty(otherOptions.properties()->propertyForKey("JPEGQuality"));
    other.setGeometry(10, 10, 200, 30);
    other.show();
    mark(jpeg);
    dragOn(&other);
    MediaClock::advance(1);
    EXPECT_TRUE(marked(jpeg));
    dragOn(controller_->qualitySlider());
    MediaClock::advance(1);
    EXPECT_FALSE(marked(jpeg));

    // Another format writes beside it; the folder goes with the screen.
    choose(MVExportViewController::PNG);
    EXPECT_TRUE(QFile::exists(exported("Sketch.png")));
    // Choosing another format must not remove the earlier file, as both lie in the same Export
    // folder.
    EXPECT_TRUE(QFile::exists(jpeg));
    EXPECT_FALSE(controller_->jpegSettingsContainerView()->isVisible());
    delete controller_;
    // Keeps TearDown from deleting the screen a second time.
    controller_ = nullptr;
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(jpeg).path()));
}

TEST_F(MVExportViewControllerTest, TheZippedDocumentReopensWithItsLayers) {
    choose(MVExportViewController::Native);
    const QString zipped = exported("Sketch.morvessan");
    ASSERT_EQ(controller_->fileURL(), QUrl::fromLocalFile(zipped));
    // The exported file is given to the document class directly, as a user would open it, so the
    // test covers reading the single-file form as well as writing it.
    auto reopened = MVDocument::initWithFileURL(QUrl::fromLocalFile(zipped));
    std::optional<bool> opened;
    reopened->openWithCompletionHandler([&](bool ok) { opened = ok; });
    // The completion handler runs from the main queue at the latest here; opened is still empty if
    // it has not run.
    MainQueue::shared().drain();
    ASSERT_TRUE(opened.value_or(false));
    const auto image = reopened->image()->kivImage();
    ASSERT_EQ(image->rootLayers()->numberOfMergers(), 2u);
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(1)->name(), "Ink");
    expectSketch(image->exportOSImage());
    reopened->cleanup();
}

// 64 x 32 pixels at 144 pixels per inch.
// Without EXIF data of its own the exported picture names this program as its
// software; a document opened from a photo passes the photo's properties on.
TEST_F(MVExportViewControllerTest, ExportedPicturesCarryTheImagesProperties) {
    // With -s3 exiftool prints the bare value without the tag's name; a tag that is absent gives
    // empty text and fails the comparison.
    const auto tag = [](const QString& path, const QString& name) {
        return exporttests::runTool("exiftool", {"-s3", "-" + name, path}).trimmed();
    };
    choose(MVExportViewController::JPEG);
    EXPECT_EQ(tag(exported("Sketch.jpg"), "Software"), "Morvessan Pro");
    choose(MVExportViewController::PNG);
    EXPECT_EQ(tag(exported("Sketch.png"), "Software"), "Morvessan Pro");
    expectSketch(QImage(exported("Sketch.png")));

    // The screen has opened the old sketch, so it is deleted before the file is replaced and a new
    // one reads the saved properties from disk.
    delete controller_;
    controller_ = nullptr;
    saveSketch({{"{TIFF}", QVariantMap{{"Make", "Lens Works"}, {"Model", "Field 7"}}}});
    controller_ = new MVExportViewController(url_, &window_);
    controller_->show();
    MainQueue::shared().drain();
    choose(MVExportViewController::JPEG);
    // Make and Model were put into the document under the "{TIFF}" group and must come out as
    // ordinary tags of the JPEG.
    EXPECT_EQ(tag(exported("Sketch.jpg"), "Make"), "Lens Works");
    EXPECT_EQ(tag(exported("Sketch.jpg"), "Model"), "Field 7");
    EXPECT_EQ(QImage(exported("Sketch.jpg")).size(), QSize(kWidth, kHeight));
}

TEST_F(MVExportViewControllerTest, ThePDFPageFollowsTheDocumentsResolutionAndTIFFKeepsTheComposite) {
    choose(MVExportViewController::PDF);
    const exporttests::PDFInfo info = exporttests::pdfInfo(exported("Sketch.pdf"));
    EXPECT_EQ(info.pages, 1);
    // PDF sizes are in points, 72 to the inch: 64 / 144 * 72 = 32 wide and 32 / 144 * 72 = 16
    // high. A page that ignored the resolution would measure 64 x 32.
    EXPECT_NEAR(info.width, 32, 0.01);
    EXPECT_NEAR(info.height, 16, 0.01);
    choose(MVExportViewController::TIFF);
    expectSketch(QImage(exported("Sketch.tiff")));
}

// The "Export" folder cannot be made (a file has its name): the alert names the
// reason, nothing is offered, and the list takes the next choice.
TEST_F(MVExportViewControllerTest, AFailedWriteShowsTheReasonAndLeavesTheListUsable) {
    const QString blocker = QDir(controller_->uniqueTemporaryDirectory().toLocalFile()).filePath("Export");
    // mark creates a plain file with the folder's name, so making the folder fails for any user,
    // which taking away permissions would not ensure.
    mark(blocker);
    choose(MVExportViewController::PNG);
    ASSERT_TRUE(controller_->alert());
    EXPECT_TRUE(controller_->alert()->isVisible());
    EXPECT_FALSE(controller_->alert()->informativeText().isEmpty());
    EXPECT_FALSE(nextOffered());
    // Choosing disables the list for the time of the write; the failure path has to enable it
    // again and stop the tile's progress, or the screen would be stuck.
    EXPECT_TRUE(controller_->formatCollectionView()->isEnabled());
    EXPECT_FALSE(controller_->cellForFormat(MVExportViewController::PNG)->isShowingProgress());
    EXPECT_TRUE(controller_->fileURL().isEmpty());
    controller_->alert()->accept();

    // With the obstacle gone the same tile must work again, which shows that the failed choice was
    // not remembered as written.
    ASSERT_TRUE(QFile::remove(blocker));
    choose(MVExportViewController::PNG);
    EXPECT_TRUE(nextOffered());
    EXPECT_TRUE(QFile::exists(exported("Sketch.png")));
}

// Export..., PNG, Next, Send To into a folder: the copy is the composite.
TEST_F(MVExportViewControllerTest, PNGSentToAFolderIsTheComposite) {
    choose(MVExportViewController::PNG);
    // Next leads to the share step, so this click needs a finished write; on a disabled button it
    // would do nothing.
    QTest::mouseClick(controller_->doneButton(), Qt::LeftButton);
    MVShareViewController* share = controller_->shareViewController();
    ASSERT_TRUE(share);
    ASSERT_TRUE(share->isVisible());
    EXPECT_EQ(share->imageTitleLabel()->text(), "Sketch");
    EXPECT_FALSE(share->previewImageView()->pixmap().isNull());
    controller_->grab().save("ExportEndToEnd.share.png");

    // A cancelled picker leaves the step as it was.
    QTest::mouseClick(share->sendToButton(), Qt::LeftButton);
    ASSERT_TRUE(share->sendToActivity() && share->sendToActivity()->documentPicker());
    // Closing the picker without a file must neither report an export nor leave the share step.
    share->sendToActivity()->documentPicker()->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(share->isVisible());
    EXPECT_FALSE(outcome_->exported);

    const QString target = QDir(testsupport::makeTemporaryDirectory()).filePath("Sent.png");
    QTest::mouseClick(share->sendToButton(), Qt::LeftButton);
    // Fetched again after the second click, since the picker rejected above need not be the one
    // now in use.
    QFileDialog* picker = share->sendToActivity()->documentPicker();
    ASSERT_TRUE(picker);
    picker->selectFile(target);
    // accept() is protected in QFileDialog; through the base class it can be called and still runs
    // the override.
    static_cast<QDialog*>(picker)->accept();
    QCoreApplication::processEvents();
    expectSketch(QImage(target));
    ASSERT_TRUE(outcome_->exported);
    // The delegate is told the exported file in the temporary folder, not the copy the user picked
    // as target.
    EXPECT_EQ(*outcome_->exported, QUrl::fromLocalFile(exported("Sketch.png")));
    EXPECT_FALSE(controller_->isVisible());
}

// The sketch is 144 pixels per inch: each picture file states it in every
// header it has, as two outside readers see it (ImageMagick's density and
// exiftool's resolution tags), not the encoder's own 96.
TEST_F(MVExportViewControllerTest, EveryPictureFileCarriesTheDocumentsResolution) {
    const struct {
        int format;
        const char* name;
    } cases[] = {{MVExportViewController::PNG, "Sketch.png"},
                 {MVExportViewController::JPEG, "Sketch.jpg"},
                 {MVExportViewController::TIFF, "Sketch.tiff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.format);
        const QString path = exported(c.name);
        const QStringList density =
            QString::fromUtf8(exporttests::runTool("identify", {"-units", "PixelsPerInch", "-format", "%x %y", path}))
                .split(' ');
        ASSERT_EQ(density.size(), 2);
        EXPECT_NEAR(density[0].toDouble(), 144, 0.5);
        EXPECT_NEAR(density[1].toDouble(), 144, 0.5);
        // Every resolution field exiftool finds, whatever header holds it.
        const QString tags = QString::fromUtf8(exporttests::runTool(
            "exiftool", {"-G1", "-s", "-n", "-XResolution", "-YResolution", "-PixelsPerUnitX", "-PixelsPerUnitY", path}));
        int fields = 0;
        for (const QString& line : tags.split('\n', Qt::SkipEmptyParts)) {
            // The value is what follows the last colon of a line, and -n keeps it a plain number
            // without a unit.
            const double value = line.section(':', -1).trimmed().toDouble();
            // A PNG's pHYs chunk counts pixels per metre.
            const double perInch = line.contains("PixelsPerUnit") ? value * 0.0254 : value;
            // For PNG 144 per inch is about 5669 per metre, a whole number in the file; 5669 *
            // 0.0254 = 143.99, inside the tolerance.
            EXPECT_NEAR(perInch, 144, 0.5) << line.toStdString();
            ++fields;
        }
        // Without this a file with no resolution field would pass, as the loop would have nothing
        // to check.
        EXPECT_GT(fields, 0) << tags.toStdString();
    }
}

// A JPEG cannot be transparent: the sketch's clear right half is white in it,
// its left half keeps its colours, and the share step's preview shows the same.
TEST_F(MVExportViewControllerTest, AJPEGHoldsTheCompositeOverWhite) {
    choose(MVExportViewController::JPEG);
    const QImage jpeg = QImage(exported("Sketch.jpg")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(jpeg.size(), QSize(kWidth, kHeight));
    // JPEG rounding and the blocks straddling the edge: the inner columns of each half.
    for (int y = 0; y < kHeight; ++y) {
        // Columns 36 to 63 here and 4 to 27 below: four columns on either side of the edge at 32
        // are left out, where compression mixes colour and white.
        for (int x = kWidth / 2 + 4; x < kWidth; ++x) {
            const QRgb p = jpeg.pixel(x, y);
            ASSERT_GE(std::min({qRed(p), qGreen(p), qBlue(p)}), 245) << x << "," << y;
        }
        for (int x = 4; x < kWidth / 2 - 4; ++x) {
            const QRgb p = jpeg.pixel(x, y);
            // Lossy compression moves the colours much more than the other formats do, so the
            // tolerance is 24 instead of 1.
            ASSERT_NEAR(qRed(p), x * 7, 24) << x << "," << y;
            ASSERT_NEAR(qBlue(p), 200 - x, 24) << x << "," << y;
        }
    }
    QTest::mouseClick(controller_->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(controller_->shareViewController());
    const QImage preview = controller_->shareViewController()->previewImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(preview.size(), QSize(kWidth, kHeight));
    // The preview has to be white and opaque at the far right, where the document itself is
    // transparent; a preview made from the document instead of the flattened picture would have
    // alpha 0.
    EXPECT_EQ(preview.pixel(kWidth - 1, 0), qRgba(255, 255, 255, 255));
}

// The package's thumbnail is from the last save and may be out of date (here a
// plain magenta picture stands for one): the share step shows the composite the
// file holds, for the flattened, layered and native files alike.
TEST_F(MVExportViewControllerTest, TheSharePreviewIsTheCompositeThatIsWritten) {
    QImage stale(kWidth, kHeight, QImage::Format_ARGB32);
    stale.fill(QColor(255, 0, 255));
    // The saved document is a folder, and its thumbnail is overwritten in place. Magenta occurs
    // nowhere in the sketch, so a preview taken from the thumbnail fails at once.
    ASSERT_TRUE(stale.save(QDir(url_.toLocalFile()).filePath("QuickLook/Thumbnail.png")));
    // The casts give the list plain int elements, the type choose takes and SCOPED_TRACE prints.
    for (const int format : {int(MVExportViewController::PNG), int(MVExportViewController::PSD),
                             int(MVExportViewController::Native)}) {
        SCOPED_TRACE(format);
        choose(format);
        QTest::mouseClick(controller_->doneButton(), Qt::LeftButton);
        ASSERT_TRUE(controller_->shareViewController());
        expectSketch(controller_->shareViewController()->previewImage());
        // Back returns to the formats so that the next round can choose another tile.
        QTest::mouseClick(controller_->shareViewController()->backButton(), Qt::LeftButton);
    }
}

// The formats screen at its own size: all six tiles in view without scrolling,
// every title whole on its tile and light on dark (or dark on white once
// chosen), and "Next" named even while it waits for a choice.
TEST_F(MVExportViewControllerTest, TheFormatsFitTheScreenAndReadClearly) {
    controller_->adjustSize();
    QCoreApplication::processEvents();
    QListWidget* list = controller_->formatCollectionView();
    ASSERT_EQ(list->count(), 6);
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row))));
        const QLabel* title = controller_->cellForFormat(row)->title();
        const QFontMetrics metrics(title->font());
        // A title may wrap between words but not inside one, so its widest word must fit the
        // width; the check after the loop makes sure that the wrapped lines fit the height.
        for (const QString& word : title->text().split(' '))
            EXPECT_LE(metrics.horizontalAdvance(word), title->contentsRect().width()) << word.toStdString();
        EXPECT_LE(title->heightForWidth(title->contentsRect().width()), title->height());
    }
    // A range of 0 means there is nothing to scroll to, even if the tiles happen to be in view.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(controller_->doneButton()->text(), "Next");
    EXPECT_FALSE(controller_->doneButton()->isEnabled());
    controller_->grab().save("ExportFormats.window.png");

    // The lightest and darkest grey of a tile are far apart, chosen or not.
    const auto contrast = [](QWidget* tile) {
        const QImage shot = tile->grab().toImage();
        // The starting values are reversed so that the first pixel replaces both. Dark on light
        // and light on dark give the same positive difference, out of at most 255.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                lightest = std::max(lightest, qGray(shot.pixel(x, y)));
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
            }
        return lightest - darkest;
    };
    EXPECT_GE(contrast(controller_->cellForFormat(MVExportViewController::PSD)), 150);
    choose(MVExportViewController::PSD);
    // Measured again because choosing changes the tile's colours; a title that kept its light
    // colour on the white tile would fail here.
    EXPECT_GE(contrast(controller_->cellForFormat(MVExportViewController::PSD)), 150);
}

TEST_F(MVExportViewControllerTest, BackReturnsToTheFormatsAndCancelTellsTheDelegate) {
    choose(MVExportViewController::PNG);
    QTest::mouseClick(controller_->doneButton(), Qt::LeftButton);
    QTest::mouseClick(controller_->shareViewController()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(controller_->formatCollectionView()->isVisible());
    // Going back keeps the choice and its file, so Next is offered again without a new write.
    EXPECT_TRUE(nextOffered());
    QTest::mouseClick(controller_->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(outcome_->cancelled);
    // A file had already been written, but cancelling must not report it as exported.
    EXPECT_FALSE(outcome_->exported);
}

}  // namespace
