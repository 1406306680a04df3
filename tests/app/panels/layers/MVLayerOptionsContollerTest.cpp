// The layer options page over the panel: opened from a row's info button,
// renaming with Return as one undo step, and the rows it enables.
#include "LayersPanelFixture.h"

#include "app/controls/MVLabelTableViewCell.h"
#include "app/panels/layers/MVLayerEffectsController.h"

#include "app/controls/MVTextField.h"
#include "app/controls/MVTextFieldTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/shell/MVAppController.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/document/KivTextLayer.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "tests/support/TestSupport.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"

#include <QToolButton>

namespace {

class MVLayerOptionsContollerTest : public LayersPanelTest {
protected:
    void SetUp() override {
        LayersPanelTest::SetUp();
        addToRoot({solid("A", Color::colorWithRed(0.8, 0.1, 0.1, 1.0)), solid("B", Color::colorWithRed(0.1, 0.7, 0.2, 1.0)),
                   solid("C", Color::colorWithRed(0.2, 0.3, 0.9, 1.0))});
        image->activateMerger(layer("C"));
    }
    // The options page of the named layer's row, opened with its info button.
    MVLayerOptionsContoller* openOptions(const QString& name) {
        auto* row = dynamic_cast<MVLayerSimpleCell*>(cellOf(name));
        EXPECT_TRUE(row);
        if (!row) return nullptr;
        QTest::mouseClick(row->infoButton(), Qt::LeftButton);
        settle();
        return dynamic_cast<MVLayerOptionsContoller*>(navigation->topViewController());
    }
};

TEST_F(MVLayerOptionsContollerTest, AnUnselectedRowsInfoActivatesItsLayerAndReturnRenamesItAsOneStep) {
    show();
    MVLayerOptionsContoller* page = openOptions(QStringLiteral("B"));
    ASSERT_TRUE(page);
    EXPECT_EQ(image->activeLayer(), layer("B"));
    MVTextField* field = page->editNameCell()->textField();
    EXPECT_EQ(field->text(), QStringLiteral("B"));
    // One raster layer above another: it may become a mask; its locks can be set.
    EXPECT_TRUE(page->maskingCell()->enabled());
    EXPECT_TRUE(page->lockTransparencyCell()->enabled());
    EXPECT_FALSE(page->isSectionHidden(MVLayerOptionsContoller::LayerSection));
    while (image->undoManager()->canUndo()) image->undoManager()->undo();
    ASSERT_EQ(image->activeLayer(), layer("B"));

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Sky"));
    EXPECT_EQ(layer("B")->name(), QStringLiteral("B")) << "nothing before editing ends";
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_TRUE(layer("Sky"));
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Rename Layer")));
    image->undoManager()->undo();
    EXPECT_TRUE(layer("B"));
    EXPECT_FALSE(image->undoManager()->canUndo()) << "one step";

    // Shown again, the stack starts at the panel.
    navigation->hide();
    navigation->show();
    EXPECT_EQ(navigation->topViewController(), panel);
}

TEST_F(MVLayerOptionsContollerTest, WithTwoLayersSelectedMaskingIsOff) {
    image->deselectLayers();
    layer("B")->select();
    layer("C")->select();
    show();
    MVLayerOptionsContoller* page = openOptions(QStringLiteral("C"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->maskingCell()->enabled());
    EXPECT_TRUE(page->lockPositionCell()->enabled());
    EXPECT_TRUE(page->isSectionHidden(MVLayerOptionsContoller::LayerEffectsSection)) << "effects of one layer at a time";
}

// The effects row opens the effects pages over the options page; Close comes back to it.
TEST_F(MVLayerOptionsContollerTest, TheLayerEffectsRowOpensTheEffectsPagesOfTheLayer) {
    show();
    MVLayerOptionsContoller* page = openOptions(QStringLiteral("B"));
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->isSectionHidden(MVLayerOptionsContoller::LayerEffectsSection));
    QTest::mouseClick(page->layerEffectsCell(), Qt::LeftButton);
    settle();
    auto* stack = dynamic_cast<MVNavigationController*>(navigation->topViewController());
    ASSERT_TRUE(stack);
    auto* pages = dynamic_cast<MVLayerEffectsController*>(stack->topViewController());
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->merger(), layer("B"));
    EXPECT_TRUE(image->isEditingLayerEffects());
    QTest::mouseClick(pages->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_EQ(navigation->topViewController(), page);
}

// A text layer turned a quarter: its page shows Rasterize and an enabled
// Reset Transform. Reset Transform straightens it as one step; Rasterize
// makes it a raster layer as one step and the section goes.
// Raster layers alone show neither row nor the adjustment row.
TEST_F(MVLayerOptionsContollerTest, RasterizeAndResetTransformActOnTheSelectedTextLayerInOneStepEach) {
    KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
        KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    show();
    MVLayerOptionsContoller* rasterPage = openOptions(QStringLiteral("B"));
    ASSERT_TRUE(rasterPage);
    EXPECT_TRUE(rasterPage->isSectionHidden(MVLayerOptionsContoller::EditAdjustmentSection));
    EXPECT_TRUE(rasterPage->isSectionHidden(MVLayerOptionsContoller::RasterizeSection));
    navigation->popToRootViewController();

    AttributedString string{QStringLiteral("Up"), {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = 2;
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), 8.0f));
    string.attributes.append(range);
    const auto text = image->addTextLayerWithString(string, CGPointMake(2, 2));
    ASSERT_TRUE(text);
    text->setName(QStringLiteral("T"));
    const CGAffineTransform turned = CGAffineTransformMake(0, 1, -1, 0, 12, 2);
    text->setStringAndTransform(text->string(), turned);
    image->activateMerger(text);
    panel->layersChanged();
    settle();
    MVLayerOptionsContoller* page = openOptions(QStringLiteral("T"));
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->isSectionHidden(MVLayerOptionsContoller::RasterizeSection));
    ASSERT_TRUE(page->resetTransformCell()->isEnabled());
    EXPECT_TRUE(page->isSectionHidden(MVLayerOptionsContoller::EditAdjustmentSection));
    // The page as the painter sees it, kept beside the test's log.
    EXPECT_TRUE(window.grab().save(QStringLiteral("LayerOptions.text-layer.png")));
    const std::size_t steps = image->undoManager()->undoCount();

    QTest::mouseClick(page->resetTransformCell(), Qt::LeftButton);
    settle();
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Reset Transform")));
    EXPECT_EQ(text->textTransform().a, 1);
    EXPECT_EQ(text->textTransform().b, 0);

    QTest::mouseClick(page->rasterizeCell(), Qt::LeftButton);
    settle();
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 2);
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Rasterize")));
    EXPECT_TRUE(std::dynamic_pointer_cast<KivLayer3>(image->activeLayer()));
    EXPECT_EQ(image->activeLayer()->name(), QStringLiteral("T"));
    EXPECT_TRUE(page->isSectionHidden(MVLayerOptionsContoller::RasterizeSection));
    KivFontManager::setSharedInstance(nullptr);
}

// On an adjustment layer the page shows Edit Adjustment, which starts the
// layer's editing on its values and closes the panel.
TEST_F(MVLayerOptionsContollerTest, EditAdjustmentStartsEditingTheAdjustmentLayerAndClosesThePanel) {
    KivAdjustmentEdit::registerBuiltInAdjustments();
    auto* app = new MVAppController(&window);
    show();
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    const auto levels = edit.addAdjustmentLayer(image, QStringLiteral("KivLevelsAdjustment"));
    ASSERT_TRUE(levels);
    if (edit.isLayerAdjusting()) edit.endLayerAdjustment();
    levels->setName(QStringLiteral("L"));
    panel->layersChanged();
    settle();
    ASSERT_EQ(image->activeLayer(), levels);
    MVLayerOptionsContoller* page = openOptions(QStringLiteral("L"));
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->isSectionHidden(MVLayerOptionsContoller::EditAdjustmentSection));
    EXPECT_TRUE(page->isSectionHidden(MVLayerOptionsContoller::RasterizeSection));
    QTest::mouseClick(page->editAdjustmentCell(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(edit.isLayerAdjusting());
    EXPECT_FALSE(navigation->isVisible()) << "the panel goes";
    edit.endLayerAdjustment();
    settle();
    delete app;
}

}  // namespace
