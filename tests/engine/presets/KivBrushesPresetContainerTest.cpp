/*
 * Exercises the shared brush library against a throwaway installation in a temporary folder. A
 * chosen brush goes from a group to the active tool as a copy and into the list of recent brushes;
 * switching tools changes the current group; an imported file goes through a replaceable reader
 * into that group. The library, the tools and the reader are shared by the whole process, so SetUp
 * starts from a fresh manager and TearDown undoes what a test installed. Tests that need bundle
 * groups write them before they activate a tool or ask for the current group.
 */
#include "engine/presets/KivBrushesPresetContainer.h"

#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetGroup.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Returns a new brush with a round tip and the defaults of a new brush apart from its name.
std::shared_ptr<KivBrushPresetItem> brushNamed(const QString& name) {
    auto brush = KivBrushPresetItem::initWithCircleStamp();
    brush->setName(name);
    return brush;
}

class KivBrushesPresetContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder comes first because the installation is placed inside it; the manager is
        // reset after that, so that it does not carry over what an earlier test loaded from
        // another folder.
        root_ = testsupport::makeTemporaryDirectory();
        presetfixtures::useInstallationIn(QDir(root_));
        KivPresetManager::resetSharedInstance();
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        // The tests pick their tools by class name, so the classes have to be registered
        // beforehand.
        KivTool::registerClasses();
    }
    void TearDown() override {
        // A test that did not touch the tools may have no container, hence the check. The active
        // tool is let go while its manager still exists.
        if (const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer())
            tools->setActiveToolQuiet(nullptr);
        // The reader set by the import test captures that test's local variables by reference, so
        // it must not outlive the test.
        KivBrushesPresetContainer::setBrushFileReader(nullptr);
        KivPresetImporter::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }
    // Asked for on each call instead of being held in a member, so the fixture does not keep a
    // library from before a reset.
    static std::shared_ptr<KivBrushesPresetContainer> library() { return KivBrushesPresetContainer::shared(); }
    static std::shared_ptr<KivToolsPresetContainer> tools() { return KivPresetManager::sharedInstance()->toolsContainer(); }

    // A built-in group of the bundle holding brushes of those names.
    void writeBuiltinGroup(const QString& name, const QStringList& brushes) {
        const QString folder = QDir(root_).filePath(QStringLiteral("bundle/Presets/Brushes"));
        QDir().mkpath(folder);
        const auto group = library()->emptyGroupWithURL(
            QUrl::fromLocalFile(QDir(folder).filePath(name + QStringLiteral(".morvessan_brushes"))));
        for (const QString& brush : brushes) group->addItem(brushNamed(brush));
        // What counts is the file. The group object is just the means of writing it, so it is
        // saved first and then cleaned up.
        KivPresetContainer::saveNewGroup(*group);
        group->cleanup();
    }

    QString root_;
};

TEST_F(KivBrushesPresetContainerTest, TheLibraryIsInstalledForTheBrushes) {
    const auto brushes = library();
    ASSERT_TRUE(brushes);
    // Brush items reach their library through this static, so it has to be the same object the
    // manager hands out.
    EXPECT_EQ(KivBrushPresetItem::brushesContainer(), brushes);
    EXPECT_EQ(brushes->name(), "Brushes");
    EXPECT_EQ(brushes->importDocumentFileExtensions(), (QStringList{"morvessan_brushes", "abr", "tpl"}));
    EXPECT_TRUE(brushes->currentGroup()->duplicatesAllowed());
    // Without a bundle group the default group is the built-in Wet group.
    ASSERT_EQ(brushes->currentGroup()->count(), 15);
    EXPECT_TRUE(std::dynamic_pointer_cast<KivBrushPresetItem>(brushes->currentGroup()->itemAtIndex(0)));
    EXPECT_EQ(brushes->currentGroup()->itemAtIndex(0)->name(), "Real Oil");
}

TEST_F(KivBrushesPresetContainerTest, SettingABrushGivesTheToolACopyAndRecordsIt) {
    const auto brushes = library();
    const auto group = brushes->currentGroup();
    const auto chosen = brushNamed(QStringLiteral("Chosen"));
    // The brush has to be in the group for the selection check further down.
    group->addItem(chosen);
    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    ASSERT_TRUE(brushes->canAddCurrent());

    const auto given = brushes->setBrushInCurrentTool(chosen);
    ASSERT_TRUE(given);
    EXPECT_NE(given, chosen);
    EXPECT_EQ(given->name(), "Chosen");
    EXPECT_EQ(tools()->activeTool()->brush(), given);
    EXPECT_EQ(brushes->currentBrush(), given);
    // It is the group's own item that becomes selected, not the copy the tool received.
    EXPECT_TRUE(group->isItemSelected(*chosen));
    EXPECT_EQ(brushes->recentBrush()->name(), "Chosen");
    // The very brush the tool holds: nothing is done or recorded.
    EXPECT_EQ(brushes->setBrushInCurrentTool(given), nullptr);
    EXPECT_EQ(brushes->recentBrushes().size(), 1u);

    // The eyedropper takes no brush, so "Other" is refused and leaves no trace in the recent list.
    tools()->setActiveToolWithClassName(QStringLiteral("KivEyedropperTool"));
    EXPECT_FALSE(brushes->canAddCurrent());
    EXPECT_EQ(brushes->setBrushInCurrentTool(brushNamed(QStringLiteral("Other"))), nullptr);
    EXPECT_EQ(brushes->currentBrush()->name(), "Chosen");  // the newest recent brush
    EXPECT_EQ(brushes->recentBrushes().size(), 1u);
}

TEST_F(KivBrushesPresetContainerTest, RecentBrushesKeepTheTenNewestNewestFirst) {
    const auto brushes = library();
    EXPECT_TRUE(brushes->recentBrushes().empty());
    // With no recent brush there is still a usable one to return, complete with a tip, so the
    // result is not null.
    ASSERT_TRUE(brushes->recentBrush());
    EXPECT_TRUE(brushes->recentBrush()->stamp());
    // Twelve brushes, B0 to B11, go into a list of ten, so B0 and B1 drop out and B2 is the oldest
    // left. Each brush belongs to a temporary that ends with the statement, so the list cannot
    // count on the caller to keep it alive.
    for (int i = 0; i < 12; ++i) brushes->addRecentBrush(*brushNamed(QStringLiteral("B%1").arg(i)));
    const auto recent = brushes->recentBrushes();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front()->name(), "B11");
    EXPECT_EQ(recent.back()->name(), "B2");
    EXPECT_EQ(brushes->recentBrush()->name(), "B11");
}

TEST_F(KivBrushesPresetContainerTest, EachKindOfToolGetsItsGroupBackAsLeft) {
    writeBuiltinGroup(QStringLiteral("Sketching"), {QStringLiteral("Pencil Sketch")});
    writeBuiltinGroup(QStringLiteral("Smudge"), {QStringLiteral("Soft Smudge")});
    writeBuiltinGroup(QStringLiteral("Basic"), {QStringLiteral("Round")});
    const auto brushes = library();

    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), QStringList{"Pencil Sketch"});
    // Added to the group in memory; the bundle file still holds "Pencil Sketch" alone, so reading
    // that file again on the way back would lose this brush.
    brushes->currentGroup()->addItem(brushNamed(QStringLiteral("Added")));

    tools()->setActiveToolWithClassName(QStringLiteral("KivSmudgeTool"));
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), QStringList{"Soft Smudge"});

    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), (QStringList{"Pencil Sketch", "Added"}));

    // A tool that names no group of its own opens the library's "Basic"; the
    // eyedropper, which needs no brush, leaves the group alone.
    tools()->setActiveToolWithClassName(QStringLiteral("KivPencilTool"));
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), QStringList{"Round"});
    tools()->setActiveToolWithClassName(QStringLiteral("KivEyedropperTool"));
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), QStringList{"Round"});
}

TEST_F(KivBrushesPresetContainerTest, ThumbnailsAreCachedPerBrushAndSizeInsideTheCache) {
    const auto brushes = library();
    const QDir cache(brushes->brushThumbnailsCacheDirectory().toLocalFile());
    ASSERT_TRUE(cache.exists());
    EXPECT_EQ(cache.dirName(), "Brush Thumbnails");

    const auto brush = brushNamed(QStringLiteral("A"));
    brush->setStoredIdentifier(QStringLiteral("0F2A-77"));
    const auto other = brushNamed(QStringLiteral("B"));
    // This identifier begins with the whole of the first one. Clearing the cache by a bare prefix
    // would delete this brush's picture as well.
    other->setStoredIdentifier(QStringLiteral("0F2A-770"));
    QImage picture(120, 80, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // The size is cut down to whole pixels, 120.9 x 80.2 to 120 x 80, which is the name a picture
    // of exactly 120 x 80 is saved under. That is why the lookup below finds it.
    EXPECT_EQ(brushes->cacheURLForBrush(*brush, CGSizeMake(120.9, 80.2)).fileName(), "Brush_0F2A-77_120x80.png");
    brushes->cacheSaveThumbnailForBrush(*brush, picture);
    // No size is passed when saving, since it is taken from the picture; this makes a second file
    // for the same brush.
    brushes->cacheSaveThumbnailForBrush(*brush, picture.scaled(60, 40));
    brushes->cacheSaveThumbnailForBrush(*other, picture);
    EXPECT_TRUE(cache.exists(QStringLiteral("Brush_0F2A-77_120x80.png")));
    const QImage cached = brushes->cachedThumbnailForBrush(*brush, CGSizeMake(120.9, 80.2));
    ASSERT_FALSE(cached.isNull());
    EXPECT_EQ(cached.pixelColor(5, 5), QColor(Qt::blue));
    // Three files are in the cache by now, and the third belongs to the other brush.
    EXPECT_EQ(brushes->cacheAllURLsForBrush(*brush).size(), 2);

    brushes->cacheInvalidateThumbnailForBrush(*brush);
    // Invalidating takes no size, so the 60 x 40 picture goes along with the larger one.
    EXPECT_TRUE(brushes->cachedThumbnailForBrush(*brush, CGSizeMake(60, 40)).isNull());
    EXPECT_EQ(cache.entryList(QDir::Files), QStringList{"Brush_0F2A-770_120x80.png"});

    // An identifier that is not a plain name is replaced by its digest.
    const auto outside = brushNamed(QStringLiteral("C"));
    outside->setStoredIdentifier(QStringLiteral("../../x"));
    const QUrl url = brushes->cacheURLForBrush(*outside, CGSizeMake(10, 10));
    // The slashes in the identifier would otherwise add directories to the file's path; the file
    // has to lie directly in the cache directory.
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), cache.absolutePath());
    brushes->cacheSaveThumbnailForBrush(*outside, picture.scaled(10, 10));
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
    EXPECT_FALSE(brushes->cachedThumbnailForBrush(*outside, CGSizeMake(10, 10)).isNull());
    // Saving, reading and deleting must arrive at the same replaced name, or the file would be
    // left behind.
    brushes->cacheInvalidateThumbnailForBrush(*outside);
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));

    // A brush without a stored identifier is never cached.
    const auto unnamed = brushNamed(QStringLiteral("D"));
    unnamed->setStoredIdentifier(QString());
    EXPECT_TRUE(brushes->cacheURLForBrush(*unnamed, CGSizeMake(10, 10)).isEmpty());
    brushes->cacheSaveThumbnailForBrush(*unnamed, picture);
    // The one file left is the picture of "B", so nothing was written for the brush without an
    // identifier.
    EXPECT_EQ(cache.entryList(QDir::Files).size(), 1);
}

TEST_F(KivBrushesPresetContainerTest, BrushFilesGoToTheReaderByExtension) {
    const auto brushes = library();
    // The result is not needed; the call has the default group open before the first import
    // appends to it.
    brushes->currentGroup();
    struct Call {
        QString file;
        bool toolPresets;
    };
    std::vector<Call> calls;
    // This and the next variable are captured by reference, so changing them between imports
    // changes what the reader returns.
    int yield = 2;
    bool readsNothing = false;
    KivBrushesPresetContainer::setBrushFileReader(
        [&](const QByteArray& contents, bool toolPresets, const KivStorageManager::TempDataBlock& block) {
            EXPECT_TRUE(bool(block));
            // The import helper writes each file's name as its contents, which is how a call can
            // be matched to its file.
            calls.push_back({QString::fromLatin1(contents), toolPresets});
            // An empty map means the file could not be read and leads to an error. A yield of 0 is
            // different: it gives a well-formed map with no brushes in it, and that import
            // completes without one.
            if (readsNothing) return QVariantMap();
            QVariantList read;
            for (int i = 0; i < yield; ++i)
                read.append(QVariantMap{{"Name", QStringLiteral("Read%1").arg(i)},
                                        {"ComputedBrush", QVariantMap{{"Diameter", 10}}}});
            // The two kinds of file come back in different shapes: for tool presets "description"
            // is a list of names with settings, otherwise it is a map holding the list under
            // "Brushes".
            if (toolPresets) {
                QVariantList tools;
                for (const QVariant& settings : read)
                    tools.append(QVariantMap{{"name", settings.toMap().value("Name")}, {"settings", settings}});
                return QVariantMap{{"resources", QVariantList()}, {"description", tools}};
            }
            return QVariantMap{{"description", QVariantMap{{"Brushes", read}}}};
        });
    const auto import = [&](const QString& name, bool append, bool expectError = false) {
        const QString path = QDir(root_).filePath(name);
        presetfixtures::writeFile(path, name.toLatin1());
        bool completed = false;
        brushes->importWithURL(QUrl::fromLocalFile(path), append, [&](const Error& error) {
            EXPECT_EQ(error.isValid(), expectError) << qPrintable(name);
            if (expectError) {
                EXPECT_TRUE(error.localizedDescription().contains(name));
            }
            completed = true;
        });
        // The flag is checked right after the call, so the completion has to run before
        // importWithURL returns.
        EXPECT_TRUE(completed) << qPrintable(name);
    };

    import(QStringLiteral("Tools.TPL"), true);
    import(QStringLiteral("Set.abr"), true);
    import(QStringLiteral("Odd.xyz"), true);
    ASSERT_EQ(calls.size(), 3u);
    // The extension is matched without regard to case, so "TPL" counts as tool presets. The
    // unknown "xyz" is not refused but read like a brush file.
    EXPECT_EQ(calls[0].file, QStringLiteral("Tools.TPL"));
    EXPECT_TRUE(calls[0].toolPresets);
    EXPECT_FALSE(calls[1].toolPresets);
    EXPECT_FALSE(calls[2].toolPresets);
    // The default group's 15 brushes and two from each file.
    EXPECT_EQ(brushes->currentGroup()->count(), 21);

    // A file that yields nothing leaves the group as it was, even without append.
    yield = 0;
    import(QStringLiteral("Empty.abr"), false);
    EXPECT_EQ(brushes->currentGroup()->count(), 21);
    // Now there is something to import, and without append the one brush takes the place of all
    // 21.
    yield = 1;
    import(QStringLiteral("One.abr"), false);
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), QStringList{"Read0"});

    // A file the reader makes nothing of, and one that is not there, complete with an error.
    readsNothing = true;
    import(QStringLiteral("Garbage.abr"), true, true);
    bool completed = false;
    // Called directly because the helper would create the file first.
    brushes->importWithURL(QUrl::fromLocalFile(QDir(root_).filePath("Missing.abr")), true, [&](const Error& error) {
        EXPECT_TRUE(error.isValid());
        completed = true;
    });
    EXPECT_TRUE(completed);
    // Neither failed import touched the group.
    EXPECT_EQ(presetfixtures::namesOf(*brushes->currentGroup()), QStringList{"Read0"});
}

TEST_F(KivBrushesPresetContainerTest, ThePreviewDocumentIsKeptWhileItsSizeStays) {
    const auto brushes = library();
    const auto first = brushes->previewImageWithSize(CGSizeMake(600, 150));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->preview());
    EXPECT_EQ(first->allLayers().size(), 2u);
    // The same size returns the very same document, not an equal one.
    EXPECT_EQ(brushes->previewImageWithSize(CGSizeMake(600, 150)), first);
    const auto second = brushes->previewImageWithSize(CGSizeMake(300, 100));
    EXPECT_NE(second, first);
    // Asking for another size cleans up the earlier document, even though this test still holds a
    // pointer to it. Code that keeps the preview must fetch it again after a change of size.
    EXPECT_TRUE(first->isCleanedUp());
}

TEST_F(KivBrushesPresetContainerTest, PatternDataFollowsTheLastBrushWithAPattern) {
    const auto brushes = library();
    EXPECT_TRUE(brushes->storedPatternData().isEmpty());
    const auto brush = brushNamed(QStringLiteral("Textured"));
    QImage tile(8, 8, QImage::Format_ARGB32);
    tile.fill(Qt::gray);
    // Declared with the base type because that is the pointer type the stored map holds and is
    // asked for below.
    const std::shared_ptr<KivPresetItem> pattern = KivPatternPresetItem::patternWithOSImage(tile);
    ASSERT_TRUE(pattern);
    // Set before the pattern is attached, since attaching is what makes the library take its copy
    // of the settings; a later change would not show up as 0.5 there.
    brush->properties()->setFloat(0.5f, QStringLiteral("patternScale"));
    brush->setPattern(pattern);
    const QVariantMap stored = brushes->storedPatternData();
    EXPECT_EQ(stored.value(QStringLiteral("pattern")).value<std::shared_ptr<KivPresetItem>>(), pattern);
    EXPECT_FLOAT_EQ(stored.value(QStringLiteral("patternScale")).toFloat(), 0.5f);
    // The pattern, its scale and opacity, and the flags "patternEachStroke" and "patternInvert".
    EXPECT_EQ(stored.size(), 5);

    // A brush without a pattern does not clear what the library remembers.
    brushes->storePatternDataFromBrush(*brushNamed(QStringLiteral("Plain")));
    EXPECT_EQ(brushes->storedPatternData(), stored);
}

}  // namespace
