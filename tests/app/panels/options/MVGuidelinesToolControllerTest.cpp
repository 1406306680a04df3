/*
 * Clicks the guidelines bar's buttons and checks the image's guidelines, their selection, the undo
 * count and the shell's alerts. The buttons work on the image's shared list of static guidelines,
 * and Delete acts on the selected line, so the order of adding, deselecting and deleting decides
 * each outcome.
 */
#include "CanvasDocumentOptionsFixtures.h"

#include "app/panels/options/MVGuidelinesToolController.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/tools/KivGuidelinesTool.h"

#include <QPushButton>

namespace {

using optionsfixtures::CanvasDocumentOptionsTest;

class MVGuidelinesToolControllerTest : public CanvasDocumentOptionsTest {
protected:
    void SetUp() override {
        CanvasDocumentOptionsTest::SetUp();
        // The default tool set has no guidelines tool of its own: the test makes one.
        tool = std::dynamic_pointer_cast<KivTool>(KivGuidelinesTool::itemClass().instantiate());
        // A fatal failure in SetUp skips the test body, so the tests can use the tool without
        // checking it again.
        ASSERT_NE(tool, nullptr);
        container->setActiveTool(tool);
        ASSERT_TRUE(std::dynamic_pointer_cast<MVGuidelinesToolController>(host->toolController()));
    }
    void TearDown() override {
        // Drops the test's reference first; the base then clears the container's active tool.
        tool.reset();
        CanvasDocumentOptionsTest::TearDown();
    }
    // Copies the positions out in list order, so a result taken earlier stays valid for comparison
    // after undo changes the list.
    std::vector<double> locations() const {
        std::vector<double> found;
        for (const auto& line : image->guidelines()->staticGuidelines()) found.push_back(line->location());
        return found;
    }

    std::shared_ptr<KivTool> tool;
};

// Two additions in a row: two lines at different places, one undo step each,
// the second one selected.
TEST_F(MVGuidelinesToolControllerTest, TwoAdditionsAreTwoStepsAndTheSecondIsSelected) {
    const std::size_t before = undoSteps();
    click<QPushButton>(QStringLiteral("Add Horizontal"));
    click<QPushButton>(QStringLiteral("Add Horizontal"));
    const auto& lines = image->guidelines()->staticGuidelines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0]->location(), lines[1]->location());
    for (const auto& line : lines) EXPECT_EQ(line->direction(), KivGuidelineDirectionHorizontal);
    EXPECT_EQ(image->guidelines()->selectedGuideline(), lines[1]);
    EXPECT_EQ(undoSteps(), before + 2);
    const std::vector<double> both = locations();
    // Undo takes back the newest line first, so the first line's position is what remains.
    image->undoManager()->undo();
    EXPECT_EQ(locations(), std::vector<double>{both[0]});
    image->undoManager()->undo();
    EXPECT_TRUE(locations().empty());

    click<QPushButton>(QStringLiteral("Add Vertical"));
    ASSERT_EQ(image->guidelines()->staticGuidelines().size(), 1u);
    EXPECT_EQ(image->guidelines()->staticGuidelines()[0]->direction(), KivGuidelineDirectionVertical);
    // Works without selecting anything by hand, because the line just added is the selected one.
    click<QPushButton>(QStringLiteral("Delete"));
    EXPECT_TRUE(locations().empty());
    EXPECT_TRUE(app->progressAlerts().empty());
}

// Delete with nothing selected: the alert, and the lines and the undo stack stay.
TEST_F(MVGuidelinesToolControllerTest, DeleteWithoutSelectionAlertsAndChangesNothing) {
    click<QPushButton>(QStringLiteral("Add Vertical"));
    // Adding leaves the new line selected, so the selection has to be cleared to reach the alert.
    image->guidelines()->deselect();
    const auto before = locations();
    // Counted after the addition, which is a step of its own.
    const std::size_t steps = undoSteps();
    click<QPushButton>(QStringLiteral("Delete"));
    EXPECT_EQ(locations(), before);
    EXPECT_EQ(undoSteps(), steps);
    const auto alerts = app->progressAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), QStringLiteral("Select guideline"));
    EXPECT_EQ(alerts[0]->message(), QString());
    EXPECT_EQ(alerts[0]->buttonTitle(), QStringLiteral("OK"));
}

}  // namespace
