#include "CanvasDocumentOptionsFixtures.h"

#include "app/controls/MVNumericField.h"
#include "app/panels/options/MVCropToolController.h"
#include "app/panels/options/MVCropToolMoreController.h"
#include "engine/tools/KivCropTool.h"
#include "foundation/QObjectChildrenOfKind.h"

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

namespace {

using optionsfixtures::CanvasDocumentOptionsTest;

class MVCropToolControllerDocumentTest : public CanvasDocumentOptionsTest {};

// On a real document: Done and Cancel come on with the rectangle the tool
// draws; Done crops to it as one undo step, which undo takes back.
TEST_F(MVCropToolControllerDocumentTest, DoneCropsToTheRectangleAsOneUndoStep) {
    const auto tool = std::dynamic_pointer_cast<KivCropTool>(activate(QStringLiteral("KivCropTool")));
    ASSERT_NE(tool, nullptr);
    auto* done = control<QPushButton>(QStringLiteral("Done"));
    auto* cancel = control<QPushButton>(QStringLiteral("Cancel"));
    ASSERT_TRUE(done && cancel);
    EXPECT_FALSE(done->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    drag(*tool, {{50, 40}, {150, 120}, {250, 190}});
    ASSERT_TRUE(tool->cropRectExists());
    EXPECT_TRUE(done->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());

    const std::size_t before = undoSteps();
    click<QPushButton>(QStringLiteral("Done"));
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(200, 150)));
    EXPECT_EQ(undoSteps(), before + 1);
    // The bar is whatever the host shows now: a new document size may rebuild it.
    done = control<QPushButton>(QStringLiteral("Done"));
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->isEnabled());
    image->undoManager()->undo();
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(W, H)));
}

// The more page binds to the crop tool, and its swap row swaps the ratio.
TEST_F(MVCropToolControllerDocumentTest, TheMorePageSwapsTheRatio) {
    const auto tool = std::dynamic_pointer_cast<KivCropTool>(activate(QStringLiteral("KivCropTool")));
    ASSERT_NE(tool, nullptr);
    tool->properties()->setInteger(5, KivCropTool::AspectRatioKey);  // 3 : 2
    click<QPushButton>(QStringLiteral("More"));
    const auto panel = std::dynamic_pointer_cast<MVCropToolController>(host->toolController());
    ASSERT_TRUE(panel && panel->morePage());
    MVCropToolMoreController* page = panel->morePage();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->tool(), tool);
    auto* x = childOfKind<MVNumericField>(page);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->numberText(), QStringLiteral("3"));
    for (int row = 0; row < page->numberOfRowsInSection(0); ++row)
        if (page->staticCell(0, row) == page->swapCell()) page->didSelectRowAtIndexPath(0, row);
    EXPECT_EQ(tool->aspectRatioMode(), 3);  // custom
    EXPECT_EQ(tool->properties()->integerForKey(KivCropTool::AspectXKey), 2);
    EXPECT_EQ(x->numberText(), QStringLiteral("2"));
}

}  // namespace
