// The sharpen and edge filters' panels through their real widgets: each shows
// its values, a value typed reaches the filter (per cent as a fraction), a
// switch turns on, and Reset gives the defaults back.
#include "app/panels/dock/MVBigDockFilterController.h"

#include "engine/adjustments/KivEdgeDetectFilter.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivUnsharpMaskFilter.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

// Small enough for the gradient in SetUp to fit in a byte: the last column gives 39 * 6 = 234 and
// the last row 29 * 8 = 232. A width above 43 or a height above 32 would wrap past 255.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

class MVSharpenFilterPanelsTest : public DocumentGraphTest {
protected:
    MVSharpenFilterPanelsTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    // The filters are registered before a test starts one by its class name. The filter edit is
    // shared by the whole process, so it is reset here in case an earlier test left a run open.
    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> pixels;
        // Rows from the top index on, four bytes a pixel, which makes 40 * 30 * 4 = 4800 bytes.
        // Red grows along x and green along y, so neighbouring pixels differ and the filters have
        // something to work on.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.insert(pixels.end(), {uint8_t(x * 6), uint8_t(y * 8), 90, 255});
        // The row length passed is kWidth * 4 = 160 bytes with no padding, which must match how
        // the loop above packed the pixels.
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                              kWidth * 4, 4, CGPointZero);
        // Attached at the index equal to the present count, that is after the last one, and only
        // then made active.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    // The reverse of SetUp: the filter run goes first, then the layer, and the document of the
    // base class last.
    void TearDown() override {
        KivFilterEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Selecting the whole text first makes the keys replace the old value instead of adding to it.
    // Return then commits the number.
    static void type(QDoubleSpinBox* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Filled and attached in SetUp, and let go in TearDown before the base class takes its
    // document down.
    std::shared_ptr<KivLayer3> layer;
};

// Each pass goes through a whole run: start, check the defaults, change every listed value, Reset,
// check the defaults again, Cancel. A pass has to end with no filter running, since the next one
// starts another on the same image.
TEST_F(MVSharpenFilterPanelsTest, EachPanelShowsTypesAndResetsItsValues) {
    struct Case {
        const char* filterClass;
        const char* title;
        // Numbers are in the units the panel shows, not the filter's own: an amount of 100 here is
        // 100 per cent, which the filter holds as 1.0.
        std::vector<std::pair<const char*, double>> defaults;  // the spin boxes, in order, as shown
        bool edgeMode;
        std::vector<const char*> switches;
    };
    const std::vector<Case> cases = {
        {"KivSharpenFilter", "Sharpen", {{"strength", 50}}, true, {}},
        {"KivUnsharpMaskFilter", "Unsharp Mask", {{"radius", 2}, {"amount", 100}, {"threshold", 0}}, true, {}},
        {"KivHighPassFilter", "High Pass", {{"radius", 20}, {"amount", 100}}, false, {}},
        {"KivEdgeDetectFilter", "Edge Detect", {{"blurRadius", 0}, {"amount", 100}, {"threshold", 0}}, true,
         {"color", "black"}},
        {"KivEmbossFilter", "Emboss", {{"angle", 90}, {"height", 4}, {"amount", 100}}, true, {"color"}},
        {"KivBumpmapFilter", "Bumpmap", {{"angle", 90}, {"height", 4}, {"amount", 100}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filterClass);
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QString::fromUtf8(c.filterClass), true));
        MVBigDockFilterController panel;
        panel.show();
        EXPECT_EQ(panel.titleLabel()->text(), QString::fromUtf8(c.title));
        // The panel gives null when the filter has no edge mode, as for High Pass, so having the
        // combo box at all is what is compared.
        EXPECT_EQ(panel.edgeModeComboBox() != nullptr, c.edgeMode);
        for (const auto& [key, shown] : c.defaults) {
            QDoubleSpinBox* box = panel.spinBox(QString::fromUtf8(key));
            ASSERT_TRUE(box) << key;
            EXPECT_DOUBLE_EQ(box->value(), shown) << key;
            // No row has 30 as a default, so every box really changes here and Reset has to bring
            // each one back.
            type(box, "30");
            // Reads the box after Return, which would show a value that was clamped, rounded or
            // put back by the panel.
            EXPECT_DOUBLE_EQ(box->value(), 30) << key;
        }
        for (const char* key : c.switches) {
            QCheckBox* box = panel.checkBox(QString::fromUtf8(key));
            ASSERT_TRUE(box) << key;
            // Must start off, because the click only toggles: a switch already on would be turned
            // off by it.
            EXPECT_FALSE(box->isChecked()) << key;
            box->click();
            EXPECT_TRUE(box->isChecked()) << key;
        }
        QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
        // Checked only after all values were changed and Reset was clicked once, so one click has
        // to restore the whole panel.
        for (const auto& [key, shown] : c.defaults)
            EXPECT_DOUBLE_EQ(panel.spinBox(QString::fromUtf8(key))->value(), shown) << key;
        for (const char* key : c.switches) EXPECT_FALSE(panel.checkBox(QString::fromUtf8(key))->isChecked()) << key;
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
        // Lets queued work finish before asking whether the run is over.
        MainQueue::shared().drain();
        EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    }
}

// The amount typed in per cent reaches the filter as a fraction, the threshold whole.
TEST_F(MVSharpenFilterPanelsTest, UnsharpMaskValuesReachTheFilter) {
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivUnsharpMaskFilter"), true));
    // The edit hands out the general filter type. The cast gives null if another class was
    // started, and the assertion below stops the test there.
    const auto filter = std::dynamic_pointer_cast<KivUnsharpMaskFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(filter);
    MVBigDockFilterController panel;
    panel.show();
    type(panel.spinBox(QStringLiteral("amount")), "250");
    type(panel.spinBox(QStringLiteral("threshold")), "12");
    // 250 per cent is 250 / 100 = 2.5, while the threshold of 12 below is passed on undivided.
    EXPECT_DOUBLE_EQ(filter->amount(), 2.5);
    EXPECT_DOUBLE_EQ(filter->threshold(), 12);
    // Also writes a picture of the panel to the working directory, so the test needs to be able to
    // write there.
    EXPECT_TRUE(panel.grab().save(QStringLiteral("DockUnsharpMaskPanel.png")));
    // The queue is not drained here, as nothing more is checked. TearDown resets the shared edit.
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
}

// The edge detection's switches reach the filter.
TEST_F(MVSharpenFilterPanelsTest, EdgeDetectSwitchesReachTheFilter) {
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivEdgeDetectFilter"), true));
    const auto filter = std::dynamic_pointer_cast<KivEdgeDetectFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(filter);
    MVBigDockFilterController panel;
    panel.show();
    // Only this one switch is clicked, so the colour switch staying off shows that the two are not
    // mixed up.
    panel.checkBox(QStringLiteral("black"))->click();
    EXPECT_TRUE(filter->black());
    EXPECT_FALSE(filter->color());
    EXPECT_TRUE(panel.grab().save(QStringLiteral("DockEdgeDetectPanel.png")));
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
}

}  // namespace
