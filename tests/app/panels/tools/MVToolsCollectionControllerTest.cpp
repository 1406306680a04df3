// The column's layout after the grouping setting.
#include "tests/app/panels/tools/ToolsFixtures.h"

using toolsfixtures::ToolsTest;

namespace {

// A button without a tool gives an empty name, so it keeps its place in the list and makes a
// comparison fail instead of crashing.
QStringList namesOf(const std::vector<MVToolIpadButton*>& buttons) {
    QStringList names;
    for (const MVToolIpadButton* b : buttons) names << (b->tool() ? b->tool()->name() : QString());
    return names;
}

}  // namespace

class MVToolsCollectionControllerTest : public ToolsTest {};

TEST_F(MVToolsCollectionControllerTest, GroupingGivesOneButtonPerPackWithArrowsOnPacksOfSeveral) {
    MVToolsCollectionController* collection = column->toolsCollectionController();
    ASSERT_TRUE(collection->groupTools());
    const auto packs = container->toolPacks();
    const auto& buttons = collection->buttons();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(buttons.size(), packs.size());
    EXPECT_EQ(collection->toolsCount(), static_cast<int>(packs.size()));
    for (std::size_t i = 0; i < packs.size(); ++i) {
        EXPECT_EQ(buttons[i]->tool()->toolpack(), packs[i]);
        // The arrow depends on the pack's size alone: a pack of one tool has nothing to open.
        EXPECT_EQ(buttons[i]->hasSubTools(), container->toolsInPack(packs[i]).size() > 1) << i;
    }
    EXPECT_TRUE(button(QStringLiteral("Paint"))->hasSubTools());
    EXPECT_FALSE(button(QStringLiteral("Eraser"))->hasSubTools());
    // Pencil sits behind Paint in the same pack, so no button answers to its name while grouping
    // is on.
    EXPECT_EQ(button(QStringLiteral("Pencil")), nullptr);
}

TEST_F(MVToolsCollectionControllerTest, SwitchingGroupingOffLaysOutEveryToolInPackOrderAtOnce) {
    // The setting must be written before the column is told, because the layout follows the value
    // found at that call.
    MVSettings::setBool(false, MVSettingGroupToolsKey);
    column->groupingSettingDidChange();
    MVToolsCollectionController* collection = column->toolsCollectionController();
    EXPECT_FALSE(collection->groupTools());
    QStringList expected;
    for (const auto& t : container->sortedToolsWithIcon()) expected << t->name();
    EXPECT_EQ(namesOf(collection->buttons()), expected);
    ASSERT_GT(expected.indexOf(QStringLiteral("Wet Paint")), expected.indexOf(QStringLiteral("Pencil")));
    // Tools of one pack stand next to each other, so Pencil comes directly after Paint.
    EXPECT_EQ(expected.indexOf(QStringLiteral("Pencil")), expected.indexOf(QStringLiteral("Paint")) + 1);
    for (const MVToolIpadButton* b : collection->buttons()) EXPECT_FALSE(b->hasSubTools()) << b->objectName().toStdString();
    // Without packs a hold does nothing.
    MVToolIpadButton* pencil = button(QStringLiteral("Pencil"));
    ASSERT_NE(pencil, nullptr);
    QTest::mousePress(pencil, Qt::LeftButton);
    advance(1.0);
    EXPECT_FALSE(subtoolsShown());
    QTest::mouseRelease(pencil, Qt::LeftButton);
    // Choosing Pencil here also matters below: once grouped again, its pack shows Pencil and no
    // longer Paint.
    EXPECT_EQ(activeName(), QStringLiteral("Pencil"));

    MVSettings::setBool(true, MVSettingGroupToolsKey);
    column->groupingSettingDidChange();
    // The collection controller survives the new layout, so its pointer is still good, but the
    // buttons are asked for again rather than kept.
    EXPECT_EQ(collection->buttons().size(), container->toolPacks().size());
    EXPECT_EQ(button(QStringLiteral("Paint")), nullptr);
    ASSERT_NE(button(QStringLiteral("Pencil")), nullptr);
    EXPECT_TRUE(button(QStringLiteral("Pencil"))->isSelected());
}

TEST_F(MVToolsCollectionControllerTest, AColumnMadeBeforeTheSettingsWereReadLaysItselfOutAgainWhenFirstShown) {
    MVSettings::setBool(false, MVSettingGroupToolsKey);
    // A second column beside the fixture's, built while grouping is off. It is not told of the
    // change that follows, so only showing it can bring its layout up to date.
    const auto early = MVToolsIpadController::init(app);
    ASSERT_FALSE(early->toolsCollectionController()->groupTools());
    MVSettings::setBool(true, MVSettingGroupToolsKey);
    early->view()->show();
    EXPECT_TRUE(early->toolsCollectionController()->groupTools());
    EXPECT_EQ(early->toolsCollectionController()->buttons().size(), container->toolPacks().size());
}
