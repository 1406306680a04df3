#include "OptionsFixtures.h"

#include "app/panels/options/MVTransformToolController.h"
#include "app/panels/options/MVTransformToolMoreController.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivTransformTool.h"

#include <QLabel>
#include <QPushButton>

namespace {

using optionsfixtures::OptionsTest;

class MVTransformToolControllerTest : public OptionsTest {
protected:
    void showTransform() {
        tool = std::dynamic_pointer_cast<KivFreeTransformTool>(activate(QStringLiteral("KivFreeTransformTool")));
        ASSERT_NE(tool, nullptr);
        panel = std::dynamic_pointer_cast<MVTransformToolController>(host->toolController());
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        panel.reset();
        tool.reset();
        OptionsTest::TearDown();
    }
    void set(const char* key, int value) { tool->properties()->setInteger(value, QLatin1String(key)); }

    std::shared_ptr<KivFreeTransformTool> tool;
    std::shared_ptr<MVTransformToolController> panel;
};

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

// A change of "mode" puts that mode's strip, alone, in the container, at its
// own width, with its controls bound to the tool.
TEST_F(MVTransformToolControllerTest, TheModeSwapsTheStrip) {
    showTransform();
    set("mode", 1);
    QWidget* scale = panel->modeView(MVTransformToolController::Scale);
    QWidget* perspective = panel->modeView(MVTransformToolController::Perspective);
    ASSERT_TRUE(scale && perspective);
    EXPECT_TRUE(scale->isVisible());
    EXPECT_FALSE(perspective->isVisible());
    set("mode", 5);
    EXPECT_TRUE(perspective->isVisible());
    EXPECT_EQ(perspective->parentWidget(), panel->modeOptionsView());
    EXPECT_EQ(scale->parentWidget(), nullptr);
    EXPECT_EQ(panel->modeOptionsView()->width(), perspective->width());
    auto* angle = dynamic_cast<MVBoundControl*>(perspective->findChild<QWidget*>(QStringLiteral("perspectiveAngle")));
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->property(), tool->properties()->propertyForKey(QStringLiteral("perspectiveAngle")));
    // The free strip's pivot switch has a title of its own.
    set("mode", 6);
    QWidget* free = panel->modeView(MVTransformToolController::Free);
    QStringList titles;
    for (const QLabel* label : free->findChildren<QLabel*>()) titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Show Pivot Point")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Skew - Use Pivot Point")));
}

// "freePoint" shows the fields of that point alone; outside 1 to 5, none.
TEST_F(MVTransformToolControllerTest, ThePointShowsItsFieldsOnly) {
    showTransform();
    set("mode", 6);
    const auto shown = [this] {
        std::vector<bool> visible;
        for (int point = 1; point <= 5; ++point) visible.push_back(panel->pointView(point)->isVisible());
        return visible;
    };
    set("freePoint", 5);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
    set("freePoint", 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false, false}));
}

// The snap button reads SNAP over ON, and a press turns it to OFF.
TEST_F(MVTransformToolControllerTest, TheSnapButtonTellsTheState) {
    showTransform();
    set("snap", 1);
    ASSERT_NE(panel->snapButton(), nullptr);
    EXPECT_EQ(panel->snapButton()->text(), QStringLiteral("SNAP\nON"));
    QTest::mouseClick(panel->snapButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(tool->properties()->boolForKey(QStringLiteral("snap")));
    EXPECT_EQ(panel->snapButton()->text(), QStringLiteral("SNAP\nOFF"));
}

// The key view sits over the bar's right end while the panel is shown.
TEST_F(MVTransformToolControllerTest, TheKeysSitOverTheBar) {
    showTransform();
    QWidget* keys = panel->keysView();
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->isVisible());
    // On the bar's top edge, at its right end.
    const QRect bar(host->view()->mapToGlobal(QPoint(0, 0)), host->view()->size());
    const QRect placed(keys->mapToGlobal(QPoint(0, 0)), keys->size());
    EXPECT_EQ(placed.bottom() + 1, bar.top());
    EXPECT_EQ(placed.right(), bar.right());
}

// The more page hides the sections of the modes above the mode's maximum.
TEST_F(MVTransformToolControllerTest, TheMorePageHidesTheModesNotAllowed) {
    showTransform();
    MVTransformToolMoreController page;
    EXPECT_TRUE(page.hiddenSections().empty()) << "no tool, nothing hidden";
    page.setTool(tool);
    EXPECT_TRUE(page.hiddenSections().empty());
    const auto mode = tool->properties()->propertyForKey(QStringLiteral("mode"));
    ASSERT_NE(mode, nullptr);
    mode->setMaximumValueQuiet(4);
    EXPECT_EQ(page.hiddenSections(), (std::vector<int>{5, 6}));
    mode->setMaximumValueQuiet(6);
}

}  // namespace
