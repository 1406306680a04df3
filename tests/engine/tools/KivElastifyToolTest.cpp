/*
 * Drives the elastify tool the way a user would, with property changes, key codes and hand-made
 * drag samples, over a small layer painted with a colour pattern. The tests judge the outcome by
 * comparing byte snapshots of two things: the displacement field, which changes with each stroke
 * while the tool is active, and the layer's pixels, which are compared once the tool has been
 * left. Strokes are counted in the tool's temporary undo manager and the applied result in the
 * document's own. Part of the work goes through the main queue, so the tests drain it before
 * reading a result that depends on it. Timer behaviour is stepped with the media clock rather than
 * by waiting.
 */
#include "engine/tools/KivElastifyTool.h"

#include "tests/engine/brush/DrawableTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/document/KivElastifyTrans.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivNullTool.h"
#include "platform/MainQueue.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

// A 64 × 32 document with one picture layer, selected, and the registered tools
// over it; the null tool is active before the elastify tool.
class KivElastifyToolTest : public DrawableTest {
protected:
    static constexpr int W = 64, H = 32;
    KivElastifyToolTest() : DrawableTest(CGSizeMake(W, H)) {}

    void SetUp() override {
        DrawableTest::SetUp();
        layer = attachedLayer();
        const auto tiles = layer->contentBuffer()->bufferInLevel(1);
        const auto ram = tiles->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Red follows x and green follows y without wrapping (63 * 4 = 252, 31 * 8 = 248),
                // so neighbouring pixels differ and a shift in either direction shows up in the
                // bytes.
                uint8_t* p = ram->data8() + y * ram->bytesPerRow() + 4 * x;
                p[0] = uint8_t(x * 4);
                p[1] = uint8_t(y * 8);
                p[2] = uint8_t((x * 5 + y * 9) % 256);
                p[3] = 255;
            }
        tiles->applyRAMStorage(*ram, CGRectMake(0, 0, W, H));
        ram->cleanup();
        image->activateMerger(layer);
        // The reference for the later comparisons, so it has to be read after the pattern is
        // written and before a tool can touch the layer.
        original = layerPixels();
        tools.start(image);
        // Gives the container a tool to fall back to; without it, leaving the elastify tool could
        // not be told from staying in it.
        tools.container->setActiveTool(KivPresetItem::make<KivNullTool>());
        tool = std::dynamic_pointer_cast<KivElastifyTool>(
            KivClassRegistry::shared().classNamed(QStringLiteral("KivElastifyTool"))->instantiate());
        // A fatal failure here keeps the test body from running with a null tool; TearDown still
        // runs, and resetting a null pointer does no harm.
        ASSERT_NE(tool, nullptr);
    }

    void TearDown() override {
        tool.reset();
        tools.stop();
        DrawableTest::TearDown();
    }

    // The mode is set before the tool becomes active, because activation itself may replace it:
    // Remove and Smooth turn into Smudge.
    void activate(int64_t mode = KivElastifyTool::Smudge) {
        tool->properties()->setFloat(float(mode), QStringLiteral("mode"));
        tools.container->setActiveTool(tool);
    }

    std::vector<uint8_t> layerPixels() {
        const auto ram = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        // The bytes are taken out before cleanup, since the storage is not to be read after it.
        auto pixels = pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }

    // Needs the elastify tool to be active: after cancel or Done activeElastifyTrans is null and
    // this would dereference it.
    std::vector<uint8_t> field() { return pixelsOf(*image->activeElastifyTrans()->vectorsStorage()); }

    static std::shared_ptr<KivEvent> sample(CGPoint at, CGPoint previous) {
        auto event = KivEvent::init();
        event->setSnappedLocation(at);
        event->setPrevSnappedLocation(previous);
        return event;
    }

    // A drag along the points, one sample each, then the lift.
    void stroke(std::initializer_list<CGPoint> points) {
        // Reads the first point unchecked, so the list must hold at least one.
        CGPoint previous = *points.begin();
        tool->beginWithEvent(sample(previous, previous));
        for (const CGPoint& p : points) {
            // Compares addresses, not coordinates, so only the first element is skipped and a
            // later point at the same place still sends its own sample.
            if (&p == points.begin()) continue;
            tool->moveWithEvent(sample(p, previous));
            previous = p;
        }
        tool->endWithEvent(sample(previous, previous));
        MainQueue::shared().drain();
    }

    // A missing temporary undo manager counts as no steps, which lets a test ask before anything
    // was recorded.
    std::size_t strokeSteps() const { return tool->tempUndoManager() ? tool->tempUndoManager()->undoCount() : 0; }

    PaintingToolsSupport tools;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivElastifyTool> tool;
    std::vector<uint8_t> original;
};

TEST_F(KivElastifyToolTest, ActivatingAttachesTheFieldAndLeavesRemoveAndSmooth) {
    struct Case {
        int64_t mode, active;
    };
    for (const Case c : {Case{KivElastifyTool::Remove, KivElastifyTool::Smudge},
                         Case{KivElastifyTool::Smooth, KivElastifyTool::Smudge},
                         Case{KivElastifyTool::Shrink, KivElastifyTool::Shrink}}) {
        activate(c.mode);
        EXPECT_EQ(tool->mode(), c.active) << c.mode;
        EXPECT_NE(image->activeElastifyTrans(), nullptr);
        EXPECT_FALSE(tool->saveAllowed());
        // Detaches the field again, so the next mode is tested on a fresh activation.
        tool->cancel();
        EXPECT_EQ(image->activeElastifyTrans(), nullptr);
    }
}

// A starting size with the values expected after one press of the right and of the left bracket,
// each from that same start.
struct KeyCase {
    float size;
    float increased;
    float decreased;
};

TEST_F(KivElastifyToolTest, BracketKeysStepTheSizeToRoundValues) {
    activate();
    // The expected values show a step that grows with the size: 0.01 below 0.1, 0.02 just above it
    // and 0.1 around 0.55. An uneven size goes to the next round value, so 0.1234 becomes 0.14 or
    // 0.12 and not 0.1434. The ends hold: 1.0 does not grow and 0.001 does not shrink.
    for (const KeyCase c : {KeyCase{0.1f, 0.12f, 0.09f}, KeyCase{0.1234f, 0.14f, 0.12f}, KeyCase{0.05f, 0.06f, 0.04f},
                            KeyCase{0.55f, 0.6f, 0.5f}, KeyCase{1.0f, 1.0f, 0.9f}, KeyCase{0.001f, 0.01f, 0.001f}}) {
        tool->properties()->setFloat(c.size, QStringLiteral("size1"));
        EXPECT_TRUE(tool->keyDown(KivElastifyTool::keyCodeForQtKey(Qt::Key_BracketRight)));
        EXPECT_NEAR(tool->sizeForCurrentMode(), c.increased, 1e-6) << c.size;
        // The first key press has changed the size, so it is put back before the other direction
        // is tried.
        tool->properties()->setFloat(c.size, QStringLiteral("size1"));
        EXPECT_TRUE(tool->keyDown(KivElastifyTool::keyCodeForQtKey(Qt::Key_BracketLeft)));
        EXPECT_NEAR(tool->sizeForCurrentMode(), c.decreased, 1e-6) << c.size;
    }
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey(QStringLiteral("size2")), 0.3f) << "each mode keeps its own size";
    EXPECT_EQ(KivElastifyTool::keyCodeForQtKey(Qt::Key_Return), 36);
    EXPECT_EQ(KivElastifyTool::keyCodeForQtKey(Qt::Key_Enter), 36);
    EXPECT_EQ(KivElastifyTool::keyCodeForQtKey(Qt::Key_Escape), 53);
    // A key the tool has no use for maps to -1, not 0, and keyDown reports an unhandled code by
    // returning false.
    EXPECT_EQ(KivElastifyTool::keyCodeForQtKey(Qt::Key_A), -1);
    EXPECT_FALSE(tool->keyDown(0));
}

// In the timer modes a resting finger keeps swelling the layer every 0.05 s and
// the lift records a step; Smudge and Shift do nothing at rest.
TEST_F(KivElastifyToolTest, ARestingFingerDabsOnlyInTheTimerModes) {
    for (const int64_t mode : {KivElastifyTool::Grow, KivElastifyTool::Smudge, KivElastifyTool::Shift}) {
        activate(mode);
        const auto empty = field();
        tool->beginWithEvent(sample(CGPointMake(32, 16), CGPointMake(32, 16)));
        // With a period of 0.05 s the three advances end at 0.04, 0.06 and 0.12 s, which is before
        // the first tick, after the first and after the second.
        MediaClock::advance(0.04);
        EXPECT_EQ(field(), empty) << "nothing before the first period";
        MediaClock::advance(0.02);
        const auto once = field();
        MediaClock::advance(0.06);
        const auto twice = field();
        tool->endWithEvent(sample(CGPointMake(32, 16), CGPointMake(32, 16)));
        // The step count is read only after the queue has run, so a step recorded late is still
        // counted.
        MainQueue::shared().drain();
        const bool timer = mode == KivElastifyTool::Grow;
        EXPECT_EQ(once != empty, timer) << mode;
        EXPECT_EQ(twice != once, timer) << mode << ": the timer repeats";
        EXPECT_EQ(strokeSteps(), timer ? 1u : 0u) << mode;
        EXPECT_FALSE(tool->isPaintingTimerRunning());
        tool->cancel();
    }
}

TEST_F(KivElastifyToolTest, ADragShorterThanTheSpacingPlacesOneDabAtItsStart) {
    activate(KivElastifyTool::Smudge);
    // Size 0.15 of 64 pixels: dabs every 1.2 pixels.
    tool->beginWithEvent(sample(CGPointMake(20, 16), CGPointMake(20, 16)));
    // One pixel is less than the spacing of 1.2, so the last dab stays at 20.
    tool->moveWithEvent(sample(CGPointMake(21, 16), CGPointMake(20, 16)));
    EXPECT_TRUE(CGPointEqualToPoint(tool->lastElastifyLocation(), CGPointMake(20, 16)));
    tool->moveWithEvent(sample(CGPointMake(26, 16), CGPointMake(21, 16)));
    // 25.8 is 21 + 4 * 1.2: the spacing is counted from this sample's previous point, and a fifth
    // dab at 27 would pass the end at 26.
    EXPECT_NEAR(tool->lastElastifyLocation().x, 25.8, 1e-5) << "every 1.2 pixels, the last within the drag";
    tool->endWithEvent(sample(CGPointMake(26, 16), CGPointMake(26, 16)));
    MainQueue::shared().drain();
    EXPECT_EQ(strokeSteps(), 1u);
}

// Undo and redo inside the tool walk the strokes; Reconstruct is one more step.
TEST_F(KivElastifyToolTest, StrokesUndoAndRedoInsideTheTool) {
    activate(KivElastifyTool::Smudge);
    const auto empty = field();
    EXPECT_FALSE(tool->canDone());
    stroke({CGPointMake(20, 16), CGPointMake(30, 16)});
    const auto one = field();
    ASSERT_NE(one, empty);
    EXPECT_TRUE(tool->canDone());
    // Empties the field but keeps the stroke in the history, so the first undo below brings the
    // stroke back and the second one removes it.
    tool->reconstruct();
    MainQueue::shared().drain();
    EXPECT_EQ(field(), empty);
    tool->undo();
    EXPECT_EQ(field(), one);
    tool->undo();
    EXPECT_EQ(field(), empty);
    tool->redo();
    EXPECT_EQ(field(), one);
    // The document's history stays empty as long as the deformation has not been applied.
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
}

// Return applies the deformation as one document step and leaves the tool;
// Escape leaves it with the layer exactly as it was.
TEST_F(KivElastifyToolTest, ReturnAppliesAndEscapeCancels) {
    activate(KivElastifyTool::Smudge);
    stroke({CGPointMake(20, 16), CGPointMake(34, 16)});
    EXPECT_TRUE(tool->keyDown(KivElastifyTool::DoneKey));
    MainQueue::shared().drain();
    EXPECT_NE(tools.container->activeTool(), tool) << "back to the previous tool";
    EXPECT_EQ(image->activeElastifyTrans(), nullptr);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains(QStringLiteral("Elastify")));
    EXPECT_NE(layerPixels(), original);
    // Besides checking undo, this restores the untouched layer that the Escape half starts from.
    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), original);

    activate(KivElastifyTool::Smudge);
    stroke({CGPointMake(20, 16), CGPointMake(34, 16)});
    EXPECT_TRUE(tool->keyDown(KivElastifyTool::CancelKey));
    EXPECT_NE(tools.container->activeTool(), tool);
    EXPECT_EQ(layerPixels(), original);
}

TEST_F(KivElastifyToolTest, ChangingClampedEdgesAddsNoStep) {
    activate(KivElastifyTool::Smudge);
    stroke({CGPointMake(20, 16), CGPointMake(30, 16)});
    // Taken after the stroke and compared later, so the test depends on the count not moving and
    // not on its exact value.
    const std::size_t steps = strokeSteps();
    tool->properties()->setFloat(1, QStringLiteral("clampedEdges"));
    MainQueue::shared().drain();
    EXPECT_EQ(strokeSteps(), steps);
    EXPECT_TRUE(tool->elastifyClampedEdges());
}

}  // namespace
