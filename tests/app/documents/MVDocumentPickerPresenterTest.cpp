/*
 * Drives the import picker through its file dialog and its menu, and checks what comes out:
 * reports to the completion handler, documents shown, alerts and layers. A test presents a mode,
 * answers the dialog or menu, lets the pending work settle and then reads the results. Without a
 * photo picker and a pasteboard the presenter goes straight to the file dialog; with both set it
 * shows a menu first. The pixel limit and the general pasteboard are shared by the whole process,
 * so a test that sets them affects code beyond its own presenter.
 */
#include "OpenerTestSupport.h"
#include "TestPasteboard.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentPickerPresenter.h"
#include "app/documents/MVImagePickerPresenter.h"
#include "app/documents/MVPasteboardController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/MVDocumentError.h"
#include "platform/UndoManager.h"

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

#include <optional>

namespace {

// The picker over the real file dialog, importer and document controller.
class MVDocumentPickerPresenterTest : public openertests::ImportTest {
protected:
    // The base goes first, because the presenter is built on the view that it provides.
    void SetUp() override {
        ImportTest::SetUp();
        presenter_ = std::make_unique<MVDocumentPickerPresenter>(view_.get());
        // Appending rather than overwriting lets a test see a report that arrives twice.
        presenter_->setCompletionHandler([this](bool success, const Error& error) { reports_.emplace_back(success, error); });
    }
    void TearDown() override {
        // The presenter was given a plain pointer to the view, so it goes before the base takes
        // its own things down.
        presenter_.reset();
        ImportTest::TearDown();
    }
    // Picks the file in the dialog the mode brings up.
    void pick(unsigned mode, const QString& file) {
        presenter_->presentImportDocumentMenu(mode);
        QFileDialog* dialog = presenter_->documentPicker();
        // A failed assertion here leaves only this helper, not the test that called it; the
        // caller's check on the number of reports then fails as well.
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->selectFile(file);
        // QFileDialog declares accept() protected while QDialog has it public; as it is virtual,
        // the call through the base still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's Open button does
        settle();
    }
    std::unique_ptr<MVDocumentPickerPresenter> presenter_;
    // One entry per call of the handler, so the size is the number of reports so far.
    std::vector<std::pair<bool, Error>> reports_;
};

TEST_F(MVDocumentPickerPresenterTest, EachModeOffersItsKindsOfFiles) {
    // The filters are joined into one string because only the patterns matter here, not which
    // filter carries them.
    const QString all = MVDocumentPickerPresenter::nameFiltersForImportMode(0).join(' ');
    for (const char* pattern : {"*.morvessan", "*.psd", "*.png", "*.jpg", "*.tif", "*.gif"})
        EXPECT_THAT(all.toStdString(), ::testing::HasSubstr(pattern));
    const QString layers = MVDocumentPickerPresenter::nameFiltersForImportMode(1).join(' ');
    EXPECT_THAT(layers.toStdString(), ::testing::HasSubstr("*.png"));
    EXPECT_THAT(layers.toStdString(), ::testing::Not(::testing::HasSubstr("*.psd")));
    EXPECT_THAT(layers.toStdString(), ::testing::Not(::testing::HasSubstr("*.morvessan")));
    // A mode other than the two import modes gets no filters.
    EXPECT_TRUE(MVDocumentPickerPresenter::nameFiltersForImportMode(2).isEmpty());
}

TEST_F(MVDocumentPickerPresenterTest, APickedImageBecomesANewDocumentShownAtOnce) {
    pick(MVDocumentPickerPresenter::ImportAsDocument, picture("Sunset.jpg", "48x32"));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0].first);
    // An Error that converts to false stands for no error.
    EXPECT_FALSE(reports_[0].second);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0]->fileURL().fileName(), "Sunset.morvessan");
    EXPECT_EQ(documents_->activeMVDocument()->image()->size(), CGSizeMake(48, 32));
    EXPECT_TRUE(app_->progressAlerts().empty());
}

TEST_F(MVDocumentPickerPresenterTest, ARescaledImageIsShownWithTheNoticeAndReportedAsNotClean) {
    // The picture has 64 x 64 = 4096 pixels, well over this limit of 1000, so it has to be scaled
    // down on import.
    KivStorageManager::sharedInstance().setMaxImagePixels(1000);
    pick(MVDocumentPickerPresenter::ImportAsDocument, picture("Big.png", "64x64"));
    ASSERT_EQ(reports_.size(), 1u);
    // False does not mean that nothing was opened: the document is shown all the same, and the
    // error code tells this case from a real failure.
    EXPECT_FALSE(reports_[0].first);
    EXPECT_EQ(reports_[0].second.code(), MVDocumentErrorImageRescaled);
    EXPECT_EQ(shown_.size(), 1u);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].first, "Image rescaled");
}

TEST_F(MVDocumentPickerPresenterTest, ALayerIsAddedOnlyWithinThePixelLimit) {
    // The optional tells a completion that never ran from one that ran with a null document.
    std::optional<std::shared_ptr<MVDocument>> made;
    documents_->openUntitledDocument({{"MVDocumentPresetWidth", 100}, {"MVDocumentPresetHeight", 100},
                                      {"MVDocumentPresetResolution", 72}},
                                     MVDocumentController::MVDocumentCompletion(
                                         [&](std::shared_ptr<MVDocument> d) { made = d; }));
    settle();
    ASSERT_TRUE(made && *made);
    const std::shared_ptr<KivImage3> image = (*made)->image()->kivImage();
    // Counts anew on each call, so the same lambda serves before and after the imports.
    const auto layers = [&image] { return image->rootLayers()->numberOfMergers(); };
    const auto before = layers();
    // The limit is inclusive: 800 x 5500 is exactly 4,400,000 pixels and passes, while one more
    // row makes 4,400,800 and is refused.
    KivStorageManager::sharedInstance().setMaxImagePixels(4400000);

    pick(MVDocumentPickerPresenter::ImportAsLayer, picture("Tall.png", "800x5500"));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0].first);
    EXPECT_EQ(layers(), before + 1);
    EXPECT_EQ(undoTitle(*(*made)->imageUndoManager()), std::optional<QString>("Import Photo"));

    // Set again for the second import, as a handler is not relied on to outlast the report it was
    // given for.
    presenter_->setCompletionHandler([this](bool success, const Error& error) { reports_.emplace_back(success, error); });
    pick(MVDocumentPickerPresenter::ImportAsLayer, picture("Taller.png", "800x5501"));
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_FALSE(reports_[1].first);
    EXPECT_EQ(reports_[1].second.code(), MVDocumentErrorImageSizeExceedsLimit);
    // The refused picture leaves the layers as the first import left them.
    EXPECT_EQ(layers(), before + 1);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].first, "Import Error");
    EXPECT_THAT(alertTexts()[0].second.toStdString(), ::testing::HasSubstr("Failed to import \"Taller.png\""));
    // The limit of 4,400,000 appears in the text as whole megapixels.
    EXPECT_THAT(alertTexts()[0].second.toStdString(), ::testing::HasSubstr("(4 megapixels)"));
}

TEST_F(MVDocumentPickerPresenterTest, CancellingReportsOnce) {
    presenter_->presentImportDocumentMenu(MVDocumentPickerPresenter::ImportAsDocument);
    ASSERT_TRUE(presenter_->documentPicker());
    presenter_->documentPicker()->reject();
    settle();
    // The dialog's rejection has already been reported; this second notice of the same
    // cancellation must add nothing.
    presenter_->documentPickerWasCancelled();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_FALSE(reports_[0].first);
    // Cancelling gives false without an error, which is how a caller tells it from a failed
    // import.
    EXPECT_FALSE(reports_[0].second);
    EXPECT_TRUE(documents_->documents().empty());
}

// The titles of the import menu's options, and the option so titled.
QStringList optionTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions()) titles.append(action->text());
    return titles;
}

// The title must match in full; null when no option has it.
QAction* option(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

TEST_F(MVDocumentPickerPresenterTest, WithThePicturesFolderAndTheClipboardTheImportMenuOffersThem) {
    // The test keeps its own reference so that it can put an item on the pasteboard later, after
    // the first menu.
    const auto pasteboard = std::make_shared<picturetests::TestPasteboard>();
    KivPasteboard::setGeneralPasteboard(pasteboard);
    QImage picture(24, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkMagenta);
    const auto photos = std::make_shared<MVImagePickerPresenter>(view_.get());
    presenter_->setImagePickerPresenter(photos);
    presenter_->setPasteboardController(std::make_shared<MVPasteboardController>());

    // An empty clipboard is not offered; closing the menu without a choice reports once.
    presenter_->presentImportDocumentMenu(MVDocumentPickerPresenter::ImportAsDocument);
    // The menu exists as soon as the call returns; no settling is needed before looking at its
    // options.
    ASSERT_TRUE(presenter_->documentMenu());
    EXPECT_EQ(optionTitles(*presenter_->documentMenu()), (QStringList{"Photos", "Files..."}));
    presenter_->documentMenu()->close();
    settle();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_FALSE(reports_[0].first);

    // "Clipboard" in the document mode makes a document of the clipboard's image, and leaves the report to it.
    pasteboard->item = {{KivPasteboard::PNGType, picturetests::png(picture)}};
    presenter_->setCompletionHandler([this](bool success, const Error& error) { reports_.emplace_back(success, error); });
    presenter_->presentImportDocumentMenu(MVDocumentPickerPresenter::ImportAsDocument);
    ASSERT_TRUE(presenter_->documentMenu());
    EXPECT_EQ(optionTitles(*presenter_->documentMenu()), (QStringList{"Clipboard", "Photos", "Files..."}));
    option(*presenter_->documentMenu(), "Clipboard")->trigger();
    // Triggering an action from code does not close the menu. Closing it after a choice must not
    // count as a cancellation, so the reports stay at one below.
    presenter_->documentMenu()->close();
    settle();
    EXPECT_EQ(reports_.size(), 1u);
    ASSERT_EQ(shown_.size(), 1u);
    ASSERT_TRUE(documents_->activeKivImage());
    // The size of the image put on the clipboard, which shows that the document was made from it.
    EXPECT_EQ(documents_->activeKivImage()->size(), CGSizeMake(24, 16));

    // In the layer mode it adds a layer; "Photos" opens the pictures folder in the layer mode.
    const auto layers = documents_->activeKivImage()->allLayers().size();
    presenter_->presentImportDocumentMenu(MVDocumentPickerPresenter::ImportAsLayer);
    option(*presenter_->documentMenu(), "Clipboard")->trigger();
    settle();
    EXPECT_EQ(documents_->activeKivImage()->allLayers().size(), layers + 1);
    presenter_->presentImportDocumentMenu(MVDocumentPickerPresenter::ImportAsLayer);
    option(*presenter_->documentMenu(), "Photos")->trigger();
    settle();
    ASSERT_TRUE(photos->imagePickerController());
    EXPECT_EQ(photos->importMode(), MVImagePickerPresenter::ImportAsLayer);
    EXPECT_EQ(reports_.size(), 1u);
    // Later tests in the same process would otherwise find this test's pasteboard.
    KivPasteboard::setGeneralPasteboard(nullptr);
}

}  // namespace
