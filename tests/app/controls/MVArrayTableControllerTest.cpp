// The array chooser in its navigation stack: nested levels and the parents
// they report, sections and their spacing, check marks, the preferred size
// and the "Delete" of a deletable row.
#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVTableViewCell.h"
#include "platform/MainQueue.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Shows trees of items in a navigation stack, taps rows as a user would, and checks what the owner
// hears and which level is on top. Items and sections are plain variant maps, and an item with
// subitems opens a further level when tapped. The fixture presents the root chooser, and each tap
// looks up the cell in whatever level is then on top, so the same row numbers mean different items
// as the stack grows or shrinks. Options that should hold from the start are set on the root
// chooser before it is presented.
QVariantMap item(const QString& uniqId, const QVariantList& subitems = {}, const QVariantMap& more = {}) {
    QVariantMap made = more;
    made.insert(QStringLiteral("uniqId"), uniqId);
    made.insert(QStringLiteral("title"), uniqId.toUpper());
    if (!subitems.isEmpty()) made.insert(QStringLiteral("subitems"), subitems);
    return made;
}

// A list of these puts the chooser in section mode, while a list of plain items leaves it out of
// that mode.
QVariantMap section(const QString& title, const QVariantList& items) {
    return {{QStringLiteral("sectionTitle"), title}, {QStringLiteral("sectionItems"), items}};
}

// The owner: what it was told, the parents as their ids.
struct Owner : MVArrayTableControllerDelegate {
    // Writes each choice as the id, a "<" and the parents' ids in the order received, so
    // "leaf<inner,outer" is a leaf two levels down and "plain<" an item of the root level.
    void didSelectItem(const QVariantMap& chosen, const QVariantList& parentItems) override {
        QStringList parents;
        for (const QVariant& parent : parentItems) parents << parent.toMap().value(QStringLiteral("uniqId")).toString();
        choices << chosen.value(QStringLiteral("uniqId")).toString() + "<" + parents.join(',');
    }
    void didRequestDeleteItemId(const QString& uniqId) override { deletions << uniqId; }
    QStringList choices;
    QStringList deletions;
};

class MVArrayTableControllerTest : public ::testing::Test {
protected:
    void present(const QVariantList& items) {
        navigation.rootChooser()->setDelegate(&owner);
        navigation.rootChooser()->setItems(items);
        navigation.resize(320, 600);
        navigation.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigation));
    }
    // Null when the stack's top is not an array chooser, which tap() checks before it asks for a
    // cell.
    MVArrayTableController* top() const { return dynamic_cast<MVArrayTableController*>(navigation.topViewController()); }
    // Draining the main queue runs the work the click left there, so the caller can check the
    // outcome as soon as this returns.
    void tap(int section, int row) {
        MVTableViewCell* cell = top() ? top()->cellAt(section, row) : nullptr;
        ASSERT_TRUE(cell) << section << ", " << row;
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 20));
        MainQueue::shared().drain();
    }

    Owner owner;
    MVArrayNavController navigation;
};

TEST_F(MVArrayTableControllerTest, ALeafTwoLevelsDownReportsItsParentsInnermostFirst) {
    // The id "other" names the second subitem, so the level opened from this item highlights row 1
    // of section 0.
    const QVariantMap inner = item("inner", {item("leaf"), item("other")}, {{"selectedSubitemId", "other"}});
    navigation.rootChooser()->setDismissAfterSelect(true);
    present({item("outer", {inner}), item("plain")});
    EXPECT_EQ(top()->cellAt(0, 0)->accessoryType(), MVTableViewCell::Accessory::DisclosureIndicator);
    EXPECT_EQ(top()->cellAt(0, 1)->accessoryType(), MVTableViewCell::Accessory::None);

    tap(0, 0);
    // Reported, then opened, and not closed although choices close the chooser.
    EXPECT_EQ(owner.choices, QStringList({"outer<"}));
    ASSERT_EQ(navigation.viewControllerCount(), 2);
    EXPECT_TRUE(navigation.isVisible());
    tap(0, 0);
    ASSERT_EQ(navigation.viewControllerCount(), 3);
    EXPECT_EQ(top()->selectedUniqId(), QStringLiteral("other"));
    EXPECT_EQ(top()->highlightedRow(), std::make_optional(std::make_pair(0, 1)));
    // The tapped row 0 is "leaf", not the highlighted "other": an item marked as current has no
    // bearing on what a tap reports.
    tap(0, 0);
    EXPECT_EQ(owner.choices, QStringList({"outer<", "inner<outer", "leaf<inner,outer"}));
}

TEST_F(MVArrayTableControllerTest, AnItemTheOwnerUpdatesWhileHearingOfTheChoiceOpensAsUpdated) {
    // The owner marks the sub-item to show as current once it knows the choice.
    struct Marking : Owner {
        void didSelectItem(const QVariantMap& chosen, const QVariantList& parentItems) override {
            Owner::didSelectItem(chosen, parentItems);
            QVariantMap marked = chosen;
            marked.insert(QStringLiteral("selectedSubitemId"), QStringLiteral("second"));
            // The update arrives while the chooser is still reporting the choice, so the level it
            // opens next must be built from the stored item and not from a copy taken before the
            // call.
            if (chooser) chooser->updateItem(marked);
        }
        MVArrayTableController* chooser = nullptr;
    } marking;
    marking.chooser = navigation.rootChooser();
    present({item("plain"), item("outer", {item("first"), item("second")})});
    // present() makes the plain owner the delegate, so the marking one has to replace it
    // afterwards.
    navigation.rootChooser()->setDelegate(&marking);
    tap(0, 1);
    ASSERT_EQ(navigation.viewControllerCount(), 2);
    EXPECT_EQ(top()->selectedUniqId(), QStringLiteral("second"));
    EXPECT_EQ(top()->highlightedRow(), std::make_optional(std::make_pair(0, 1)));
    EXPECT_EQ(marking.choices, QStringList({"outer<"}));
}

TEST_F(MVArrayTableControllerTest, ChoosingALeafClosesTheChooserWhenAskedAndAPopOnSelectLeafGoesBackOneLevel) {
    navigation.rootChooser()->setDismissAfterSelect(true);
    present({item("outer", {item("back", {}, {{"popOnSelect", true}})}), item("plain")});
    tap(0, 0);
    ASSERT_EQ(navigation.viewControllerCount(), 2);
    tap(0, 0);  // the nested level has the default settings: it pops rather than closes
    EXPECT_EQ(navigation.viewControllerCount(), 1);
    EXPECT_TRUE(navigation.isVisible());
    // The pop has brought the root level back to the top, so row 1 is "plain" again, and here the
    // root's own dismiss setting applies.
    tap(0, 1);
    EXPECT_FALSE(navigation.isVisible());
}

TEST_F(MVArrayTableControllerTest, SectionsHaveHeadersOf45Then40AndFootersOf5OnlyBetweenSeveral) {
    MVArrayTableController& chooser = *navigation.rootChooser();
    chooser.setItems({section("First", {item("a"), item("b")}), section("Second", {item("c")})});
    ASSERT_TRUE(chooser.useSections());
    EXPECT_EQ(chooser.numberOfSections(), 2);
    EXPECT_EQ(chooser.numberOfRowsInSection(0), 2);
    EXPECT_EQ(chooser.titleForHeaderInSection(1), QStringLiteral("Second"));
    EXPECT_EQ(chooser.heightForHeaderInSection(0), 45);
    EXPECT_EQ(chooser.heightForHeaderInSection(1), 40);
    EXPECT_EQ(chooser.heightForFooterInSection(0), 5);
    EXPECT_EQ(chooser.itemAtIndexPath(1, 0).value("uniqId"), QStringLiteral("c"));
    EXPECT_EQ(chooser.itemsInAllSections().size(), 3);
    // The item is found inside its section, but the index path search compares only the elements
    // of the list itself. Those are the two sections, which carry no uniqId, so it finds nothing.
    chooser.setSelectedUniqId(QStringLiteral("c"));
    EXPECT_EQ(chooser.selectedItem().value_or(QVariantMap()).value("uniqId"), QStringLiteral("c"));
    EXPECT_FALSE(chooser.indexPathForSelectedItem()) << "only top-level elements";

    // The footer of 5 needs more than one section; with a single one the height drops to 0.001,
    // the same value a plain list gives for its header.
    chooser.setItems({section("Only", {item("a")})});
    EXPECT_EQ(chooser.heightForFooterInSection(0), 0.001);
    chooser.setItems({item("a"), item("b")});
    EXPECT_FALSE(chooser.useSections());
    EXPECT_EQ(chooser.heightForHeaderInSection(0), 0.001);
    EXPECT_EQ(chooser.titleForHeaderInSection(0), QString());
}

TEST_F(MVArrayTableControllerTest, InCheckMarkModeTheOneCheckMarkMovesToTheChosenRow) {
    // Mode and selection are set before the rows are shown, so the first cells already carry the
    // mark. In this mode the check mark shows the selection and no row is highlighted.
    navigation.rootChooser()->setSelectWithCheckbox(true);
    navigation.rootChooser()->setSelectedUniqId(QStringLiteral("a"));
    present({section("S", {item("a"), item("b")}), section("T", {item("c")})});
    EXPECT_EQ(top()->cellAt(0, 0)->accessoryType(), MVTableViewCell::Accessory::Checkmark);
    EXPECT_FALSE(top()->highlightedRow());
    tap(1, 0);
    EXPECT_EQ(owner.choices, QStringList({"c<"}));
    // The mark has to leave a row in another section, so refreshing only the tapped section would
    // not be enough.
    EXPECT_EQ(top()->cellAt(0, 0)->accessoryType(), MVTableViewCell::Accessory::None);
    EXPECT_EQ(top()->cellAt(1, 0)->accessoryType(), MVTableViewCell::Accessory::Checkmark);
    EXPECT_TRUE(top()->isItemSelectedAtIndexPath(1, 0));
}

struct SizeCase {
    QSizeF popover;
    int rows;
    QSize expected;
};

// The fixture already derives from the test base class, so only the parameter interface is added
// and present() stays usable.
class PreferredSize : public MVArrayTableControllerTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PreferredSize, FollowsThePopoverSizeAndTheContent) {
    QVariantList items;
    for (int i = 0; i < GetParam().rows; ++i) items << item(QStringLiteral("i%1").arg(i));
    navigation.rootChooser()->setUpdatePreferredContentSize(true);
    navigation.rootChooser()->setPopoverSize(GetParam().popover);
    present(items);
    EXPECT_EQ(navigation.rootChooser()->sizeHint(), GetParam().expected);
}

// A width of 250 with no height gives 250 by 600. With {0, 1} the width is 320 and the height
// follows the rows at 44 each: 3 rows give 132, while 20 rows would need 880 and are held at 600.
INSTANTIATE_TEST_SUITE_P(ArrayChooser, PreferredSize,
                         ::testing::Values(SizeCase{{250, 0}, 3, {250, 600}}, SizeCase{{0, 1}, 3, {320, 3 * 44}},
                                           SizeCase{{0, 1}, 20, {320, 600}}));

TEST_F(MVArrayTableControllerTest, DeleteOnADeletableRowOnlyAsksTheOwner) {
    present({item("keep"), item("gone", {}, {{"deletable", true}})});
    MVTableViewCell* plain = top()->cellAt(0, 0);
    QContextMenuEvent onPlain(QContextMenuEvent::Mouse, QPoint(20, 20), plain->mapToGlobal(QPoint(20, 20)));
    // The event is delivered before sendEvent returns, so the menu, or its absence, can be checked
    // on the next line.
    QCoreApplication::sendEvent(plain, &onPlain);
    EXPECT_FALSE(top()->contextMenu()) << "not deletable";

    MVTableViewCell* deletable = top()->cellAt(0, 1);
    QContextMenuEvent onDeletable(QContextMenuEvent::Mouse, QPoint(20, 20), deletable->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(deletable, &onDeletable);
    QMenu* menu = top()->contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Delete"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
    EXPECT_EQ(owner.deletions, QStringList({"gone"}));
    // The row stays after the click because the chooser passes on only the id; taking the item out
    // of the list is left to the owner.
    EXPECT_EQ(top()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(top()->cellAt(0, 1));
}

TEST_F(MVArrayTableControllerTest, TheBarShowsOnlyTheButtonsAskedForAndCancelCloses) {
    MVArrayTableController& chooser = *navigation.rootChooser();
    int exports = 0;
    chooser.setShowCancelButton(true);
    chooser.setImportExportBlock([&exports] { ++exports; });
    present({item("a")});
    // A widget counts as visible only inside a shown window, so the buttons are checked after
    // present().
    EXPECT_TRUE(chooser.cancelButton()->isVisible());
    EXPECT_FALSE(chooser.editButton()->isVisible());
    ASSERT_TRUE(chooser.importExportButton()->isVisible());
    QTest::mouseClick(chooser.importExportButton(), Qt::LeftButton);
    EXPECT_EQ(exports, 1);
    QTest::mouseClick(chooser.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(navigation.isVisible());
    EXPECT_TRUE(owner.choices.isEmpty());
}

TEST_F(MVArrayTableControllerTest, WithTheIndicatorTheChoiceIsHandledOnALaterTurnOfTheMainQueue) {
    navigation.rootChooser()->setShowIndicatorAfterSelect(true);
    present({item("slow")});
    MVTableViewCell* cell = top()->cellAt(0, 0);
    ASSERT_TRUE(cell);
    // The cell is clicked directly because tap() would drain the main queue and hide the moment
    // between the click and its handling.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(owner.choices.isEmpty());
    EXPECT_TRUE(cell->progressIndicator() && cell->progressIndicator()->isVisible());
    MainQueue::shared().drain();
    EXPECT_EQ(owner.choices, QStringList({"slow<"}));
    // Holds whether the cell has dropped its indicator or merely hidden it.
    EXPECT_FALSE(cell->progressIndicator() && cell->progressIndicator()->isVisible());
}

}  // namespace
