#include "OptionsFixtures.h"

#include "app/controls/MVNumericField.h"
#include "app/panels/options/MVCropToolController.h"
#include "engine/tools/KivCropTool.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using optionsfixtures::OptionsTest;

class MVCropToolControllerTest : public OptionsTest {
protected:
    template <typename T>
    T* control(const QString& name) const {
        return host->optionsView()->findChild<T*>(name);
    }
};

// The bar shows the tool's mode and numbers, changes the mode, swaps the
// numbers, and enables Cancel and Done only while a crop rectangle exists.
TEST_F(MVCropToolControllerTest, TheBarFollowsTheToolAndDrivesIt) {
    const auto tool = std::dynamic_pointer_cast<KivCropTool>(activate(QStringLiteral("KivCropTool")));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVCropToolController>(host->toolController()));
    auto* mode = control<QComboBox>(KivCropTool::AspectRatioKey);
    auto* x = control<MVNumericField>(KivCropTool::AspectXKey);
    auto* y = control<MVNumericField>(KivCropTool::AspectYKey);
    auto* swap = control<QPushButton>(QStringLiteral("Swap"));
    auto* cancel = control<QPushButton>(QStringLiteral("Cancel"));
    auto* done = control<QPushButton>(QStringLiteral("Done"));
    for (QWidget* widget : std::initializer_list<QWidget*>{mode, x, y, swap, cancel, done}) {
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
    }
    EXPECT_EQ(mode->currentText(), QStringLiteral("Free"));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(done->isEnabled());

    // Choosing "3 : 2", four down from "Free".
    for (int i = 0; i < 4; ++i) QTest::keyClick(mode, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(mode->currentText(), QStringLiteral("3 : 2"));
    EXPECT_EQ(tool->aspectRatioMode(), 5);
    EXPECT_EQ(x->numberText(), QStringLiteral("3"));
    EXPECT_EQ(y->numberText(), QStringLiteral("2"));

    // Swap: custom, the other way round.
    QTest::mouseClick(swap, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(mode->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(x->numberText(), QStringLiteral("2"));
    EXPECT_EQ(y->numberText(), QStringLiteral("3"));

    // The tool reports a rectangle: the commands come on, and go with it.
    tool->properties()->setInteger(1, KivCropTool::CropRectExistsKey);
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(done->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(done->isEnabled());
}

}  // namespace
