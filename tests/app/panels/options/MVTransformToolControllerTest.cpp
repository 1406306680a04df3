#include "OptionsFixtures.h"

#include "app/panels/options/MVTransformToolController.h"
#include "engine/tools/KivTransformTool.h"

#include <QPushButton>

namespace {

using optionsfixtures::OptionsTest;

class MVTransformToolControllerTest : public OptionsTest {};

// The transform tool's bar holds Done and Cancel; either press leaves the tool
// for the one active before, as Return and Escape do.
TEST_F(MVTransformToolControllerTest, DoneAndCancelButtonsLeaveTheTool) {
    for (const QString& button : {QStringLiteral("Cancel"), QStringLiteral("Done")}) {
        SCOPED_TRACE(button.toStdString());
        const auto paint = activate(QStringLiteral("KivPaintTool"));
        ASSERT_NE(paint, nullptr);
        const auto transform = activate(QStringLiteral("KivFreeTransformTool"));
        ASSERT_NE(transform, nullptr);
        ASSERT_TRUE(std::dynamic_pointer_cast<MVTransformToolController>(host->toolController()));
        auto* pressed = host->optionsView()->findChild<QPushButton*>(button);
        ASSERT_NE(pressed, nullptr);
        EXPECT_EQ(pressed->text(), button);
        ASSERT_TRUE(pressed->isVisible());
        QTest::mouseClick(pressed, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(container->activeTool(), paint);
        EXPECT_FALSE(std::dynamic_pointer_cast<MVTransformToolController>(host->toolController()));
    }
}

}  // namespace
