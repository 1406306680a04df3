// The bindings of the File, Help, Edit, Image, View and Filters items of the
// program's menu description, run through the items as the menu bar runs them.
#include "FakePasteboard.h"
#include "MenuAppFixture.h"

#include "app/export/MVExportViewController.h"
#include "app/export/MVPrintController.h"
#include "app/menus/MVFilterCatalogue.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuBuilder.h"
#include "app/panels/features/MVFeatureController.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVSubmenuItem.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVFAQViewController.h"
#include "app/shell/MVGetStartedViewController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVExportVideoController.h"
#include "app/documents/MVVideoDirectory.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAdjustmentTool.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/tools/KivTool.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivPasteboard.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "tests/app/documents/PictureTestSupport.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QBuffer>
#include <QDirIterator>
#include <QLocale>
#include <QWidget>

namespace {

// The two pictures have one size and the same pixels.
::testing::AssertionResult imagesNear(const QImage& actual, const QImage& expected, const QString& name) {
    return picturetests::imagesNear(actual, expected, name, 0);
}

class MVMenuBindingsTest : public menufixtures::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        // The program's tools, the adjustments' hosts among them, as at start.
        KivTool::registerClasses();
        KivFilterTool::registerClass();
        KivAdjustmentTool::registerClass();
        KivQuickAdjustmentTool::registerClass();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        root = builder.build();
        ASSERT_TRUE(root->main());
    }
    void TearDown() override {
        KivActiveImage::setSource(nullptr);
        KivFilterEdit::shared().reset();
        KivAdjustmentEdit::shared().reset();
        AppTest::TearDown();
    }

    std::shared_ptr<MVMenuItem> item(const QString& title, const QString& parent = {}) const {
        const auto found = parent.isEmpty() ? root->main()->itemForName(title) : root->main()->itemForName(title, parent);
        EXPECT_TRUE(found) << title.toStdString();
        return found;
    }

    // The menu row as the bar runs it: only while the item is enabled.
    void choose(const QString& title, const QString& parent = {}) {
        const auto chosen = item(title, parent);
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(chosen->isEnabled()) << title.toStdString();
        chosen->execute();
        MainQueue::shared().drain();
    }

    std::vector<std::pair<QString, QString>> alerts() const {
        std::vector<std::pair<QString, QString>> shown;
        for (MVProgressAlert* alert : app->progressAlerts()) shown.emplace_back(alert->title(), alert->message());
        return shown;
    }

    // The active image with a raster layer holding a picture whose every pixel differs.
    std::shared_ptr<KivImage3> imageWithPicture(int width, int height) {
        const auto document = newDocument({{"MVDocumentPresetWidth", width},
                                           {"MVDocumentPresetHeight", height},
                                           {"MVDocumentPresetResolution", 72}});
        const auto image = controller_->activeKivImage();
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bytes.insert(bytes.end(), {uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y), 255});
        const auto layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                              CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                              CGPointMake(0, 0));
        layer->invalidateContentBounds();
        image->invalidateGraph();
        image->updateActiveLayer();
        return image;
    }

    // Runs the queue and the clock until the condition holds (a save before a new document, a close).
    static bool settleUntil(const std::function<bool()>& condition) {
        for (int turn = 0; turn < 100; ++turn) {
            if (condition()) return true;
            MainQueue::shared().drain();
            MediaClock::advance(0.05);
        }
        return condition();
    }

    // A new document made once the changed active one is saved.
    std::shared_ptr<MVDocument> newDocumentAfterSaving() {
        std::optional<std::shared_ptr<MVDocument>> made;
        controller_->openUntitledDocument(QVariantMap{{"MVDocumentPresetWidth", 16}, {"MVDocumentPresetHeight", 12},
                                                      {"MVDocumentPresetResolution", 72}},
                                          MVDocumentController::MVDocumentCompletion(
                                              [&made](std::shared_ptr<MVDocument> document) { made = document; }));
        EXPECT_TRUE(settleUntil([&made] { return made.has_value(); }));
        return made.value_or(nullptr);
    }

    static QImage composite(KivImage3& image) {
        return image.getOSImageWithMaxSize(image.size(), 1).convertToFormat(QImage::Format_RGBA8888);
    }

    MVMenuBuilder builder{QStringLiteral("Menu-ipad")};
    std::shared_ptr<MVRootMenu> root;
};

// Every plain item the menus bind, with whether it can run before any document is open.
TEST_F(MVMenuBindingsTest, WithoutADocumentOnlyTheItemsMeantForThatAreEnabled) {
    struct Row {
        const char* title;
        const char* parent;
        bool withoutDocument;
    };
    const Row rows[] = {
        {"New Empty...", nullptr, true},
        {"New From File...", nullptr, true},
        {"New From Photos...", nullptr, true},
        {"Open...", nullptr, false},  // the window's own, not bound here
        {"About", nullptr, true},
        {"Get Started", nullptr, true},
        {"FAQ", nullptr, true},
        {"Preferences", nullptr, true},
        {"New Empty In Current Size", nullptr, false},
        {"Save", nullptr, false},
        {"Close", nullptr, false},
        {"Information", nullptr, false},
        {"To Clipboard", nullptr, false},
        {"New From Clipboard", nullptr, false},  // the clipboard holds no image
        {"Add Layer From Photos...", nullptr, false},
        {"Add Layer From Clipboard", nullptr, false},
        {"To Photos (PNG)", nullptr, false},
        {"To Photos (JPEG)", nullptr, false},
        {"Copy Layers", nullptr, false},
        {"Paste Layers", nullptr, false},
        {"Undo", nullptr, false},
        {"Redo", nullptr, false},
        {"Cut", nullptr, false},
        {"Copy", "Edit", false},
        {"Copy Merged", nullptr, false},
        {"Copy Without Trim", nullptr, false},
        {"Copy Merged Without Trim", nullptr, false},
        {"Paste", "Edit", false},
        {"Clear", nullptr, false},
        {"Transform...", nullptr, false},
        {"Rotate 90° Right", "Flip/Rotate", false},
        {"Flip Vertical", "Flip/Rotate", false},
        {"Fill With White", nullptr, false},
        {"Fill With Black", nullptr, false},
        {"Fill With 50% Gray", nullptr, false},
        {"Inpaint", nullptr, false},
        {"Transparent Pixels", nullptr, false},
        {"Top Left Pixel Color", nullptr, false},
        {"Bottom Right Pixel Color", nullptr, false},
        {"Reveal All", "Image", false},
        {"Crop To Selection", "Image", false},
        {"Rotate 90° Right", "Flip/Rotate Image", false},
        {"Rotate 90° Left", "Flip/Rotate Image", false},
        {"Rotate 180°", "Flip/Rotate Image", false},
        {"Flip Horizontal", "Flip/Rotate Image", false},
        {"Flip Vertical", "Flip/Rotate Image", false},
        {"Show Helpers", nullptr, false},
        {"Show Grid", nullptr, false},
        {"Snap To Layer Center", nullptr, false},
        {"Show Right Toolbar", nullptr, false},
        {"Zoom To Fit", nullptr, false},
        {"100%", nullptr, false},
        {"Print Size", nullptr, false},
        {"Export...", nullptr, false},
        {"Print...", nullptr, false},
        {"Reset Rotation", nullptr, false},
        {"Reset Tool", nullptr, false},
        {"Marching Ants", nullptr, false},
        {"Quick Mask", nullptr, false},
        {"None", nullptr, false},
        {"Enable Effects", "Layer Effects", false},
        {"Disable Effects", "Layer Effects", false},
        {"Copy Effects", "Layer Effects", false},
        {"Paste Effects", "Layer Effects", false},
        {"Clear Effects", "Layer Effects", false},
        {"Rasterize Effects", "Layer Effects", false},
    };
    ASSERT_EQ(controller_->activeMVDocument(), nullptr);
    for (const Row& row : rows) {
        const auto found = item(QString::fromUtf8(row.title), row.parent ? QString::fromUtf8(row.parent) : QString());
        ASSERT_TRUE(found);
        SCOPED_TRACE(row.title);
        if (QString::fromUtf8(row.title) != "Open...") {
            EXPECT_TRUE(found->action());
        }
        EXPECT_EQ(found->isEnabled(), row.withoutDocument && found->action());
        // Run anyway, as a stale menu might: nothing happens and nothing breaks.
        // The About alert and the help and preferences windows are opened in tests of their own.
        if (!QStringList{"About", "Get Started", "FAQ", "Preferences"}.contains(QString::fromUtf8(row.title)))
            found->execute();
    }
    MainQueue::shared().drain();
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(controller_->activeMVDocument(), nullptr);

    // Commands whose parts are not built yet stay disabled, document or not.
    ASSERT_TRUE(newDocument());
    for (const char* title : {"Rename...", "Play Video"})
        EXPECT_FALSE(item(QString::fromUtf8(title))->isEnabled()) << title;
}

// Help > Get Started, FAQ and Preferences open their windows without a document;
// the preferences asked for again come to the front instead of opening twice.
TEST_F(MVMenuBindingsTest, TheHelpPagesAndThePreferencesOpenFromTheHelpMenu) {
    ASSERT_EQ(controller_->activeMVDocument(), nullptr);
    item(QStringLiteral("Get Started"))->execute();
    item(QStringLiteral("FAQ"))->execute();
    item(QStringLiteral("Preferences"))->execute();
    item(QStringLiteral("Preferences"))->execute();
    std::vector<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && (dynamic_cast<MVHelpViewController*>(top) ||
                                 dynamic_cast<MVPreferencesViewController*>(top)))
            windows.push_back(top);
    int getStarted = 0, faq = 0, preferences = 0;
    for (QWidget* window : windows) {
        getStarted += dynamic_cast<MVGetStartedViewController*>(window) != nullptr;
        faq += dynamic_cast<MVFAQViewController*>(window) != nullptr;
        preferences += dynamic_cast<MVPreferencesViewController*>(window) != nullptr;
    }
    EXPECT_EQ(getStarted, 1);
    EXPECT_EQ(faq, 1);
    EXPECT_EQ(preferences, 1);
    for (QWidget* window : windows) delete window;
}

// With a document, Export... opens the export screen on it and Print... the print dialog.
TEST_F(MVMenuBindingsTest, ExportAndPrintOpenTheirDialogsForTheActiveDocument) {
    ASSERT_TRUE(imageWithPicture(30, 20));
    const auto document = controller_->activeMVDocument();
    ASSERT_TRUE(document);
    const auto shown = [](auto* none) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<decltype(none)>(widget); dialog && dialog->isVisible()) return dialog;
        return none;
    };
    for (const char* title : {"Export...", "Print..."}) EXPECT_TRUE(item(QString::fromUtf8(title))->isEnabled()) << title;

    item("Export...")->execute();
    MainQueue::shared().drain();
    MVExportViewController* exporter = shown(static_cast<MVExportViewController*>(nullptr));
    ASSERT_TRUE(exporter);
    EXPECT_EQ(exporter->documentURL(), document->fileURL());
    EXPECT_EQ(exporter->formatArray().size(), 6);
    delete exporter;

    item("Print...")->execute();
    MVPrintController* printer = shown(static_cast<MVPrintController*>(nullptr));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->doneButton()->text(), "Print");
    delete printer;
}

TEST_F(MVMenuBindingsTest, InformationNamesTheDocumentAndGivesItsSizeResolutionLayersAndSizeOnDisk) {
    const auto document = newDocument({{"MVDocumentPresetWidth", 3000},
                                       {"MVDocumentPresetHeight", 2000},
                                       {"MVDocumentPresetResolution", 300}});
    ASSERT_TRUE(document);
    const auto image = controller_->activeKivImage();
    ASSERT_TRUE(image);
    while (image->allLayers().size() < 4) ASSERT_TRUE(image->addEmptyLayer());
    const QString sketch = QDir(documentsPath()).filePath("Sketch.morvessan");
    bool saved = false;
    document->saveToURL(QUrl::fromLocalFile(sketch), Document::SaveForCreating, [&saved](bool success) { saved = success; });
    for (int turn = 0; turn < 100 && !saved; ++turn) MainQueue::shared().drain();
    ASSERT_TRUE(saved);

    qint64 bytes = 0;
    QDirIterator files(sketch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) bytes += files.nextFileInfo().size();
    ASSERT_GT(bytes, 0);
    choose("Information");
    const QString expected = QStringLiteral("Size: 3000 x 2000 px\nResolution: 300 ppi\nLayers: 4\nFile size: %1")
                                 .arg(QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().first, "Name: Sketch");
    EXPECT_EQ(alerts().front().second, expected);
}

TEST_F(MVMenuBindingsTest, NewEmptyInCurrentSizeMakesADocumentOfTheActiveImagesSizeAndResolution) {
    ASSERT_TRUE(newDocument({{"MVDocumentPresetWidth", 120},
                             {"MVDocumentPresetHeight", 90},
                             {"MVDocumentPresetResolution", 150}}));
    const auto first = controller_->activeMVDocument();
    choose("New Empty In Current Size");
    for (int turn = 0; turn < 200 && controller_->activeMVDocument() == first; ++turn) {
        MainQueue::shared().drain();
        MediaClock::advance(0.05);
    }
    const auto made = controller_->activeKivImage();
    ASSERT_NE(controller_->activeMVDocument(), first);
    ASSERT_TRUE(made);
    EXPECT_TRUE(CGSizeEqualToSize(made->size(), CGSizeMake(120, 90)));
    EXPECT_EQ(made->properties()->integerForKey("resolution"), 150);
}

using menufixtures::FakePasteboard;

TEST_F(MVMenuBindingsTest, QuickExportToClipboardPutsTheFlattenedPictureThereAsPNG) {
    const auto pasteboard = std::make_shared<FakePasteboard>();
    KivPasteboard::setGeneralPasteboard(pasteboard);
    const auto image = imageWithPicture(30, 20);
    ASSERT_TRUE(image);
    choose("To Clipboard");
    // Copied once the activity alert is up, reported once it is gone.
    for (int turn = 0; turn < 100 && (pasteboard->item.isEmpty() || !app->progressAlerts().empty()); ++turn) {
        MainQueue::shared().drain();
        MediaClock::advance(0.05);
    }
    EXPECT_TRUE(app->progressAlerts().empty());
    KivPasteboard::setGeneralPasteboard(nullptr);
    EXPECT_EQ(pasteboard->count, 1u);
    EXPECT_EQ(pasteboard->type, KivPasteboard::PNGType);
    const QImage copied = QImage::fromData(pasteboard->item, "PNG");
    EXPECT_TRUE(imagesNear(copied, composite(*image), "MenuToClipboard"));
}

TEST_F(MVMenuBindingsTest, NewFromClipboardIsOfferedWithoutADocumentOnceTheClipboardHoldsAnImage) {
    const auto pasteboard = std::make_shared<FakePasteboard>();
    KivPasteboard::setGeneralPasteboard(pasteboard);
    const auto fromClipboard = item("New From Clipboard");
    ASSERT_TRUE(fromClipboard);
    EXPECT_FALSE(fromClipboard->isEnabled());
    QImage picture(12, 9, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    pasteboard->setItem({{KivPasteboard::PNGType, QByteArray()}});
    QBuffer buffer(&pasteboard->item);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    EXPECT_TRUE(fromClipboard->isEnabled());
    EXPECT_TRUE(item("New From Photos...")->isEnabled());
    KivPasteboard::setGeneralPasteboard(nullptr);
}

// The layer rows take their titles from the selection when the menu asks whether they are enabled.
TEST_F(MVMenuBindingsTest, LayersCopiedFromTheMenuArePastedIntoTheNextDocument) {
    const auto copy = item("Copy Layers");
    const auto paste = item("Paste Layers");
    ASSERT_TRUE(copy && paste);
    const auto source = imageWithPicture(16, 12);
    ASSERT_TRUE(source);
    source->activateMerger(source->allLayers().back());
    ASSERT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->title(), "Copy Layer");
    copy->execute();
    ASSERT_TRUE(newDocument({{"MVDocumentPresetWidth", 16}, {"MVDocumentPresetHeight", 12},
                             {"MVDocumentPresetResolution", 72}}));
    const auto target = controller_->activeKivImage();
    ASSERT_NE(target, source);
    const auto before = target->allLayers().size();
    ASSERT_TRUE(paste->isEnabled());
    EXPECT_EQ(paste->title(), "Paste Layer");
    paste->execute();
    MainQueue::shared().drain();
    EXPECT_EQ(target->allLayers().size(), before + 1);
}

// While a filter panel is open the document's commands wait, but Quit (and its
// Ctrl+Q) stays available.
TEST_F(MVMenuBindingsTest, QuitStaysAvailableWhileAFilterPanelIsOpen) {
    int quits = 0;
    builder.setWindowCommand(QStringLiteral("Quit"), [&quits] { ++quits; }, true);
    root = builder.build();
    ASSERT_TRUE(imageWithPicture(16, 16));
    choose("Gaussian Blur...", "Blurs");
    ASSERT_TRUE(KivFilterEdit::shared().isFiltering());
    EXPECT_FALSE(item("Save")->isEnabled());
    choose("Quit");
    EXPECT_EQ(quits, 1);
    KivFilterEdit::shared().endFilter();
}

TEST_F(MVMenuBindingsTest, AboutNamesTheProgramItsVersionAndItsLibrariesWithoutADocument) {
    choose("About");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().first, "Morvessan");
    const QString message = alerts().front().second;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Version %1\n\n").arg(MORVESSAN_TEST_VERSION))) << message.toStdString();
    for (const char* library : {"Qt", "LZ4", "zlib", "minizip", "Exiv2"}) EXPECT_TRUE(message.contains(library)) << library;
}

TEST_F(MVMenuBindingsTest, RotatingTheImageFromTheMenuTurnsTheCompositeAndUndoBringsItBackExactly) {
    const auto image = imageWithPicture(48, 32);
    ASSERT_TRUE(image);
    const QImage before = composite(*image);
    ASSERT_EQ(before.size(), QSize(48, 32));

    choose("Rotate 90° Right", "Flip/Rotate Image");
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(32, 48)));
    const QImage turned = before.transformed(QTransform().rotate(90));
    EXPECT_TRUE(imagesNear(composite(*image), turned, "MenuRotate90Right"));

    choose("Undo");
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(48, 32)));
    EXPECT_TRUE(imagesNear(composite(*image), before, "MenuRotateUndone"));
}

TEST_F(MVMenuBindingsTest, CropToSelectionIsEnabledOnlyWithASelectionAndCropsToItsBounds) {
    const auto image = imageWithPicture(40, 30);
    ASSERT_TRUE(image);
    const QImage before = composite(*image);
    const auto crop = item("Crop To Selection", "Image");
    EXPECT_FALSE(crop->isEnabled());
    // Without a selection the rest of the Image menu is enabled.
    EXPECT_TRUE(item("Transparent Pixels")->isEnabled());
    EXPECT_TRUE(item("Reveal All", "Image")->isEnabled());
    EXPECT_TRUE(item("Flip Horizontal", "Flip/Rotate Image")->isEnabled());

    image->selectable()->selectRectangle(CGRectMake(10, 5, 20, 12));
    choose("Crop To Selection", "Image");
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(20, 12)));
    EXPECT_TRUE(imagesNear(composite(*image), before.copy(10, 5, 20, 12), "MenuCropToSelection"));
}

// Edit > Color Fill... and Pattern Fill... pick their tools, only while the
// active layer is a raster layer that is switched on.
TEST_F(MVMenuBindingsTest, ColorFillAndPatternFillPickTheirToolsOnAnEnabledRasterLayer) {
    KivPresetManager::resetSharedInstance();
    const auto tools = std::make_shared<KivToolsPresetContainer>();
    KivPresetManager::sharedInstance()->setToolsContainer(tools);
    const auto image = imageWithPicture(20, 10);
    ASSERT_TRUE(image);
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    const struct {
        const char* title;
        const char* tool;
    } rows[] = {{"Color Fill...", "KivFillTool"}, {"Pattern Fill...", "KivPatternFillTool"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        tools->setActiveTool(tools->toolByClassName(QStringLiteral("KivTool")));
        choose(QString::fromUtf8(row.title));
        const auto active = tools->activeTool();
        EXPECT_EQ(active ? active->className() : QString(), QString::fromUtf8(row.tool));
    }
    image->disableSelectedLayers();
    for (const auto& row : rows) EXPECT_FALSE(item(QString::fromUtf8(row.title))->isEnabled()) << row.title;
    tools->setActiveToolQuiet(nullptr);
    KivPresetManager::resetSharedInstance();
}

// Edit > Inpaint needs a selection, shows "Processing..." while it fills it
// and leaves one step, not kept as the last filter.
TEST_F(MVMenuBindingsTest, InpaintIsEnabledWithASelectionAndFillsItInOneStep) {
    const auto image = imageWithPicture(40, 30);
    ASSERT_TRUE(image);
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    EXPECT_FALSE(item("Inpaint")->isEnabled());
    image->selectable()->selectRectangle(CGRectMake(12, 8, 10, 10));
    ASSERT_TRUE(item("Inpaint")->isEnabled());
    const QImage before = composite(*image);
    choose("Inpaint");
    bool processingShown = false;
    EXPECT_TRUE(settleUntil([&] {
        for (const auto& [title, message] : alerts()) processingShown = processingShown || title == "Processing...";
        return undoTitle(*image->undoManager()) == QStringLiteral("Inpaint") && alerts().empty();
    }));
    EXPECT_TRUE(processingShown);
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    EXPECT_TRUE(composite(*image) != before) << "the selection was filled";
    EXPECT_FALSE(KivFilterEdit::shared().canApplyLastFilter());
    choose("Undo");
    EXPECT_TRUE(imagesNear(composite(*image), before, "MenuInpaintUndone"));
}

// A filter without a preview waits for its "Processing..." alert and starts
// in the alert's completion; its end takes the alert away.
TEST_F(MVMenuBindingsTest, AFilterWithoutPreviewStartsOnceItsProcessingAlertIsUp) {
    const auto image = imageWithPicture(40, 30);
    ASSERT_TRUE(image);
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    image->selectable()->selectRectangle(CGRectMake(12, 8, 10, 10));
    const std::size_t steps = image->undoManager()->undoCount();
    app->startFilter(image, QStringLiteral("KivInpaintFilter"));
    EXPECT_TRUE(app->progressAlertFromFilter());
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alerts().back().first, QStringLiteral("Processing..."));
    EXPECT_EQ(image->undoManager()->undoCount(), steps) << "not started before the alert is up";
    EXPECT_TRUE(settleUntil([&] { return image->undoManager()->undoCount() == steps + 1 && alerts().empty(); }));
    EXPECT_FALSE(app->progressAlertFromFilter());
}

// The feature dialogs open from their items; the selection's need a selection,
// and no item starts a second feature while one runs.
TEST_F(MVMenuBindingsTest, FeatureItemsOpenTheirDialogsOneAtATime) {
    const auto image = imageWithPicture(40, 30);
    ASSERT_TRUE(image);
    for (const char* title : {"Expand...", "Contract...", "Smooth...", "Border...", "Blur..."})
        EXPECT_FALSE(item(QString::fromUtf8(title), "Modify")->isEnabled()) << title;
    image->selectable()->selectRectangle(CGRectMake(10, 5, 20, 12));
    for (const char* title : {"Expand...", "Contract...", "Smooth...", "Border...", "Blur..."})
        EXPECT_TRUE(item(QString::fromUtf8(title), "Modify")->isEnabled()) << title;
    const struct {
        const char* title;
        const char* parent;
        const char* done;
    } rows[] = {{"Resize Image...", "", "Resize"}, {"Resize Canvas...", "", "Resize"},
                {"Grid Settings...", "", "Apply"}, {"Border...", "Modify", "Border"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const auto feature = item(QString::fromUtf8(row.title), QString::fromUtf8(row.parent));
        ASSERT_TRUE(feature->isEnabled());
        feature->execute();
        MVFeatureController* dialog = MVFeaturePresenter::shared()->featureController();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->doneButton()->text(), row.done);
        EXPECT_TRUE(image->isFeaturing());
        EXPECT_FALSE(feature->isEnabled());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(image->isFeaturing());
        QCoreApplication::processEvents();
    }
}

TEST_F(MVMenuBindingsTest, ViewTogglesFollowTheActiveDocumentsPropertiesAndTheSettings) {
    ASSERT_TRUE(newDocument());
    const auto firstProperties = controller_->activeKivImage()->properties();
    ASSERT_TRUE(newDocument());
    const auto properties = controller_->activeKivImage()->properties();
    ASSERT_NE(properties, firstProperties);
    for (const auto& [title, key] : std::vector<std::pair<QString, QString>>{
             {"Show Grid", "showGrid"}, {"Show Guides", "showGuidelines"}, {"Snap", "snap"},
             {"Snap To Grid", "snapToGrid"}, {"Snap To Layer Bounds", "snapToLayerBounds"}}) {
        SCOPED_TRACE(title.toStdString());
        const auto toggle = item(title);
        ASSERT_TRUE(toggle->hasCheckbox());
        const bool initial = properties->boolForKey(key);
        EXPECT_EQ(toggle->isChecked(), initial);
        choose(title);
        EXPECT_EQ(properties->boolForKey(key), !initial);
        EXPECT_EQ(toggle->isChecked(), !initial);
        // The mark reads the property itself, whoever changes it.
        properties->setBool(initial, key);
        EXPECT_EQ(toggle->isChecked(), initial);
    }

    // The other document keeps its own grid: the mark follows the active one.
    firstProperties->setBool(true, "showGrid");
    properties->setBool(false, "showGrid");
    EXPECT_FALSE(item("Show Grid")->isChecked());
    choose("Show Grid");
    EXPECT_TRUE(properties->boolForKey("showGrid"));
    EXPECT_TRUE(firstProperties->boolForKey("showGrid"));

    const bool toolbar = MVSettings::boolForKey(MVSettingColorsVisibleKey);
    EXPECT_EQ(item("Show Right Toolbar")->isChecked(), toolbar);
    choose("Show Right Toolbar");
    EXPECT_EQ(MVSettings::boolForKey(MVSettingColorsVisibleKey), !toolbar);
    EXPECT_EQ(item("Show Right Toolbar")->isChecked(), !toolbar);
}

TEST_F(MVMenuBindingsTest, TheSelectionViewItemsShowOneModeAndQuickMaskTurnsBackToMarchingAnts) {
    ASSERT_TRUE(newDocument());
    const auto checked = [this] {
        QStringList marks;
        for (const char* title : {"Marching Ants", "Quick Mask", "None"})
            if (item(QString::fromUtf8(title))->isChecked()) marks.append(QString::fromUtf8(title));
        return marks;
    };
    choose("Quick Mask");
    EXPECT_EQ(checked(), QStringList{"Quick Mask"});
    choose("Quick Mask");
    EXPECT_EQ(checked(), QStringList{"Marching Ants"});
    choose("None");
    EXPECT_EQ(checked(), QStringList{"None"});
    choose("Marching Ants");
    EXPECT_EQ(checked(), QStringList{"Marching Ants"});
}

// The Filters menu: one row per catalogue filter, only the filters the program
// has enabled, and only on a raster layer; Apply Last Filter waits for a filter.
TEST_F(MVMenuBindingsTest, FiltersMenuEnablesTheBuiltFiltersOnARasterLayer) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    const auto filters = std::dynamic_pointer_cast<MVSubmenuItem>(item("Filters"));
    ASSERT_TRUE(filters && filters->submenu());
    // The catalogue's rows in its order, each enabled exactly while its class is registered.
    QStringList shown;
    std::function<void(const MVMenu&)> collect = [&](const MVMenu& menu) {
        for (const auto& row : menu.items()) {
            if (const auto sub = std::dynamic_pointer_cast<MVSubmenuItem>(row); sub && sub->submenu())
                collect(*sub->submenu());
            else if (!row->isSeparator() && row->title() != "Apply Last Filter" && row->title() != "Elastify...")
                shown.append(row->title());
        }
    };
    collect(*filters->submenu());
    QStringList catalogue;
    for (const MVFilterCatalogue::Row& row : MVFilterCatalogue::allRows()) {
        catalogue.append(row.title);
        const auto found = filters->submenu()->itemForName(row.title);
        ASSERT_TRUE(found) << row.title.toStdString();
        EXPECT_EQ(found->isEnabled(), !KivFilterEdit::shared().nameOfFilterClass(row.uniqId).isEmpty())
            << row.title.toStdString();
    }
    // The description groups the rows in submenus: each catalogue row is there exactly once.
    shown.sort();
    catalogue.sort();
    EXPECT_EQ(shown, catalogue);
    EXPECT_TRUE(filters->submenu()->itemForName(QStringLiteral("Gaussian Blur..."))->isEnabled());
    EXPECT_FALSE(item("Apply Last Filter")->isEnabled());
    EXPECT_EQ(item("Apply Last Filter")->title(), QStringLiteral("Apply Last Filter"));

    // Off a raster layer nothing can start, and a command that gets there anyway says why.
    image->activateMerger(nullptr);
    const auto blur = filters->submenu()->itemForName(QStringLiteral("Gaussian Blur..."));
    EXPECT_FALSE(blur->isEnabled());
    blur->execute();
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    EXPECT_EQ(alerts(), (std::vector<std::pair<QString, QString>>{
                            {QStringLiteral("Filter"), QStringLiteral("Cannot apply filter on this layer")}}));
}

// Gaussian Blur from the menu with radius 5 and Ok: the layer is the blur
// computed on its own within 1/255 and one undo step brings it back byte for
// byte; Apply Last Filter then reads "Gaussian Blur" and blurs again with the
// same radius without starting an edit that waits for a panel.
TEST_F(MVMenuBindingsTest, GaussianBlurFromTheMenuThenApplyLastFilterRepeatsIt) {
    const int w = 40, h = 28;
    const auto image = imageWithPicture(w, h);
    ASSERT_TRUE(image);
    // The picture's layer is the top one.
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    const QImage before = composite(*image);
    const auto blurred = [&](const QImage& source) {
        const auto bytes = blurReference(
            [&](int x, int y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
                const uint8_t* p = reinterpret_cast<const uint8_t*>(line + x);
                return Pixel{p[0], p[1], p[2], p[3]};
            },
            w, h, 5.0f);
        QImage expected(w, h, QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            std::copy_n(bytes.data() + std::size_t(y) * std::size_t(w) * 4, w * 4, expected.scanLine(y));
        return expected;
    };
    const auto near = [](const QImage& actual, const QImage& expected, const char* name) {
        std::vector<uint8_t> a, e;
        for (int y = 0; y < actual.height(); ++y) {
            a.insert(a.end(), actual.constScanLine(y), actual.constScanLine(y) + actual.width() * 4);
            e.insert(e.end(), expected.constScanLine(y), expected.constScanLine(y) + expected.width() * 4);
        }
        return testsupport::rgbaImagesNear(name, a, e, actual.width(), actual.height(), 1);
    };

    KivFilterEdit& edit = KivFilterEdit::shared();
    choose("Gaussian Blur...", "Blurs");
    ASSERT_TRUE(edit.isFiltering());
    const auto blur = std::dynamic_pointer_cast<KivGaussianBlurFilter>(edit.activeFilterable());
    ASSERT_TRUE(blur);
    EXPECT_FALSE(item("Gaussian Blur...", "Blurs")->isEnabled()) << "one filter at a time";
    EXPECT_FALSE(item("Apply Last Filter")->isEnabled());
    blur->setRadius(5.0);
    edit.applyThenEndFilter();
    MainQueue::shared().drain();
    ASSERT_FALSE(edit.isFiltering());
    const QImage once = composite(*image);
    EXPECT_TRUE(near(once, blurred(before), "MenuGaussianBlur5"));

    choose("Undo");
    EXPECT_TRUE(imagesNear(composite(*image), before, "MenuGaussianBlurUndone"));
    choose("Redo");
    EXPECT_TRUE(imagesNear(composite(*image), once, "MenuGaussianBlurRedone"));

    const auto last = item("Apply Last Filter");
    ASSERT_TRUE(last->isEnabled());
    EXPECT_EQ(last->title(), QStringLiteral("Gaussian Blur"));
    choose("Gaussian Blur");
    EXPECT_FALSE(edit.isFiltering()) << "applied without waiting for a panel";
    EXPECT_TRUE(near(composite(*image), blurred(once), "MenuGaussianBlurAgain"));
}

}  // namespace

namespace {

// The Adjust menu: the adjustments the program has are enabled on a raster
// layer, the others stay disabled; Invert applies at once as one step, Add
// Levels opens the layer's edit, and refusals say why.
TEST_F(MVMenuBindingsTest, AdjustMenuStartsTheBuiltAdjustmentsAndSaysWhyItCannot) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    const QString adjust = QStringLiteral("Adjust");
    const struct {
        const char* title;
        const char* parent;
        bool enabled;
    } rows[] = {{"Levels", "Adjust", true},
                {"Invert", "Adjust", true},
                {"Color To Transparency", "Adjust", true},
                {"Brightness/Contrast", "Adjust", KivAdjustmentEdit::hasAdjustment("KivBriConAdjustment", false)},
                {"Auto Contrast", "Auto Adjust", KivAdjustmentEdit::hasAdjustment("KivAutoContrastAdjustment", false)},
                {"Add Levels", "Adjustment Layer", true},
                {"Add Invert", "Adjustment Layer", true},
                {"Add Curves", "Adjustment Layer", KivAdjustmentEdit::hasAdjustment("KivCurvesAdjustment", true)},
                {"Edit Adjustment Layer...", "Adjust", false}};
    for (const auto& row : rows)
        EXPECT_EQ(item(QString::fromUtf8(row.title), QString::fromUtf8(row.parent))->isEnabled(), row.enabled)
            << row.title;

    const auto layer = std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer());
    ASSERT_TRUE(layer);
    const auto layerPicture = [&layer] {
        return layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    };
    const QImage before = layerPicture();
    const std::size_t steps = image->undoManager()->undoCount();
    choose(QStringLiteral("Invert"), adjust);
    EXPECT_FALSE(KivAdjustmentEdit::shared().isQuickAdjusting()) << "no panel: applied at once";
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    QImage inverted = before;
    inverted.invertPixels(QImage::InvertRgb);
    EXPECT_TRUE(imagesNear(layerPicture(), inverted, QStringLiteral("adjust-invert")));
    image->undoManager()->undo();

    choose(QStringLiteral("Add Levels"), QStringLiteral("Adjustment Layer"));
    ASSERT_TRUE(KivAdjustmentEdit::shared().isLayerAdjusting());
    EXPECT_FALSE(item(QStringLiteral("Levels"), adjust)->isEnabled()) << "one edit at a time";
    KivAdjustmentEdit::shared().applyThenEndLayerAdjustment();
    EXPECT_TRUE(item(QStringLiteral("Edit Adjustment Layer..."), adjust)->isEnabled());
    choose(QStringLiteral("Edit Adjustment Layer..."), adjust);
    EXPECT_TRUE(KivAdjustmentEdit::shared().isLayerAdjusting());
    KivAdjustmentEdit::shared().endLayerAdjustment();

    // The adjustment layer is active: no quick adjustment on it, and a command that gets there anyway says why.
    const auto levels = item(QStringLiteral("Levels"), adjust);
    EXPECT_FALSE(levels->isEnabled());
    levels->execute();
    MainQueue::shared().drain();
    EXPECT_FALSE(KivAdjustmentEdit::shared().isQuickAdjusting());
    EXPECT_EQ(alerts(), (std::vector<std::pair<QString, QString>>{
                            {QStringLiteral("Adjust Layer"), QStringLiteral("Cannot adjust this layer layer")}}));
    image->activateMerger(layer);
    EXPECT_FALSE(item(QStringLiteral("Edit Adjustment Layer..."), adjust)->isEnabled()) << "a raster layer is active";
}

}  // namespace

namespace {

// A filter with a preview starts without an alert; the "Processing..." alert
// shown for a filter is hidden once the filter ends and gives its tool back.
TEST_F(MVMenuBindingsTest, TheFiltersProgressAlertGoesWhenTheFilterEnds) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    app->startFilter(image, QStringLiteral("KivGaussianBlurFilter"));
    MainQueue::shared().drain();
    ASSERT_TRUE(KivFilterEdit::shared().isFiltering());
    EXPECT_TRUE(alerts().empty());
    app->setProgressAlertFromFilter(true);
    app->showProgressAlertWithTitle(QStringLiteral("Processing..."), QString(), KivProgressAlertKind::Activity, {});
    KivFilterEdit::shared().endFilter();
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    EXPECT_FALSE(app->progressAlertFromFilter()) << "the filter's end hid its alert";
}

// The Select menu on a 40 x 20 image: what is enabled without a selection, and
// Invert, Deselect, Reselect and All as the share of selected pixels shows them.
TEST_F(MVMenuBindingsTest, TheSelectMenuInvertsDeselectsReselectsAndSelectsAll) {
    const auto image = imageWithPicture(40, 20);
    ASSERT_TRUE(image && image->select() && image->selectable());
    const QImage layerBefore = composite(*image);
    const struct {
        const char* title;
        const char* parent;
        bool enabled;
    } rows[] = {{"All", nullptr, true},
                {"Deselect", nullptr, false},
                {"Reselect", nullptr, false},
                {"Invert", "Select", false},
                {"New", "Alpha To Selection", true},
                {"Intersect", "Merged Alpha To Selection", true},
                {"Transform Selection...", nullptr, false},
                {"Rotate 90° Right", "Flip/Rotate Selection", false},
                {"Flip Vertical", "Flip/Rotate Selection", false},
                {"Hard Edges", nullptr, false},
                {"Expand...", nullptr, false}};
    for (const auto& row : rows)
        EXPECT_EQ(item(QString::fromUtf8(row.title), row.parent ? QString::fromUtf8(row.parent) : QString())->isEnabled(),
                  row.enabled)
            << row.title;
    // "New" found anywhere stays the File menu's submenu.
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSubmenuItem>(item("New")));

    const auto selected = [&] { return image->selectable()->percentOfSelectedPixels(); };
    image->selectable()->selectRectangle(CGRectMake(0, 0, 10, 10));
    ASSERT_FLOAT_EQ(selected(), 100.0f / 800.0f);
    EXPECT_TRUE(item("Hard Edges")->isEnabled());
    EXPECT_TRUE(item("Rotate 180°", "Flip/Rotate Selection")->isEnabled());
    choose("Invert", "Select");
    EXPECT_FLOAT_EQ(selected(), 700.0f / 800.0f);
    EXPECT_TRUE(imagesNear(composite(*image), layerBefore, "SelectInvertLeavesThePixels"));
    choose("Deselect");
    EXPECT_FALSE(image->select()->hasSelection());
    choose("Reselect");
    EXPECT_FLOAT_EQ(selected(), 700.0f / 800.0f);
    choose("All");
    EXPECT_FLOAT_EQ(selected(), 1.0f);
    choose("Undo");
    EXPECT_FLOAT_EQ(selected(), 700.0f / 800.0f);
}

// The two lock items show a check mark while a selected layer has the lock on,
// and each choice switches it in one undo step.
TEST_F(MVMenuBindingsTest, LockItemsFollowTheSelectedLayersAndSwitchInOneStep) {
    const auto image = imageWithPicture(16, 12);
    ASSERT_TRUE(image);
    // Undo puts back the layers selected when the step was made, as in the program.
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    const auto layer = std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer());
    ASSERT_TRUE(layer);
    const struct {
        const char* title;
        bool (KivMerger::*locked)() const;
    } locks[] = {{"Lock Transparency", &KivMerger::isTransparencyLocked}, {"Lock Position", &KivMerger::isPositionLocked}};
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.title);
        const auto shown = item(lock.title);
        ASSERT_TRUE(shown && shown->isEnabled());
        EXPECT_FALSE(shown->isChecked());
        const std::size_t steps = image->undoManager()->undoCount();
        choose(lock.title);
        EXPECT_TRUE(((*layer).*lock.locked)());
        EXPECT_TRUE(shown->isChecked());
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        choose("Undo");
        EXPECT_FALSE(((*layer).*lock.locked)());
        EXPECT_FALSE(shown->isChecked());
        EXPECT_EQ(image->undoManager()->undoCount(), steps);
        // The redo the property registers while undone does not end the step early and drop the layer's selection.
        EXPECT_TRUE(layer->isSelected());
        // Chosen twice, the lock is off again.
        choose(lock.title);
        choose(lock.title);
        EXPECT_FALSE(((*layer).*lock.locked)());
        EXPECT_FALSE(shown->isChecked());
    }
    // Two layers selected, one of them locked: the mark shows.
    const auto second = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
    image->rootLayers()->attachMerger(second, image->rootLayers()->numberOfMergers());
    second->lockTransparency();
    image->activateMerger(layer);
    second->select();
    ASSERT_EQ(image->selectedLayers().size(), 2u);
    EXPECT_TRUE(item("Lock Transparency")->isChecked());
    EXPECT_FALSE(item("Lock Position")->isChecked());
}

// The Layer Effects items follow the selected layers' effects, each change one undo step.
TEST_F(MVMenuBindingsTest, LayerEffectsItemsFollowTheSelectedLayersEffects) {
    const auto image = imageWithPicture(16, 12);
    ASSERT_TRUE(image);
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    const auto layer = image->layerTypeActiveLayer();
    ASSERT_TRUE(layer);
    const QString effects = QStringLiteral("Layer Effects");
    const auto enabledItems = [&] {
        QStringList titles;
        for (const char* title : {"Enable Effects", "Disable Effects", "Copy Effects", "Paste Effects",
                                  "Clear Effects", "Rasterize Effects"})
            if (item(QString::fromUtf8(title), effects)->isEnabled()) titles << QString::fromUtf8(title);
        return titles.join('|').toStdString();
    };
    EXPECT_EQ(enabledItems(), "");
    image->undoManager()->disableUndoRegistration();
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer->effects());
    ASSERT_TRUE(set && set->effectForKey("dropShadow"));
    set->effectForKey("dropShadow")->properties()->setBool(true, "enabled");
    image->undoManager()->enableUndoRegistration();
    EXPECT_EQ(enabledItems(), "Disable Effects|Copy Effects|Clear Effects|Rasterize Effects");

    const std::size_t steps = image->undoManager()->undoCount();
    choose("Disable Effects", effects);
    EXPECT_FALSE(layer->areEffectsEnabled());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(enabledItems(), "Enable Effects") << "effects switched off count as none";
    choose("Undo");
    EXPECT_TRUE(layer->areEffectsEnabled());
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    choose("Disable Effects", effects);
    choose("Enable Effects", effects);
    EXPECT_TRUE(layer->areEffectsEnabled());

    choose("Copy Effects", effects);
    choose("Clear Effects", effects);
    EXPECT_FALSE(layer->hasAnyEffectEnabled());
    EXPECT_EQ(enabledItems(), "Paste Effects");
    choose("Paste Effects", effects);
    EXPECT_TRUE(layer->hasAnyEffectEnabled());
    EXPECT_EQ(enabledItems(), "Disable Effects|Copy Effects|Paste Effects|Clear Effects|Rasterize Effects");
}

// Merge Down, Merge Visible and Flatten Image keep the composite pixel for
// pixel in one undo step each, and Undo gives the layers back.
TEST_F(MVMenuBindingsTest, MergesFromTheMenuKeepTheCompositeInOneStep) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    // A half-transparent layer with a clear band over the picture, active.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            bytes.insert(bytes.end(), {uint8_t(200), uint8_t(x * 9), uint8_t(40), uint8_t(x < 6 ? 0 : 128)});
    const auto top = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
    image->rootLayers()->attachMerger(top, image->rootLayers()->numberOfMergers());
    top->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8, CGSizeMake(24, 16), 24 * 4,
                                                        4, CGPointMake(0, 0));
    top->invalidateContentBounds();
    image->invalidateGraph();
    image->activateMerger(top);
    const QImage before = composite(*image);
    const std::size_t layers = image->allLayers().size();
    for (const char* title : {"Merge Down", "Merge Visible", "Flatten Image"}) {
        SCOPED_TRACE(title);
        const QString name = QString::fromUtf8(title).remove(' ');
        image->activateMerger(top);
        const std::size_t steps = image->undoManager()->undoCount();
        choose(QString::fromUtf8(title));
        EXPECT_LT(image->allLayers().size(), layers);
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        EXPECT_TRUE(imagesNear(composite(*image), before, QStringLiteral("Menu%1").arg(name)));
        choose("Undo");
        EXPECT_EQ(image->allLayers().size(), layers);
        EXPECT_TRUE(imagesNear(composite(*image), before, QStringLiteral("Menu%1Undone").arg(name)));
    }
}

// A merge reached while it cannot run (a stale menu) changes nothing.
TEST_F(MVMenuBindingsTest, AMergeThatCannotRunChangesNothing) {
    const auto image = imageWithPicture(8, 8);
    ASSERT_TRUE(image);
    image->activateMerger(image->allLayers().front());
    ASSERT_FALSE(image->canMergeDown());
    const std::size_t layers = image->allLayers().size();
    const std::size_t steps = image->undoManager()->undoCount();
    EXPECT_FALSE(item("Merge Down")->isEnabled());
    item("Merge Down")->execute();
    MainQueue::shared().drain();
    EXPECT_EQ(image->allLayers().size(), layers);
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
}

// The system's fonts for the text layers of one test.
struct SystemFonts {
    SystemFonts() {
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    ~SystemFonts() { KivFontManager::setSharedInstance(nullptr); }
};

AttributedString largeText(const QString& characters) {
    AttributedString string{characters, {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(characters.size());
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), 20.0f));
    string.attributes.append(range);
    return string;
}

// Rasterize turns the selected text layer into a raster layer in its place
// with its name and opacity, the composite unchanged, in one undo step; it is
// offered only while a text layer is selected.
TEST_F(MVMenuBindingsTest, RasterizeTurnsTheTextLayerIntoARasterLayerWithTheSameComposite) {
    const SystemFonts fonts;
    const auto image = imageWithPicture(64, 64);
    ASSERT_TRUE(image);
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    EXPECT_FALSE(item("Rasterize")->isEnabled());
    const auto text = image->addTextLayerWithString(largeText(QStringLiteral("Ag Ag")), CGPointMake(6, 2));
    ASSERT_TRUE(text);
    // Wrapped onto two lines, at three quarters opacity: the pixels keep the wrapping.
    text->properties()->setFloat(36, KivTextLayer::TextWidthKey);
    text->properties()->setFloat(0.75f, QStringLiteral("opacity"));
    image->activateMerger(text);
    ASSERT_TRUE(item("Rasterize")->isEnabled());
    MainQueue::shared().drain();
    const QImage before = composite(*image);
    const std::size_t layers = image->allMergers().size();
    const int index = text->indexInGroup();
    const std::size_t steps = image->undoManager()->undoCount();

    choose("Rasterize");
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    ASSERT_EQ(image->allMergers().size(), layers);
    const auto raster = std::dynamic_pointer_cast<KivLayer3>(image->rootLayers()->mergerAtIndex(std::size_t(index)));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->name(), text->name());
    EXPECT_FLOAT_EQ(raster->properties()->floatForKey(QStringLiteral("opacity")), 0.75f);
    EXPECT_EQ(image->activeLayer(), raster);
    // The pixels are the text's own render: one level of rounding at most.
    EXPECT_TRUE(picturetests::imagesNear(composite(*image), before, "MenuRasterize", 1));
    EXPECT_FALSE(item("Rasterize")->isEnabled());
    EXPECT_FALSE(item("Reset Transform")->isEnabled());

    choose("Undo");
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(std::size_t(index)), text);
    EXPECT_TRUE(picturetests::imagesNear(composite(*image), before, "MenuRasterizeUndone", 1));
    EXPECT_TRUE(item("Rasterize")->isEnabled());
}

// Reset Transform takes the turn off the selected text layer in one undo
// step, and changes nothing while no text layer is selected.
TEST_F(MVMenuBindingsTest, ResetTransformStraightensTheTextLayerInOneStep) {
    const SystemFonts fonts;
    const auto image = imageWithPicture(64, 64);
    ASSERT_TRUE(image);
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    EXPECT_FALSE(item("Reset Transform")->isEnabled());
    const std::size_t rasterSteps = image->undoManager()->undoCount();
    item("Reset Transform")->execute();
    EXPECT_EQ(image->undoManager()->undoCount(), rasterSteps);

    const auto text = image->addTextLayerWithString(largeText(QStringLiteral("Up")), CGPointMake(10, 10));
    ASSERT_TRUE(text);
    const CGAffineTransform turned = CGAffineTransformMake(0, 1, -1, 0, 50, 10);
    text->setStringAndTransform(text->string(), turned);
    image->activateMerger(text);
    // The turn is a step of its own.
    MainQueue::shared().drain();
    const std::size_t steps = image->undoManager()->undoCount();
    choose("Reset Transform");
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(text->textTransform().a, 1);
    EXPECT_EQ(text->textTransform().b, 0);
    choose("Undo");
    EXPECT_EQ(text->textTransform().a, turned.a);
    EXPECT_EQ(text->textTransform().b, turned.b);
    EXPECT_EQ(text->textTransform().tx, turned.tx);
}

// Duplicate as New Document opens a second document holding the layer's pixels.
TEST_F(MVMenuBindingsTest, DuplicateAsNewDocumentOpensTheSelectedLayersInASecondDocument) {
    const auto source = imageWithPicture(20, 14);
    ASSERT_TRUE(source);
    const auto layer = std::dynamic_pointer_cast<KivLayer3>(source->layerTypeActiveLayer());
    ASSERT_TRUE(layer);
    const QImage pixels = layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    choose("Duplicate as New Document");
    ASSERT_EQ(controller_->mvDocuments().size(), 2u);
    const auto copy = controller_->activeKivImage();
    ASSERT_TRUE(copy && copy != source);
    ASSERT_EQ(copy->allLayers().size(), 1u);
    const auto copied = std::dynamic_pointer_cast<KivLayer3>(copy->allLayers().front());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(imagesNear(copied->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888),
                           pixels, "DuplicateAsNewDocument"));
}

// "Copy Layers" reads "Copy Group" for one selected group; "Paste Layers" is
// disabled again once the document copied from is closed.
TEST_F(MVMenuBindingsTest, CopyLayersIsTitledByTheSelectionAndPasteEndsWithItsSource) {
    const auto source = imageWithPicture(16, 12);
    ASSERT_TRUE(source);
    const auto sourceDocument = controller_->activeMVDocument();
    choose("Group");
    ASSERT_EQ(source->selectedLayers().size(), 1u);
    const auto copy = item("Copy Layers");
    ASSERT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->title(), "Copy Group");
    copy->execute();
    ASSERT_TRUE(newDocumentAfterSaving());
    const auto paste = item("Paste Layers");
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(paste->title(), "Paste Group");
    bool closed = false;
    controller_->closeDocument(sourceDocument, true, [&closed](bool, bool) { closed = true; });
    ASSERT_TRUE(settleUntil([&] { return closed; }));
    ASSERT_EQ(controller_->mvDocuments().size(), 1u);
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_EQ(paste->title(), "Paste Layers");
}

// A filter row is lit while its class makes a filter and greyed while it
// makes none, without building the menu again; Patternize, the last filter
// built, is lit.
TEST_F(MVMenuBindingsTest, AFilterRowIsEnabledWhileItsClassIsRegistered) {
    ASSERT_TRUE(imageWithPicture(12, 8));
    EXPECT_TRUE(item("Pattern...")->isEnabled());
    const MVFilterCatalogue::Row& first = MVFilterCatalogue::allRows().front();
    const auto row = item(first.title);
    EXPECT_TRUE(row->isEnabled());
    const auto on = std::make_shared<bool>(false);
    KivFilterEdit::registerFilter(first.uniqId, [on](std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer) {
        return *on ? std::static_pointer_cast<KivFilterable>(std::make_shared<KivGaussianBlurFilter>(std::move(image), std::move(layer)))
                   : nullptr;
    });
    EXPECT_FALSE(row->isEnabled());
    *on = true;
    EXPECT_TRUE(row->isEnabled());
    KivFilterEdit::registerBuiltInFilters();
}

// The panel buttons are bound by position: the description's helper menu
// gives pencil mode, the layers panel and full screen; its main menu's plain
// first item opens the document browser and its last the open-documents menu.
TEST_F(MVMenuBindingsTest, ThePanelButtonsOpenTheirPanelsByPosition) {
    EXPECT_TRUE(builder.positionReports().isEmpty()) << builder.positionReports().join(", ").toStdString();
    QStringList opened;
    for (const char* panel : {"directoryBrowser", "menuDocuments", "menuLayers", "fullScreen", "pencilMode"})
        app->setPanelPresenter(QString::fromUtf8(panel), [&opened, panel] { opened.append(QString::fromUtf8(panel)); });
    const auto& helper = root->helper()->items();
    ASSERT_EQ(helper.size(), 3u);
    // Usable without a document, as the bar runs its buttons.
    for (const auto& button : helper) button->execute();
    EXPECT_EQ(opened, (QStringList{"pencilMode", "menuLayers", "fullScreen"}));
    EXPECT_TRUE(app->isPencilMode());
    helper[0]->execute();
    EXPECT_FALSE(app->isPencilMode());
    opened.clear();
    root->main()->items().back()->execute();
    EXPECT_EQ(opened, (QStringList{"menuDocuments"}));
    opened.clear();
    root->main()->items().front()->execute();
    MainQueue::shared().drain();
    EXPECT_EQ(opened, (QStringList{"directoryBrowser"}));

    // A description with plain first and last items binds the browser and the open documents.
    const QVariantMap plain{{"Title", "Documents"}};
    const QVariantMap last{{"Title", "Open Documents"}};
    const QVariantMap file{{"Title", "File"}, {"Submenu", QVariantMap{{"Items", QVariantList{QVariantMap{{"Title", "Quit"}}}}}}};
    MVMenuBuilder own(QVariantMap{{"Main Menu", QVariantMap{{"Items", QVariantList{plain, file, last}}}},
                                  {"Helper Menu", QVariantMap{{"Items", QVariantList{}}}}});
    const auto ownRoot = own.build();
    EXPECT_EQ(own.positionReports(),
              (QStringList{QStringLiteral("The menu description has no pencil mode button in its helper menu"),
                           QStringLiteral("The menu description has no layers panel button in its helper menu"),
                           QStringLiteral("The menu description has no full screen button in its helper menu")}));
    opened.clear();
    ownRoot->main()->items().front()->execute();
    ownRoot->main()->items().back()->execute();
    MainQueue::shared().drain();
    EXPECT_EQ(opened, (QStringList{"directoryBrowser", "menuDocuments"}));
}

}  // namespace

// Play Video and Export Video are offered once the active document has a
// time-lapse segment; Export Video opens the speed dialog over the window.
TEST_F(MVMenuBindingsTest, TheVideoItemsAreOfferedOnceTheDocumentHasATimeLapse) {
    ASSERT_TRUE(newDocument());
    const auto document = controller_->activeMVDocument();
    ASSERT_TRUE(document);
    EXPECT_FALSE(item("Play Video")->isEnabled());
    EXPECT_FALSE(item("Export Video")->isEnabled());
    const QUrl saved = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(document->runtimeIdentifier());
    ASSERT_FALSE(saved.isEmpty());
    QFile segment(saved.toLocalFile() + "/video.mov");
    ASSERT_TRUE(segment.open(QIODevice::WriteOnly));
    segment.close();
    EXPECT_TRUE(item("Play Video")->isEnabled());
    ASSERT_TRUE(item("Export Video")->isEnabled());
    choose("Export Video");
    MVExportVideoController* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<MVExportVideoController*>(widget); found && found->isVisible()) dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->formatType(), -1);
    dialog->cancel();
}
