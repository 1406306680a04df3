/*
 * Runs the image picker presenter through import, export and cancelling, with its pictures folder
 * redirected to a temporary one. An import opens the real file dialog, selects a file and accepts
 * it; the result is read from the completion reports, the documents shown and the layers of the
 * open image. Exports are checked by the files they leave in the pictures folder. Since work is
 * finished in settle(), the assertions come after it.
 */
#include "OpenerTestSupport.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVImagePickerPresenter.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "foundation/MVDocumentError.h"
#include "platform/UndoManager.h"

#include <QFileDialog>
#include <QProcess>

#include <optional>

namespace {

// The presenter over a pictures folder set through XDG_PICTURES_DIR, the real
// dialog, importer and document controller.
class MVImagePickerPresenterTest : public openertests::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        pictures_ = root_.filePath("Pictures");
        QDir().mkpath(pictures_);
        qputenv("XDG_PICTURES_DIR", pictures_.toUtf8());
        presenter_ = std::make_unique<MVImagePickerPresenter>(view_.get());
    }
    void TearDown() override {
        // The presenter was given a raw pointer to view_, so it goes before the base fixture is
        // torn down.
        presenter_.reset();
        qunsetenv("XDG_PICTURES_DIR");
        ImportTest::TearDown();
    }
    // The handler keeps a reference to the caller's vector, so no report may arrive after that
    // vector's scope has ended. Tests set the handler again before each further operation.
    void reportInto(std::vector<std::pair<bool, Error>>& reports) {
        presenter_->setCompletionHandler([&reports](bool success, const Error& error) { reports.emplace_back(success, error); });
    }
    void pick(unsigned mode, const QString& file) {
        presenter_->presentPhotoPickerInMode(mode);
        QFileDialog* dialog = presenter_->imagePickerController();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(pictures_).canonicalPath());
        dialog->selectFile(file);
        // QFileDialog::accept() is protected while QDialog::accept() is public. The call is
        // virtual, so it still runs the file dialog's own version, as pressing the button would.
        static_cast<QDialog*>(dialog)->accept();
        settle();
    }
    // Gives null both when the completion has not run by the end of settle() and when it was
    // handed no document, so callers must check the result before using it.
    std::shared_ptr<MVDocument> openBlank(int width, int height) {
        std::optional<std::shared_ptr<MVDocument>> made;
        documents_->openUntitledDocument({{"MVDocumentPresetWidth", width}, {"MVDocumentPresetHeight", height},
                                          {"MVDocumentPresetResolution", 72}},
                                         MVDocumentController::MVDocumentCompletion(
                                             [&](std::shared_ptr<MVDocument> d) { made = d; }));
        settle();
        return made ? *made : nullptr;
    }
    QString pictures_;
    std::unique_ptr<MVImagePickerPresenter> presenter_;
};

TEST_F(MVImagePickerPresenterTest, ThePicturesFolderComesFromTheEnvironmentAndOffersImagesAndPSDFiles) {
    EXPECT_EQ(MVImagePickerPresenter::photoLibraryDirectory(), pictures_);
    const std::string filters = MVImagePickerPresenter::nameFilters().join(' ').toStdString();
    for (const char* pattern : {"*.png", "*.jpg", "*.psd"}) EXPECT_NE(filters.find(pattern), std::string::npos) << pattern;
    // Native documents are not offered here, although PSD files are.
    EXPECT_EQ(filters.find("*.morvessan"), std::string::npos);
}

TEST_F(MVImagePickerPresenterTest, APickedPictureBecomesALayerCentredOnTheCanvasUndoneInOneStep) {
    const auto document = openBlank(100, 80);
    ASSERT_TRUE(document);
    const auto image = document->image()->kivImage();
    // Counted beforehand because a blank document may already come with layers of its own.
    const auto before = image->allLayers().size();
    ASSERT_TRUE(openertests::convert({"-size", "20x10", "xc:red", pictures_ + "/Red.png"}));
    std::vector<std::pair<bool, Error>> reports;
    reportInto(reports);
    pick(MVImagePickerPresenter::ImportAsLayer, pictures_ + "/Red.png");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].first);
    ASSERT_EQ(image->allLayers().size(), before + 1);
    EXPECT_EQ(undoTitle(*document->imageUndoManager()), std::optional<QString>("Import Photo"));
    // Centred: the red pixels span the middle of the 100x80 picture.
    const QImage composite = image->getOSImageWithMaxSize(image->size(), 1);
    // The 20x10 picture starts at ((100 - 20) / 2, (80 - 10) / 2) = (40, 35) and covers x 40 to 59
    // and y 35 to 44. So (50, 40) lies inside, (35, 40) lies to its left, and (40, 35) is its top
    // left pixel.
    EXPECT_EQ(composite.pixelColor(50, 40), QColor(Qt::red));
    EXPECT_NE(composite.pixelColor(35, 40), QColor(Qt::red));
    EXPECT_EQ(composite.pixelColor(40, 35), QColor(Qt::red));
    // A single undo has to take the layer away again; if adding and placing it were separate
    // steps, the count would still be one too high.
    document->imageUndoManager()->undo();
    settle();
    EXPECT_EQ(image->allLayers().size(), before);
}

TEST_F(MVImagePickerPresenterTest, APickedPictureBecomesADocumentAndAPSDFileTakesThePSDRoad) {
    ASSERT_TRUE(openertests::convert({"-size", "30x20", "xc:blue", pictures_ + "/Blue.png"}));
    std::vector<std::pair<bool, Error>> reports;
    reportInto(reports);
    pick(MVImagePickerPresenter::ImportAsDocument, pictures_ + "/Blue.png");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].first);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(documents_->activeKivImage()->size(), CGSizeMake(30, 20));

    // The extension in capitals still takes the importer's PSD road: a document
    // shown when it reads the file, else its import error and nothing shown.
    ASSERT_TRUE(openertests::convert({"-size", "30x20", "xc:blue", pictures_ + "/Layers.PSD"}));
    reportInto(reports);
    pick(MVImagePickerPresenter::ImportAsDocument, pictures_ + "/Layers.PSD");
    // The vector was not cleared, so the second import is reports[1] and the first document still
    // counts in shown_.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(shown_.size(), reports[1].first ? 2u : 1u);
    if (!reports[1].first) {
        EXPECT_EQ(reports[1].second.code(), MVDocumentErrorCouldNotImportFile);
    }
}

TEST_F(MVImagePickerPresenterTest, ToPhotosWritesAJPEGOrPNGOfTheDocumentsSizeUnderAFreeName) {
    QImage flattened(64, 40, QImage::Format_ARGB32);
    flattened.fill(QColor(10, 200, 30));
    struct Row {
        unsigned mode;
        const char* format;
    };
    // JPEG is exported twice on purpose: the second export meets a file from the first and has to
    // pick another name.
    for (const Row& row : {Row{MVImagePickerPresenter::ExportJPEG, "JPEG"}, Row{MVImagePickerPresenter::ExportJPEG, "JPEG"},
                           Row{MVImagePickerPresenter::ExportPNG, "PNG"}}) {
        SCOPED_TRACE(row.format);
        std::vector<std::pair<bool, Error>> reports;
        reportInto(reports);
        presenter_->presentExportPhotoPicker(flattened, row.mode);
        settle();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].first);
        const QString path = presenter_->lastSavedURL().toLocalFile();
        EXPECT_EQ(QFileInfo(path).dir().canonicalPath(), QDir(pictures_).canonicalPath());
        // The format is read from the written file by an outside program, so a PNG under a JPEG
        // extension would not pass.
        QProcess identify;
        identify.start("identify", {"-format", "%m %wx%h", path});
        ASSERT_TRUE(identify.waitForFinished(60000));
        EXPECT_EQ(identify.readAllStandardOutput().trimmed().toStdString(), std::string(row.format) + " 64x40");
    }
    // Three exports must leave three files; an overwritten one would make it two.
    EXPECT_EQ(QDir(pictures_).entryList(QDir::Files).size(), 3u);
}

TEST_F(MVImagePickerPresenterTest, AnExportThatCannotBeWrittenSaysSoAndReportsNo) {
    // Folders cannot be created under /proc, even by root, so the export fails whoever runs the
    // tests. The variable changes after the presenter was made, so the folder must be looked up at
    // export time for this to take effect.
    qputenv("XDG_PICTURES_DIR", "/proc/no-pictures-here");
    std::vector<std::pair<bool, Error>> reports;
    reportInto(reports);
    presenter_->presentExportPhotoPicker(QImage(8, 8, QImage::Format_RGB32), MVImagePickerPresenter::ExportPNG);
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first);
    EXPECT_TRUE(reports[0].second);
    // The alert is shown in addition to the report, even though a handler is set.
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].first, "Export Error");
    EXPECT_TRUE(alertTexts()[0].second.startsWith("Failed to export the selected photo: "));
}

TEST_F(MVImagePickerPresenterTest, CancellingReportsNoOnce) {
    std::vector<std::pair<bool, Error>> reports;
    reportInto(reports);
    presenter_->presentPhotoPickerInMode(MVImagePickerPresenter::ImportAsDocument);
    ASSERT_TRUE(presenter_->imagePickerController());
    presenter_->imagePickerController()->reject();
    settle();
    // The dialog's rejection has already been reported by now. This second cancel must add
    // nothing, or the handler's owner would be told twice.
    presenter_->imagePickerDidCancel();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first);
}

}  // namespace
