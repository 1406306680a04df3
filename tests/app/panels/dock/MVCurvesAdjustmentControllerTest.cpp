// The Curves panel through its real widgets: presses on the editor grab, add
// or let go of points by their distance, dragged points stop short of their
// neighbours or are dropped out, the channel choice picks the edited curve,
// and Ok bakes the curves.
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/dock/MVCurveEditorView.h"
#include "app/panels/dock/MVCurveWithHistogramCell.h"
#include "app/panels/dock/MVCurvesAdjustmentController.h"

#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivCurvesAdjustment.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 8;
constexpr int kSide = 400;
constexpr double kMargin = 20;

class MVCurvesAdjustmentControllerTest : public DocumentGraphTest {
protected:
    MVCurvesAdjustmentControllerTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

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
        tool = std::static_pointer_cast<KivQuickAdjustmentTool>(KivQuickAdjustmentTool::itemClass().instantiate());
        dock = std::make_unique<MVBigDockRootController>();
        dock->show();
        ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivCurvesAdjustment")));
        dock->showPanelForTool(tool);
        panel = dynamic_cast<MVCurvesAdjustmentController*>(dock->adjustmentPanel());
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->curveCell());
        dock->resize(kSide + 200, kSide + 200);
        QCoreApplication::processEvents();
        editor = panel->curveCell()->editor();
        ASSERT_EQ(editor->width(), kSide) << "square";
        ASSERT_EQ(editor->height(), kSide);
        EXPECT_EQ(editor->x() * 2 + kSide, panel->curveCell()->width()) << "centred";
    }
    void TearDown() override {
        dock.reset();
        KivAdjustmentEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    KivAdjustmentEdit& edit() { return KivAdjustmentEdit::shared(); }
    std::shared_ptr<KivCurvePresetItem> curve() const { return editor->activeCurve(); }
    // The editor point of a curve-space location.
    static QPoint at(double x, double y) {
        const double area = kSide - 2 * kMargin;
        return QPoint(int(std::lround(kMargin + area * x)), int(std::lround(kMargin + area * (1 - y))));
    }
    void press(QPoint p) { QTest::mousePress(editor, Qt::LeftButton, {}, p); }
    void move(QPoint p) { QTest::mouseMove(editor, p); }
    void release(QPoint p) { QTest::mouseRelease(editor, Qt::LeftButton, {}, p); }

    std::shared_ptr<KivLayer3> layer;
    std::vector<uint8_t> original;
    std::shared_ptr<KivQuickAdjustmentTool> tool;
    std::unique_ptr<MVBigDockRootController> dock;
    MVCurvesAdjustmentController* panel = nullptr;
    MVCurveEditorView* editor = nullptr;
};

TEST_F(MVCurvesAdjustmentControllerTest, PressesGrabAddOrLetGoByDistance) {
    EXPECT_EQ(MVCurveWithHistogramCell::cellHeight(false), 400);
    EXPECT_EQ(MVCurveWithHistogramCell::cellHeight(true), 220);
    EXPECT_EQ(panel->curveCell()->imageRect(), editor->geometry().adjusted(20, 20, -20, -20))
        << "the picture under the curve area";
    ASSERT_TRUE(curve());
    // 23.5 points from the corner point, along the curve: neither grabbed nor added.
    const double off = 23.5 / std::sqrt(2) / (kSide - 2 * kMargin);
    press(at(off, off));
    release(at(off, off));
    EXPECT_EQ(curve()->points().size(), 2u);
    EXPECT_FALSE(curve()->activePoint());
    // 21 points away: grabbed.
    const double near = 21 / std::sqrt(2) / (kSide - 2 * kMargin);
    press(at(near, near));
    EXPECT_EQ(curve()->activePoint(), curve()->points().front());
    release(at(near, near));
    // On the curve, far from both points: a point added there, active after release.
    press(at(0.5, 0.5));
    release(at(0.5, 0.5));
    ASSERT_EQ(curve()->points().size(), 3u);
    EXPECT_EQ(curve()->activePoint(), curve()->points()[1]);
    EXPECT_NEAR(curve()->points()[1]->cgPoint().x, 0.5, 1.0 / 255);
    // Off the curve and away from the points: the active point is let go.
    press(at(0.2, 0.8));
    release(at(0.2, 0.8));
    EXPECT_FALSE(curve()->activePoint());
    EXPECT_EQ(curve()->points().size(), 3u);
}

TEST_F(MVCurvesAdjustmentControllerTest, DraggedPointsStopShortHideAndComeBack) {
    press(at(0.5, 0.5));
    // Onto the right end: stopped 1/255 short of it.
    move(at(1.2, 0.7));
    EXPECT_FLOAT_EQ(float(curve()->points()[1]->cgPoint().x), 254 / 255.0f);
    // Out past the left edge by more than half the area: hidden, then back in.
    move(at(-0.6, 0.5));
    EXPECT_EQ(curve()->hiddenPoint(), curve()->points()[1]);
    move(at(0.3, 0.4));
    EXPECT_FALSE(curve()->hiddenPoint());
    release(at(0.3, 0.4));
    ASSERT_EQ(curve()->points().size(), 3u);
    EXPECT_NEAR(curve()->points()[1]->cgPoint().x, 0.3, 1.0 / 255);
    // Out again and released there: deleted.
    press(at(0.3, 0.4));
    move(at(0.5, 1.7));
    release(at(0.5, 1.7));
    EXPECT_EQ(curve()->points().size(), 2u);
    EXPECT_FALSE(curve()->activePoint());
    // An end point dragged out is never dropped.
    press(at(1, 1));
    move(at(3, 3));
    release(at(3, 3));
    EXPECT_EQ(curve()->points().size(), 2u);
}

// The channel choice edits the red curve; the corner point pulled down to
// half makes red half as bright, and Ok bakes it.
TEST_F(MVCurvesAdjustmentControllerTest, ChannelChoiceEditsThatCurveAndOkBakesIt) {
    QComboBox* channel = panel->channelComboBox();
    ASSERT_EQ(channel->count(), 5) << "alpha in the quick form";
    channel->setCurrentIndex(1);
    const auto adjustment = std::dynamic_pointer_cast<KivCurvesAdjustment>(edit().activeQuickAdjustment());
    ASSERT_TRUE(adjustment);
    EXPECT_EQ(adjustment->properties()->integerForKey(QStringLiteral("channel")), 2);
    EXPECT_EQ(curve(), adjustment->curveMulti()->curves()[1]);
    press(at(1, 1));
    move(at(1, 0.5));
    release(at(1, 0.5));
    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    EXPECT_TRUE(adjustment->curveMulti()->curves()[1]->isIdentityCurve());
    EXPECT_EQ(channel->currentIndex(), 0) << "reset chooses the master curve";
    channel->setCurrentIndex(1);
    EXPECT_EQ(curve(), adjustment->curveMulti()->curves()[1]) << "the new set's red curve";
    press(at(1, 1));
    move(at(1, 0.5));
    release(at(1, 0.5));
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    ASSERT_FALSE(edit().isQuickAdjusting());
    const auto region = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
    const auto after = pixelsOf(*region);
    region->cleanup();
    for (std::size_t i = 0; i < after.size(); i += 4) {
        EXPECT_NEAR(after[i], std::lround(original[i] * 128 / 255.0), 1) << i;
        EXPECT_EQ(after[i + 1], original[i + 1]);
    }
}

}  // namespace
