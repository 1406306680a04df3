// The adjustment panels through their buttons and rows: a value typed reaches
// the adjustment and Ok bakes it as one step, Cancel and another tool leave
// everything as it was, Show/Hide compares, and the Levels panel shows the
// chosen channel's pair only.
#include "app/panels/dock/MVBigDockAdjustmentController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/dock/MVColorBalanceAdjustmentController.h"
#include "app/panels/dock/MVHistogramTableViewCell.h"
#include "app/panels/dock/MVLevelsAdjustmentController.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAdjustmentTool.h"
#include "engine/adjustments/KivLevelsAdjustment.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "tests/app/panels/dock/TypedKeyByKey.h"
#include "tests/engine/adjustments/ToneColorReference.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 8;

class MVBigDockAdjustmentControllerTest : public DocumentGraphTest {
protected:
    MVBigDockAdjustmentControllerTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) original.insert(original.end(), {uint8_t(x * 8), uint8_t(y * 30), 64, 255});
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(original.data(), 5, CGSizeMake(kWidth, kHeight),
                                                              kWidth * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        quickTool = std::static_pointer_cast<KivQuickAdjustmentTool>(KivQuickAdjustmentTool::itemClass().instantiate());
        layerTool = std::static_pointer_cast<KivAdjustmentTool>(KivAdjustmentTool::itemClass().instantiate());
        dock = std::make_unique<MVBigDockRootController>();
        dock->show();
    }
    void TearDown() override {
        dock.reset();
        KivAdjustmentEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    std::vector<uint8_t> layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }
    MVLevelsAdjustmentController* levelsPanel() const {
        return dynamic_cast<MVLevelsAdjustmentController*>(dock->adjustmentPanel());
    }
    static void type(QDoubleSpinBox* box, const char* text) {
        ASSERT_TRUE(box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_Return);
    }
    std::vector<int> shownSections() const {
        std::vector<int> shown;
        for (int index = 1; index <= 10; ++index)
            if (levelsPanel()->section(index) && levelsPanel()->section(index)->isVisibleTo(levelsPanel()))
                shown.push_back(index);
        return shown;
    }
    KivAdjustmentEdit& edit() { return KivAdjustmentEdit::shared(); }

    std::shared_ptr<KivLayer3> layer;
    std::vector<uint8_t> original;
    std::shared_ptr<KivQuickAdjustmentTool> quickTool;
    std::shared_ptr<KivAdjustmentTool> layerTool;
    std::unique_ptr<MVBigDockRootController> dock;
};

// Gamma 2 typed in the quick Levels panel, Ok: the layer is baked in one step
// (a quarter becomes a half), the panel goes, undo gives the layer back.
TEST_F(MVBigDockAdjustmentControllerTest, QuickLevelsTypedThenOkBakesOneStep) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    ASSERT_TRUE(levelsPanel());
    EXPECT_EQ(levelsPanel()->titleLabel()->text(), QStringLiteral("Levels"));
    EXPECT_EQ(levelsPanel()->channelComboBox()->count(), 5) << "alpha is offered in the quick form";
    type(levelsPanel()->spinBoxForKey(QStringLiteral("gamma")), "2");
    EXPECT_FLOAT_EQ(edit().activeQuickAdjustment()->properties()->floatForKey(QStringLiteral("gamma")), 2);
    const std::size_t steps = image->undoManager()->undoCount();
    QTest::mouseClick(levelsPanel()->okButton(), Qt::LeftButton);
    EXPECT_FALSE(edit().isQuickAdjusting());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    const auto after = layerPixels();
    EXPECT_EQ(after[2], 128) << "64 with gamma 2";
    EXPECT_EQ(after[0], 0);
    EXPECT_NEAR(after[8 * 4], std::lround(255 * std::sqrt(64 / 255.0)), 1);
    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), original);
}

// A decimal typed key by key keeps every key: the value goes back to the
// adjustment on each one and the text under the cursor is never put back.
TEST_F(MVBigDockAdjustmentControllerTest, DecimalTypedKeyByKeyKeepsEveryKey) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    ASSERT_TRUE(levelsPanel());
    QDoubleSpinBox* box = levelsPanel()->spinBoxForKey(QStringLiteral("gamma"));
    ASSERT_TRUE(box);
    typeKeyByKeyThenReturn(box, "2.5");
    EXPECT_FLOAT_EQ(edit().activeQuickAdjustment()->properties()->floatForKey(QStringLiteral("gamma")), 2.5f);
    EXPECT_DOUBLE_EQ(box->value(), 2.5);
}

// Cancel, and another tool taking over, leave the layer and the values as they were.
TEST_F(MVBigDockAdjustmentControllerTest, CancelAndAnotherToolLeaveEverythingAsItWas) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    ASSERT_TRUE(levelsPanel());
    type(levelsPanel()->spinBoxForKey(QStringLiteral("whiteLevel")), "100");
    QTest::mouseClick(levelsPanel()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(edit().isQuickAdjusting());
    EXPECT_EQ(layerPixels(), original);

    const auto added = edit().addAdjustmentLayer(image, QStringLiteral("KivLevelsAdjustment"));
    ASSERT_TRUE(added);
    edit().applyThenEndLayerAdjustment();
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(edit().startEditingActiveAdjustmentLayer(image, false));
    dock->showPanelForTool(layerTool);
    ASSERT_TRUE(levelsPanel());
    EXPECT_EQ(levelsPanel()->channelComboBox()->count(), 4) << "a layer never offers alpha";
    type(levelsPanel()->spinBoxForKey(QStringLiteral("blackLevel")), "40");
    EXPECT_FLOAT_EQ(added->properties()->floatForKey(QStringLiteral("blackLevel")), 40);
    layerTool->deactivate();
    EXPECT_FALSE(edit().isLayerAdjusting());
    EXPECT_FLOAT_EQ(added->properties()->floatForKey(QStringLiteral("blackLevel")), 0);
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
}

// A layer stored with channel 3 opens on the green pair; choosing Blue shows
// the blue pair, Reset the master pair again.
TEST_F(MVBigDockAdjustmentControllerTest, LevelsPanelShowsTheChosenChannelsPairOnly) {
    const auto added = edit().addAdjustmentLayer(image, QStringLiteral("KivLevelsAdjustment"));
    ASSERT_TRUE(added);
    added->properties()->setInteger(3, QStringLiteral("channel"));
    edit().applyThenEndLayerAdjustment();
    ASSERT_TRUE(edit().startEditingActiveAdjustmentLayer(image, false));
    dock->showPanelForTool(layerTool);
    ASSERT_TRUE(levelsPanel());
    EXPECT_EQ(shownSections(), (std::vector<int>{5, 6}));
    EXPECT_EQ(levelsPanel()->channelComboBox()->currentIndex(), 2);
    levelsPanel()->channelComboBox()->setCurrentIndex(3);
    EXPECT_EQ(added->properties()->integerForKey(QStringLiteral("channel")), 4);
    EXPECT_EQ(shownSections(), (std::vector<int>{7, 8}));
    QTest::mouseClick(levelsPanel()->resetButton(), Qt::LeftButton);
    EXPECT_EQ(shownSections(), (std::vector<int>{1, 2}));

    const std::vector<std::pair<int, std::vector<int>>> hidden{
        {1, {3, 4, 5, 6, 7, 8, 9, 10}}, {5, {1, 2, 3, 4, 5, 6, 7, 8}}, {0, {}}, {6, {}}};
    for (const auto& [channel, sections] : hidden)
        EXPECT_EQ(MVLevelsAdjustmentController::hiddenSections(channel), sections) << channel;
}

// The Colour Balance panel shows the chosen tone range's sliders only: a
// shadows value typed while Shadows is chosen stays in force after Midtones is
// chosen, and Ok bakes both ranges' values with the luminance kept.
TEST_F(MVBigDockAdjustmentControllerTest, ColorBalanceShowsTheChosenRangeAndKeepsTheOthers) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivColorBalanceAdjustment")));
    dock->showPanelForTool(quickTool);
    auto* panel = dynamic_cast<MVColorBalanceAdjustmentController*>(dock->adjustmentPanel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Color Balance"));
    QComboBox* range = panel->rangeComboBox();
    ASSERT_TRUE(range);
    ASSERT_EQ(range->count(), 3) << "Shadows, Midtones and Highlights, not All";
    EXPECT_EQ(range->itemText(0), QStringLiteral("Shadows"));
    const auto shown = [panel] {
        std::vector<int> sections;
        for (int index = 0; index <= 4; ++index)
            if (panel->section(index) && panel->section(index)->isVisibleTo(panel)) sections.push_back(index);
        return sections;
    };
    EXPECT_EQ(range->currentText(), QStringLiteral("Midtones"));
    EXPECT_EQ(shown(), (std::vector<int>{0, 2, 4}));
    range->setCurrentIndex(0);
    const auto values = edit().activeQuickAdjustment()->properties();
    EXPECT_EQ(values->integerForKey(QStringLiteral("range")), 1);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 4}));
    type(panel->spinBoxForKey(QStringLiteral("shaCyanRed")), "100");
    range->setCurrentIndex(1);
    EXPECT_EQ(shown(), (std::vector<int>{0, 2, 4}));
    EXPECT_FALSE(panel->spinBoxForKey(QStringLiteral("shaCyanRed"))->isVisibleTo(panel));
    type(panel->spinBoxForKey(QStringLiteral("midYellowBlue")), "-60");
    ASSERT_TRUE(panel->checkBoxForKey(QStringLiteral("preserveLuminosity")));
    panel->checkBoxForKey(QStringLiteral("preserveLuminosity"))->click();
    EXPECT_FLOAT_EQ(values->floatForKey(QStringLiteral("shaCyanRed")), 100) << "hidden, still in force";
    EXPECT_TRUE(values->boolForKey(QStringLiteral("preserveLuminosity")));
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    ASSERT_FALSE(edit().isQuickAdjusting());
    std::vector<uint8_t> expected;
    for (std::size_t i = 0; i < original.size(); i += 4) {
        const auto out = tonecolor::colorBalance({original[i] / 255.0, original[i + 1] / 255.0, original[i + 2] / 255.0},
                                                 {{100, 0, 0}, {0, 0, -60}, {}}, true);
        for (double v : out) expected.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        expected.push_back(original[i + 3]);
    }
    EXPECT_TRUE(testsupport::pixelBytesNear(layerPixels(), expected, kWidth, kHeight, 4, 1));

    const std::vector<std::pair<int, std::vector<int>>> hidden{{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}, {0, {}}, {4, {}}};
    for (const auto& [value, sections] : hidden)
        EXPECT_EQ(MVColorBalanceAdjustmentController::hiddenSections(value), sections) << value;
}

// The markers of a black level 0 and a white level 255 sit at the picture's
// left edge and at width − 1; they follow the values.
TEST_F(MVBigDockAdjustmentControllerTest, HistogramMarkersSitAtTheirValues) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    ASSERT_TRUE(levelsPanel());
    MVHistogramTableViewCell* master = levelsPanel()->histogramCell(1);
    ASSERT_TRUE(master);
    master->resize(286, MVHistogramTableViewCell::kCellHeight);
    EXPECT_EQ(master->imageRect().width(), 256);
    EXPECT_DOUBLE_EQ(master->markerX(0), 0);
    EXPECT_DOUBLE_EQ(master->markerX(1), 255);
    EXPECT_FALSE(master->histogramImage().isNull());
    type(levelsPanel()->spinBoxForKey(QStringLiteral("whiteLevel")), "51");
    EXPECT_DOUBLE_EQ(master->markerX(1), 51);
}

// The red histogram as the panel paints it: the layer's reds are 0, 8, ... 248,
// each in the same number of pixels, so each is one full-height red column of
// the picture's 256, scaled without smoothing to the cell's picture area, on
// the dark ground everywhere else. Columns that may show either a bar or the
// ground, and the two marker columns (black and white level), are left out.
TEST_F(MVBigDockAdjustmentControllerTest, RedHistogramIsPaintedAsOneFullBarPerRed) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    ASSERT_TRUE(levelsPanel());
    MVHistogramTableViewCell* red = levelsPanel()->histogramCell(2);
    ASSERT_TRUE(red);
    const QImage grabbed = red->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    const QRect area = red->imageRect();
    ASSERT_GT(area.width(), 0);
    const QImage painted = grabbed.copy(area);
    ASSERT_EQ(painted.size(), area.size());
    const int width = area.width();
    std::vector<uint8_t> actual, expected;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < width; ++x) {
            // The picture's columns this one may show: known when all are bars or none is.
            const int from = x * 256 / width, to = ((x + 1) * 256 - 1) / width;
            bool same = true;
            for (int v = from; v <= to; ++v) same = same && (v % 8 == 0) == (from % 8 == 0);
            const bool known = same && x != 0 && x != width - 1;
            const uint8_t* shown = painted.constScanLine(y) + x * 4;
            actual.insert(actual.end(), shown, shown + 4);
            if (!known)
                expected.insert(expected.end(), shown, shown + 4);
            else if (from % 8 == 0)
                expected.insert(expected.end(), {204, 50, 50, 255});
            else
                expected.insert(expected.end(), {38, 38, 38, 255});
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, width, area.height(), 4, 1));
}

// Held down, Show/Hide shows the layer without the adjustment; released, with it.
TEST_F(MVBigDockAdjustmentControllerTest, ShowHideHeldDownShowsTheLayerWithoutTheAdjustment) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    MVBigDockAdjustmentController* panel = dock->adjustmentPanel();
    ASSERT_TRUE(panel);
    const auto node = edit().activeQuickAdjustment()->adjustmentNode();
    ASSERT_TRUE(node);
    QTest::mousePress(panel->showButton(), Qt::LeftButton);
    EXPECT_TRUE(node->operationBak()) << "the adjustment's operation set aside";
    // Released outside the button.
    QTest::mouseRelease(panel->showButton(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(node->operationBak());
}

// Invert has no panel: the dock shows none; any other tool, or no edit, shows none either.
TEST_F(MVBigDockAdjustmentControllerTest, NoPanelWithoutAnEditWithAPanel) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivInvertAdjustment")));
    dock->showPanelForTool(quickTool);
    EXPECT_FALSE(dock->panel());
    dock->showPanelForTool(layerTool);
    EXPECT_FALSE(dock->panel());
}

}  // namespace

namespace {

// The panel's title and row labels are light, to read on the dark dock.
TEST_F(MVBigDockAdjustmentControllerTest, LabelsAreLightOnTheDarkDock) {
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    dock->showPanelForTool(quickTool);
    ASSERT_TRUE(levelsPanel());
    const auto labels = levelsPanel()->findChildren<QLabel*>();
    ASSERT_GT(labels.size(), 1);
    for (const QLabel* label : labels)
        EXPECT_GT(label->palette().color(label->foregroundRole()).lightnessF(), 0.6) << label->text().toStdString();
}

}  // namespace
