/*
 * Runs the fill tool's two closing buttons over the canvas document and compares the undo count
 * and the active tool before and after each.
 */
#include "CanvasDocumentOptionsFixtures.h"

#include "app/panels/options/MVFillToolController.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/tools/KivFillTool.h"

#include <QPushButton>

namespace {

using optionsfixtures::CanvasDocumentOptionsTest;

class MVFillToolControllerTest : public CanvasDocumentOptionsTest {};

// Done commits the fill as one undo step, Cancel leaves the layer as it was;
// either gives the tool before back.
TEST_F(MVFillToolControllerTest, DoneCommitsTheFillAndCancelDropsIt) {
    // Each button is paired with the undo steps it must add: none for Cancel, one for Done.
    for (const auto& [button, steps] : {std::pair{QStringLiteral("Cancel"), 0u}, std::pair{QStringLiteral("Done"), 1u}}) {
        SCOPED_TRACE(button.toStdString());
        // Makes the paint tool active first, so there is a known tool for the fill to give way to.
        const auto previous = activate(QStringLiteral("KivPaintTool"));
        ASSERT_NE(previous, nullptr);
        const auto fill = std::dynamic_pointer_cast<KivFillTool>(container->toolByClassName(QStringLiteral("KivFillTool")));
        ASSERT_NE(fill, nullptr);
        fill->attachNecessaryObjects();
        container->setActiveTool(fill);
        ASSERT_TRUE(std::dynamic_pointer_cast<MVFillToolController>(host->toolController()));
        fill->setColor(KivColorPresetItem::colorWithColor(Color::colorWithRed(1, 0, 0, 1)));
        // Counted after the colour is set, so the difference covers the button alone.
        const std::size_t before = undoSteps();
        click<QPushButton>(button);
        EXPECT_EQ(undoSteps(), before + steps);
        EXPECT_EQ(container->activeTool(), previous);
    }
}

}  // namespace
