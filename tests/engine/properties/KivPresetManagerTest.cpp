/*
 * Drives the shared preset manager, which hands out one container per accessor name, through
 * creation, start-up, import and saving. A container is made when it is first asked for, so the
 * order in which a test touches containers is part of what it checks. An import goes from the
 * manager to the container that accepts the extension, and for foreign formats on to a registered
 * reader; the outcome comes back through a completion. Files live below the fixture's root folder,
 * and resetSharedInstance followed by manager() plays the next launch, which reads them back.
 */
#include "engine/properties/KivLibraryPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetKeyNumberGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include "PresetFixtures.h"
#include "RegistryFixtures.h"

#include <QJsonObject>

#include <set>

namespace {

using presetfixtures::readFile;
using namespace toolfixtures;

// A group file of base items with the given names.
QByteArray groupText(const QStringList& names) {
    // The objects are laid out with the group file's own prettyObject. An empty list of names
    // gives brackets with nothing between them, which is still a valid array.
    QByteArray text = "[\n";
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The comma goes before each object but the first, because JSON allows none after the
        // last.
        if (i > 0) text += ",\n";
        text += KivPresetGroupFile::prettyObject(QJsonObject{{"name", names[i]}});
    }
    return text + "\n]";
}

// A reader of foreign files that records what it was handed.
class RecordingImporter : public KivPresetImporter {
public:
    // Records the call and completes at once, before returning, so a test can check the outcome
    // straight after the import. The completion is called without a check, so it must be callable.
    void importWithURL(KivPresetContainer& container, const QUrl& url, bool append,
                       KivPresetContainer::Completion completion) override {
        containers.push_back(&container);
        urls.push_back(url);
        appends.push_back(append);
        completion(result);
    }
    // Borrowed pointers, kept to compare identity. The three vectors grow together: index i in
    // each belongs to the same call.
    std::vector<KivPresetContainer*> containers;
    std::vector<QUrl> urls;
    std::vector<bool> appends;
    // Handed to each completion as it stands; a test sets it before the import to play a reader
    // that fails.
    Error result;
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class KivPresetManagerTest : public registryfixtures::RegistryTest {};

TEST_F(KivPresetManagerTest, EachAccessorMakesItsContainerOnceAndFindsItByName) {
    const auto m = manager();
    EXPECT_EQ(m, KivPresetManager::sharedInstance());
    // A fixed number, so adding or removing an accessor has to be matched here and, for an option
    // list, in the count of lists below.
    EXPECT_EQ(KivPresetManager::accessorNames().size(), 49u);
    std::set<KivPresetContainer*> distinct;
    for (const QString& accessor : KivPresetManager::accessorNames()) {
        SCOPED_TRACE(accessor.toStdString());
        const auto container = m->containerWithName(accessor);
        ASSERT_TRUE(container);
        EXPECT_EQ(m->containerWithName(accessor), container);
        EXPECT_EQ(m->existingContainerWithName(accessor), container);
        // insert() reports false for a pointer already in the set, so two accessors that share a
        // container fail here.
        EXPECT_TRUE(distinct.insert(container.get()).second);
    }
    EXPECT_EQ(m->unitsContainer(), m->containerWithName("unitsContainer"));
    EXPECT_EQ(m->unitsContainer()->list().name, "Units");
    // Names are matched whole and with their case: a capital first letter or the name without
    // "Container" gives null instead of a new container.
    EXPECT_EQ(m->containerWithName("UnitsContainer"), nullptr);
    EXPECT_EQ(m->containerWithName("units"), nullptr);
    EXPECT_EQ(m->existingContainerWithName("nothing"), nullptr);
}

TEST_F(KivPresetManagerTest, OptionListContainersAreBuiltOnTheirListsBase) {
    const auto m = manager();
    int lists = 0;
    for (const QString& accessor : KivPresetManager::accessorNames()) {
        const auto container = m->containerWithName(accessor);
        if (container->type() != KivPresetContainer::OptionList) continue;
        ++lists;
        // The list is looked up by the container's display name, not by the accessor:
        // unitsContainer, for instance, is called "Units".
        const KivOptionList* list = KivOptionLists::listNamed(container->name());
        ASSERT_TRUE(list) << accessor.toStdString();
        EXPECT_EQ(container->folderName(), list->name);
        EXPECT_EQ(container->fileExtension(), "json");
        EXPECT_EQ(container->itemClass().name(), list->itemClassName);
        // Both sides are booleans: the container must be of the key and number class exactly when
        // its list is declared on that base, so a mismatch either way fails.
        EXPECT_EQ(dynamic_cast<KivPresetKeyNumberContainer*>(container.get()) != nullptr,
                  list->base == KivOptionList::Base::KeyNumber)
            << accessor.toStdString();
        EXPECT_FALSE(container->importDocumentFileExtensions());
    }
    // Of the 49 accessors 42 are option lists, which leaves 7 of other types. The count also keeps
    // the loop from passing by skipping everything.
    EXPECT_EQ(lists, 42);
}

TEST_F(KivPresetManagerTest, TheStartContainersComeInTheirOrder) {
    const auto m = manager();
    // Asked for before the others and still expected sixth, at index 5: the order of
    // allContainers() does not follow the order of creation.
    const auto units = m->unitsContainer();
    const auto all = m->allContainers();
    const QStringList expected{"Layer Blendings", "Group Blendings", "AuxStamp Blendings", "Pattern Blendings",
                               "Interpolations",  "Units",           "Colors",             "Stamp Types",
                               "Sample Sources",  "Tool Types",      "Brushes",            "Tools",
                               "Images",          "Patterns",        "Stroke Positions",   "Glow Positions",
                               "Bevel Positions", "Effect Algorithms", "Dynamics Size Stylus",
                               "Dynamics Angle Stylus", "Dynamics Size", "Dynamics Angle", "Gradients"};
    QStringList names;
    for (const auto& container : all) names << container->name();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(all[5], units);
    EXPECT_EQ(all[11], m->toolsContainer());
    // A second call must give the same containers in the same order, not new ones.
    EXPECT_EQ(m->allContainers(), all);
    // Created on first use only.
    EXPECT_EQ(m->existingContainerWithName("layerEffectsPresetContainer"), nullptr);
    // Checked with existingContainerWithName, because containerWithName would create the container
    // it is asked about.
    EXPECT_EQ(m->existingContainerWithName("imageSizesContainer"), nullptr);
}

TEST_F(KivPresetManagerTest, StartingUpActivatesTheToolAfterColoursAndBrushesAndBeforeImages) {
    std::vector<QString> existedAtActivation;
    // Runs at the moment a tool is activated and notes which containers exist by then. It must use
    // the lookup that creates nothing, or the hook itself would bring the containers into being. A
    // second activation would append names again and fail the comparison.
    onActivate() = [&] {
        const auto m = manager();
        for (const char* name : {"colorsContainer", "brushesContainer", "imagesContainer", "gradientsContainer"})
            if (m->existingContainerWithName(name)) existedAtActivation.push_back(name);
    };
    manager()->createNecessaryContainers();
    EXPECT_EQ(existedAtActivation, (std::vector<QString>{"colorsContainer", "brushesContainer"}));
    EXPECT_EQ(manager()->toolsContainer()->activeTool()->name(), "Paint");
}

TEST_F(KivPresetManagerTest, AnOptionListCanBeBuiltWhileTheToolsContainerIsStarting) {
    // Before any tool: no active tool, nothing selected.
    const auto units = manager()->unitsContainer()->currentGroup();
    EXPECT_EQ(units->count(), 5);
    // With no tools container yet there is no active tool, and the question has to be answered
    // with false rather than fail.
    EXPECT_FALSE(units->isAnyItemSelectedForActiveTool());

    // While the tools container activates its first tool, a list is built.
    qsizetype rows = 0;
    // Runs inside toolsContainer(), so the manager must already know the tools container before
    // its first tool is activated. If the assertion fails it leaves just this lambda; rows then
    // stays 0 and the check after the call fails too.
    onActivate() = [&] {
        ASSERT_TRUE(manager()->existingContainerWithName("toolsContainer"));
        rows = manager()->layerBlendingsContainer()->currentGroup()->count();
    };
    manager()->toolsContainer();
    EXPECT_EQ(rows, 32);
    EXPECT_EQ(KivPresetGroup::activeTool(), manager()->toolsContainer()->activeTool());
}

TEST_F(KivPresetManagerTest, OptionListsWriteTheirRowsOnceAndReadThemBackAsTheirItemClass) {
    const auto m = manager();
    const auto layer = m->layerBlendingsContainer();
    const auto group = std::dynamic_pointer_cast<KivPresetKeyNumberGroup>(layer->currentGroup());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->count(), 32);
    EXPECT_EQ(group->sections(), 6);
    EXPECT_FALSE(group->supportsItemsSelection());
    EXPECT_TRUE(group->url().toLocalFile().endsWith("PresetsCurrent/Layer Blendings/Layer Blendings.json"));
    // The items include the separators between sections, and these are left out of the class
    // check. Comparing addresses works because a class is represented by a single class object.
    for (const auto& item : group->items())
        if (!KivPresetGroup::isSeparator(*item)) {
            EXPECT_EQ(&item->presetClass(), &KivBlendingPresetItem::itemClass());
        }
    // A number the list does not hold gives null, not a neighbouring row. 28 is "Pass Through",
    // which the group list below has and the layer list does not.
    EXPECT_EQ(group->itemForIntValue(28), nullptr);
    EXPECT_EQ(group->itemByUniqId(4)->name(), "Multiply");

    const auto groups = std::dynamic_pointer_cast<KivPresetKeyNumberGroup>(m->groupBlendingsContainer()->currentGroup());
    EXPECT_EQ(groups->itemForIntValue(28)->name(), "Pass Through");
    EXPECT_EQ(std::static_pointer_cast<KivBlendingPresetItem>(groups->itemForIntValue(28))->blending(), 28);

    // A plain list has the plain group class.
    const auto moves = m->moveModesContainer()->currentGroup();
    // The cast has to fail here. Sections do not depend on the key and number class: the plain
    // group reports two, the first with a single row.
    EXPECT_EQ(dynamic_cast<KivPresetKeyNumberGroup*>(moves.get()), nullptr);
    EXPECT_EQ(moves->sections(), 2);
    EXPECT_EQ(moves->countInSection(0), 1);

    // The next launch reads the same file.
    const QByteArray written = readFile(group->url().toLocalFile());
    // The bytes are read before the reset for comparison. The old group is still held by this
    // test, so its url stays usable after the manager that made it is gone.
    KivPresetManager::resetSharedInstance();
    EXPECT_EQ(manager()->layerBlendingsContainer()->currentGroup()->count(), 32);
    // Equal bytes mean that the second launch did not write a different file while reading this
    // one.
    EXPECT_EQ(readFile(group->url().toLocalFile()), written);
}

TEST_F(KivPresetManagerTest, AListCarriedByTheApplicationIsReadFromIt) {
    // The file has one row, so a count of 1 shows that it replaced the five rows the list has by
    // itself. It names no class; the rows become KivUnitPresetItem because the list says so.
    write("bundle/Presets/Units/Basic.json",
          "[\n{\"key\": \"px\", \"name\": \"Pixels\", \"number\": 0}\n]");
    const auto group = manager()->unitsContainer()->currentGroup();
    ASSERT_EQ(group->count(), 1);
    EXPECT_EQ(group->itemAtIndex(0)->name(), "Pixels");
    EXPECT_EQ(&group->itemAtIndex(0)->presetClass(), &KivUnitPresetItem::itemClass());
}

TEST_F(KivPresetManagerTest, FilesAreSupportedByTheirLowerCasedExtension) {
    struct Case {
        const char* name;
        bool supported;
    };
    // The extension is lower-cased before it is matched, so "X.ABR" counts as abr. The option
    // lists' json and the own formats of the effects and tools are refused here, and a name
    // without an extension is simply unsupported, not an error.
    const Case cases[] = {
        {"X.ABR", true},          {"brushes.tpl", true},           {"Mine.morvessan_brushes", true},
        {"swatch.morvessan_colors", true}, {"old.aco", true},      {"x.ASE", true},
        {"tiles.pat", true},      {"sky.grd", true},                {"stamps.morvessan_images", true},
        {"pattern.morvessan_patterns", true}, {"list.json", false}, {"fx.morvessan_effects", false},
        {"all.morvessan_tools", false}, {"noextension", false},    {"picture.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(manager()->isFileSupported(c.name), c.supported) << c.name;
}

TEST_F(KivPresetManagerTest, AnAdobeBrushFileGoesToTheBrushReader) {
    auto reader = std::make_shared<RecordingImporter>();
    reader->result = Error::errorWithDomain("Reader", 7, "broken brush");
    // Registered under the lower-case extension although the file is called "X.ABR", and before
    // the import, which looks the reader up.
    KivPresetImporter::registerImporter("abr", reader);
    std::vector<QUrl> deleted;
    // Records the deletion instead of carrying it out. The lambda refers to a local of this test,
    // so it must not be called after the test has ended.
    KivPresetManager::setTemporaryCopyDeleter([&](const QUrl& url) { deleted.push_back(url); });

    const QUrl url = QUrl::fromLocalFile(write("inbox/X.ABR", "8BIM"));
    std::vector<Error> results;
    manager()->importFromURL(url, false, [&](const Error& error) { results.push_back(error); });

    ASSERT_EQ(reader->containers.size(), 1u);
    EXPECT_EQ(reader->containers[0], manager()->brushesContainer().get());
    EXPECT_EQ(reader->urls[0], url);
    EXPECT_FALSE(reader->appends[0]);
    // The completion runs once and passes the reader's error on unchanged, with its domain and
    // code. The temporary copy is handed to the deleter even though the reader failed.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].domain(), "Reader");
    EXPECT_EQ(results[0].code(), 7);
    EXPECT_EQ(deleted, std::vector<QUrl>{url});
}

TEST_F(KivPresetManagerTest, AFileWithoutReaderOrContainerIsReportedAndLeftAlone) {
    std::vector<QUrl> deleted;
    KivPresetManager::setTemporaryCopyDeleter([&](const QUrl& url) { deleted.push_back(url); });

    // No container imports it.
    const QUrl text = QUrl::fromLocalFile(write("inbox/notes.txt", "hello"));
    std::vector<Error> results;
    manager()->importFromURL(text, false, [&](const Error& error) { results.push_back(error); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].domain(), KivPresetManager::ErrorDomain);
    EXPECT_EQ(results[0].code(), KivPresetManager::UnsupportedFile);
    // A file no container accepts is not touched: the deleter is not called and the file stays
    // where it was.
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(QFile::exists(text.toLocalFile()));
    // The completion may be null; the same failure then has nowhere to go and must not crash.
    manager()->importFromURL(text, false, nullptr);

    // The gradients import it, but no reader of its format is there yet.
    const QUrl gradient = QUrl::fromLocalFile(write("inbox/sky.grd", "8BGR"));
    manager()->importFromURL(gradient, true, [&](const Error& error) { results.push_back(error); });
    ASSERT_EQ(results.size(), 2u);
    // Here a container was found, so the error comes from the importer's domain rather than the
    // manager's, and the deleter is called for this file although nothing was read. The text file
    // from above must still be absent from the deleted ones.
    EXPECT_EQ(results[1].domain(), KivPresetImporter::ErrorDomain);
    EXPECT_TRUE(results[1].localizedDescription().contains("sky.grd"));
    EXPECT_EQ(deleted, std::vector<QUrl>{gradient});
}

TEST_F(KivPresetManagerTest, ALibrarysOwnGroupFileIsAppendedToItsCurrentGroup) {
    const QUrl url = QUrl::fromLocalFile(write("inbox/Mine.morvessan_colors", groupText({"Red", "Blue"})));
    const auto colors = manager()->colorsContainer();
    // Shows that the group starts empty, so the two items found after the import are the ones from
    // the file.
    EXPECT_EQ(colors->currentGroup()->count(), 0);
    std::vector<Error> results;
    // This test registers no reader: the library's own format is read by its container. Passing
    // true for append puts the rows into the current group.
    manager()->importFromURL(url, true, [&](const Error& error) { results.push_back(error); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    const auto group = colors->currentGroup();
    ASSERT_EQ(group->count(), 2);
    EXPECT_EQ(group->itemAtIndex(1)->name(), "Blue");
}

TEST_F(KivPresetManagerTest, SavingAllWritesOnlyTheLibrariesWithChanges) {
    const auto m = manager();
    // Nothing loaded: nothing written.
    ASSERT_TRUE(m->saveAll());
    const QDir working(root.filePath("support/org.morvessan.Morvessan/PresetsCurrent"));
    // isEmpty() is also true for a folder that does not exist, so this holds whether or not the
    // folders have been made.
    for (const char* folder : {"Colors", "Brushes", "Gradients", "Images", "Patterns"})
        EXPECT_TRUE(QDir(working.filePath(folder)).isEmpty()) << folder;

    // A changed library is written; a changed option list and changed tools are not.
    const auto colors = m->colorsContainer()->currentGroup();
    colors->addItem(KivPresetItem::init());
    const auto units = m->unitsContainer()->currentGroup();
    const QString unitsPath = units->url().toLocalFile();
    // Replaces the list's file behind the group's back before the group is marked as changed. If
    // saveAll() wrote option lists, the real rows would be back in the file and the "[]" gone.
    // write() takes a path relative to the root, hence the conversion.
    write(QDir(root.path()).relativeFilePath(unitsPath), "[]");
    units->groupChanged();
    const auto tools = m->toolsContainer();
    const QByteArray toolsBefore = readFile(tools->appGroupFileURL().toLocalFile());
    // Changes the active tool after the bytes of the tools file were read, so a write by saveAll()
    // would show as a difference.
    tools->activeTool()->properties()->setFloat(0.5f, "opacity");

    ASSERT_TRUE(m->saveAll());
    EXPECT_FALSE(colors->canSave());
    EXPECT_EQ(readFile(unitsPath), "[]");
    EXPECT_EQ(readFile(tools->appGroupFileURL().toLocalFile()), toolsBefore);
    // The tool's change is still waiting to be saved: saveAll() passes it by and does not discard
    // it.
    EXPECT_TRUE(tools->currentAppGroup()->canSave());
}

TEST_F(KivPresetManagerTest, TheLayerEffectsLibraryKeepsItsClipboardInMemoryOnly) {
    const auto effects = manager()->layerEffectsPresetContainer();
    EXPECT_EQ(effects->name(), "Layer Effects");
    EXPECT_EQ(effects->fileExtension(), "morvessan_effects");
    // The library refuses even files with its own extension.
    EXPECT_FALSE(effects->canImportFileNamed("fx.morvessan_effects"));
    EXPECT_EQ(effects->currentGroup()->count(), 0);
    effects->copyToClipboard(KivPresetItem::init());
    effects->useAsDefault(KivPresetItem::init());
    // The save in between matters: clipboard and default item are set at this moment, and the next
    // launch still finds neither.
    ASSERT_TRUE(manager()->saveAll());

    KivPresetManager::resetSharedInstance();
    EXPECT_FALSE(manager()->layerEffectsPresetContainer()->clipboardContainsItem());
    EXPECT_FALSE(manager()->layerEffectsPresetContainer()->isDefaultItemSet());
}

TEST_F(KivPresetManagerTest, LibrariesAreTheirSubsystemsContainersOnceInstalled) {
    // A type of its own, so the cast below tells whether the manager used the registered factory
    // or its usual library container.
    struct Special : KivLibraryPresetContainer {
        Special()
            : KivLibraryPresetContainer({"KivBrushesPresetContainer", "Brushes", "morvessan_brushes",
                                         "KivBrushPresetItem", {"abr"}}) {}
    };
    // Must come before the first brushesContainer() call, since a container is made once and then
    // kept.
    KivPresetManager::registerContainerFactory("brushesContainer", [] { return std::make_shared<Special>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<Special>(manager()->brushesContainer()));

    // Until then a library is the stand-in with the library's names.
    const auto gradients = std::dynamic_pointer_cast<KivLibraryPresetContainer>(manager()->gradientsContainer());
    ASSERT_TRUE(gradients);
    EXPECT_EQ(gradients->name(), "Gradients");
    EXPECT_EQ(gradients->fileExtension(), "morvessan_gradients");
    EXPECT_EQ(&gradients->itemClass(), &KivPresetItem::itemClass());
}

TEST_F(KivPresetManagerTest, ObjectSlotsFindTheLibraryThatSuppliesThem) {
    const auto m = manager();
    struct Case {
        const char* slot;
        std::shared_ptr<KivPresetContainer> expected;
    };
    // A slot may be named with or without "Item", but not for each kind: "imageItem" has a library
    // while "image" has none. Case counts, so "Color" finds nothing. Null means that no library
    // supplies the slot.
    const Case cases[] = {
        {"pattern", m->patternsContainer()},   {"patternItem", m->patternsContainer()},
        {"gradient", m->gradientsContainer()}, {"gradientItem", m->gradientsContainer()},
        {"imageItem", m->imagesContainer()},   {"color", m->colorsContainer()},
        {"fillcolor", m->colorsContainer()},   {"brush", nullptr},
        {"image", nullptr},                    {"Color", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivProperties::presetContainerForObjectName(c.slot), c.expected) << c.slot;
}

TEST_F(KivPresetManagerTest, EveryItemChoosesItsKeyboardUnitFromTheUnitsList) {
    const auto item = KivPresetItem::init();
    const auto unit = item->properties()->propertyForKey("iosKeyboardUnit");
    ASSERT_TRUE(unit);
    // dataObj() is an untyped shared pointer, so the container is cast to the same type. The
    // property must point to the manager's own container, not to another one with the same rows.
    EXPECT_EQ(unit->dataObj(), std::static_pointer_cast<void>(manager()->unitsContainer()));
}

TEST_F(KivPresetManagerTest, TheToolPackListHasNoRows) {
    // Made directly, because no accessor leads to this container; the loop at the end confirms
    // that by going through their names.
    const auto packs = std::make_shared<KivToolPacksPresetContainer>();
    const auto group = packs->currentGroup();
    EXPECT_EQ(group->count(), 0);
    EXPECT_TRUE(group->url().toLocalFile().endsWith("PresetsCurrent/ToolPacks/ToolPacks.morvessan_toolpacks"));
    EXPECT_EQ(&packs->itemClass(), &KivToolPackPresetItem::itemClass());
    for (const QString& accessor : KivPresetManager::accessorNames())
        EXPECT_NE(manager()->containerWithName(accessor)->name(), "ToolPacks");
}

}  // namespace
