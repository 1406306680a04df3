// The filter panel through its buttons and rows: the value typed reaches the
// filter, Ok applies it once, Cancel leaves the layer alone, and nothing the
// panel offers starts a second apply while one runs.
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVBigDockRootController.h"

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterPreview.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/app/panels/dock/TypedKeyByKey.h"
#include "tests/engine/adjustments/DocumentComposite.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "tests/support/ImageComparison.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Drives a live filter panel with synthetic mouse and key events over a one-layer document. SetUp
// fills the layer with a known picture, starts a Gaussian blur in the shared KivFilterEdit and
// then builds the panel, so each test begins with a filter running. Tests change values through
// the widgets and read the outcome from the running filter, the document composite or the layer's
// own pixels. Applying is queued on MainQueue, so a test has to drain it before the layer's pixels
// can be compared.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

class MVBigDockFilterControllerTest : public DocumentCompositeTest {
protected:
    // The document has the same size as the layer, so composite, layer and reference image line up
    // pixel for pixel.
    MVBigDockFilterControllerTest() : DocumentCompositeTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentCompositeTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        // The edit is one shared object that outlives a test, so it is reset here and again in
        // TearDown to keep one test's filter out of the next.
        KivFilterEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Rows are appended one after another, x innermost, to match the stride given to
                // the load: 40 * 4 = 160 bytes a row, 4800 in all. Alpha is 255 here and in the
                // expected images, so the two can be compared on all four channels.
                const Pixel p = picture(x, y);
                original.insert(original.end(), {p[0], p[1], p[2], 255});
            }
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(original.data(), 5, CGSizeMake(kWidth, kHeight),
                                                              kWidth * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        // startFilter is handed the image and no layer, so the layer has to be attached and made
        // active before the filter starts.
        image->activateMerger(layer);
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivGaussianBlurFilter"), true));
        panel = std::make_unique<MVBigDockFilterController>();
        panel->show();
    }
    void TearDown() override {
        // The panel goes first, while the filter edit it was built on still has its state; the
        // layer and the base fixture's document follow.
        panel.reset();
        KivFilterEdit::shared().reset();
        layer.reset();
        DocumentCompositeTest::TearDown();
    }

    std::vector<uint8_t> layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        // The pixels are copied out before cleanup, so the returned bytes do not depend on the
        // region.
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    // Selecting everything makes the typed text replace the old value instead of being inserted
    // into it, and Return commits it. The ASSERT leaves this helper alone, not the calling test,
    // so callers still check the filter's radius themselves.
    void typeRadius(const char* text) {
        QDoubleSpinBox* box = panel->radiusSpinBox();
        ASSERT_TRUE(box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Gives null when no filter is active or the active one is of another class, so tests assert
    // it before use.
    std::shared_ptr<KivGaussianBlurFilter> blur() const {
        return std::dynamic_pointer_cast<KivGaussianBlurFilter>(KivFilterEdit::shared().activeFilterable());
    }

    std::shared_ptr<KivLayer3> layer;
    std::vector<uint8_t> original;
    // Held by pointer so that TearDown can destroy it ahead of the rest of the fixture.
    std::unique_ptr<MVBigDockFilterController> panel;
};

TEST_F(MVBigDockFilterControllerTest, RadiusTypedThenOkBlursTheLayerOnce) {
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Gaussian Blur"));
    EXPECT_EQ(panel->edgeModeComboBox()->currentText(), QStringLiteral("Clamp"));
    typeRadius("5");
    ASSERT_TRUE(blur());
    EXPECT_DOUBLE_EQ(blur()->radius(), 5.0);
    // The panel as shown, kept beside the test's log.
    EXPECT_TRUE(panel->grab().save(QStringLiteral("DockGaussianBlurPanel.png")));

    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    // The apply runs a tile per turn: Ok, Reset and the rows change nothing meanwhile.
    const auto running = blur();
    // The shared pointer taken above keeps this filter readable whatever the edit does with it. If
    // the apply had already finished here, the clicks below would prove nothing, hence the ASSERT.
    ASSERT_TRUE(running && KivFilterEdit::shared().isFiltering());
    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    typeRadius("9");
    // Had the 9 got through, tiles still waiting would be blurred with a different radius from
    // those already done.
    EXPECT_DOUBLE_EQ(running->radius(), 5.0);
    // Runs the remaining tiles; until then the layer may be partly blurred.
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    const auto expected = blurReference(
        [](int x, int y) {
            const Pixel p = picture(x, y);
            return Pixel{p[0], p[1], p[2], 255};
        },
        kWidth, kHeight, 5.0f);
    // Each channel may differ by 1 from the reference, which leaves room for rounding.
    EXPECT_TRUE(testsupport::rgbaImagesNear("DockGaussianBlur5", layerPixels(), expected, kWidth, kHeight, 1));
    // Ok was clicked twice, so a second apply let through would show up as a count of 2.
    EXPECT_EQ(image->undoManager()->undoCount(), 1u) << "one apply, one step";
}

// A decimal typed key by key keeps every key: the text under the cursor is
// never put back while typing, and the filter and its preview get 2.5.
TEST_F(MVBigDockFilterControllerTest, DecimalTypedKeyByKeyReachesTheFilterAndThePreview) {
    QDoubleSpinBox* box = panel->radiusSpinBox();
    ASSERT_TRUE(box);
    typeKeyByKeyThenReturn(box, "2.5");
    ASSERT_TRUE(blur());
    EXPECT_DOUBLE_EQ(blur()->radius(), 2.5);
    EXPECT_DOUBLE_EQ(box->value(), 2.5);

    const auto expected = blurReference(
        [](int x, int y) {
            const Pixel p = picture(x, y);
            return Pixel{p[0], p[1], p[2], 255};
        },
        kWidth, kHeight, 2.5f);
    // Ok is not pressed in this test, so the blur seen in the composite has to come from the
    // preview.
    EXPECT_TRUE(testsupport::rgbaImagesNear("DockGaussianBlurTypedPreview", documentComposite(*image, kWidth, kHeight),
                                            expected, kWidth, kHeight, 1));
}

TEST_F(MVBigDockFilterControllerTest, ResetGivesTheDefaultsBackAndCancelLeavesTheLayer) {
    typeRadius("12");
    // setCurrentIndex sends currentIndexChanged but not activated, so the panel must follow the
    // former for this to reach the filter. Index 0 gives mode 1; Reset below has to bring back
    // mode 2.
    panel->edgeModeComboBox()->setCurrentIndex(0);
    ASSERT_TRUE(blur());
    EXPECT_EQ(blur()->edgeMode(), 1);
    QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(blur()->radius(), KivGaussianBlurFilter::kDefaultRadius);
    EXPECT_EQ(blur()->edgeMode(), 2);
    EXPECT_DOUBLE_EQ(panel->radiusSpinBox()->value(), KivGaussianBlurFilter::kDefaultRadius);

    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    // Compared byte for byte, without the tolerance used for blurred images, because a cancelled
    // filter must not write to the layer at all.
    EXPECT_EQ(layerPixels(), original);
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
}

// The dock shows the filter panel for the filter tool while a filter runs,
// and nothing for no tool or once the filter has ended.
TEST_F(MVBigDockFilterControllerTest, TheDockShowsThePanelOfTheFilterToolWhileAFilterRuns) {
    // This dock makes its own panel beside the fixture's; both work on the one filter started in
    // SetUp.
    MVBigDockRootController dock;
    const auto tool = std::static_pointer_cast<KivFilterTool>(KivFilterTool::itemClass().instantiate());
    ASSERT_TRUE(tool);
    dock.showPanelForTool(tool);
    ASSERT_TRUE(dock.filterPanel());
    EXPECT_EQ(dock.filterPanel()->titleLabel()->text(), QStringLiteral("Gaussian Blur"));
    dock.showPanelForTool(nullptr);
    EXPECT_FALSE(dock.filterPanel());

    dock.showPanelForTool(tool);
    ASSERT_TRUE(dock.filterPanel());
    QTest::mouseClick(dock.filterPanel()->cancelButton(), Qt::LeftButton);
    // The queue is not drained after Cancel, so the filter must already count as ended when the
    // click returns.
    dock.showPanelForTool(tool);
    EXPECT_FALSE(dock.filterPanel()) << "no filter runs";
}

}  // namespace

namespace {

// Held down, Show/Hide shows the layer's own pixels; released, even outside
// the button, the filter's again.
TEST_F(MVBigDockFilterControllerTest, ShowHideHeldDownShowsTheUnfilteredLayer) {
    const auto preview = KivFilterEdit::shared().activeFilterable()->preview();
    ASSERT_TRUE(preview) << "the blur is shown live";
    ASSERT_FALSE(preview->isPreviewHidden());
    QTest::mousePress(panel->showButton(), Qt::LeftButton);
    EXPECT_TRUE(preview->isPreviewHidden());
    // Qt sends clicked only for a release inside the button, so a panel relying on that signal
    // would leave the preview hidden here.
    QTest::mouseRelease(panel->showButton(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(preview->isPreviewHidden());
}

}  // namespace
