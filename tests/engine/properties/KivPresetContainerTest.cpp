/*
 * Runs preset containers against a temporary installation and checks the files they leave behind.
 * Built-in groups come from the bundle folder, custom groups from the documents folder, and the
 * current group is normally a working copy in a third folder. Two small containers supply the
 * hooks a real library or option list would, and a stored identifier links one container to the
 * next. The fixture replaces the shared file manager and the active-tool provider, so both must be
 * taken back after each test. Work reported through the main queue is seen only after the queue is
 * drained.
 */
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetKeyNumberGroup.h"
#include "engine/properties/KivPresetKeyNumberItem.h"

#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"

#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include "PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using presetfixtures::Brushlike;
using presetfixtures::namesOf;
using presetfixtures::Posted;
using presetfixtures::readFile;
using presetfixtures::writeFile;

// A group file of Brushlike items with the given names.
QByteArray groupText(const QStringList& names) {
    QByteArray text = "[\n";
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) text += ",\n";
        text += KivPresetGroupFile::prettyObject(QJsonObject{{"name", names[i]}, {"type", "brushlike"}});
    }
    return text + "\n]";
}

// Hidden files are listed too, so a leftover temporary file would show up in the comparisons. A
// folder that does not exist gives an empty list.
QStringList filesIn(const QUrl& folder) {
    return QDir(folder.toLocalFile()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A library of Brushlike items whose default group holds one item "Default".
class Chalks : public KivPresetContainer {
public:
    QString name() const override { return "Chalks"; }
    QString folderName() const override { return "Chalks"; }
    KivPresetContainerType type() const override { return Library; }
    const KivPresetItemClass& itemClass() const override { return Brushlike::itemClass(); }
    std::optional<QStringList> importDocumentFileExtensions() const override { return QStringList{"json", "abr"}; }
    // Supplies the content when no built-in group is shipped. The item name "Default" lets a test
    // tell this group from one read from the bundle.
    void createDefaultGroupAtURL(const QUrl& url) override {
        auto group = emptyGroupWithURL(url);
        group->addItem(Brushlike::named("Default"));
        EXPECT_TRUE(group->saveJSON());
    }
};

// An option list.
class Units : public KivPresetContainer {
public:
    QString name() const override { return "Units"; }
    QString folderName() const override { return "Units"; }
    KivPresetContainerType type() const override { return OptionList; }
    const KivPresetItemClass& itemClass() const override { return KivPresetKeyNumberItem::itemClass(); }
    // The group must be the key-number kind, since the plain group of the base class would not
    // pass the cast made in the option list test.
    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override {
        return KivPresetGroup::initWithURL<KivPresetKeyNumberGroup>(url, itemClass());
    }
    void createDefaultGroupAtURL(const QUrl& url) override {
        auto group = KivPresetGroup::initEmptyWithURL<KivPresetKeyNumberGroup>(url, itemClass());
        group->addItem(KivPresetKeyNumberItem::initWithKey("px", "px", 0));
        group->addItem(KivPresetKeyNumberItem::initWithKey("in", "in", 1));
        EXPECT_TRUE(group->saveJSON());
    }
};

// Does the file work at once and reports on the main queue.
class ImmediateFileManager : public MVCoordinatedFileManager {
public:
    // The file is already in place when this returns, but the caller's completion waits for the
    // main queue. The error is captured by value because this call has ended by the time the
    // completion runs.
    void copyFileAtURL(const QUrl& url, const QUrl& to, Completion completion) override {
        const Error error = copyFileNow(url, to);
        MainQueue::shared().async([completion, error] { completion(error); });
    }
    void deleteFileAtURL(const QUrl& url, Completion completion) override {
        const Error error = deleteFileNow(url);
        MainQueue::shared().async([completion, error] { completion(error); });
    }
};

class KivPresetContainerTest : public ::testing::Test {
protected:
    // The installation must point at the new root before anything is written or any container is
    // made. "Basic" is the group a container opens by default, and "Extra" gives it a second one
    // to switch to.
    void SetUp() override {
        root = QDir(testsupport::makeTemporaryDirectory());
        presetfixtures::useInstallationIn(root);
        MVCoordinatedFileManager::setDefaultManager(std::make_shared<ImmediateFileManager>());
        // The provider captures the fixture and reads its tool on each call, so item selection in
        // these tests belongs to that one tool.
        KivPresetGroup::setActiveToolProvider([this] { return tool; });
        writeBuiltin("Basic", {"Soft", "Hard"});
        writeBuiltin("Extra", {"Grain"});
    }
    void TearDown() override {
        // The provider refers to this fixture, so it must be gone before the fixture is destroyed.
        KivPresetGroup::setActiveToolProvider(nullptr);
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        presetfixtures::leaveInstallation();
    }

    QString builtinPath(const QString& name) const { return root.filePath("bundle/Presets/Chalks/" + name + ".json"); }
    void writeBuiltin(const QString& name, const QStringList& items) { writeFile(builtinPath(name), groupText(items)); }
    QString customPath(const QString& name) const {
        return root.filePath("documents/User Resources/Presets/Chalks/" + name + ".json");
    }
    void writeCustom(const QString& name, const QStringList& items) { writeFile(customPath(name), groupText(items)); }
    QStringList workingFiles(KivPresetContainer& c) const { return filesIn(c.currentGroupFolderURL()); }
    // Changes the current group's first item.
    static void touch(KivPresetContainer& c) {
        // Needs a group with at least one item. The new size differs from the size of 10 that
        // items start with here, so the group counts as changed. On a fresh container this call
        // also opens the current group.
        c.currentGroup()->itemAtIndex(0)->properties()->setFloat(42, "size");
    }
    // Each call gives a new container over the same files and stored identifier, which is how the
    // tests imitate another launch.
    std::shared_ptr<Chalks> chalks() { return std::make_shared<Chalks>(); }

    QDir root;
    std::shared_ptr<KivPresetItem> tool = KivPresetItem::init();
};

TEST_F(KivPresetContainerTest, ListsGroupsByTitleWithIdentifiersThatDoNotCollide) {
    auto c = chalks();
    writeCustom("b", {"x"});
    writeCustom("A", {"y"});
    writeCustom("Basic", {"mine"});
    // An upper-case extension and a leading dot both keep a file out of the list, so neither of
    // these two may appear below.
    writeFile(customPath("c").replace(".json", ".JSON"), "[]");
    writeFile(customPath(".hidden"), "[]");

    QStringList titles;
    for (const auto& dict : c->customGroupsDicts()) titles << dict.title;
    // The order ignores case: "b" stands before "Basic", where a case-sensitive sort would put it
    // last.
    EXPECT_EQ(titles, (QStringList{"A", "b", "Basic"}));

    const auto all = c->allGroupsDicts();
    // Two built-in and three custom groups. "Basic" occurs in both kinds, so the title alone does
    // not identify a group, and the prefix of the identifier has to.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].title, "Basic");
    EXPECT_FALSE(all[0].custom);
    EXPECT_EQ(all[2].title, "A");  // every built-in group before every custom one
    EXPECT_TRUE(all[2].custom);
    EXPECT_EQ(all[0].uniqId, "builtint/Basic");
    EXPECT_EQ(all[4].uniqId, "custom/Basic");
    EXPECT_EQ(all[0].url.toLocalFile(), builtinPath("Basic"));

    // Each identifier finds its own group; an old identifier of a custom group still finds it.
    EXPECT_EQ(c->groupDictByUniqId("builtint/Basic")->url.toLocalFile(), builtinPath("Basic"));
    EXPECT_EQ(c->groupDictByUniqId("custom/Basic")->url.toLocalFile(), customPath("Basic"));
    // There is no built-in "A", so the lookup goes on to the custom group. With "Basic" above, the
    // built-in group is found first.
    EXPECT_EQ(c->groupDictByUniqId("builtint/A")->url.toLocalFile(), customPath("A"));
    EXPECT_FALSE(c->groupDictByUniqId("custom/Nothing"));

    EXPECT_TRUE(c->groupNameExistsInBuiltinGroups("Extra"));
    EXPECT_FALSE(c->groupNameExistsInBuiltinGroups("A"));
    EXPECT_EQ(c->defaultBuiltinGroupURL().toLocalFile(), builtinPath("Basic"));
    // The answer is false for this kind of container even though a file stands at the path checked
    // next.
    EXPECT_FALSE(c->customSingleGroupExists());
    EXPECT_EQ(c->customSingleGroupFileURL().toLocalFile(), customPath("Basic"));

    // The extension is compared without regard to case. A name with no extension is refused, and
    // so is one whose extension is not in the container's list.
    EXPECT_TRUE(c->canImportFileNamed("Brushes.ABR"));
    EXPECT_FALSE(c->canImportFileNamed("Brushes"));
    EXPECT_FALSE(c->canImportFileNamed("Brushes.png"));
    Units units;
    // Even its own "json" is refused, because this container declares no extensions to import.
    EXPECT_FALSE(units.canImportFileNamed("Units.json"));

    // Without a group named Basic the default is the first by title.
    QFile::remove(builtinPath("Basic"));
    writeBuiltin("Chalk", {"c"});
    EXPECT_EQ(c->defaultBuiltinGroupURL().toLocalFile(), builtinPath("Chalk"));
}

TEST_F(KivPresetContainerTest, FirstUseCopiesTheBuiltInGroupWithOneNotification) {
    auto c = chalks();
    // Created before the first use of the container, since opening the current group is what posts
    // the notification.
    Posted changed(KivPresetGroup::ChangedNotification);
    const auto group = c->currentGroup();
    EXPECT_EQ(namesOf(*group), (QStringList{"Soft", "Hard"}));
    EXPECT_EQ(workingFiles(*c), QStringList{"Basic.json"});
    EXPECT_EQ(c->storedIdent(), "builtint/Basic");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.list[0].senderAs<KivPresetContainer>(), c.get());
    EXPECT_TRUE(group->supportsItemsSelection());
    EXPECT_FALSE(c->canDeleteCurrentGroup());
    // The working copy is not itself a custom group. One appears only when a changed group is
    // saved.
    EXPECT_TRUE(c->customGroupsDicts().empty());

    // The next launch finds the working copy again.
    auto next = chalks();
    EXPECT_EQ(namesOf(*next->currentGroup()), (QStringList{"Soft", "Hard"}));
    EXPECT_EQ(workingFiles(*next), QStringList{"Basic.json"});
}

TEST_F(KivPresetContainerTest, AChangedBuiltInGroupIsSavedUnderANewCustomName) {
    auto c = chalks();
    touch(*c);
    // Opening the group has already posted its own notification, so starting to listen here counts
    // only the one from the save.
    Posted changed(KivPresetGroup::ChangedNotification);
    ASSERT_TRUE(c->saveCurrentGroup());
    // The working copy is renamed together with the group, so "Basic.json" must be gone.
    EXPECT_EQ(workingFiles(*c), QStringList{"Basic Modified.json"});
    EXPECT_TRUE(QFileInfo::exists(customPath("Basic Modified")));
    EXPECT_EQ(c->storedIdent(), "custom/Basic Modified");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(c->canDeleteCurrentGroup());
    // The built-in file is untouched.
    EXPECT_EQ(readFile(builtinPath("Basic")), groupText({"Soft", "Hard"}));

    // Without changes nothing is written.
    QFile::remove(customPath("Basic Modified"));
    ASSERT_TRUE(c->saveCurrentGroup());
    EXPECT_FALSE(QFileInfo::exists(customPath("Basic Modified")));

    // Back to Basic, changed again: the next free name.
    writeCustom("Basic Modified", {"kept"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(builtinPath("Basic"))));
    touch(*c);
    ASSERT_TRUE(c->saveCurrentGroup());
    EXPECT_EQ(workingFiles(*c), QStringList{"Basic Modified 2.json"});
    // By now "Basic Modified" and "Basic Modified 2" exist as well, so the first free number is 4.
    // The search has to look at the files present, not only at the last number used.
    writeCustom("Basic Modified 3", {"taken"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(builtinPath("Basic"))));
    touch(*c);
    ASSERT_TRUE(c->saveCurrentGroup());
    EXPECT_EQ(workingFiles(*c), QStringList{"Basic Modified 4.json"});

    // A changed custom group overwrites its own file.
    touch(*c);
    c->currentGroup()->addItem(Brushlike::named("More"));
    ASSERT_TRUE(c->saveCurrentGroup());
    EXPECT_EQ(workingFiles(*c), QStringList{"Basic Modified 4.json"});
    EXPECT_EQ(readFile(customPath("Basic Modified 4")), readFile(c->currentGroup()->url().toLocalFile()));
    EXPECT_TRUE(readFile(customPath("Basic Modified 4")).contains("More"));
}

TEST_F(KivPresetContainerTest, AFailedSaveStopsASwitchAndKeepsTheChanges) {
    auto c = chalks();
    // A name so long that no temporary file fits beside the working copy.
    const QString longName = QString(245, QChar('m'));
    writeCustom(longName, {"One"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath(longName))));
    c->currentGroup()->addItem(Brushlike::named("Unsaved"));

    Error error;
    // Switching saves the current group first, and a failed save has to stop the switch before the
    // working copy is replaced.
    EXPECT_FALSE(c->changeGroupWithURL(QUrl::fromLocalFile(builtinPath("Extra")), &error));
    EXPECT_EQ(error.domain(), KivPresetGroup::ErrorDomain);
    EXPECT_EQ(namesOf(*c->currentGroup()), (QStringList{"One", "Unsaved"}));
    // The group still counts as changed, so the user can try to save again.
    EXPECT_TRUE(c->currentGroup()->canSave());
    EXPECT_EQ(workingFiles(*c), QStringList{longName + ".json"});
    EXPECT_EQ(readFile(customPath(longName)), groupText({"One"}));
}

TEST_F(KivPresetContainerTest, AWorkingCopyReadWithLossesKeepsBothOriginals) {
    auto c = chalks();
    // The second object is not valid JSON. The first can still be read, so the group opens with
    // one item and remembers that something was lost.
    const QByteArray original = "[{\"name\": \"ok\"}, {\"name\": nope}]";
    writeFile(customPath("Mine"), original);
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Mine"))));
    EXPECT_EQ(namesOf(*c->currentGroup()), QStringList{"ok"});
    EXPECT_TRUE(c->currentGroup()->hasUnreadContent());

    c->currentGroup()->addItem(Brushlike::named("added"));
    ASSERT_TRUE(c->saveCurrentGroup());
    // Saving would overwrite the only text that still holds the unread object. The original bytes
    // are therefore set aside both beside the custom file and beside the working copy.
    EXPECT_EQ(readFile(customPath("Mine") + ".unreadable"), original);
    EXPECT_EQ(readFile(c->currentGroup()->url().toLocalFile() + ".unreadable"), original);
    EXPECT_EQ(namesOf(*c->groupWithURL(QUrl::fromLocalFile(customPath("Mine")))), (QStringList{"ok", "added"}));
    // The set-aside files are no groups.
    EXPECT_EQ(workingFiles(*c), (QStringList{"Mine.json", "Mine.json.unreadable"}));
    EXPECT_EQ(c->currentGroupExistingFileURL(), c->currentGroup()->url());
    EXPECT_EQ(c->customGroupsDicts().size(), 1u);
}

TEST_F(KivPresetContainerTest, RenamesOnlyToFreeNames) {
    auto c = chalks();
    writeCustom("Mine", {"a"});
    writeCustom("Other", {"b"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Mine"))));
    // Refused are the group's own name, a built-in name, another custom name and a blank one. A
    // refused name leaves the group as it was and reports no error.
    for (const QString taken : {"Mine", "Basic", "Other", " "}) {
        c->renameCurrentGroupTo(taken);
        EXPECT_EQ(c->currentGroupName(), "Mine") << taken.toStdString();
    }
    c->renameCurrentGroupTo("Ours");
    EXPECT_EQ(c->currentGroupName(), "Ours");
    EXPECT_FALSE(QFileInfo::exists(customPath("Mine")));
    EXPECT_TRUE(QFileInfo::exists(customPath("Ours")));
    EXPECT_EQ(c->storedIdent(), "custom/Ours");

    // A name that is a path stays one file in the custom folder.
    c->renameCurrentGroupTo("../../Escape");
    EXPECT_EQ(c->currentGroupName(), "..-..-Escape");
    EXPECT_TRUE(QFileInfo::exists(customPath("..-..-Escape")));
    EXPECT_EQ(workingFiles(*c), QStringList{"..-..-Escape.json"});
}

TEST_F(KivPresetContainerTest, DeletesDuplicatesAndCreatesGroups) {
    auto c = chalks();
    writeCustom("Mine", {"a"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Mine"))));
    c->duplicateCurrentGroup();
    EXPECT_EQ(c->currentGroupName(), "Mine copy");
    // Going back to "Mine" makes the second copy start from the same name, so it has to find "Mine
    // copy" taken and use 2.
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Mine"))));
    c->duplicateCurrentGroup();
    EXPECT_EQ(c->currentGroupName(), "Mine copy 2");
    EXPECT_EQ(namesOf(*c->currentGroup()), QStringList{"a"});

    c->createEmptyGroup();
    EXPECT_EQ(c->currentGroupName(), "Group");
    c->createEmptyGroup();
    EXPECT_EQ(c->currentGroupName(), "Group 2");
    // A newly created group is written as plain "[]", which differs from the text a saved empty
    // group has.
    EXPECT_EQ(readFile(customPath("Group")), QByteArray("[]"));
    EXPECT_EQ(c->currentGroup()->count(), 0);

    // Deleting a custom group shows the next one; deleting the last, the one before it.
    c->currentGroup()->addItem(Brushlike::named("unsaved"));
    // By title the custom groups are Group, Group 2, Mine, Mine copy and Mine copy 2. Deleting
    // Group 2 leads to Mine, and the unsaved item is dropped without a save. Deleting Mine copy 2,
    // the last one, leads back to Mine copy.
    c->deleteCurrentGroup();
    EXPECT_FALSE(QFileInfo::exists(customPath("Group 2")));
    EXPECT_EQ(c->currentGroupName(), "Mine");
    EXPECT_EQ(workingFiles(*c), QStringList{"Mine.json"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Mine copy 2"))));
    c->deleteCurrentGroup();
    EXPECT_EQ(c->currentGroupName(), "Mine copy");
    // A built-in group is never deleted.
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(builtinPath("Extra"))));
    c->deleteCurrentGroup();
    EXPECT_EQ(c->currentGroupName(), "Extra");
    EXPECT_TRUE(QFileInfo::exists(builtinPath("Extra")));
}

TEST_F(KivPresetContainerTest, DeletingTheOnlyGroupMakesAFreshWorkingCopy) {
    QFile::remove(builtinPath("Basic"));
    QFile::remove(builtinPath("Extra"));
    auto c = chalks();
    writeCustom("Solo", {"s"});
    // The working copy is placed by hand, so that the container finds it on first use instead of
    // making its default group.
    writeFile(c->currentGroupFolderURL().toLocalFile() + "/Solo.json", groupText({"s"}));
    EXPECT_EQ(c->allGroupsDicts().size(), 1u);
    c->deleteCurrentGroup();
    EXPECT_FALSE(QFileInfo::exists(customPath("Solo")));
    // No built-in group: the kind's default group, found again on the next launch.
    EXPECT_EQ(namesOf(*c->currentGroup()), QStringList{"Default"});
    // The generated group takes its file name from the library, not from the deleted group.
    EXPECT_EQ(workingFiles(*c), QStringList{"Chalks.json"});
    EXPECT_EQ(namesOf(*chalks()->currentGroup()), QStringList{"Default"});
}

TEST_F(KivPresetContainerTest, ParksAGroupAndBringsItBack) {
    auto c = chalks();
    writeCustom("Mine", {"a"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Mine"))));
    const auto mine = c->currentGroup();
    // Parking moves the file out of the working folder, so the next group can use the folder while
    // the parked one keeps its own file.
    c->storeCurrentGroupInCacheWithKey("K1");
    EXPECT_TRUE(workingFiles(*c).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mine->cachedUrl().toLocalFile()));

    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(builtinPath("Extra"))));
    EXPECT_EQ(c->currentGroupName(), "Extra");
    // An unknown key must report false and leave the current group in place.
    EXPECT_FALSE(c->changeToCachedGroupWithKey("K2"));

    Posted changed(KivPresetGroup::ChangedNotification);
    EXPECT_TRUE(c->changeToCachedGroupWithKey("K1"));
    // The very same object comes back, not a group read again from the file.
    EXPECT_EQ(c->currentGroup(), mine);
    EXPECT_EQ(workingFiles(*c), QStringList{"Mine.json"});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(c->storedIdent(), "custom/Mine");
    // Found again, and the working copy stays.
    EXPECT_TRUE(c->changeToCachedGroupWithKey("K1"));
    EXPECT_EQ(workingFiles(*c), QStringList{"Mine.json"});
    EXPECT_EQ(namesOf(*chalks()->currentGroup()), QStringList{"a"});

    // The identifier alone is enough to find a parked group; the other members stay unset. Here it
    // has to match exactly, without the step from a built-in to a custom identifier that the group
    // lookup makes.
    KivPresetGroupDict dict;
    dict.uniqId = "custom/Mine";
    EXPECT_TRUE(c->changeToCachedGroupWithGroupDict(dict));
    dict.uniqId = "builtint/Mine";
    EXPECT_FALSE(c->changeToCachedGroupWithGroupDict(dict));
}

TEST_F(KivPresetContainerTest, ClipboardDefaultItemAndSelectedItems) {
    auto c = chalks();
    const auto group = c->currentGroup();
    const auto soft = std::dynamic_pointer_cast<Brushlike>(group->itemAtIndex(0));
    c->copyToClipboard(soft);
    // Changing the item after copying it shows that the clipboard holds a copy, which keeps the
    // size of 10.
    soft->properties()->setFloat(77, "size");
    EXPECT_EQ(std::dynamic_pointer_cast<Brushlike>(c->itemInClipboard())->size(), 10);

    // Each paste adds an item of its own and selects it. Two pastes turn 2 items into 4, and the
    // second lands at index 3.
    c->pasteItemFromClipboard();
    const auto first = group->selectedItemForActiveTool();
    c->pasteItemFromClipboard();
    const auto second = group->selectedItemForActiveTool();
    EXPECT_EQ(group->count(), 4);
    EXPECT_NE(first, second);
    EXPECT_NE(first, c->itemInClipboard());
    EXPECT_EQ(second, group->itemAtIndex(3));

    EXPECT_FALSE(c->isDefaultItemSet());
    c->useAsDefault(soft);
    // A second call replaces the first default, and what is kept is a copy, not the item in the
    // group.
    c->useAsDefault(group->itemAtIndex(1));
    EXPECT_TRUE(c->isDefaultItemSet());
    EXPECT_EQ(c->itemDefault()->name(), "Hard");
    EXPECT_NE(c->itemDefault(), group->itemAtIndex(1));

    // Overwrite and delete work on the selected item only.
    EXPECT_TRUE(c->canOverwriteSelected());
    // The last pasted item is the selected one, so index 3 changes and the other three stay as
    // they were.
    c->overwriteSelectedWithItem(Brushlike::named("New"));
    EXPECT_EQ(group->itemAtIndex(3)->name(), "New");
    c->deleteSelectedItem();
    EXPECT_EQ(namesOf(*group), (QStringList{"Soft", "Hard", "Soft"}));
    c->deleteSelectedItem();  // the selected item has gone: nothing more
    EXPECT_EQ(group->count(), 3);
    group->deselect();
    EXPECT_FALSE(c->canOverwriteSelected());
    // With nothing selected the clipboard keeps what it had.
    c->copySelectedItemToClipboard();
    EXPECT_EQ(c->itemInClipboard()->name(), "Soft");
}

TEST_F(KivPresetContainerTest, ImportsOwnGroupFiles) {
    auto c = chalks();
    // Opens the built-in group first, so that the import has something to append to.
    c->currentGroup();
    const QString three = root.filePath("inbox/Three.json");
    writeFile(three, groupText({"x", "y", "z"}));

    std::optional<Error> result;
    // Appending reports before the call returns, so the result can be checked without draining the
    // queue. An error that is not valid means success.
    c->importMorvessanFileWithURL(QUrl::fromLocalFile(three), true, [&](const Error& e) { result = e; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isValid());
    EXPECT_EQ(namesOf(*c->currentGroup()), (QStringList{"Soft", "Hard", "x", "y", "z"}));
    // Identifiers continue from the items already there: Soft and Hard have 0 and 1, so z gets 4.
    EXPECT_EQ(c->currentGroup()->itemAtIndex(4)->uniqId(), 4);
    // Appending changes a built-in group, so it is saved under a new custom name just as an edit
    // would be.
    EXPECT_EQ(c->currentGroupName(), "Basic Modified");
    EXPECT_TRUE(readFile(customPath("Basic Modified")).contains("\"z\""));

    // A file with an unreadable object: what could be read is appended, the loss reported.
    const QString broken = root.filePath("inbox/Broken.json");
    writeFile(broken, "[{\"name\": \"ok\"}, {\"name\": nope}]");
    result.reset();
    c->importMorvessanFileWithURL(QUrl::fromLocalFile(broken), true, [&](const Error& e) { result = e; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code(), KivPresetGroup::ReadError);
    // The readable item is kept although the import reports an error, so a caller must not take an
    // error to mean that nothing was added.
    EXPECT_EQ(c->currentGroup()->itemAtIndex(5)->name(), "ok");

    // Replacing, with a custom group of that name already there.
    writeCustom("Mine", {"old"});
    const QString mine = root.filePath("inbox/Mine.json");
    writeFile(mine, groupText({"new"}));
    result.reset();
    // Replacing copies the file through the file manager, whose completion is queued. The result
    // is therefore still empty when the call returns.
    c->importMorvessanFileWithURL(QUrl::fromLocalFile(mine), false, [&](const Error& e) { result = e; });
    EXPECT_FALSE(result);  // finishes on the main queue
    MainQueue::shared().drain();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isValid());
    // "Mine" is taken, so the imported group becomes "Mine 2". The group already there and the
    // file in the inbox both stay untouched.
    EXPECT_EQ(c->currentGroupName(), "Mine 2");
    EXPECT_EQ(namesOf(*c->currentGroup()), QStringList{"new"});
    EXPECT_EQ(workingFiles(*c), QStringList{"Mine 2.json"});
    EXPECT_EQ(readFile(customPath("Mine 2")), groupText({"new"}));
    EXPECT_EQ(readFile(customPath("Mine")), groupText({"old"}));
    EXPECT_EQ(c->storedIdent(), "custom/Mine 2");
    EXPECT_TRUE(QFileInfo::exists(mine));
}

TEST_F(KivPresetContainerTest, FinishesAnImportOfForeignItems) {
    auto c = chalks();
    writeCustom("Ten", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    ASSERT_TRUE(c->changeGroupWithURL(QUrl::fromLocalFile(customPath("Ten"))));
    const QUrl swatches = QUrl::fromLocalFile(root.filePath("inbox/Swatches.aco"));

    c->prepareToImportWithURL(swatches);
    // The count marks where imported items begin: those at index 10 and above came from the
    // import.
    EXPECT_EQ(c->itemsCountBeforeImport(), 10u);
    c->finishImportWithAppend(false);  // nothing came: nothing changes
    EXPECT_EQ(c->currentGroupName(), "Ten");

    c->prepareToImportWithURL(swatches);
    for (const char* name : {"a", "b", "c", "d"}) c->currentGroup()->addItem(Brushlike::named(name));
    // Without appending, the four items after the first ten move to a new group named after the
    // imported file. The file of "Ten" is left with its original ten items.
    c->finishImportWithAppend(false);
    EXPECT_EQ(namesOf(*c->currentGroup()), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(c->currentGroupName(), "Swatches");
    EXPECT_EQ(workingFiles(*c), QStringList{"Swatches.json"});
    EXPECT_TRUE(QFileInfo::exists(customPath("Swatches")));
    EXPECT_EQ(readFile(customPath("Ten")), groupText({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST_F(KivPresetContainerTest, OptionListsReadTheirBuiltInGroupOrWriteTheirDefault) {
    Units units;
    const auto group = units.currentGroup();
    EXPECT_FALSE(group->supportsItemsSelection());
    EXPECT_EQ(namesOf(*group), (QStringList{"px", "in"}));
    // No group is shipped yet, so the default was created and written to the working folder.
    EXPECT_EQ(filesIn(units.currentGroupFolderURL()), QStringList{"Units.json"});
    ASSERT_TRUE(std::dynamic_pointer_cast<KivPresetKeyNumberGroup>(group));

    writeFile(root.filePath("bundle/Presets/Units/Units.json"), "[{\"key\":\"cm\",\"name\":\"cm\",\"number\":2}]");
    Units shipped;
    // The working file from the first container still holds px and in, yet the shipped group is
    // the one read.
    EXPECT_EQ(namesOf(*shipped.currentGroup()), QStringList{"cm"});
}

TEST_F(KivPresetContainerTest, TheMergedKindAddsTheSingleCustomGroup) {
    class Merged : public Chalks {
    public:
        KivPresetContainerType type() const override { return BuiltinMergedWithCustom; }
    };
    writeCustom("Mine", {"m"});
    // The built-in group supplies Soft and Hard, and the custom items follow them. The result
    // exists only in memory, which is why the working folder stays empty.
    Merged merged;
    EXPECT_EQ(namesOf(*merged.currentGroup()), (QStringList{"Soft", "Hard", "m"}));
    EXPECT_TRUE(merged.currentGroup()->supportsItemsSelection());
    EXPECT_TRUE(filesIn(merged.currentGroupFolderURL()).isEmpty());
}

TEST_F(KivPresetContainerTest, TheFavouritesAndTheApplicationGroup) {
    auto c = chalks();
    EXPECT_FALSE(c->favouriteGroupFileExists());
    EXPECT_EQ(c->favouriteGroup()->count(), 0);
    EXPECT_EQ(c->favouriteGroupFileURL().toLocalFile(),
              root.filePath("documents/User Resources/Presets/Favourites/Chalks.json"));
    // Asking for the favourites has already written an empty group file, in the form a saved empty
    // group has.
    EXPECT_EQ(readFile(c->favouriteGroupFileURL().toLocalFile()), QByteArray("[\n\n]"));

    EXPECT_EQ(namesOf(*c->currentAppGroup()), QStringList{"Default"});
    EXPECT_TRUE(c->appGroupFileExists());
    writeFile(root.filePath("bundle/Presets/App/Chalks/AppGroupIOS.json"), groupText({"Shipped"}));
    EXPECT_EQ(namesOf(*c->defaultAppGroup()), QStringList{"Shipped"});
    // The file written earlier holds the generated group, and the container still has that group
    // in memory. Both have to go before the shipped group can take their place.
    QFile::remove(c->appGroupFileURL().toLocalFile());
    c->invalidateCurrentAppGroup();
    EXPECT_EQ(namesOf(*c->currentAppGroup()), QStringList{"Shipped"});
}

TEST_F(KivPresetContainerTest, UnimplementedHooksRaise) {
    // The base container can be created, but a hook that a subclass must supply throws. The
    // message names the hook and the class, which tells an implementer what is lacking.
    KivPresetContainer bare;
    try {
        (void)bare.folderName();
        FAIL() << "folderName of the base container must raise";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "folderName: in KivPresetContainer");
    }
    // These two have defaults, so a subclass overrides them only when it needs another extension
    // or group name.
    EXPECT_EQ(bare.fileExtension(), "json");
    EXPECT_EQ(bare.defaultBuiltintGroupName(), "Basic");
}

}  // namespace
