// The groups bar of a preset screen: the groups button's title, the groups
// list, the group sheet and the rename dialog with its name rule.
#include "app/controls/MVArrayTableController.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "tests/app/panels/presets/PresetViewFixtures.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

using presetviewfixtures::PresetViewTest;

// These tests drive a shown colours browser through its group sheet, rename dialog and groups
// list, then check both the widgets' texts and the colours container behind them. `browser` is
// null until showBrowser() runs, so the tests that use it call that first. The browser starts on
// the built-in group, and duplicateGroup() is the step that makes a user's copy current, which can
// then be changed, renamed and saved. Two tests need no browser: one builds list sections from
// plain dictionaries, the other loads a groups button on its own.
QStringList titlesOf(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) titles << action->text();
    return titles;
}

TEST_F(PresetViewTest, AFreshBuiltInGroupOffersOnlyNewGroupsInItsSheet) {
    showBrowser();
    ASSERT_FALSE(colors()->canDeleteCurrentGroup());
    QMenu* sheet = browser->groupOptionsTapped(browser->groupOptionsButton());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(titlesOf(*sheet), (QStringList{"Create Empty Group", "Duplicate Group", "Cancel"}));
    sheet->close();

    // A user's group with changes, an item selected for the tool and one copied.
    browser->duplicateGroup();
    ASSERT_TRUE(colors()->canDeleteCurrentGroup());
    // The deletion leaves the copy with unsaved changes, and the next line fills the clipboard
    // with the item that has moved up to index 0.
    group()->deleteItemAtIndex(0);
    colors()->copyToClipboard(group()->itemAtIndex(0));
    sheet = browser->groupOptionsTapped(nullptr);
    // The lists are compared in order, so this fixes the position of each entry too, with "Cancel"
    // last.
    EXPECT_EQ(titlesOf(*sheet), (QStringList{"Save Group", "Create Empty Group", "Duplicate Group", "Rename Group",
                                             "Delete Group", "Paste Item", "Cancel"}));
    sheet->close();
}

TEST_F(PresetViewTest, RenameIsEnabledOnlyForAllowedNames) {
    showBrowser();
    QDialog* dialog = browser->presentRenameControllerWithText(QStringLiteral("Basic"));
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameField"));
    QPushButton* rename = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Rename")) rename = button;
    ASSERT_TRUE(field && rename);
    EXPECT_EQ(field->text(), QStringLiteral("Basic"));
    EXPECT_TRUE(rename->isEnabled());
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"a/b", false},  {"a:b", false},      {".x", false},        {"a\tb", false}, {"", false},
        {"a\\b", false}, {"what?", false},    {"my group.", true},  {"a b", true},   {"Été", true},
    };
    for (const auto& c : cases) {
        // setText() emits textChanged but not textEdited, so the button has to follow the former
        // for its state to be current on the next line.
        field->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(rename->isEnabled(), c.allowed) << c.name;
        // The empty name is the one case where the two rules differ: it holds no forbidden
        // character, so false is expected here, yet Rename stays disabled. For "a/b" the expected
        // value is true, for "a b" false.
        EXPECT_EQ(MVDragAndDropViewController::directoryNameHasForbiddenCharacters(QString::fromUtf8(c.name)),
                  !c.allowed && c.name[0] != '\0')
            << c.name;
    }
    dialog->close();
}

TEST_F(PresetViewTest, RenamingAUsersGroupRenamesItAndTheButtonFollows) {
    showBrowser();
    browser->duplicateGroup();
    QDialog* dialog = browser->presentRenameControllerWithText(colors()->currentGroupName());
    dialog->findChild<QLineEdit*>(QStringLiteral("renameField"))->setText(QStringLiteral("Mine"));
    // Emitting the signal runs what is connected to it without a click, so the Rename button's
    // enabled state plays no part here.
    dialog->findChild<QDialogButtonBox*>()->accepted();
    EXPECT_EQ(colors()->currentGroupName(), QStringLiteral("Mine"));
    // The trailing space belongs to the button's text.
    EXPECT_EQ(browser->groupsButton()->text(), QStringLiteral("Group: Mine "));
}

TEST_F(PresetViewTest, TheGroupsListShowsBuiltInBeforeUsersAndSwitchingSavesTheCurrentGroup) {
    showBrowser();
    const QString builtin = browser->groupsButton()->text();
    EXPECT_TRUE(builtin.startsWith(QStringLiteral("Group: "))) << builtin.toStdString();
    browser->duplicateGroup();
    const QString copyName = colors()->currentGroupName();
    // Taken before the deletion, so it tells the two groups apart later: with 10 default items the
    // built-in group keeps 10 and the copy has 9.
    const auto count = group()->count();
    group()->deleteItemAtIndex(0);

    browser->groupsButtonTapped(browser->groupsButton());
    ASSERT_TRUE(browser->groupsList());
    MVArrayTableController* list = browser->groupsList()->rootChooser();
    ASSERT_EQ(list->numberOfSections(), 2);
    EXPECT_EQ(list->titleForHeaderInSection(0), QStringLiteral("Built-in"));
    EXPECT_EQ(list->titleForHeaderInSection(1), QStringLiteral("Users"));
    EXPECT_EQ(list->selectedUniqId(), colors()->storedIdent());

    // Choosing the current group changes nothing.
    browser->didSelectItem(list->itemAtIndexPath(1, 0), {});
    EXPECT_EQ(group()->count(), count - 1);
    // Choosing another saves the current one first.
    list->didSelectRowAtIndexPath(0, 0);
    EXPECT_EQ(browser->groupsButton()->text(), builtin);
    // group() asks the container afresh, so this counts the built-in group, which the deletion in
    // the copy has not touched.
    EXPECT_EQ(group()->count(), count);
    EXPECT_EQ(browser->presetViewerController()->numberOfItems(), count);
    // The copy is found again by its title; if none matched, no switch would happen and the name
    // check below would fail.
    for (const KivPresetGroupDict& dict : colors()->customGroupsDicts())
        if (dict.title == copyName) {
            ASSERT_TRUE(colors()->changeGroupWithURL(dict.url));
        }
    EXPECT_EQ(colors()->currentGroupName(), copyName);
    // The missing item shows that the deletion was saved when the list switched away.
    EXPECT_EQ(group()->count(), count - 1);
}

TEST(MVPresetGroupsSections, ASectionStartsWheneverTheKindOfGroupChanges) {
    const auto dict = [](const char* title, bool custom) {
        return QVariant(QVariantMap{{"title", title}, {"custom", custom}});
    };
    const QVariantList sections =
        MVDragAndDropViewController::prepareSectionsForDicts({dict("a", false), dict("b", false), dict("c", true)});
    // "a" and "b" are neighbours of one kind and share the first section; "c" differs from "b" and
    // opens the second.
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].toMap().value("sectionTitle"), QStringLiteral("Built-in"));
    EXPECT_EQ(sections[0].toMap().value("sectionItems").toList().size(), 2);
    EXPECT_EQ(sections[1].toMap().value("sectionTitle"), QStringLiteral("Users"));
    const QVariantList onlyUsers = MVDragAndDropViewController::prepareSectionsForDicts({dict("c", true)});
    // The first dictionary opens a section whatever its kind, so no empty "Built-in" section comes
    // before it.
    ASSERT_EQ(onlyUsers.size(), 1);
    EXPECT_EQ(onlyUsers[0].toMap().value("sectionTitle"), QStringLiteral("Users"));
    EXPECT_TRUE(MVDragAndDropViewController::prepareSectionsForDicts({}).isEmpty());
}

TEST_F(PresetViewTest, TheGroupsButtonNamesTheGroupOrSaysWhyItCannot) {
    MVPresetGroupsPopUpButton button;
    EXPECT_EQ(button.text(), QStringLiteral("Change Group"));
    button.setContainerName(QStringLiteral("colorsContainer"));
    colors()->loadCurrentGroup();
    button.loadItems();
    EXPECT_TRUE(button.text().startsWith(QStringLiteral("Group: "))) << button.text().toStdString();
    // No remembered group for the container.
    UserDefaults::standardUserDefaults()->setObject(QVariantMap(), KivPresetContainer::PresetGroupSourceIdentsKey);
    button.loadItems();
    EXPECT_EQ(button.text(), QStringLiteral("???"));
}

}  // namespace
