/*
 * Checks the eyedropper's bar in both directions, from a segment click to the tool's property and
 * from the property back to the segments. It needs only the option panel fixture, with no canvas
 * document.
 */
#include "CanvasDocumentOptionsFixtures.h"

#include "app/controls/MVActionAuxButton.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/panels/options/MVEyedropperToolController.h"
#include "engine/tools/KivEyedropperTool.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QToolButton>

namespace {

using optionsfixtures::OptionsTest;

class MVEyedropperToolControllerTest : public OptionsTest {};

// The sample segments follow the tool's "sample" and write it; the library
// button is bound to the tool's action.
TEST_F(MVEyedropperToolControllerTest, TheSampleSegmentsAndTheLibraryButtonAreBound) {
    const auto tool = activate(QStringLiteral("KivEyedropperTool"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVEyedropperToolController>(host->toolController()));
    auto* sample = childOfKind<MVSegmentedControl>(host->optionsView(), QStringLiteral("sample"));
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->numberOfSegments(), 2);
    EXPECT_EQ(sample->selectedSegmentIndex(), 1);  // all layers
    // Segment indexes start at 0 and the property at 1: segment 0 writes 1, and the 2 set below
    // selects segment 1.
    QTest::mouseClick(sample->segmentButton(0), Qt::LeftButton);
    EXPECT_EQ(tool->properties()->integerForKey(QStringLiteral("sample")), 1);
    // Written past the control, so only the binding can move the selection back.
    tool->properties()->setInteger(2, QStringLiteral("sample"));
    EXPECT_EQ(sample->selectedSegmentIndex(), 1);

    // The button is found by the action's name, which doubles as its object name.
    auto* add = childOfKind<MVActionAuxButton>(host->optionsView(), KivEyedropperTool::AddPresetItemAction);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->actionName(), KivEyedropperTool::AddPresetItemAction);
    EXPECT_TRUE(add->isVisible());
}

}  // namespace
