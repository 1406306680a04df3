#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include "PresetFixtures.h"
#include "RegistryFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace {

using presetfixtures::Brushlike;
using presetfixtures::Posted;
using namespace toolfixtures;

QStringList namesOf(const KivToolsPresetContainer::ToolList& tools) {
    QStringList names;
    for (const auto& tool : tools) names << tool->name();
    return names;
}

QString remembered() {
    return UserDefaults::standardUserDefaults()->stringForKey(KivToolsPresetContainer::DefaultToolClassNameKey);
}

class KivToolsPresetContainerTest : public registryfixtures::RegistryTest {
protected:
    std::shared_ptr<KivToolsPresetContainer> tools() { return manager()->toolsContainer(); }
    QString activeName() {
        const auto tool = tools()->activeTool();
        return tool ? tool->name() : QString();
    }
    QString previousName() {
        const auto tool = tools()->previousTool();
        return tool ? tool->name() : QString();
    }
    void activate(const QString& className) { tools()->setActiveTool(tools()->toolByClassName(className)); }
};

TEST_F(KivToolsPresetContainerTest, AFirstStartBuildsTheDefaultToolsWithPaintActive) {
    const auto registry = tools();
    const auto list = registry->tools();
    ASSERT_EQ(list.size(), 39u);
    const auto& defaults = KivToolsPresetContainer::defaultTools();
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->className(), defaults[i].className);
        EXPECT_EQ(list[i]->name(), defaults[i].name);
        EXPECT_EQ(list[i]->shortcut(), defaults[i].shortcut);
    }
    EXPECT_EQ(list.front()->name(), "Move");
    EXPECT_EQ(list[5]->name(), "Paint");
    EXPECT_EQ(list.back()->name(), "Null Tool");
    EXPECT_EQ(list[11]->shortcut(), "");  // Smudge has none

    EXPECT_EQ(activeName(), "Paint");
    EXPECT_EQ(previousName(), "");
    EXPECT_EQ(toolLog(), QStringList{"activate Paint"});
    EXPECT_EQ(remembered(), "KivPaintTool");
    EXPECT_TRUE(registry->appGroupFileURL().toLocalFile().endsWith("PresetsCurrent/Tools/AppGroupIOS.morvessan_tools"));

    // The accessor activates the default tool only the first time.
    EXPECT_EQ(manager()->toolsContainer(), registry);
    EXPECT_EQ(toolLog().size(), 1);
}

// A first start writes no tools file on its way to the window: the list is
// read from the bytes of the file to be, and the first save writes them. The
// next launch reads the very tools the first one used.
TEST_F(KivToolsPresetContainerTest, TheFirstStartsToolsAreWrittenByTheFirstSaveAndReadBackTheSame) {
    const QString file = tools()->appGroupFileURL().toLocalFile();
    std::vector<QVariantMap> used;
    for (const auto& tool : tools()->tools()) used.push_back(tool->dictionaryValue());
    ASSERT_EQ(used.size(), 39u);
    EXPECT_FALSE(QFile::exists(file));

    Error error;
    ASSERT_TRUE(tools()->saveTools(&error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(QFile::exists(file));

    KivPresetManager::resetSharedInstance();
    const auto read = tools()->tools();
    ASSERT_EQ(read.size(), used.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i]->dictionaryValue(), used[i]) << i;
}

// The file's place taken (by a folder of its name): the save says why and the
// list stays to be written by the next save.
TEST_F(KivToolsPresetContainerTest, AFailedFirstWriteIsReportedAndTheNextSaveWrites) {
    const QString file = tools()->appGroupFileURL().toLocalFile();
    ASSERT_EQ(tools()->tools().size(), 39u);
    ASSERT_TRUE(QDir().mkpath(file));
    Error error;
    EXPECT_FALSE(tools()->saveTools(&error));
    EXPECT_TRUE(error.localizedDescription().contains("could not be saved")) << error.localizedDescription().toStdString();

    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(tools()->saveTools(&error));
    KivPresetManager::resetSharedInstance();
    EXPECT_EQ(tools()->tools().size(), 39u);
    EXPECT_EQ(activeName(), "Paint");
}

TEST_F(KivToolsPresetContainerTest, AToolsFileLackingAToolGainsItAtItsEnd) {
    KivClassRegistry::shared().unregisterClass("KivHealTool");
    ASSERT_EQ(tools()->tools().size(), 38u);
    ASSERT_TRUE(tools()->saveTools());

    // A later version knows the Heal tool: the loaded file gains it at its end.
    KivClassRegistry::shared().registerClass(toolClass("KivHealTool"));
    KivPresetManager::resetSharedInstance();
    toolLog().clear();
    const auto list = tools()->tools();
    ASSERT_EQ(list.size(), 39u);
    EXPECT_EQ(list.back()->className(), "KivHealTool");
    EXPECT_EQ(list.back()->name(), "Heal");
    EXPECT_EQ(list.back()->shortcut(), "S");
    EXPECT_EQ(list[37]->name(), "Null Tool");
    EXPECT_TRUE(toolLog().contains("attach Heal"));
    EXPECT_EQ(activeName(), "Paint");
}

TEST_F(KivToolsPresetContainerTest, ToolsSavedBeforeTheGuidelinesToolGainItsPackAndLetter) {
    KivClassRegistry::shared().unregisterClass("KivGuidelinesTool");
    ASSERT_EQ(tools()->tools().size(), 38u);
    ASSERT_TRUE(tools()->saveTools());

    KivClassRegistry::shared().registerClass(toolClass("KivGuidelinesTool"));
    KivPresetManager::resetSharedInstance();
    const auto guidelines = tools()->toolsInPack(8);
    ASSERT_EQ(namesOf(guidelines), QStringList{"Guidelines"});
    EXPECT_EQ(guidelines.front()->shortcut(), "U");
    EXPECT_EQ(tools()->toolPacks().back(), 8);
}

// The announcement's name must exist whatever order the globals are set up in:
// an empty name would make its observers hear every notification.
TEST_F(KivToolsPresetContainerTest, TheSwitchIsAnnouncedUnderTheGroupsNameOnly) {
    const auto registry = tools();
    Posted switched(KivPresetGroup::ActiveToolDidChangeNotification);
    Posted containerSwitched(KivToolsPresetContainer::ActiveToolDidChangeNotification);
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("SomethingElseHappened"));
    EXPECT_EQ(containerSwitched.count(), 0);

    activate("KivMoveTool");
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(containerSwitched.count(), 1);
}

TEST_F(KivToolsPresetContainerTest, SwitchingRecordsThePreviousToolAndAnnouncesOnce) {
    const auto registry = tools();
    Posted posted(KivToolsPresetContainer::ActiveToolDidChangeNotification);
    toolLog().clear();

    activate("KivMoveTool");
    EXPECT_EQ(activeName(), "Move");
    EXPECT_EQ(previousName(), "Paint");
    EXPECT_EQ(posted.count(), 1);
    EXPECT_EQ(toolLog(), (QStringList{"deactivate Paint", "activate Move"}));
    EXPECT_EQ(remembered(), "KivMoveTool");

    // The active tool again: nothing.
    activate("KivMoveTool");
    EXPECT_EQ(posted.count(), 1);
    EXPECT_EQ(previousName(), "Paint");

    // A tool without icon is not remembered.
    activate("KivFilterTool");
    EXPECT_EQ(remembered(), "KivMoveTool");

    // The quiet switch keeps the previous tool and announces nothing.
    registry->setActiveToolQuiet(registry->toolByClassName("KivZoomTool"));
    EXPECT_EQ(activeName(), "Zoom");
    EXPECT_EQ(previousName(), "Move");
    EXPECT_EQ(posted.count(), 2);
}

TEST_F(KivToolsPresetContainerTest, ReturningToThePreviousTool) {
    const auto registry = tools();
    // Paint → Move, back: Paint.
    activate("KivMoveTool");
    registry->setActiveToolToPrevious();
    EXPECT_EQ(activeName(), "Paint");
    EXPECT_EQ(previousName(), "Move");

    // A previous tool without icon gives way to Paint; Paint being active, it
    // stays, and Paint becomes the previous tool.
    activate("KivFilterTool");
    activate("KivPaintTool");
    ASSERT_EQ(previousName(), "Filter");
    registry->setActiveToolToPrevious();
    EXPECT_EQ(activeName(), "Paint");
    EXPECT_EQ(previousName(), "Paint");

    // The previous tool is the active one and is Paint: Move.
    registry->setActiveToolToPrevious();
    EXPECT_EQ(activeName(), "Move");
    EXPECT_EQ(previousName(), "Paint");

    // The previous tool has no icon and Move is active: Paint.
    activate("KivFilterTool");
    activate("KivMoveTool");
    registry->setActiveToolToPrevious();
    EXPECT_EQ(activeName(), "Paint");
    EXPECT_EQ(previousName(), "Move");
}

TEST_F(KivToolsPresetContainerTest, ParkingOnTheNullToolRemembersTheToolForTheNextDocument) {
    const auto registry = tools();
    Posted posted(KivToolsPresetContainer::ActiveToolDidChangeNotification);
    activate("KivFilterTool");
    toolLog().clear();

    registry->deactivateAnyTool();
    EXPECT_EQ(activeName(), "Null Tool");
    EXPECT_EQ(previousName(), "Filter");
    EXPECT_EQ(remembered(), "KivFilterTool");
    EXPECT_EQ(toolLog(), (QStringList{"deactivate Filter", "activate Null Tool"}));
    EXPECT_EQ(posted.count(), 2);

    // Twice in a row acts once.
    registry->deactivateAnyTool();
    EXPECT_EQ(posted.count(), 2);
    EXPECT_EQ(toolLog().size(), 2);

    // The remembered Filter tool has no icon: the next document gets Paint.
    registry->setDefaultActiveTool();
    EXPECT_EQ(activeName(), "Paint");

    // A remembered tool with an icon comes back.
    activate("KivSmudgeTool");
    registry->deactivateAnyTool();
    registry->setDefaultActiveTool();
    EXPECT_EQ(activeName(), "Smudge");
}

TEST_F(KivToolsPresetContainerTest, TheRememberedToolIsActivatedAtStartUnlessUnknown) {
    struct Case {
        const char* rememberedClass;
        const char* expected;
    };
    const Case cases[] = {
        {"KivEraserTool", "Eraser"},
        {"KivFilterTool", "Paint"},      // no icon
        {"KivVanishedTool", "Paint"},    // no such class
        {"", "Paint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rememberedClass);
        KivPresetManager::resetSharedInstance();
        UserDefaults::standardUserDefaults()->setObject(QString(c.rememberedClass),
                                                        KivToolsPresetContainer::DefaultToolClassNameKey);
        EXPECT_EQ(activeName(), c.expected);
    }
}

TEST_F(KivToolsPresetContainerTest, ActivatingByClass) {
    const auto registry = tools();
    // A class without a tool in the list gives the first tool.
    KivClassRegistry::shared().unregisterClass("KivTextTool");
    const auto orphan = std::make_unique<TestToolClass>(ToolTraits{"KivOrphanTool", "orphan", 77, 1, nullptr},
                                                        &KivToolInterface::itemClass());
    registry->setActiveToolWithClass(orphan.get());
    EXPECT_EQ(activeName(), "Move");

    // A tool that cannot be activated leaves the active tool as it is.
    std::static_pointer_cast<TestTool>(registry->toolByClassName("KivCropTool"))->activatable = false;
    registry->setActiveToolWithClassName("KivCropTool");
    EXPECT_EQ(activeName(), "Move");

    // Exact classes: the Heal tool is a Clone tool, but not the tool of the Clone class.
    registry->setActiveToolWithClassName("KivCloneTool");
    EXPECT_EQ(activeName(), "Clone");
    EXPECT_EQ(registry->toolByClassName("KivCloneTool")->name(), "Clone");
    EXPECT_EQ(registry->toolByType(34)->name(), "Heal");
    EXPECT_EQ(registry->eyedropperTool()->name(), "Eyedropper");
    EXPECT_EQ(registry->toolByType(36), nullptr);
}

TEST_F(KivToolsPresetContainerTest, ToolPacksFollowTheToolsWithIcons) {
    const auto registry = tools();
    EXPECT_EQ(registry->toolPacks(), (std::vector<qint64>{2, 6, 13, 12, 3, 15, 4, 5, 14, 7, 8, 11, 10}));
    EXPECT_EQ(registry->toolsWithIcon().size(), 28u);
    // The guidelines tool is a pack of its own between the fills and the text,
    // reached with its own letter.
    const auto guidelinesPack = registry->toolsInPack(8);
    ASSERT_EQ(namesOf(guidelinesPack), QStringList{"Guidelines"});
    EXPECT_EQ(guidelinesPack.front()->shortcut(), "U");
    EXPECT_EQ(namesOf(registry->sortedToolsWithIcon()).mid(0, 8),
              (QStringList{"Move", "Select Rectangle", "Select Ellipse", "Lasso", "Polygon Lasso", "Magic Wand",
                           "Crop", "Eyedropper"}));
    EXPECT_EQ(namesOf(registry->toolsInPack(3)), (QStringList{"Paint", "Pencil", "Wet Paint"}));

    const auto pencil = registry->toolByClassName("KivPencilTool");
    EXPECT_EQ(registry->indexOfTool(pencil, 3), 1);
    EXPECT_EQ(registry->indexOfTool(pencil, 6), std::nullopt);

    registry->setActiveTool(pencil);
    registry->updateIndexInToolPacks();
    registry->setActiveTool(registry->toolByClassName("KivSelectLassoTool"));
    registry->updateIndexInToolPacks();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->objectForKey(KivToolsPresetContainer::CurrentIndexInToolPacksKey)
                  .toMap(),
              (QVariantMap{{"3", 1}, {"6", 2}}));
}

TEST_F(KivToolsPresetContainerTest, FavouritesAreCopiesNamedAfterTheirBrush) {
    const auto registry = tools();
    const auto paint = registry->activeTool();
    paint->setBrush(Brushlike::named("Chalk"));
    paint->properties()->setFloat(0.4f, "opacity");

    ASSERT_TRUE(registry->addCurrentToolToFavourites());
    const auto favourites = registry->favouriteGroup();
    ASSERT_EQ(favourites->count(), 1);
    const auto favourite = std::dynamic_pointer_cast<KivToolInterface>(favourites->itemAtIndex(0));
    EXPECT_EQ(favourite->name(), "Chalk");
    EXPECT_NE(favourite, paint);
    EXPECT_NE(favourite->brush(), paint->brush());

    // A tool without icon cannot be a favourite.
    activate("KivFilterTool");
    EXPECT_FALSE(registry->addCurrentToolToFavourites());
    EXPECT_EQ(favourites->count(), 1);

    // Calling the favourite back: its class becomes active with its settings.
    paint->properties()->setFloat(1.0f, "opacity");
    registry->setActiveToolFromFavouriteTool(favourite);
    EXPECT_EQ(registry->activeTool(), paint);
    EXPECT_FLOAT_EQ(paint->properties()->floatForKey("opacity"), 0.4f);
    EXPECT_EQ(paint->brush()->name(), "Chalk");
    EXPECT_NE(paint->brush(), favourite->brush());
    EXPECT_EQ(registry->identifierOfSelectedFavouriteTool(), favourite->identifier());
    activate("KivMoveTool");
    EXPECT_EQ(registry->identifierOfSelectedFavouriteTool(), -1);

    EXPECT_TRUE(registry->renameFavouriteTool(favourite, "Soft Chalk"));
    EXPECT_EQ(favourite->brush()->name(), "Soft Chalk");
    EXPECT_FALSE(registry->renameFavouriteTool(nullptr, "x"));
    EXPECT_FALSE(registry->renameFavouriteTool(favourite, ""));

    // Saved and read again.
    ASSERT_TRUE(registry->saveTools());
    KivPresetManager::resetSharedInstance();
    ASSERT_EQ(tools()->favouriteGroup()->count(), 1);
    EXPECT_EQ(tools()->favouriteGroup()->itemAtIndex(0)->name(), "Soft Chalk");
    EXPECT_EQ(tools()->favouriteGroup()->itemAtIndex(0)->className(), "KivPaintTool");
    tools()->removeFavouriteToolAtIndex(0);
    EXPECT_EQ(tools()->favouriteGroup()->count(), 0);
}

TEST_F(KivToolsPresetContainerTest, ToolSettingsPersistAcrossLaunches) {
    tools()->activeTool()->properties()->setFloat(0.3f, "opacity");
    activate("KivEraserTool");
    ASSERT_TRUE(tools()->saveTools());

    KivPresetManager::resetSharedInstance();
    EXPECT_EQ(activeName(), "Eraser");
    EXPECT_FLOAT_EQ(tools()->toolByClassName("KivPaintTool")->properties()->floatForKey("opacity"), 0.3f);
    EXPECT_EQ(tools()->tools().size(), 39u);
}

TEST_F(KivToolsPresetContainerTest, ResettingTakesTheBuiltInSettings) {
    // The application's built-in tools: a Paint tool at 0.25 and an Elastify tool.
    const auto builtinGroup = KivPresetGroup::initEmptyWithURL(
        QUrl::fromLocalFile(write("bundle/Presets/App/Tools/AppGroupIOS.morvessan_tools", "[]")),
        KivToolInterface::itemClass());
    auto builtinPaint = makeTool("KivPaintTool", "Paint");
    builtinPaint->properties()->setFloat(0.25f, "opacity");
    builtinPaint->setBrush(Brushlike::named("Builtin Brush"));
    builtinGroup->addItem(builtinPaint);
    builtinGroup->addItem(makeTool("KivElastifyTool", "Elastify"));
    ASSERT_TRUE(builtinGroup->saveJSON());

    const auto registry = tools();
    // The working tools start as a copy of the built-in ones, with the missing tools added.
    EXPECT_EQ(registry->tools().size(), 39u);
    EXPECT_EQ(registry->tools().front()->name(), "Paint");

    const auto paint = registry->activeTool();
    paint->properties()->setFloat(0.9f, "opacity");
    registry->resetActiveTool();
    EXPECT_FLOAT_EQ(paint->properties()->floatForKey("opacity"), 0.25f);

    // A brush tool whose class the built-in group lacks keeps its settings.
    activate("KivPencilTool");
    registry->activeTool()->properties()->setFloat(0.6f, "opacity");
    registry->resetActiveTool();
    EXPECT_FLOAT_EQ(registry->activeTool()->properties()->floatForKey("opacity"), 0.6f);

    // The elastify tool goes back to its defaults.
    activate("KivElastifyTool");
    registry->activeTool()->properties()->setFloat(0.1f, "opacity");
    registry->resetActiveTool();
    EXPECT_FLOAT_EQ(registry->activeTool()->properties()->floatForKey("opacity"), 1.0f);
}

TEST_F(KivToolsPresetContainerTest, NoActiveToolIsLegalEverywhere) {
    // An application whose tool classes are not registered has no tools at all.
    KivClassRegistry::shared().reset();
    const auto registry = tools();
    EXPECT_TRUE(registry->tools().empty());
    EXPECT_EQ(registry->activeTool(), nullptr);
    registry->setActiveToolToPrevious();
    registry->deactivateAnyTool();
    registry->resetActiveTool();
    registry->updateIndexInToolPacks();
    registry->setDefaultActiveTool();
    registry->setActiveToolFromFavouriteTool(nullptr);
    registry->setActiveTool(nullptr);
    EXPECT_FALSE(registry->addCurrentToolToFavourites());
    EXPECT_TRUE(registry->toolPacks().empty());
    EXPECT_EQ(registry->activeTool(), nullptr);
    EXPECT_TRUE(registry->saveTools());
}

TEST_F(KivToolsPresetContainerTest, AToolRemovedFromTheListLeavesNoActiveTool) {
    const auto registry = tools();
    activate("KivMoveTool");
    const auto group = registry->currentAppGroup();
    const auto paintIndex = group->indexOfItem(*registry->toolByClassName("KivPaintTool"));
    const auto moveIndex = group->indexOfItem(*registry->activeTool());
    group->deleteItemsAtIndexes({paintIndex, moveIndex});
    EXPECT_EQ(registry->activeTool(), nullptr);
    EXPECT_EQ(registry->previousTool(), nullptr);
}

}  // namespace
