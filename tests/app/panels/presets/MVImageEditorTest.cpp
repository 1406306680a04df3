// The stamp and pattern screens over the real libraries and tools: the large
// preview's layout, the rows and their screens, the choice of an item, the
// view modes' sizes and the desktop clipboard (read back by Pillow).
#include "app/controls/MVLabelTableViewCell.h"
#include "app/controls/MVTableViewController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVImageEditorController.h"
#include "app/panels/presets/MVImageEditorRootController.h"
#include "app/panels/presets/MVImageObjectDelegate.h"
#include "app/panels/presets/MVImagePresetCell.h"
#include "app/panels/presets/MVImagePreviewView.h"
#include "app/panels/presets/MVPatternEditorRootController.h"
#include "app/panels/presets/MVPatternPresetCell.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVClipboardPasteboard.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivPasteboard.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/tools/KivTool.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the stamp and pattern screens over real libraries, tools and the system clipboard, from the
// fit of one image up to a whole session with the mouse. A picked item goes into the active tool
// or the row's property as a copy, the screen then shows that copy, and the library keeps the mark
// on the original. Much of the state is shared by the process: managers, settings, clock, timers
// and pasteboard. The fixture therefore sets it before each test and takes it down in a fixed
// order. Time stands still until a test advances it.
struct PatternButton : MVImageObjectDelegate {
    void imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) override { chosen.push_back(image); }
    std::vector<std::shared_ptr<KivImagePresetItem>> chosen;
};

class MVImageEditorTest : public ::testing::Test {
protected:
    // The order matters. The temporary installation is in place before the shared managers are
    // dropped, so new ones are made over it, and the libraries and tool classes are registered
    // before the tools container is asked for.
    void SetUp() override {
        ASSERT_TRUE(installation.isValid());
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        MainTimer::reset();
        // From here on, holds and timeouts pass only when a test moves the clock.
        MediaClock::setManual(100.0);
        MVSettings::registerDefaults();
        // Without a stored value the screens start in their default mode; tests that need another
        // one set it.
        MVSettings::removeObjectForKey(MVSettingImageEditorViewKey);
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        KivTool::registerClasses();
        tools = std::dynamic_pointer_cast<KivToolsPresetContainer>(KivPresetManager::sharedInstance()->toolsContainer());
        ASSERT_NE(tools, nullptr);
        fill = std::dynamic_pointer_cast<KivTool>(tools->toolByClassName(QStringLiteral("KivPatternFillTool")));
        ASSERT_NE(fill, nullptr);
        // Most tests read the pattern from this tool, and the standalone screen gives its picks to
        // whichever tool is active.
        tools->setActiveTool(fill);
        KivPasteboard::setGeneralPasteboard(std::make_shared<MVClipboardPasteboard>());
        window.resize(900, 760);
        app = new MVAppController(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Also runs when SetUp stopped early, hence the check of the tools; deleting a null app does
    // nothing. The app goes first, while the window, tools and managers it may use still exist.
    // The queue is drained once the fixture's own pointers are gone and before the managers are
    // dropped, so waiting work still finds them. The installation is left last.
    void TearDown() override {
        delete app;
        KivPasteboard::setGeneralPasteboard(nullptr);
        if (tools) tools->setActiveToolQuiet(nullptr);
        tools.reset();
        fill.reset();
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    static std::shared_ptr<KivImagesPresetContainer> stamps() {
        return std::dynamic_pointer_cast<KivImagesPresetContainer>(KivPresetManager::sharedInstance()->imagesContainer());
    }
    static std::shared_ptr<KivPatternsPresetContainer> patterns() {
        return std::dynamic_pointer_cast<KivPatternsPresetContainer>(
            KivPresetManager::sharedInstance()->patternsContainer());
    }
    static std::shared_ptr<KivImagePresetItem> stamp(int index) {
        // The index counts within the current group. The result is null if the item there is no
        // image.
        return std::dynamic_pointer_cast<KivImagePresetItem>(stamps()->currentGroup()->itemAtIndex(index));
    }
    // Makes an opaque picture whose red changes along x and green along y. The flag chooses a
    // pattern item over a stamp, which decides whether the preview tiles it. The tests release the
    // pixels with cleanup().
    static std::shared_ptr<KivImagePresetItem> imageOfSize(int width, int height, bool pattern = false) {
        QImage picture(width, height, QImage::Format_RGBA8888);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, 90, 255));
        if (pattern) return KivPatternPresetItem::patternWithOSImage(picture);
        return KivImagePresetItem::imageWithOSImage(picture);
    }
    // Clicks the collection's cell of the row.
    static void clickItem(MVImageEditorRootController* root, int row) {
        // The choice is handed straight to the controller with no mouse event, so the row need not
        // be visible. The test with the mouse has its own helper for real clicks.
        MVGenericPresetViewerCollectionView* grid = root->presetViewerController()->collectionView();
        root->presetViewerController()->didSelectItemAtIndexPath(row);
        (void)grid;
    }
    static QByteArray pngOf(const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The pixels Pillow reads from the file, as "L" or "RGBA" rows.
    static QByteArray pillowPixels(const QString& path, const QString& mode) {
        QProcess python;
        // The program after -c sees the path and the mode as its first two arguments and writes
        // raw bytes, with no header, so they can be compared with pixelsOf().
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys; from PIL import Image; "
                                     "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(sys.argv[2]).tobytes())"),
                      path, mode});
        // A missing interpreter, a timeout or an error in Pillow gives an empty array, which then
        // fails against the expected pixels.
        if (!python.waitForFinished(60000) || python.exitCode() != 0) return {};
        return python.readAllStandardOutput();
    }
    // Goes row by row because QImage pads its lines to four bytes: a grey image 3 wide has lines
    // of 4 bytes, of which 3 are taken. Formats other than 8-bit grey are read as four bytes a
    // pixel.
    static QByteArray pixelsOf(const QImage& image) {
        QByteArray bytes;
        for (int y = 0; y < image.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                         image.width() * (image.format() == QImage::Format_Grayscale8 ? 1 : 4));
        return bytes;
    }

    // Declared first and so destroyed last, after the window and the pointers below it.
    QTemporaryDir installation;
    std::shared_ptr<KivToolsPresetContainer> tools;
    std::shared_ptr<KivTool> fill;
    QWidget window;
    MVAppController* app = nullptr;
};

TEST_F(MVImageEditorTest, ThePreviewFitsAStampCentredAndTilesAPattern) {
    struct Case {
        const char* what;
        int width, height;
        bool pattern;
        QRectF rect;
        bool nearest;
    };
    // The view is 300 x 200.
    const std::vector<Case> cases = {
        {"same aspect fills the view", 600, 400, false, QRectF(0, 0, 300, 200), false},
        {"wider image centred vertically", 600, 100, false, QRectF(0, 75, 300, 50), false},
        {"taller image centred across", 100, 400, false, QRectF(125, 0, 50, 200), false},
        {"1 x 1 enlarged no more than 9999 times", 1, 1, false, QRectF(0, 0, 200, 200).translated(50, 0), true},
        {"a pattern tiles the whole view", 7, 3, true, QRectF(0, 0, 300, 200), true},
    };
    MVImagePreviewView preview(&window);
    preview.setGeometry(0, 0, 300, 200);
    preview.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = imageOfSize(c.width, c.height, c.pattern);
        preview.setImageItem(item);
        EXPECT_EQ(preview.imageRect(), c.rect);
        EXPECT_EQ(preview.tiled(), c.pattern);
        EXPECT_EQ(preview.nearestFiltering(), c.nearest);
        EXPECT_FALSE(preview.image().isNull());
        // Released only after the checks, as the preview shows this item until the next one is
        // set.
        item->cleanup();
    }
    // A view far larger than the cap allows: 1 x 1 at 9999 times.
    const auto dot = imageOfSize(1, 1);
    preview.setGeometry(0, 0, 20000, 20000);
    preview.setImageItem(dot);
    // Fitting alone would scale the dot by 20000; the cap holds it at 9999.
    EXPECT_EQ(preview.imageRect().size(), QSizeF(9999, 9999));
    dot->cleanup();
}

TEST_F(MVImageEditorTest, AnItemWithoutPixelsShowsAnEmptyPreviewThumbnailAndSize) {
    const auto empty = imageOfSize(4, 4);
    empty->cleanup();  // what a damaged file leaves: an item without pixels
    MVImagePreviewView preview(&window);
    preview.setGeometry(0, 0, 300, 200);
    preview.setShowLabel(true);
    preview.setImageItem(empty);
    // Nothing is drawn and nothing is divided by a size of zero: the rectangle and the picture are
    // simply empty.
    EXPECT_TRUE(preview.imageRect().isEmpty());
    EXPECT_TRUE(preview.image().isNull());
    // Without storage the size reads as zero and the kind as unknown, in the same layout as other
    // items.
    EXPECT_EQ(MVImageEditorController::infoText(*empty), QStringLiteral("0x0 ?  "));

    auto properties = fill->properties();
    properties->setObject(empty, QStringLiteral("pattern"));
    MVPatternPresetCell row(QStringLiteral("Pattern"));
    row.configureFromProperty({QStringLiteral("pattern"), properties});
    // A row must cope with the same item, here met as the tool's own pattern.
    EXPECT_TRUE(row.imageImageView()->pixmap().isNull());
}

TEST_F(MVImageEditorTest, TheInfoTextGivesSizeAndKind) {
    const auto rgba = imageOfSize(512, 256);
    EXPECT_EQ(MVImageEditorController::infoText(*rgba), QStringLiteral("512x256 RGBA  "));
    // The expected size is read from the stamp, so the test does not depend on which picture has
    // this index. What it needs is a one-component image.
    EXPECT_EQ(MVImageEditorController::infoText(*stamp(50)), QStringLiteral("%1x%2 BW  ")
                                                                   .arg(stamp(50)->storage()->width())
                                                                   .arg(stamp(50)->storage()->height()));
    rgba->cleanup();
    const auto deep = KivStorage2::initWithSize(CGSizeMake(3, 2), std::nullopt, KivPixelFormat::OneComponent16);
    const auto sixteen = KivImagePresetItem::initWithStorage(*deep);
    // The source storage is released before the item is read, so the item has to hold pixels of
    // its own.
    deep->cleanup();
    ASSERT_TRUE(sixteen);
    // 16-bit grey is one component too, but it is not reported as BW; formats outside the known
    // kinds show a question mark.
    EXPECT_EQ(MVImageEditorController::infoText(*sixteen), QStringLiteral("3x2 ?  "));
    sixteen->cleanup();
}

TEST_F(MVImageEditorTest, APatternRowOpensThePatternScreenAndAPickClearsInversionAndIsACopy) {
    auto properties = fill->properties();
    MVPatternPresetCell row(QStringLiteral("Pattern"), &window);
    row.configureFromProperty({QStringLiteral("pattern"), properties});
    row.setGeometry(0, 0, 320, 50);
    row.show();
    // Kept to show that the screen opens on the tool's own object.
    const auto before = std::dynamic_pointer_cast<KivImagePresetItem>(properties->objectNamed(QStringLiteral("pattern")));
    ASSERT_TRUE(before);
    EXPECT_FALSE(row.imageImageView()->pixmap().isNull());

    // Set before the row is opened, since the row passes its inversion on to the screen.
    row.setInvert(true);
    row.selectionAction(nullptr);
    auto* root = dynamic_cast<MVPatternEditorRootController*>(row.imagesController());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isVisible());
    // image() stays the item that was given, while currentImage() is what is shown: a converted
    // copy when inverted, the same object when not.
    EXPECT_EQ(root->image(), before);
    EXPECT_NE(root->currentImage(), before);  // the inverted copy is shown

    const auto library = patterns()->currentGroup()->itemAtIndex(3);
    clickItem(root, 3);
    // Read again, because the pick replaces the object under the property.
    const auto chosen = std::dynamic_pointer_cast<KivImagePresetItem>(properties->objectNamed(QStringLiteral("pattern")));
    ASSERT_TRUE(chosen);
    // A pick clears the inversion, so the shown image and the given one are the same again.
    EXPECT_FALSE(root->invert());
    EXPECT_EQ(root->currentImage(), root->image());
    EXPECT_EQ(chosen, root->image());
    EXPECT_NE(chosen, library);
    // The mark belongs to the library's item although the tool holds the copy.
    EXPECT_TRUE(patterns()->currentGroup()->isItemSelected(*library));
    // Renaming the copy shows that the two share no name.
    chosen->setName(QStringLiteral("Edited"));
    EXPECT_NE(library->name(), QStringLiteral("Edited"));

    row.setEnabled(false);
    // A disabled row hides the picture's container and brings it back when enabled.
    EXPECT_FALSE(row.imageContainerView()->isVisible());
    row.setEnabled(true);
    EXPECT_TRUE(row.imageContainerView()->isVisible());
}

TEST_F(MVImageEditorTest, TheApplicationsPatternScreenGivesTheActiveToolThePatternAtOnce) {
    PatternButton button;
    MVPatternEditorRootController::installStandaloneEditor(*app, &window);
    // Made on the first call, not with the window.
    EXPECT_EQ(childOfKind<MVPatternEditorRootController>(&window), nullptr);
    app->showPatternController(nullptr, &button);
    auto* root = childOfKind<MVPatternEditorRootController>(&window);
    ASSERT_NE(root, nullptr);
    // The same call opens and closes the screen, so its state is checked before going on.
    ASSERT_TRUE(root->isVisible());
    EXPECT_EQ(root->image(), fill->properties()->objectNamed(QStringLiteral("pattern")));
    // As a screen of its own it has no row to return to and shows no close button.
    EXPECT_FALSE(root->imageEditorController()->closeButton()->isVisible());

    const auto library = patterns()->currentGroup()->itemAtIndex(5);
    clickItem(root, 5);
    const auto held = fill->properties()->objectNamed(QStringLiteral("pattern"));
    // The tool, the screen and the button must end up with one and the same object; two copies
    // would drift apart with later edits.
    EXPECT_EQ(root->image(), held);
    EXPECT_NE(held, library);
    EXPECT_EQ(root->image()->name(), library->name());
    ASSERT_EQ(button.chosen.size(), 1u);
    EXPECT_EQ(button.chosen[0], held);
    // Done ends the screen without telling the button more.
    root->donePressed();
    // Still one: the button heard of the pick when it was made, and closing adds nothing.
    EXPECT_EQ(button.chosen.size(), 1u);
    EXPECT_FALSE(root->isVisible());

    // With a tool that takes no pattern the image stays, the item is still
    // selected and the button hears of the unchanged image.
    app->showPatternController(nullptr, &button);
    // Switched while the screen is open, so the pick meets a tool other than the one it was opened
    // for.
    tools->setActiveTool(std::dynamic_pointer_cast<KivTool>(tools->toolByClassName(QStringLiteral("KivPaintTool"))));
    const auto shown = root->image();
    clickItem(root, 2);
    EXPECT_EQ(root->image(), shown);
    EXPECT_TRUE(patterns()->currentGroup()->isItemSelected(*patterns()->currentGroup()->itemAtIndex(2)));
    ASSERT_EQ(button.chosen.size(), 2u);
    // The call still comes, so a listener must not take it as proof of a new image.
    EXPECT_EQ(button.chosen[1], shown);
    // A second call closes the screen.
    app->showPatternController(nullptr, &button);
    EXPECT_FALSE(root->isVisible());
}

TEST_F(MVImageEditorTest, TheViewModesSizeTheAreasAndHidingTheCollectionIsUndone) {
    // Stored before the screen is made and then applied by setDefaultViewMode().
    MVSettings::setInteger(MVImageEditorController::Editor, MVSettingImageEditorViewKey);
    MVImageEditorRootController root;
    root.setDefaultViewMode();
    // Before the panel is in a window: the reference 640 x 684.
    EXPECT_EQ(root.bottomHeight(), 684 - 334);
    EXPECT_EQ(root.containerHeight(), 332);
    EXPECT_FALSE(root.previewImageView()->showLabel());
    root.hideCollectionView();
    // Hidden means a height of 1, not 0.
    EXPECT_EQ(root.bottomHeight(), 1);
    root.showCollectionView();
    EXPECT_EQ(root.bottomHeight(), 350);
    EXPECT_EQ(root.containerHeight(), 332);

    root.imageEditorController()->modeAction(MVImageEditorController::ThumbnailsOnly);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingImageEditorViewKey), 0);
    // Uses the panel's actual height, where the figures above come from the reference size.
    EXPECT_EQ(root.bottomHeight(), root.height() - 100);
    EXPECT_TRUE(root.previewImageView()->showLabel());
    // The editor part gives up its whole height, and the preview carries the label in its place.
    EXPECT_EQ(root.imageEditorController()->height(), 0);
}

TEST_F(MVImageEditorTest, CopyPutsOnePNGAndBMPItemThatPillowReadsAsTheShownPixels) {
    const QTemporaryDir folder;
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "as it is");
        MVImageEditorRootController root(&window);
        // Set before the image, so the picture is shown inverted from the start.
        root.setInvert(invert);
        const auto item = stamp(50);  // a one-component stamp
        root.setImage(item);
        ASSERT_TRUE(root.imageEditorController()->copyToClipboard());
        // The clipboard owns this object, so it is read within the loop pass and not deleted.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->hasFormat(KivPasteboard::PNGType));
        ASSERT_TRUE(data->hasFormat(KivPasteboard::BMPType));
        // One byte a pixel, as in Pillow's L mode. The expectation is made from the stored stamp
        // and inverted by Qt, so it does not rest on the code that wrote the clipboard.
        QImage expected = item->storage()->getOSImage().convertToFormat(QImage::Format_Grayscale8);
        if (invert) expected.invertPixels();
        for (const QString& type : {KivPasteboard::PNGType, KivPasteboard::BMPType}) {
            // The part after the slash names the file, image/png giving png, so the four files do
            // not overwrite one another. Pillow tells the format from the content, not from the
            // name.
            const QString path = folder.filePath(type.section(QLatin1Char('/'), 1) + (invert ? "-inverted" : ""));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(data->data(type));
            // Closing writes out what is buffered before another process reads the file.
            file.close();
            EXPECT_EQ(pillowPixels(path, QStringLiteral("L")), pixelsOf(expected)) << type.toStdString();
        }
    }
}

TEST_F(MVImageEditorTest, PastingAddsAnImageUpTo4000PixelsASideAndSelectsIt) {
    MVImageEditorRootController root(&window);
    root.setImage(stamp(0));
    MVImageEditorController* page = root.imageEditorController();
    const auto group = stamps()->currentGroup();
    const qsizetype before = group->count();
    // Builds a new sheet at each call, because its entries depend on what the clipboard holds at
    // that moment.
    auto offered = [page] {
        QMenu sheet;
        page->addActionToSheet(sheet);
        QStringList texts;
        for (const QAction* action : sheet.actions()) texts << action->text();
        return texts;
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    // Text cannot be pasted as an image, so copying is the sole entry.
    EXPECT_EQ(offered(), QStringList{QStringLiteral("Copy Image To Clipboard")});

    auto* wide = new QMimeData;
    // Only the size counts here, 5000 being over the limit of 4000; the pixels are never looked
    // at. The clipboard takes over the data object.
    wide->setData(KivPasteboard::PNGType, pngOf(QImage(5000, 10, QImage::Format_RGBA8888)));
    QGuiApplication::clipboard()->setMimeData(wide);
    // The entry is offered by the kind of data. The size is checked later, when pasting, which
    // then adds nothing.
    EXPECT_TRUE(offered().contains(QStringLiteral("Paste Image From Clipboard")));
    page->pasteFromClipboard();
    EXPECT_EQ(group->count(), before);

    auto* fitting = new QMimeData;
    QImage picture(300, 200, QImage::Format_RGBA8888);
    picture.fill(qRgba(200, 100, 50, 255));
    fitting->setData(KivPasteboard::PNGType, pngOf(picture));
    QGuiApplication::clipboard()->setMimeData(fitting);
    page->pasteFromClipboard();
    ASSERT_EQ(group->count(), before + 1);
    // A pasted image is appended, so it is the last of the group.
    const auto added = std::dynamic_pointer_cast<KivImagePresetItem>(group->items().back());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->storage()->size(), CGSizeMake(300, 200));
    EXPECT_TRUE(group->isItemSelected(*added));
}

TEST_F(MVImageEditorTest, DraggingThePreviewDownSavesTheImageShownAndScrollsAtTheEdge) {
    MVSettings::setInteger(MVImageEditorController::Editor, MVSettingImageEditorViewKey);
    // Both stored values of the hint are set, so its appearance does not depend on what earlier
    // tests left.
    MVSettings::setBool(true, MVSettingShowDraggingInfoKey);
    MVSettings::setInteger(3, MVSettingCountDraggingInfoKey);
    MVImageEditorRootController root(&window);
    root.setInvert(true);
    const auto item = stamp(50);
    root.setImage(item);
    app->presentPanel(&root, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    MVImagePreviewView* preview = root.previewImageView();
    // Time moves by hand: after one second the hint is up, and after its full duration it is gone.
    MediaClock::advance(1.0);
    EXPECT_TRUE(preview->dragInfoLabel()->isVisible());
    MediaClock::advance(MVImagePreviewView::HintDuration);
    EXPECT_FALSE(preview->dragInfoLabel()->isVisible());

    const auto group = stamps()->currentGroup();
    const qsizetype before = group->count();
    MVGenericPresetViewerCollectionView* grid = root.presetViewerController()->collectionView();
    QWidget* viewport = grid->viewport();
    // Takes global points, because the drag starts on the preview but is aimed at the grid. The
    // events still go to the preview, which keeps the mouse while the button is held.
    auto send = [preview](QEvent::Type type, QPoint global) {
        const QPoint at = preview->mapFromGlobal(global);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(preview, &event);
    };
    send(QEvent::MouseButtonPress, preview->mapToGlobal(preview->rect().center()));
    // The press turns into a drag only after this time.
    MediaClock::advance(MVDragAndDropViewController::MinimumPressDuration);
    ASSERT_TRUE(root.isDragging());
    // Near the collection's bottom edge it scrolls down.
    send(QEvent::MouseMove, viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 2)));
    // A positive rate scrolls down; it comes from the pointer being two pixels above the lower
    // edge.
    EXPECT_GT(root.scrollRate(), 0);
    // Over the first cell's left part the copy lands before it (the copy floats 20 above the pointer).
    const QRect first = grid->cellFrameAt(0);
    // The left tenth of the cell means before it, and the 20 added below put the floating copy at
    // the cell's middle.
    const QPoint drop = viewport->mapToGlobal(QPoint(first.x() + first.width() / 10, first.center().y() + 20));
    send(QEvent::MouseMove, drop);
    send(QEvent::MouseButtonRelease, drop);
    // Scrolling must have ended with the drag, or the grid would run on with nobody holding the
    // mouse.
    EXPECT_EQ(root.scrollRate(), 0);
    ASSERT_EQ(group->count(), before + 1);
    const auto saved = std::dynamic_pointer_cast<KivImagePresetItem>(group->itemAtIndex(0));
    ASSERT_TRUE(saved);
    // The group gets a copy, not the object the screen is showing.
    EXPECT_NE(saved, root.currentImage());
    QImage inverted = item->storage()->getOSImage().convertToFormat(QImage::Format_Grayscale8);
    inverted.invertPixels();
    // The inverted pixels are saved: the drop keeps what is shown, not the stamp it was made from.
    EXPECT_EQ(saved->storage()->getOSImage().convertToFormat(QImage::Format_Grayscale8), inverted);
}

// The run a user makes, with the mouse on the window system: a pattern row of
// the pattern fill opens the pattern screen, a click on a pattern gives it to
// the tool, the row opened inverted shows it inverted, and an image on the
// clipboard is pasted through the Share sheet and chosen. The screenshot of
// the screen stays beside the test's log.
TEST_F(MVImageEditorTest, APatternIsChosenInvertedAndPastedWithTheMouse) {
    MVSettings::setInteger(MVImageEditorController::Editor, MVSettingImageEditorViewKey);
    auto* page = new MVTableViewController(&window);
    auto* row = new MVPatternPresetCell(QStringLiteral("Pattern"));
    page->addRow(page->addSection(), row);
    // The row was added after the table was made, so the table is told to lay it out before it is
    // clicked.
    page->reloadData();
    page->setGeometry(420, 0, 320, 200);
    page->show();
    row->configureFromProperty({QStringLiteral("pattern"), fill->properties()});
    QApplication::processEvents();
    // Asks the tool each time, since a pick or a paste puts a new object there.
    auto pattern = [this] {
        return std::dynamic_pointer_cast<KivImagePresetItem>(fill->properties()->objectNamed(QStringLiteral("pattern")));
    };
    // A cell outside the visible part cannot be hit, so the grid scrolls to it first. The events
    // are processed before the frame is read, so the click uses the cell's place after scrolling.
    auto clickCell = [](MVImageEditorRootController* root, int index) {
        MVGenericPresetViewerCollectionView* grid = root->presetViewerController()->collectionView();
        grid->scrollTo(grid->model()->index(index, 0));
        QApplication::processEvents();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellFrameAt(index).center());
    };

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 25));
    MVImageEditorRootController* root = row->imagesController();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    const auto chosenLibraryItem = patterns()->currentGroup()->itemAtIndex(4);
    clickCell(root, 4);
    ASSERT_TRUE(pattern());
    EXPECT_EQ(pattern()->name(), chosenLibraryItem->name());
    // The copy rule again, this time reached by a real click and not by a direct call.
    EXPECT_NE(pattern(), chosenLibraryItem);
    QTest::mouseClick(root->imageEditorController()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(root->isVisible());

    // Opened inverted, the screen shows and copies the inverted pattern.
    row->setInvert(true);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 25));
    // Fetched again after the second opening, so the test does not assume that the row keeps one
    // screen.
    root = row->imagesController();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    EXPECT_TRUE(root->previewImageView()->tiled());
    const QImage tool = pattern()->storage()->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    const QImage shown = root->currentImage()->storage()->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(shown.size(), tool.size());
    // Inversion turns a channel value v into 255 - v, so a red of 200 would read 55. One pixel is
    // compared, after both images are brought to the same format.
    EXPECT_EQ(qRed(shown.pixel(0, 0)), 255 - qRed(tool.pixel(0, 0)));

    // An image on the clipboard goes into the library through the Share sheet.
    auto* data = new QMimeData;
    QImage picture(300, 200, QImage::Format_RGBA8888);
    picture.fill(qRgba(30, 160, 90, 255));
    data->setData(KivPasteboard::PNGType, pngOf(picture));
    QGuiApplication::clipboard()->setMimeData(data);
    // The count before pasting is also the index the new pattern will have.
    const qsizetype before = patterns()->currentGroup()->count();
    QTest::mouseClick(root->imageEditorController()->actionButton(), Qt::LeftButton);
    QMenu* sheet = root->imageEditorController()->sheet();
    ASSERT_NE(sheet, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : sheet->actions())
        if (action->text() == QStringLiteral("Paste Image From Clipboard")) paste = action;
    ASSERT_NE(paste, nullptr);
    // The entry is clicked where the menu draws it, so the way from the mouse to the action is
    // covered too.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->actionGeometry(paste).center());
    ASSERT_EQ(patterns()->currentGroup()->count(), before + 1);
    // The new item must have a cell before it can be scrolled to and clicked.
    root->presetViewerController()->collectionView()->reloadData();
    clickCell(root, int(before));
    ASSERT_TRUE(pattern());
    EXPECT_EQ(pattern()->storage()->size(), CGSizeMake(300, 200));
    // The screen was opened inverted; choosing the pasted image has cleared that.
    EXPECT_FALSE(root->invert());
    QApplication::processEvents();
    const QString screenshot = QDir::current().filePath(QStringLiteral("imageeditor_xvfb.png"));
    // An old picture is removed first, so a failed save cannot pass for a new one.
    QFile::remove(screenshot);
    // From the screen, as the user sees it.
    ASSERT_NE(window.screen(), nullptr);
    EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(screenshot)) << screenshot.toStdString();
    QTest::mouseClick(root->imageEditorController()->closeButton(), Qt::LeftButton);
    // After closing, the row still shows a picture of what the tool holds.
    EXPECT_FALSE(row->imageImageView()->pixmap().isNull());
}

}  // namespace

TEST_F(MVImageEditorTest, EachLibraryOpensOnItsOwnAsTheWindowsPanelAndASecondCallClosesIt) {
    // Both libraries go through the same steps, passed as the common container type.
    for (const auto& container : {std::shared_ptr<KivPresetContainer>(stamps()), std::shared_ptr<KivPresetContainer>(patterns())}) {
        SCOPED_TRACE(container->name().toStdString());
        auto* browser = MVGenericPresetStandaloneController::presentLibrary(container, nullptr, {});
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(app->presentedPanel(), browser);
        EXPECT_TRUE(browser->isVisible());
        EXPECT_EQ(browser->presetContainer(), container);
        EXPECT_EQ(browser->viewMode(), int(container->preferredViewMode()));
        // The panel opens on the library's current group, so the grid counts that group's items.
        EXPECT_EQ(browser->presetViewerController()->numberOfItems(), container->currentGroup()->countInSection(0));
        // Null is the answer to a call that closes, so a caller must not use the result without
        // looking.
        EXPECT_EQ(MVGenericPresetStandaloneController::presentLibrary(container, nullptr, {}), nullptr);
        EXPECT_FALSE(browser->isVisible());
    }
    // Another library replaces the one shown.
    const QPointer<MVGenericPresetStandaloneController> first =
        MVGenericPresetStandaloneController::presentLibrary(stamps(), nullptr, {});
    // Opened while the stamps are still shown, so this call has to replace a panel and not close
    // one.
    auto* second = MVGenericPresetStandaloneController::presentLibrary(patterns(), nullptr, {});
    // QPointer turns null when its object is deleted: the replaced panel is destroyed, not just
    // hidden.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(MVGenericPresetStandaloneController::presentedLibrary(), second);
}

TEST_F(MVImageEditorTest, APatternPickedInTheLibraryGoesToTheActiveToolAsACopy) {
    // The callback decides what a pick does; this one hands the item to the active tool.
    auto* browser = MVGenericPresetStandaloneController::presentLibrary(
        patterns(), nullptr, &MVGenericPresetStandaloneController::giveItemToActiveTool);
    ASSERT_NE(browser, nullptr);
    const auto library = patterns()->currentGroup()->itemAtIndex(4);
    browser->presetViewerController()->didSelectItemAtIndexPath(4);
    // The tool holds a copy with the library item's name, as with a pick on the pattern screen.
    const auto held = std::dynamic_pointer_cast<KivPresetItem>(fill->properties()->objectNamed(QStringLiteral("pattern")));
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, library);
    EXPECT_EQ(held->name(), library->name());
    EXPECT_TRUE(patterns()->currentGroup()->isItemSelected(*library));

    // A tool that takes no pattern keeps what it had; the click still marks the item.
    tools->setActiveTool(std::dynamic_pointer_cast<KivTool>(tools->toolByClassName(QStringLiteral("KivPaintTool"))));
    browser->presetViewerController()->didSelectItemAtIndexPath(2);
    // The fill is no longer the active tool, so the new pick must not reach it either; it still
    // has the very object from before.
    EXPECT_EQ(fill->properties()->objectNamed(QStringLiteral("pattern")), held);
    EXPECT_TRUE(patterns()->currentGroup()->isItemSelected(*patterns()->currentGroup()->itemAtIndex(2)));
}
