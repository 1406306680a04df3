/*
 * Runs preset groups against real files: items are added, saved as JSON, read back, moved,
 * selected per tool, exported and renamed, and the results are checked in memory and on disk. The
 * fixture works in a temporary folder and answers the group's question for the active tool from a
 * member the tests set. A test starts from an empty group or from one read through the fixture's
 * helper; where the outcome of reading matters, it creates the group empty and calls load itself
 * to see the return value and error. Notification checks compare counts taken before and after a
 * step.
 */
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetKeyNumberGroup.h"
#include "engine/properties/KivPresetKeyNumberItem.h"
#include "engine/properties/KivToolsPresetGroup.h"

#include "foundation/KivDirectoryUtility.h"

#include "PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using presetfixtures::Brushlike;
using presetfixtures::namesOf;
using presetfixtures::Posted;
using presetfixtures::readFile;
using presetfixtures::writeFile;

// Directory locations and the active tool provider are static state shared by the whole process,
// so whatever SetUp installs, TearDown has to take back before the next test runs.
class KivPresetGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testsupport::makeTemporaryDirectory();
        // Starting from the defaults changes the temporary location alone; the other places keep
        // their usual values.
        KivDirectoryUtility::Locations places = KivDirectoryUtility::defaultLocations();
        places.temporary = QDir(folder).filePath("tmp");
        QDir().mkpath(places.temporary);
        KivDirectoryUtility::setLocations(places);
        // The lambda captures the fixture and reads activeTool at each call, so a test can switch
        // tools by plain assignment without installing the provider again.
        KivPresetGroup::setActiveToolProvider([this] { return activeTool; });
    }
    void TearDown() override {
        // The provider holds a pointer to this fixture, which is destroyed after TearDown; left
        // installed, it would dangle.
        KivPresetGroup::setActiveToolProvider(nullptr);
        KivDirectoryUtility::reset();
    }
    QUrl url(const QString& fileName) const { return QUrl::fromLocalFile(QDir(folder).filePath(fileName)); }
    // A missing file gives a group with no items, not a null pointer. Groups made here also react
    // to tool switches, which the selection test relies on.
    std::shared_ptr<KivPresetGroup> read(const QString& fileName) {
        return KivPresetGroup::initWithURL(url(fileName), Brushlike::itemClass());
    }
    // Reads nothing, even when a file of that name exists; the items appear only after an explicit
    // load.
    std::shared_ptr<KivPresetGroup> empty(const QString& fileName) {
        return KivPresetGroup::initEmptyWithURL(url(fileName), Brushlike::itemClass());
    }
    // Switches the active tool as the tool registry does.
    void activate(const std::shared_ptr<KivPresetItem>& tool) {
        // The tool is stored before the post, because an observer that asks the provider while
        // handling the notification must get the new tool.
        activeTool = tool;
        NotificationCenter::defaultCenter()->postNotificationName(KivPresetGroup::ActiveToolDidChangeNotification);
    }

    QString folder;
    // Null stands for no active tool, and then no item counts as selected.
    std::shared_ptr<KivPresetItem> activeTool;
};

TEST_F(KivPresetGroupTest, SavesTheExactTextAndReadsItBack) {
    auto group = empty("Chalks.json");
    auto a = Brushlike::named("A", 20);
    auto b = Brushlike::named("B", 30);
    group->addItem(a);
    group->addItem(b);
    // Changed after the item joined the group, so the value read back must be 25; a 20 would mean
    // the save used the state from when the item was added.
    a->properties()->setFloat(25, "size");
    ASSERT_TRUE(group->canSave());
    Error error;
    ASSERT_TRUE(group->saveJSON(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(group->canSave());
    EXPECT_FALSE(a->changedAfterLastLoadOrSave());

    // Builds the expected text from the item's own dictionary, so the comparison below pins the
    // framing and order of the file, not which members an item writes.
    const auto objectOf = [](KivPresetItem& item) {
        return KivPresetGroupFile::prettyObject(QJsonObject::fromVariantMap(item.dictionaryValue()));
    };
    const QByteArray text = readFile(url("Chalks.json").toLocalFile());
    EXPECT_EQ(text, "[\n" + objectOf(*a) + ",\n" + objectOf(*b) + "\n]");

    auto again = read("Chalks.json");
    EXPECT_EQ(again->name(), "Chalks");
    ASSERT_EQ(namesOf(*again), (QStringList{"A", "B"}));
    // These items answer their position in the list as uniqId, counted from 0.
    EXPECT_EQ(again->itemAtIndex(0)->uniqId(), 0);
    EXPECT_EQ(again->itemAtIndex(1)->uniqId(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<Brushlike>(again->itemAtIndex(0))->size(), 25);
    EXPECT_EQ(again->itemAtIndex(1)->storedIdentifier(), b->storedIdentifier());
    EXPECT_TRUE(again->lastReadResult().isComplete());
    EXPECT_FALSE(again->canSave());

    auto none = empty("None.json");
    // Saving does not require an item: the empty group still produces a file, with an empty line
    // between the brackets.
    ASSERT_TRUE(none->saveJSON());
    EXPECT_EQ(readFile(url("None.json").toLocalFile()), QByteArray("[\n\n]"));
    EXPECT_EQ(read("None.json")->count(), 0);
    writeFile(url("Brackets.json").toLocalFile(), "[]");
    EXPECT_EQ(read("Brackets.json")->count(), 0);
    EXPECT_EQ(read("Missing.json")->count(), 0);
}

TEST_F(KivPresetGroupTest, AFailedSaveLeavesTheOldFileAndTheChangeFlags) {
    // A name so long that no temporary file name fits beside it: replacing the
    // file is impossible, even for a user whom permissions do not stop.
    const QString fileName = QString(250, QChar('g')) + ".json";
    // Kept on one line, unlike the pretty-printed form a save produces, so even a rewrite of the
    // same item would show up in the comparison. The file name has 250 letters plus 5 for ".json",
    // 255 in all, the longest name common file systems accept; any added suffix goes over.
    const QByteArray before = "[\n{\"name\": \"Old\"}\n]";
    writeFile(url(fileName).toLocalFile(), before);
    auto group = read(fileName);
    ASSERT_EQ(namesOf(*group), QStringList{"Old"});

    group->addItem(Brushlike::named("New"));
    Error error;
    ASSERT_FALSE(group->saveJSON(&error));
    EXPECT_EQ(error.domain(), KivPresetGroup::ErrorDomain);
    EXPECT_EQ(error.code(), KivPresetGroup::WriteError);
    EXPECT_EQ(readFile(url(fileName).toLocalFile()), before);
    // The change flag survives the failure, so the group still knows it has something to save and
    // a later attempt is possible.
    EXPECT_TRUE(group->canSave());
    // The count covers plain files only, so the tmp directory from SetUp does not disturb it; a
    // leftover temporary file would make it 2.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // A folder that does not exist is a failure too, not a silent loss.
    auto lost = KivPresetGroup::initEmptyWithURL(url("gone/Lost.json"), Brushlike::itemClass());
    lost->addItem(Brushlike::named("X"));
    // Saving does not create the missing parent folder.
    EXPECT_FALSE(lost->saveJSON());
    EXPECT_TRUE(lost->canSave());
}

TEST_F(KivPresetGroupTest, AGroupReadWithLossesKeepsTheOriginalBesideItsNextSave) {
    const QByteArray original = R"([
{"name": "A", "properties": {"size": 12}},
{"name": broken},
}
{"name": "C"}
])";
    writeFile(url("Mixed.json").toLocalFile(), original);
    Error error;
    auto group = KivPresetGroup::initEmptyWithURL(url("Mixed.json"), Brushlike::itemClass());
    // A false return does not mean an empty group: what could be read is kept, here A and C, and
    // the error tells of the rest.
    EXPECT_FALSE(group->load(&error));
    EXPECT_EQ(error.code(), KivPresetGroup::ReadError);
    EXPECT_TRUE(error.localizedDescription().contains("Mixed")) << error.localizedDescription().toStdString();
    EXPECT_EQ(namesOf(*group), (QStringList{"A", "C"}));
    // The object with the bare word broken is delimited by its braces but does not parse, which
    // gives the one unreadable object; the lone brace on the line after it gives the one stray
    // brace.
    EXPECT_EQ(group->lastReadResult().unreadableObjectCount, 1);
    EXPECT_EQ(group->lastReadResult().strayClosingBraceCount, 1);
    EXPECT_TRUE(group->hasUnreadContent());
    // Reading alone changes nothing on disk.
    EXPECT_FALSE(group->canSave());
    EXPECT_EQ(readFile(url("Mixed.json").toLocalFile()), original);

    group->addItem(Brushlike::named("D"));
    ASSERT_TRUE(group->saveJSON());
    // The first save after a lossy read leaves the old text, byte for byte, under the file's name
    // plus ".unreadable", so the parts that were not understood are not lost when the group is
    // written.
    EXPECT_EQ(readFile(url("Mixed.json.unreadable").toLocalFile()), original);
    EXPECT_EQ(namesOf(*read("Mixed.json")), (QStringList{"A", "C", "D"}));
    // Set aside once: later saves just write the group.
    group->addItem(Brushlike::named("E"));
    ASSERT_TRUE(group->saveJSON());
    // A second copy set aside would need another name; its absence shows that the first save
    // settled the unread content.
    EXPECT_FALSE(QFileInfo::exists(url("Mixed.json.unreadable 2").toLocalFile()));
}

// An item class that maps the kind "stamp" to no class.
class PickyClass : public KivPresetItemClass {
public:
    PickyClass() : KivPresetItemClass("Picky", [] { return KivPresetItem::init(); }, &KivPresetItem::itemClass()) {}
    // The object with type "stamp" gets number 5, for which classFromType answers null, so no item
    // can be made from it. Every other name gives 0 and stays with this class.
    qint64 typeFromName(const QString& name) const override { return name == "stamp" ? 5 : 0; }
    const KivPresetItemClass* classFromType(qint64 type) const override { return type == 5 ? nullptr : this; }
};

TEST_F(KivPresetGroupTest, ObjectsOfAnUnknownKindAreSkippedAndCountAsUnread) {
    // Declared before the group so that it is destroyed after it, as the group is given this
    // object as its item class.
    const PickyClass picky;
    writeFile(url("Kinds.json").toLocalFile(), R"([{"name": "A"}, {"name": "S", "type": "stamp"}])");
    auto group = KivPresetGroup::initEmptyWithURL(url("Kinds.json"), picky);
    EXPECT_FALSE(group->load());
    EXPECT_EQ(namesOf(*group), QStringList{"A"});
    EXPECT_EQ(group->lastReadResult().unreadableObjectCount, 1);
    EXPECT_TRUE(group->hasUnreadContent());
}

TEST_F(KivPresetGroupTest, SettingsThatAreNoFiniteNumbersKeepTheirValuesAndCountAsLosses) {
    const QByteArray original = R"([
{"name": "A", "properties": {"size": "nan"}},
{"name": "B", "properties": {"size": "-inf"}},
{"name": "C", "properties": {"size": 1e300}},
{"name": "D", "properties": {"size": "big"}},
{"name": "E", "properties": {"size": 12}}
])";
    writeFile(url("Odd.json").toLocalFile(), original);
    auto group = KivPresetGroup::initEmptyWithURL(url("Odd.json"), Brushlike::itemClass());
    Error error;
    EXPECT_FALSE(group->load(&error));
    EXPECT_EQ(error.code(), KivPresetGroup::ReadError);
    EXPECT_EQ(namesOf(*group), (QStringList{"A", "B", "C", "D", "E"}));
    // An entry that cannot be used costs only that entry, not its item: all five items exist, and
    // A to D each add one. 1e300 is a valid JSON number and a finite double, but lies beyond the
    // range of a float.
    EXPECT_EQ(group->lastReadResult().unreadableEntryCount, 4);
    std::vector<float> sizes;
    for (qsizetype i = 0; i < group->count(); ++i)
        sizes.push_back(std::static_pointer_cast<Brushlike>(group->itemAtIndex(i))->size());
    // The first four keep 10, the size a new item starts with; only E takes its value from the
    // file.
    EXPECT_EQ(sizes, (std::vector<float>{10, 10, 10, 10, 12}));
    EXPECT_EQ(group->itemAtIndex(0)->properties()->integerForKey("size"), 10);

    // The next save writes numbers and keeps the original beside it.
    group->addItem(Brushlike::named("F"));
    ASSERT_TRUE(group->saveJSON());
    EXPECT_EQ(readFile(url("Odd.json.unreadable").toLocalFile()), original);
    // Qt writes a NaN or an infinity in JSON as null, so finding no null shows that finite numbers
    // were saved.
    EXPECT_FALSE(readFile(url("Odd.json").toLocalFile()).contains("null"));
    auto again = read("Odd.json");
    EXPECT_EQ(std::static_pointer_cast<Brushlike>(again->itemAtIndex(0))->size(), 10.0f);
    EXPECT_TRUE(again->lastReadResult().isComplete());
}

TEST_F(KivPresetGroupTest, RowNumbersOutsideThe32BitIntegersAreNotReadAsOtherRows) {
    writeFile(url("Rows.json").toLocalFile(), R"([
{"key": "a", "name": "A", "number": 4294967295},
{"key": "b", "name": "B", "number": 1e300},
{"key": "c", "name": "C", "number": 2.5},
{"key": "d", "name": "D", "number": -2147483649},
{"key": "e", "name": "E", "number": "x"},
{"key": "sep", "name": "", "number": -1},
{"key": "f", "name": "F", "number": 2147483647}
])");
    auto rows = KivPresetGroup::initEmptyWithURL<KivPresetKeyNumberGroup>(url("Rows.json"),
                                                                          KivPresetKeyNumberItem::itemClass());
    EXPECT_FALSE(rows->load());
    // Only whole numbers that fit 32 bits become rows. Cut to 32 bits, 4294967295 would turn into
    // -1, the separator's number, and -2147483649 into 2147483647, the number of row F; 2.5, 1e300
    // and "x" are refused as well, which makes five.
    EXPECT_EQ(namesOf(*rows), (QStringList{"", "F"}));
    EXPECT_EQ(rows->lastReadResult().unreadableObjectCount, 5);
    const auto separator = std::static_pointer_cast<KivPresetKeyNumberItem>(rows->itemAtIndex(0));
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(std::static_pointer_cast<KivPresetKeyNumberItem>(rows->itemAtIndex(1))->intValue(), 2147483647);
    // A row built directly from a number out of range is still created, but with the value 0,
    // unlike one read from a file, which is dropped.
    EXPECT_EQ(KivPresetKeyNumberItem::initWithKey("x", "X", 1e300)->intValue(), 0);
}

TEST_F(KivPresetGroupTest, ListChangesNumberAnnounceAndRefuseDuplicates) {
    auto rows = KivPresetGroup::initEmptyWithURL<KivPresetKeyNumberGroup>(url("Units.json"),
                                                                          KivPresetKeyNumberItem::itemClass());
    // Must exist before the first addItem, since it can count only what is posted while it is
    // listening.
    Posted changed(KivPresetGroup::ChangedNotification);
    EXPECT_TRUE(rows->addItem(KivPresetKeyNumberItem::initWithKey("px", "px", 0)));
    EXPECT_TRUE(rows->addItem(KivPresetKeyNumberItem::initWithKey("in", "in", 1)));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.list[0].senderAs<KivPresetGroup>(), rows.get());
    // An equal row (same number) is refused, announcing nothing.
    const auto again = KivPresetKeyNumberItem::initWithKey("pixels", "Pixels", 0);
    EXPECT_FALSE(rows->addItem(again));
    EXPECT_FALSE(rows->insertItem(again, 0));
    EXPECT_EQ(changed.count(), 2);
    // An item that is not in the list answers 0, the same as the first row, so a 0 alone does not
    // prove that the item is present.
    EXPECT_EQ(rows->indexOfItem(*KivPresetKeyNumberItem::initWithKey("cm", "cm", 2)), 0);
    // Found by its number, not by identity: the row searched for is a new object.
    EXPECT_EQ(rows->indexOfItem(*KivPresetKeyNumberItem::initWithKey("in", "in", 1)), 1);
    EXPECT_EQ(rows->itemForIntValue(1)->name(), "in");
    EXPECT_EQ(rows->itemByUniqId(1)->name(), "in");

    // The tools group allows duplicates.
    auto tools = KivPresetGroup::initEmptyWithURL<KivToolsPresetGroup>(url("Tools.json"),
                                                                       KivPresetKeyNumberItem::itemClass());
    EXPECT_TRUE(tools->addItem(KivPresetKeyNumberItem::initWithKey("px", "px", 0)));
    EXPECT_TRUE(tools->addItem(KivPresetKeyNumberItem::initWithKey("px", "px", 0)));
    EXPECT_EQ(tools->count(), 2);

    // Moving with an index at the count does nothing.
    const int before = changed.count();
    rows->moveObjectAtIndex(0, rows->count());
    rows->moveObjectAtIndex(rows->count(), 0);
    EXPECT_EQ(changed.count(), before);
    rows->moveObjectAtIndex(0, 1);
    EXPECT_EQ(namesOf(*rows), (QStringList{"in", "px"}));
    EXPECT_EQ(rows->itemAtIndex(0)->uniqId(), 1);  // option rows answer their number
}

TEST_F(KivPresetGroupTest, MovesSeveralItems) {
    struct Case {
        KivPresetGroup::IndexSet indexes;
        qsizetype target;
        QStringList result;
    };
    // The target is an index in the finished list. Moving up, the first moved item lands on it: D
    // goes to 0 and E follows. Moving down, the last one does: A and B leave C, D, E behind, and B
    // ends at 3 with A before it at 2.
    const Case cases[] = {
        {{3, 4}, 0, {"D", "E", "A", "B", "C"}},
        {{0, 1}, 3, {"C", "D", "A", "B", "E"}},
    };
    for (const Case& c : cases) {
        auto group = empty("Letters.json");
        for (const char* name : {"A", "B", "C", "D", "E"}) group->addItem(Brushlike::named(name));
        group->moveObjectsAtIndexes(c.indexes, c.target);
        EXPECT_EQ(namesOf(*group), c.result);
        // Positions are renumbered after the move, so uniqId matches the index again for every
        // item.
        for (qsizetype i = 0; i < group->count(); ++i) EXPECT_EQ(group->itemAtIndex(i)->uniqId(), i);
    }
}

TEST_F(KivPresetGroupTest, DividesTheListIntoSections) {
    auto group = empty("Sections.json");
    const auto x = Brushlike::named("X");
    const auto y = Brushlike::named("Y");
    const auto z = Brushlike::named("Z");
    group->addItem(x);
    // The list becomes X, separator, Y, Z. The separator ends section 0 and belongs to neither
    // section, so the counts are 1 and 2 although the list holds four entries.
    group->addSeparator();
    group->addItem(y);
    group->addItem(z);
    EXPECT_EQ(group->numberOfSeparatorItems(), 1);
    EXPECT_EQ(group->sections(), 2);
    EXPECT_EQ(group->countInSection(0), 1);
    EXPECT_EQ(group->countInSection(1), 2);
    // The arguments are the index within the section, then the section; an index past the
    // section's end gives null, as the next check shows.
    EXPECT_EQ(group->itemAtIndex(1, 1), z);
    EXPECT_EQ(group->itemAtIndex(2, 1), nullptr);
    EXPECT_EQ(group->indexAndSectionPathOfItem(*z), std::make_pair(qsizetype(1), qsizetype(1)));
    EXPECT_EQ(group->indexAndSectionPathOfItem(*x), std::make_pair(qsizetype(0), qsizetype(0)));
    // The result is optional, so an absent item gives no path at all, unlike indexOfItem, which
    // answers a number.
    EXPECT_FALSE(group->indexAndSectionPathOfItem(*Brushlike::named("W")));
}

TEST_F(KivPresetGroupTest, KeepsOneSelectionPerTool) {
    auto group = empty("Chalks.json");
    group->setSupportsItemsSelection(true);
    const auto t1 = KivPresetItem::init();
    const auto t2 = KivPresetItem::init();
    const auto a = Brushlike::named("A");
    const auto b = Brushlike::named("B");
    // Assigned directly, not through activate, so no notification is posted and only the
    // provider's answer changes.
    activeTool = t2;
    group->addItem(a);
    group->addItem(b);
    group->selectItem(a, t1);
    // Adding an item selects it for the active tool, so t2 ends with B, the last one added.
    // Selecting A for t1 leaves that untouched.
    EXPECT_EQ(group->selectedItemForActiveTool(), b);
    EXPECT_TRUE(group->isItemSelected(*b));

    // A group read from a file follows tool switches.
    auto observed = read("Nothing.json");
    observed->setSupportsItemsSelection(true);
    Posted selection(KivPresetGroup::SelectionNotification);
    activate(t1);
    // Both groups support selection, yet only one announcement comes: the group created empty does
    // not observe the switch. It still answers for t1 below, because it asks the provider when
    // queried.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.list[0].senderAs<KivPresetGroup>(), observed.get());
    EXPECT_EQ(group->selectedItemForActiveTool(), a);

    // Deleting the selected item leaves the entry but no item.
    group->deleteItemAtIndex(0);
    // The selection outlives its item, so a selected entry does not guarantee an item; callers
    // have to check the pointer for null.
    EXPECT_TRUE(group->isAnyItemSelectedForActiveTool());
    EXPECT_EQ(group->selectedItemForActiveTool(), nullptr);

    // Adding after the selection: appended when the selected item has gone.
    const auto c = Brushlike::named("C");
    EXPECT_TRUE(group->addItemAfterSelectedItem(c));
    EXPECT_EQ(namesOf(*group), (QStringList{"B", "C"}));
    group->selectItem(b);
    // With B selected and still in the list, D goes directly behind it rather than to the end.
    EXPECT_TRUE(group->addItemAfterSelectedItem(Brushlike::named("D")));
    EXPECT_EQ(namesOf(*group), (QStringList{"B", "D", "C"}));

    // deselect announces even without announced selections.
    group->setSupportsItemsSelection(false);
    const int before = selection.count();
    group->deselect();
    EXPECT_EQ(selection.count(), before + 1);
    EXPECT_FALSE(group->isAnyItemSelectedForActiveTool());
    activeTool = nullptr;
    EXPECT_FALSE(group->isItemSelected(*b));
    // After cleanup the group no longer follows tool switches, so the activation below must leave
    // the count as it was.
    observed->cleanup();
    activate(t2);
    EXPECT_EQ(selection.count(), before + 1);
}

TEST_F(KivPresetGroupTest, ExportsTheSelectedItemAsAOneItemFile) {
    auto group = empty("Chalks.brushes");
    activeTool = KivPresetItem::init();
    // With no item selected there is nothing to export, and the answer is an empty URL.
    EXPECT_TRUE(group->exportSelectedItemToTempURL().isEmpty());

    const auto chalk = Brushlike::named("Chalk");
    group->addItem(chalk);
    const QUrl exported = group->exportSelectedItemToTempURL();
    const QString temporary = KivDirectoryUtility::temporaryDirectory().toLocalFile();
    // The base name comes from the item and the extension from the group's own file. Adding the
    // item has already selected it, so no explicit selection is needed.
    EXPECT_EQ(exported.toLocalFile(), QDir(temporary).filePath("Chalk.brushes"));
    EXPECT_EQ(readFile(exported.toLocalFile()),
              "[\n" + KivPresetGroupFile::prettyObject(QJsonObject::fromVariantMap(chalk->dictionaryValue())) + "\n]");

    const auto unnamed = Brushlike::named("");
    group->addItem(unnamed);
    // An empty item name falls back to "Item", so the file does not end up with only an extension.
    EXPECT_EQ(QFileInfo(group->exportSelectedItemToTempURL().toLocalFile()).fileName(), "Item.brushes");
    // A name that is a path stays one file in the temporary directory.
    const auto sneaky = Brushlike::named("../../etc/x");
    group->addItem(sneaky);
    const QFileInfo file(group->exportSelectedItemToTempURL().toLocalFile());
    EXPECT_EQ(file.absolutePath(), QFileInfo(temporary).absoluteFilePath());
    EXPECT_TRUE(file.exists());
}

TEST_F(KivPresetGroupTest, RenamesItsFileWithinItsFolder) {
    auto group = empty("Old.json");
    // Saved first so that there is a file on disk to rename.
    ASSERT_TRUE(group->saveJSON());
    EXPECT_TRUE(group->renameTo("New"));
    EXPECT_EQ(group->name(), "New");
    // The new name is given without an extension; the old one is carried over.
    EXPECT_EQ(group->url(), url("New.json"));
    EXPECT_TRUE(QFileInfo::exists(url("New.json").toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(url("Old.json").toLocalFile()));

    EXPECT_TRUE(group->renameTo("../Out"));
    // The path part of the name must not move the file out of its folder. Only the folder and the
    // file's existence are checked, so the exact name it receives is left open.
    EXPECT_EQ(QFileInfo(group->url().toLocalFile()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(group->url().toLocalFile()));
}

}  // namespace
