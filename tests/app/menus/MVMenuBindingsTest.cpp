// The bindings of the File, Help, Edit, Image and View items of the program's
// menu description and of the panel buttons, run through the items as the menu
// bar runs them.
#include "MenuBindingsFixture.h"

#include "FakePasteboard.h"

#include "app/documents/MVExportVideoController.h"
#include "app/documents/MVVideoDirectory.h"
#include "app/export/MVExportViewController.h"
#include "app/export/MVPrintController.h"
#include "app/panels/features/MVFeatureController.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/shell/MVFAQViewController.h"
#include "app/shell/MVGetStartedViewController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivPasteboard.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

using menubindings::imagesNear;
using menubindings::MVMenuBindingsTest;

// Every plain item the menus bind, with whether it can run before any document is open.
TEST_F(MVMenuBindingsTest, WithoutADocumentOnlyTheItemsMeantForThatAreEnabled) {
    // One expected state per menu item. The rows cover both kinds of reason for being off: no
    // document is open, or something else is lacking, such as an image on the clipboard.
    struct Row {
        const char* title;
        // Title of the enclosing menu, or null when the title alone is enough. It is needed for
        // titles that occur twice: "Rotate 90° Right" is listed under both "Flip/Rotate" and
        // "Flip/Rotate Image".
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
    // Everything below depends on starting with no active document; with one open, rows such as
    // "Save" would not be expected to be off.
    ASSERT_EQ(controller_->activeMVDocument(), nullptr);
    for (const Row& row : rows) {
        // The titles are decoded as UTF-8 because some hold a degree sign, and a null parent turns
        // into an empty QString, the same as giving no parent.
        const auto found = item(QString::fromUtf8(row.title), row.parent ? QString::fromUtf8(row.parent) : QString());
        ASSERT_TRUE(found);
        SCOPED_TRACE(row.title);
        // "Open..." must still be found in the tree, but it is left out of the check that an
        // action is bound.
        if (QString::fromUtf8(row.title) != "Open...") {
            EXPECT_TRUE(found->action());
        }
        // A row marked true also needs a bound action to be expected on. For "New Empty..." that
        // is true && bound, so enabled; for "Save" the first operand is already false, so the item
        // must be off.
        EXPECT_EQ(found->isEnabled(), row.withoutDocument && found->action());
        // Run anyway, as a stale menu might: nothing happens and nothing breaks.
        // The About alert and the help and preferences windows are opened in tests of their own.
        if (!QStringList{"About", "Get Started", "FAQ", "Preferences"}.contains(QString::fromUtf8(row.title)))
            found->execute();
    }
    // Work that a command puts on the main queue has not run when execute() returns. Draining
    // first lets such work show an alert or open a document before the two checks below look for
    // them.
    MainQueue::shared().drain();
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(controller_->activeMVDocument(), nullptr);

    // Commands whose parts are not built yet stay disabled, document or not.
    ASSERT_TRUE(newDocument());
    // A fresh document has no time-lapse segment, so "Play Video" is off here;
    // TheVideoItemsAreOfferedOnceTheDocumentHasATimeLapse shows it turning on once a segment file
    // exists.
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
    // The application's list also holds hidden top-level widgets, so only visible ones are
    // collected. Both help pages are caught by the one cast to MVHelpViewController and told apart
    // further down.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && (dynamic_cast<MVHelpViewController*>(top) ||
                                 dynamic_cast<MVPreferencesViewController*>(top)))
            windows.push_back(top);
    // Each successful cast adds 1 and each failed one adds 0. Four commands were run, yet the
    // counts must come to 1, 1 and 1, because the second "Preferences" may not add a window.
    int getStarted = 0, faq = 0, preferences = 0;
    for (QWidget* window : windows) {
        getStarted += dynamic_cast<MVGetStartedViewController*>(window) != nullptr;
        faq += dynamic_cast<MVFAQViewController*>(window) != nullptr;
        preferences += dynamic_cast<MVPreferencesViewController*>(window) != nullptr;
    }
    EXPECT_EQ(getStarted, 1);
    EXPECT_EQ(faq, 1);
    EXPECT_EQ(preferences, 1);
    // The windows are deleted after counting, through the pointers collected above. Any left open
    // would remain among the application's top-level widgets, where later tests search for
    // dialogs.
    for (QWidget* window : windows) delete window;
}

// With a document, Export... opens the export screen on it and Print... the print dialog.
TEST_F(MVMenuBindingsTest, ExportAndPrintOpenTheirDialogsForTheActiveDocument) {
    ASSERT_TRUE(imageWithPicture(30, 20));
    const auto document = controller_->activeMVDocument();
    ASSERT_TRUE(document);
    // Finds the visible top-level widget of a given type. The argument is a null pointer that
    // serves only to carry the type through decltype, and it is also what comes back when no such
    // window is open.
    const auto shown = [](auto* none) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<decltype(none)>(widget); dialog && dialog->isVisible()) return dialog;
        return none;
    };
    for (const char* title : {"Export...", "Print..."}) EXPECT_TRUE(item(QString::fromUtf8(title))->isEnabled()) << title;

    item("Export...")->execute();
    // The export screen is looked for only after the queue has been drained, whereas the print
    // dialog below is looked for straight after execute(), so it has to be on screen by the time
    // that call returns.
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

// Saves a document with known values, works out the alert text independently and compares it with
// what the command shows. The document is saved first because the name and the file size are taken
// from the saved copy.
TEST_F(MVMenuBindingsTest, InformationNamesTheDocumentAndGivesItsSizeResolutionLayersAndSizeOnDisk) {
    const auto document = newDocument({{"MVDocumentPresetWidth", 3000},
                                       {"MVDocumentPresetHeight", 2000},
                                       {"MVDocumentPresetResolution", 300}});
    ASSERT_TRUE(document);
    const auto image = controller_->activeKivImage();
    ASSERT_TRUE(image);
    while (image->allLayers().size() < 4) ASSERT_TRUE(image->addEmptyLayer());
    // The alert is expected to say "Sketch", so the extension given here must not turn up in the
    // name.
    const QString sketch = QDir(documentsPath()).filePath("Sketch.morvessan");
    bool saved = false;
    document->saveToURL(QUrl::fromLocalFile(sketch), Document::SaveForCreating, [&saved](bool success) { saved = success; });
    // The completion callback sets the flag while the queue is being drained. The limit of 100
    // turns makes a save that never completes fail at the assertion below instead of hanging the
    // test run.
    for (int turn = 0; turn < 100 && !saved; ++turn) MainQueue::shared().drain();
    ASSERT_TRUE(saved);

    qint64 bytes = 0;
    // The saved document is a directory, so its size is a sum over its tree. Hidden files and the
    // entries of subdirectories count, the top directory itself does not; the command has to add
    // up the same way for the texts to agree.
    QDirIterator files(sketch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) bytes += files.nextFileInfo().size();
    ASSERT_GT(bytes, 0);
    choose("Information");
    // SI format divides by powers of 1000 and keeps one decimal, so 123456 bytes would read "123.5
    // kB" where the system locale uses a point. Using the system locale on both sides keeps the
    // test independent of the machine's language.
    const QString expected = QStringLiteral("Size: 3000 x 2000 px\nResolution: 300 ppi\nLayers: 4\nFile size: %1")
                                 .arg(QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
    ASSERT_EQ(alerts().size(), 1u);
    // Each recorded alert is a pair with the title first and the message second.
    EXPECT_EQ(alerts().front().first, "Name: Sketch");
    EXPECT_EQ(alerts().front().second, expected);
}

// The values 120, 90 and 150 are passed in explicitly, so a new document that merely took over
// some default size or resolution would fail the comparison.
TEST_F(MVMenuBindingsTest, NewEmptyInCurrentSizeMakesADocumentOfTheActiveImagesSizeAndResolution) {
    ASSERT_TRUE(newDocument({{"MVDocumentPresetWidth", 120},
                             {"MVDocumentPresetHeight", 90},
                             {"MVDocumentPresetResolution", 150}}));
    // Keeping the first document here gives the loop something to compare with: the wait is over
    // as soon as the active document is a different one.
    const auto first = controller_->activeMVDocument();
    choose("New Empty In Current Size");
    // Creation is not finished when the command returns, so each turn runs the queue and moves the
    // media clock on. The wait is bounded at 200 turns of 0.05, which is 10 on that clock.
    for (int turn = 0; turn < 200 && controller_->activeMVDocument() == first; ++turn) {
        MainQueue::shared().drain();
        MediaClock::advance(0.05);
    }
    const auto made = controller_->activeKivImage();
    // The loop also ends when its turns run out, so this check tells a document that was never
    // made from one of the wrong size.
    ASSERT_NE(controller_->activeMVDocument(), first);
    ASSERT_TRUE(made);
    EXPECT_TRUE(CGSizeEqualToSize(made->size(), CGSizeMake(120, 90)));
    EXPECT_EQ(made->properties()->integerForKey("resolution"), 150);
}

using menufixtures::FakePasteboard;

// The general pasteboard is replaced by a fake for the length of the test, so the bytes can be
// inspected and the desktop's real clipboard plays no part.
TEST_F(MVMenuBindingsTest, QuickExportToClipboardPutsTheFlattenedPictureThereAsPNG) {
    const auto pasteboard = std::make_shared<FakePasteboard>();
    KivPasteboard::setGeneralPasteboard(pasteboard);
    const auto image = imageWithPicture(30, 20);
    ASSERT_TRUE(image);
    choose("To Clipboard");
    // Copied once the activity alert is up, reported once it is gone.
    for (int turn = 0; turn < 100 && (pasteboard->item.isEmpty() || !app->progressAlerts().empty()); ++turn) {
        // Both steps belong in each turn: the queue carries the posted work and the clock moves
        // timed work along. At most 100 turns of 0.05 are spent, 5 on the clock.
        MainQueue::shared().drain();
        MediaClock::advance(0.05);
    }
    // The loop can also stop at its turn limit, so this confirms that it ended because the
    // activity alert had gone.
    EXPECT_TRUE(app->progressAlerts().empty());
    // The pasteboard is global, so the fake is taken out again; the checks that follow read it
    // through the local pointer.
    KivPasteboard::setGeneralPasteboard(nullptr);
    EXPECT_EQ(pasteboard->count, 1u);
    EXPECT_EQ(pasteboard->type, KivPasteboard::PNGType);
    // The bytes are decoded and compared as pixels, because two PNG files of the same picture need
    // not be identical byte for byte.
    const QImage copied = QImage::fromData(pasteboard->item, "PNG");
    EXPECT_TRUE(imagesNear(copied, composite(*image), "MenuToClipboard"));
}

TEST_F(MVMenuBindingsTest, NewFromClipboardIsOfferedWithoutADocumentOnceTheClipboardHoldsAnImage) {
    const auto pasteboard = std::make_shared<FakePasteboard>();
    KivPasteboard::setGeneralPasteboard(pasteboard);
    // The item is fetched once and asked repeatedly. Its enabled state is worked out at each call,
    // so a change of clipboard shows without building the menu again.
    const auto fromClipboard = item("New From Clipboard");
    ASSERT_TRUE(fromClipboard);
    EXPECT_FALSE(fromClipboard->isEnabled());
    QImage picture(12, 9, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    // The entry is first registered as PNG with no bytes; the buffer below then writes the encoded
    // picture straight into the fake's own byte array, so no second setItem() is needed.
    pasteboard->setItem({{KivPasteboard::PNGType, QByteArray()}});
    QBuffer buffer(&pasteboard->item);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    EXPECT_TRUE(fromClipboard->isEnabled());
    EXPECT_TRUE(item("New From Photos...")->isEnabled());
    KivPasteboard::setGeneralPasteboard(nullptr);
}

// The layer rows take their titles from the selection when the menu asks whether they are enabled.
TEST_F(MVMenuBindingsTest, LayersCopiedFromTheMenuArePastedIntoTheNextDocument) {
    // Both items are fetched by their plural titles before anything is selected, since the titles
    // themselves change later on. The same two objects then serve both documents.
    const auto copy = item("Copy Layers");
    const auto paste = item("Paste Layers");
    ASSERT_TRUE(copy && paste);
    const auto source = imageWithPicture(16, 12);
    ASSERT_TRUE(source);
    source->activateMerger(source->allLayers().back());
    // This call has to come before title() is read, as it is what refreshes the title. With one
    // layer active, "Copy Layers" becomes "Copy Layer".
    ASSERT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->title(), "Copy Layer");
    copy->execute();
    ASSERT_TRUE(newDocument({{"MVDocumentPresetWidth", 16}, {"MVDocumentPresetHeight", 12},
                             {"MVDocumentPresetResolution", 72}}));
    const auto target = controller_->activeKivImage();
    // If the source were still the active image, the paste would add a layer there and the count
    // below would prove nothing about carrying layers between documents.
    ASSERT_NE(target, source);
    const auto before = target->allLayers().size();
    ASSERT_TRUE(paste->isEnabled());
    EXPECT_EQ(paste->title(), "Paste Layer");
    paste->execute();
    MainQueue::shared().drain();
    // Exactly one layer was copied, so exactly one may be added.
    EXPECT_EQ(target->allLayers().size(), before + 1);
}

// While a filter panel is open the document's commands wait, but Quit (and its
// Ctrl+Q) stays available.
TEST_F(MVMenuBindingsTest, QuitStaysAvailableWhileAFilterPanelIsOpen) {
    int quits = 0;
    builder.setWindowCommand(QStringLiteral("Quit"), [&quits] { ++quits; }, true);
    // The command is registered before this build, so that the new tree holds a "Quit" item bound
    // to the counter.
    root = builder.build();
    ASSERT_TRUE(imageWithPicture(16, 16));
    choose("Gaussian Blur...", "Blurs");
    ASSERT_TRUE(KivFilterEdit::shared().isFiltering());
    // A document is open, so "Save" being off here is due to the filter panel alone.
    EXPECT_FALSE(item("Save")->isEnabled());
    choose("Quit");
    EXPECT_EQ(quits, 1);
    // The filter edit is a shared object that outlives the test; left filtering, it would keep the
    // document commands disabled in the tests that follow.
    KivFilterEdit::shared().endFilter();
}

TEST_F(MVMenuBindingsTest, AboutNamesTheProgramItsVersionAndItsLibrariesWithoutADocument) {
    choose("About");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front().first, "Morvessan");
    const QString message = alerts().front().second;
    // The version must open the message and be followed by an empty line, while the library names
    // below may stand anywhere after it.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Version %1\n\n").arg(MORVESSAN_TEST_VERSION))) << message.toStdString();
    for (const char* library : {"Qt", "LZ4", "zlib", "minizip", "Exiv2"}) EXPECT_TRUE(message.contains(library)) << library;
}

// The expected picture is made by Qt from the composite taken beforehand, so the command is
// checked against an independent rotation and not only against its own undo.
TEST_F(MVMenuBindingsTest, RotatingTheImageFromTheMenuTurnsTheCompositeAndUndoBringsItBackExactly) {
    const auto image = imageWithPicture(48, 32);
    ASSERT_TRUE(image);
    const QImage before = composite(*image);
    // The composite must have one pixel per image pixel, or the comparisons below would measure
    // scaling as well as rotation.
    ASSERT_EQ(before.size(), QSize(48, 32));

    choose("Rotate 90° Right", "Flip/Rotate Image");
    // A quarter turn swaps the sides, so 48 x 32 becomes 32 x 48. The size is asserted first so
    // that the pixel comparison works on pictures of equal shape.
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(32, 48)));
    // With the y axis pointing down, as in QImage, a positive angle turns clockwise, which is what
    // "Right" means in the menu.
    const QImage turned = before.transformed(QTransform().rotate(90));
    EXPECT_TRUE(imagesNear(composite(*image), turned, "MenuRotate90Right"));

    choose("Undo");
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(48, 32)));
    EXPECT_TRUE(imagesNear(composite(*image), before, "MenuRotateUndone"));
}

// Checks the item before and after a selection exists, then compares the cropped composite with
// the same rectangle cut out of the earlier one.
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

    // The rectangle lies wholly inside the 40 x 30 image, covering columns 10 to 29 and rows 5 to
    // 16, so the crop must come out at 20 x 12 with nothing clipped. Its offsets count from the
    // top left, as QImage::copy() below does.
    image->selectable()->selectRectangle(CGRectMake(10, 5, 20, 12));
    choose("Crop To Selection", "Image");
    ASSERT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(20, 12)));
    EXPECT_TRUE(imagesNear(composite(*image), before.copy(10, 5, 20, 12), "MenuCropToSelection"));
}

// Edit > Color Fill... and Pattern Fill... pick their tools, only while the
// active layer is a raster layer that is switched on.
TEST_F(MVMenuBindingsTest, ColorFillAndPatternFillPickTheirToolsOnAnEnabledRasterLayer) {
    // The preset manager is shared by the whole process. It is reset and given a container of the
    // test's own, so the tool picked by the command can be read back here.
    KivPresetManager::resetSharedInstance();
    const auto tools = std::make_shared<KivToolsPresetContainer>();
    KivPresetManager::sharedInstance()->setToolsContainer(tools);
    const auto image = imageWithPicture(20, 10);
    ASSERT_TRUE(image);
    // The items depend on the active layer, so one is activated explicitly: the last root entry,
    // at index count - 1.
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    const struct {
        const char* title;
        const char* tool;
    } rows[] = {{"Color Fill...", "KivFillTool"}, {"Pattern Fill...", "KivPatternFillTool"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // Each row starts from the plain tool, so a command that does nothing leaves "KivTool"
        // active and fails the comparison.
        tools->setActiveTool(tools->toolByClassName(QStringLiteral("KivTool")));
        choose(QString::fromUtf8(row.title));
        const auto active = tools->activeTool();
        // With no active tool an empty name is compared, which gives a readable failure in place
        // of a null dereference.
        EXPECT_EQ(active ? active->className() : QString(), QString::fromUtf8(row.tool));
    }
    // Only the layer's enabled state changes here; the active layer and the image stay the same,
    // so it alone must turn both items off.
    image->disableSelectedLayers();
    for (const auto& row : rows) EXPECT_FALSE(item(QString::fromUtf8(row.title))->isEnabled()) << row.title;
    // The active tool is cleared before the shared manager is reset, so neither the tool nor this
    // container carries over to the next test.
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
    // The alert is gone again by the time the work is done, so it can't be checked afterwards. The
    // predicate notes it whenever it is polled and keeps the flag once set.
    bool processingShown = false;
    EXPECT_TRUE(settleUntil([&] {
        for (const auto& [title, message] : alerts()) processingShown = processingShown || title == "Processing...";
        // Both conditions are needed: before the work starts there is no alert either, and the
        // undo step alone wouldn't show that the alert has been taken down.
        return undoTitle(*image->undoManager()) == QStringLiteral("Inpaint") && alerts().empty();
    }));
    EXPECT_TRUE(processingShown);
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    EXPECT_TRUE(composite(*image) != before) << "the selection was filled";
    EXPECT_FALSE(KivFilterEdit::shared().canApplyLastFilter());
    // A single undo must bring back the whole picture, which is what shows that the fill was
    // recorded as one step.
    choose("Undo");
    EXPECT_TRUE(imagesNear(composite(*image), before, "MenuInpaintUndone"));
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
    // The third column is the caption expected on the dialog's confirming button. An empty parent
    // means that the title is looked up on its own.
    const struct {
        const char* title;
        const char* parent;
        const char* done;
    } rows[] = {{"Resize Image...", "", "Resize"}, {"Resize Canvas...", "", "Resize"},
                {"Grid Settings...", "", "Apply"}, {"Border...", "Modify", "Border"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const auto feature = item(QString::fromUtf8(row.title), QString::fromUtf8(row.parent));
        // This also checks the previous turn: had its dialog not let go of the image on cancel,
        // the next item would still be off. "Border..." further needs the selection made above,
        // which the cancelled resizes leave in place.
        ASSERT_TRUE(feature->isEnabled());
        feature->execute();
        MVFeatureController* dialog = MVFeaturePresenter::shared()->featureController();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->doneButton()->text(), row.done);
        EXPECT_TRUE(image->isFeaturing());
        // The item that opened the dialog is itself off while the dialog is up, so choosing it
        // again can't start a second one.
        EXPECT_FALSE(feature->isEnabled());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // Checked before any events are processed, so cancelling must release the image within the
        // click itself.
        EXPECT_FALSE(image->isFeaturing());
        // Lets events posted by the closing dialog be delivered before the next row opens its own.
        QCoreApplication::processEvents();
    }
}

// Two documents are opened so that the toggles can be shown to act on the active one; the toolbar
// toggle at the end is kept in the settings instead of a document.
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
        // The starting value is read and not assumed, so the test holds whatever the default is.
        // Starting from false, choosing must give true, and writing false back must clear the
        // mark.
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
    // The two documents now disagree, true in the first and false in the active one, so an
    // unchecked mark can only come from the active one. If the command toggled the first document
    // instead, its value would drop to false and fail below.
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
    // Returns every checked mode and not just the first, so comparing with a one-element list also
    // proves that the other two are off.
    const auto checked = [this] {
        QStringList marks;
        for (const char* title : {"Marching Ants", "Quick Mask", "None"})
            if (item(QString::fromUtf8(title))->isChecked()) marks.append(QString::fromUtf8(title));
        return marks;
    };
    choose("Quick Mask");
    EXPECT_EQ(checked(), QStringList{"Quick Mask"});
    // Choosing the mode that is already on switches it off, and the view falls back to "Marching
    // Ants" rather than to "None".
    choose("Quick Mask");
    EXPECT_EQ(checked(), QStringList{"Marching Ants"});
    choose("None");
    EXPECT_EQ(checked(), QStringList{"None"});
    choose("Marching Ants");
    EXPECT_EQ(checked(), QStringList{"Marching Ants"});
}

// The panel buttons are bound by position: the description's helper menu
// gives pencil mode, the layers panel and full screen; its main menu's plain
// first item opens the document browser and its last the open-documents menu.
TEST_F(MVMenuBindingsTest, ThePanelButtonsOpenTheirPanelsByPosition) {
    EXPECT_TRUE(builder.positionReports().isEmpty()) << builder.positionReports().join(", ").toStdString();
    QStringList opened;
    // Each presenter only records its panel's name, so the test sees which panel was asked for,
    // and in what order, without any real panel opening.
    for (const char* panel : {"directoryBrowser", "menuDocuments", "menuLayers", "fullScreen", "pencilMode"})
        app->setPanelPresenter(QString::fromUtf8(panel), [&opened, panel] { opened.append(QString::fromUtf8(panel)); });
    const auto& helper = root->helper()->items();
    // The indexes used below rely on this count and order: 0 is pencil mode, 1 the layers panel
    // and 2 full screen.
    ASSERT_EQ(helper.size(), 3u);
    // Usable without a document, as the bar runs its buttons.
    for (const auto& button : helper) button->execute();
    EXPECT_EQ(opened, (QStringList{"pencilMode", "menuLayers", "fullScreen"}));
    EXPECT_TRUE(app->isPencilMode());
    // The pencil button is a toggle: the run over all the buttons switched the mode on, and this
    // second press switches it off.
    helper[0]->execute();
    EXPECT_FALSE(app->isPencilMode());
    opened.clear();
    root->main()->items().back()->execute();
    EXPECT_EQ(opened, (QStringList{"menuDocuments"}));
    opened.clear();
    root->main()->items().front()->execute();
    // The document browser is asked for through the main queue, so its name is recorded only after
    // a drain; the open-documents menu above is recorded as soon as its button runs.
    MainQueue::shared().drain();
    EXPECT_EQ(opened, (QStringList{"directoryBrowser"}));

    // A description with plain first and last items binds the browser and the open documents.
    const QVariantMap plain{{"Title", "Documents"}};
    const QVariantMap last{{"Title", "Open Documents"}};
    const QVariantMap file{{"Title", "File"}, {"Submenu", QVariantMap{{"Items", QVariantList{QVariantMap{{"Title", "Quit"}}}}}}};
    // The submenu item stands in the middle, so the two plain items are at the ends where the
    // builder looks for them. The empty helper menu leaves three positions unfilled.
    MVMenuBuilder own(QVariantMap{{"Main Menu", QVariantMap{{"Items", QVariantList{plain, file, last}}}},
                                  {"Helper Menu", QVariantMap{{"Items", QVariantList{}}}}});
    const auto ownRoot = own.build();
    // The reports are read after build(). Three are expected, in button order, and none about the
    // main menu, whose first and last items were both found.
    EXPECT_EQ(own.positionReports(),
              (QStringList{QStringLiteral("The menu description has no pencil mode button in its helper menu"),
                           QStringLiteral("The menu description has no layers panel button in its helper menu"),
                           QStringLiteral("The menu description has no full screen button in its helper menu")}));
    opened.clear();
    // The second tree reaches the same presenters, because they are registered with the
    // application and not with a builder.
    ownRoot->main()->items().front()->execute();
    ownRoot->main()->items().back()->execute();
    MainQueue::shared().drain();
    EXPECT_EQ(opened, (QStringList{"directoryBrowser", "menuDocuments"}));
}

// Play Video and Export Video are offered once the active document has a
// time-lapse segment; Export Video opens the speed dialog over the window.
TEST_F(MVMenuBindingsTest, TheVideoItemsAreOfferedOnceTheDocumentHasATimeLapse) {
    ASSERT_TRUE(newDocument());
    const auto document = controller_->activeMVDocument();
    ASSERT_TRUE(document);
    EXPECT_FALSE(item("Play Video")->isEnabled());
    EXPECT_FALSE(item("Export Video")->isEnabled());
    // The directory is found through the document's runtime identifier, so a segment placed there
    // counts for this document only.
    const QUrl saved = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(document->runtimeIdentifier());
    ASSERT_FALSE(saved.isEmpty());
    // An empty file of this name is enough to turn the items on, so no real video has to be
    // recorded. Opening a file doesn't create missing directories, so the directory must already
    // exist.
    QFile segment(saved.toLocalFile() + "/video.mov");
    ASSERT_TRUE(segment.open(QIODevice::WriteOnly));
    segment.close();
    // Nothing is rebuilt or reopened in between: the items look for the segment each time they are
    // asked.
    EXPECT_TRUE(item("Play Video")->isEnabled());
    ASSERT_TRUE(item("Export Video")->isEnabled());
    choose("Export Video");
    MVExportVideoController* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden dialogs of the same type are passed over, so only one that the command has really
        // put on screen is accepted.
        if (auto* found = dynamic_cast<MVExportVideoController*>(widget); found && found->isVisible()) dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->formatType(), -1);
    dialog->cancel();
}

}  // namespace
