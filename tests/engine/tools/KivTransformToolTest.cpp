/*
 * Checks how the transform tool is allowed to start, how an edit is applied or dropped, and how
 * keys reach it. The fixture builds the tool but leaves the null tool active, so a test that needs
 * a running edit first makes the tool active in the container. The edit itself lives on the image,
 * or on its selection in selection-only mode: tests set a transform there and then send the tool a
 * key. Results are read back from the undo manager, the layer's pixels, the selection bounds and
 * the alert titles gathered by the fixture.
 */
#include "engine/tools/KivTransformTool.h"

#include "tests/engine/brush/DrawableTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivNullTool.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

namespace {

// A transform tool whose nudges are counted.
class CountingTransformTool : public KivTransformTool {
public:
    qint64 type() const override { return 12; }
    void moveUp() override { nudges << "up"; }
    void moveUpMore() override { nudges << "up more"; }
    void moveDown() override { nudges << "down"; }
    void moveDownMore() override { nudges << "down more"; }
    void moveRight() override { nudges << "right"; }
    void moveRightMore() override { nudges << "right more"; }
    void moveLeft() override { nudges << "left"; }
    void moveLeftMore() override { nudges << "left more"; }
    // The overrides only append here and move nothing, so a test can tell which nudge a key was
    // sent to, and how many times.
    QStringList nudges;

protected:
    // KivPresetItem::make constructs the tool, and the constructor is protected, so it needs this
    // access.
    friend class KivPresetItem;
    CountingTransformTool() = default;
};

// A 32 × 24 document with one opaque grey layer, selected, under the null tool.
class KivTransformToolTest : public DrawableTest {
protected:
    // Static constants, because the constructor passes them to the base class before the fixture's
    // own members exist.
    static constexpr int W = 32, H = 24;
    KivTransformToolTest() : DrawableTest(CGSizeMake(W, H)) {}

    void SetUp() override {
        DrawableTest::SetUp();
        layer = attachedLayer(Color::colorWithRed(0.5, 0.5, 0.5, 1));
        image->activateMerger(layer);
        tools.start(image);
        previous = KivPresetItem::make<KivNullTool>();
        // Gives the container an active tool other than the one under test, so that leaving the
        // transform tool can be seen as a change of active tool.
        tools.container->setActiveTool(previous);
        tool = KivPresetItem::make<CountingTransformTool>();
        // The callback captures the fixture, so TearDown has to remove the observer before the
        // fixture is destroyed.
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification& n) {
                                                             alerts << n.object().toMap().value(QStringLiteral("title")).toString();
                                                         });
    }

    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        // The arrow test leaves its own modifier source installed; without this reset it would
        // carry over into later tests.
        KivModifierKeys::reset();
        tool.reset();
        tools.stop();
        DrawableTest::TearDown();
    }

    // Registration is off while the mask is set, so the selection adds no undo step and the names
    // a test reads come from the tool. The disable and enable calls must stay paired.
    void select(CGRect rect) {
        image->undoManager()->disableUndoRegistration();
        image->selectable()->selectRectangle(rect);
        image->undoManager()->enableUndoRegistration();
    }

    // Reads the whole layer back as bytes, four to a pixel with alpha last, so index 3 is the
    // alpha of the top-left pixel. The bytes are taken out before the storage is cleaned up.
    std::vector<uint8_t> layerPixels() {
        const auto ram = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        auto pixels = pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }

    PaintingToolsSupport tools;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivToolInterface> previous;
    std::shared_ptr<CountingTransformTool> tool;
    QStringList alerts;
};

// Empty content is told before a lock; a selection's bounds stand in for the
// layers'; selection-only mode never refuses.
TEST_F(KivTransformToolTest, CanActivateRefusesInItsOrder) {
    const QString empty = QStringLiteral("Select not empty content");
    const QString locked = QStringLiteral("Unlock selected layers");
    const QString noLayer = QStringLiteral("Select raster/text layers, or group containing them");
    struct Case {
        const char* name;
        bool emptyLayer, lockLayer, selection, deselectLayers, selectionOnly;
        // The alert text also gives the expected result: an empty string means canActivate()
        // returns true and posts nothing.
        QString alert;  // empty: activation allowed
    };
    // The rows overlap on purpose. The second is both empty and locked yet expects only the empty
    // alert, which fixes the order of the checks; the fourth has the same empty layer but passes
    // because of its selection.
    const Case cases[] = {
        {"content", false, false, false, false, false, {}},
        {"empty and locked", true, true, false, false, false, empty},
        {"locked", false, true, false, false, false, locked},
        {"a selection over transparent pixels", true, false, true, false, false, {}},
        {"a selection and no layer", false, false, true, true, false, noLayer},
        {"selection only, nothing at all", true, true, false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        // A new layer for each row, so a lock set by an earlier row is not on the layer being
        // tested.
        layer = attachedLayer(c.emptyLayer ? Color::clearColor() : Color::colorWithRed(0.5, 0.5, 0.5, 1));
        image->activateMerger(layer);
        if (c.lockLayer) layer->lockPosition();
        if (c.selection) select(CGRectMake(2, 2, 8, 8));
        if (c.deselectLayers) image->deselectLayers();
        // The tool is shared by all rows, so the mode is set each time, even when false.
        tool->setTransformSelectionOnly(c.selectionOnly);
        EXPECT_EQ(tool->canActivate(), c.alert.isEmpty());
        EXPECT_EQ(alerts, c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
        // Clears the selection before the next row, since a leftover one would change the outcome
        // of the empty-layer checks.
        image->undoManager()->disableUndoRegistration();
        image->selectable()->deselect();
        image->undoManager()->enableUndoRegistration();
    }
}

TEST_F(KivTransformToolTest, ReturnAppliesOneStepAndGoesBack) {
    tools.container->setActiveTool(tool);
    ASSERT_TRUE(image->isTransforming());
    EXPECT_EQ(tool->requiredLayerMode(), 3);
    EXPECT_EQ(tool->transformInterpolation(), 2) << "linear by default";
    EXPECT_EQ(KivTransformToolInterface::activeTransformTool(), tool);
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeTranslation(5, 0));
    // Counted after activation and after the transform is set, so the difference below belongs to
    // the Done key alone.
    const std::size_t before = image->undoManager()->undoCount();
    EXPECT_TRUE(tool->keyDown(KivTransformTool::DoneKey));
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains(QStringLiteral("Transform")));
    EXPECT_NE(tools.container->activeTool(), tool) << "the registry went back to another tool";
    EXPECT_FALSE(image->isTransforming()) << "leaving the tool ended the edit";
    EXPECT_EQ(layer->transformable(), nullptr);
    // A shift of 5 pixels to the right empties columns 0 to 4, so the alpha of pixel (0, 0) drops
    // from opaque to 0.
    EXPECT_EQ(layerPixels()[3], 0) << "the layer moved right, leaving its first columns clear";
}

TEST_F(KivTransformToolTest, EscapeLeavesWithoutApplying) {
    // Taken before activation, so the final comparison also covers anything that starting the edit
    // might do to the pixels.
    const auto original = layerPixels();
    tools.container->setActiveTool(tool);
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeTranslation(5, 0));
    const std::size_t before = image->undoManager()->undoCount();
    EXPECT_TRUE(tool->keyDown(KivTransformTool::CancelKey));
    EXPECT_EQ(image->undoManager()->undoCount(), before);
    EXPECT_NE(tools.container->activeTool(), tool) << "the registry went back to another tool";
    EXPECT_FALSE(image->isTransforming());
    EXPECT_EQ(layerPixels(), original);
}

TEST_F(KivTransformToolTest, SelectionOnlyTransformsTheMask) {
    select(CGRectMake(2, 2, 8, 8));
    const auto original = layerPixels();
    // Set before the tool becomes active, because the mode decides whether activation starts the
    // edit on the selection or on the layers.
    tool->setTransformSelectionOnly(true);
    EXPECT_EQ(tool->requiredLayerMode(), 0);
    tools.container->setActiveTool(tool);
    ASSERT_TRUE(image->select()->isTransforming());
    image->select()->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeTranslation(10, 4));
    EXPECT_TRUE(tool->keyDown(KivTransformTool::DoneKey));
    EXPECT_TRUE(image->undoManager()->undoActionName().contains(QStringLiteral("Transform Selection")));
    EXPECT_FALSE(image->select()->isTransforming());
    // The 8 × 8 mask at (2, 2) moved by (10, 4) lands at (12, 6) with its size unchanged.
    EXPECT_TRUE(CGRectEqualToRect(image->selectable()->contentBoundsInDocumentSpace(), CGRectMake(12, 6, 8, 8)));
    EXPECT_EQ(layerPixels(), original) << "the layer stays";
}

TEST_F(KivTransformToolTest, ArrowsNudgeFurtherWithShift) {
    struct Case {
        int key;
        bool shift;
        const char* nudge;
    };
    const Case cases[] = {
        {KivTransformTool::UpKey, false, "up"},       {KivTransformTool::UpKey, true, "up more"},
        {KivTransformTool::DownKey, false, "down"},   {KivTransformTool::DownKey, true, "down more"},
        {KivTransformTool::RightKey, false, "right"}, {KivTransformTool::RightKey, true, "right more"},
        {KivTransformTool::LeftKey, false, "left"},   {KivTransformTool::LeftKey, true, "left more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nudge);
        // keyDown() receives only the key code, so Shift has to come from this source. The flag is
        // captured by value because the source stays installed after the loop's case is gone.
        KivModifierKeys::setSource([shift = c.shift] { return shift ? std::int64_t(KivModifierKeys::Shift) : std::int64_t(0); });
        tool->nudges.clear();
        EXPECT_TRUE(tool->keyDown(c.key));
        // Comparing the whole list also catches a key that nudges twice or triggers both the short
        // and the long move.
        EXPECT_EQ(tool->nudges, QStringList{QString::fromLatin1(c.nudge)});
    }
    EXPECT_FALSE(tool->keyDown(49)) << "other keys are not the tool's";
    const QVariantList commands = tool->keyCommands();
    ASSERT_EQ(commands.size(), 10);
    // Commands are checked by position, so reordering the list breaks these lines even if its
    // contents stay the same.
    EXPECT_EQ(commands[0].toList(), (QVariantList{36, 4, QStringLiteral("Done")}));
    EXPECT_EQ(commands[3].toList(), (QVariantList{126, 0, QStringLiteral("Move Up More")}));
}

}  // namespace
