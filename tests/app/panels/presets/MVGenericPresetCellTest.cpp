// The preset row bound to a tool's colour: it pushes the colours browser and
// writes a copy of the chosen colour.
#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVGenericPresetCell.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "tests/app/panels/presets/PresetViewFixtures.h"

#include <QLabel>

namespace {

// Binds one row to the "color" property of the shared paint tool and gives it a navigation stack
// to push the browser on. The tool belongs to the shared preset manager, so state a test leaves on
// it has to be undone in TearDown.
class GenericPresetCellTest : public presetviewfixtures::PresetViewTest {
protected:
    void SetUp() override {
        PresetViewTest::SetUp();
        KivTool::registerClasses();
        tool = KivPresetManager::sharedInstance()->toolsContainer()->toolByClassName(QStringLiteral("KivPaintTool"));
        ASSERT_TRUE(tool);
        navigation.resize(340, 600);
        // A plain root page, so the stack holds one entry before the row pushes its browser and a
        // return shows as a count of 1.
        navigation.pushViewController(new QWidget, false);
        cell = new MVGenericPresetCell;
        cell->configureFromProperty(KivObjectBinding{QStringLiteral("color"), tool->properties()});
        navigation.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigation));
    }
    void TearDown() override {
        // The row is bound to the tool's properties, so it goes before the fixture drops its
        // reference to the tool.
        delete cell;
        tool.reset();
        if (const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer())
            tools->setActiveToolQuiet(nullptr);
        KivProcessingManager::sharedInstance().toolGestureEnded();
        PresetViewTest::TearDown();
    }
    std::shared_ptr<KivColorPresetItem> toolColour() const {
        return std::dynamic_pointer_cast<KivColorPresetItem>(tool->color());
    }

    std::shared_ptr<KivToolInterface> tool;
    MVNavigationController navigation;
    MVGenericPresetCell* cell = nullptr;
};

TEST_F(GenericPresetCellTest, ChoosingAColourWritesACopyAndReturns) {
    ASSERT_TRUE(toolColour());
    EXPECT_EQ(cell->textLabel()->text(), tool->color()->name());
    cell->selectionAction(&navigation);
    MVGenericPresetStandaloneController* shown = cell->browser();
    ASSERT_TRUE(shown);
    EXPECT_EQ(navigation.topViewController(), shown);
    EXPECT_EQ(shown->presetContainer(), colors());
    // Pending events run first, because the click below is aimed at a cell frame read from the
    // grid.
    QApplication::processEvents();

    auto* grid = shown->presetViewerController()->collectionView();
    const auto chosen = std::dynamic_pointer_cast<KivColorPresetItem>(group()->itemAtIndex(3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellFrameAt(3).center());
    ASSERT_TRUE(toolColour());
    // The pointers must differ while the colours match: the tool holds its own copy, not the
    // library's item.
    EXPECT_NE(toolColour(), chosen);
    EXPECT_TRUE(toolColour()->isEqualToColor(*chosen));
    EXPECT_EQ(cell->textLabel()->text(), chosen->name());
    EXPECT_EQ(navigation.count(), 1);

    // Editing the tool's colour leaves the library's colour as it was.
    const Color libraryColour = chosen->color();
    // The new red is picked to be far from the old one: 0.8 becomes 0.1 and 0.3 becomes 0.9, so
    // the edit surely changes the colour.
    const float red = chosen->properties()->floatForKey(QStringLiteral("red"));
    toolColour()->properties()->setFloat(red > 0.5f ? 0.1f : 0.9f, QStringLiteral("red"));
    EXPECT_FALSE(toolColour()->isEqualToColor(*chosen));
    EXPECT_EQ(chosen->color(), libraryColour);
    EXPECT_EQ(group()->itemAtIndex(3), chosen);
}

TEST_F(GenericPresetCellTest, TheRowFollowsTheSlotWhileBoundOnly) {
    tool->setColor(KivColorPresetItem::initWithRed(1, 0, 0));
    // The name is set after the colour is already in the slot, so the label has to follow a rename
    // of the item as well as a new item.
    tool->color()->setName(QStringLiteral("Scarlet"));
    EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("Scarlet"));
    // Unbound, it shows what it showed.
    cell->unconfigure();
    tool->setColor(KivColorPresetItem::initWithRed(0, 0, 1));
    EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("Scarlet"));
}

}  // namespace
