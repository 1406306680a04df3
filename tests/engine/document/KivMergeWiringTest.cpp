/*
 * Builds small layer stacks in a document, runs them through the processing graph and compares one
 * pixel of the result with a colour worked out by the blendref helpers. A test attaches layers
 * with layer(), changes properties such as the opacity, then calls composite(), which updates the
 * graph and returns the pixel as bytes; over() predicts that pixel and expectNear() compares the
 * two. One test looks at the merge operations chosen by the graph instead of at pixels, and the
 * last two follow opacity changes through the undo manager.
 */
#include "DocumentFixtures.h"
#include "DocumentGraphTest.h"

#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivProcessorMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivLoadBufferOperation.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivSumAndClipMergeOperation.h"
#include "engine/properties/KivProperties.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphNodeTestSupport.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <array>

using blendref::RGBA;
using documentfixtures::TestAdjustment;

namespace {

constexpr int kSide = 8;

// Layer stacks of a small document composited through the graph and read back.
class KivMergeWiringTest : public DocumentGraphTest {
protected:
    KivMergeWiringTest() : DocumentGraphTest(CGSizeMake(kSide, kSide)) {}

    // A raster layer filled with one straight colour, attached on top of `group`.
    std::shared_ptr<KivLayer3> layer(std::array<int, 4> rgba, const std::shared_ptr<KivGroupMerger>& group = nullptr,
                                     int blending = KivBlendingNormal) {
        auto made = KivLayer3::initWithImage(
            image, image->size(),
            Color::colorWithRed(rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0));
        made->effects()->fillEffect()->properties()->setInteger(blending, "blending");
        // The cast gives both arms of the conditional one type; a null group means the root. Using
        // numberOfMergers() as the index appends, so successive calls build a stack from the
        // bottom up.
        const auto parent = group ? group : std::static_pointer_cast<KivGroupMerger>(image->rootLayers());
        parent->attachMerger(made, parent->numberOfMergers());
        return made;
    }

    // The display's pixel at (1, 1) after the graph is brought up to date.
    std::array<int, 4> composite() {
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        // The empty result is four zeros, the same as a cleared pixel, so it is the EXPECT above
        // that marks the failure.
        if (!storage) return {};
        const std::vector<uint8_t> pixels = pixelsOf(*storage);
        // The pixel bytes already sit in their own vector, so whatever happens to the storage's
        // contents after the unlock cannot change the result.
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        // Skips one row of four-byte pixels plus one pixel: with a width of 8 that is (8 + 1) * 4
        // = byte 36.
        const auto at = pixels.begin() + (storage->width() + 1) * 4;
        return {at[0], at[1], at[2], at[3]};
    }

    static RGBA straight(std::array<int, 4> p) { return {{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}, p[3] / 255.0}; }

    // The layer in `mode` over the backdrop, cross-faded from the backdrop by the opacity.
    static RGBA over(const RGBA& bottom, const RGBA& top, int mode, double opacity) {
        blendref::LayerSettings settings;
        settings.merge = 1;
        // The RGB alias is declared at the end of the class; member bodies see the complete class,
        // so it resolves here.
        const RGB blended = blendref::blendColours(mode, bottom.c, top.c).front();
        const RGBA layered = blendref::layerComposite(blended, bottom, top, settings);
        const double a = blendref::mixd(bottom.a, layered.a, opacity);
        RGBA out{{0, 0, 0}, a};
        // Colours are mixed multiplied by their alpha and divided by the mixed alpha afterwards.
        // Over a transparent bottom, an opaque layer at opacity 0.5 gives 0.5 * c / 0.5 = c, so
        // only the alpha drops. A mixed alpha of 0 has no colour to recover and yields 0.
        for (int c = 0; c < 3; ++c)
            out.c[static_cast<size_t>(c)] =
                a > 0 ? blendref::mixd(bottom.c[static_cast<size_t>(c)] * bottom.a,
                                       layered.c[static_cast<size_t>(c)] * layered.a, opacity) /
                            a
                      : 0;
        return out;
    }

    // The default tolerance of two byte steps leaves room for rounding, such as an alpha of 0.5
    // falling between 127 and 128.
    static void expectNear(std::array<int, 4> actual, const RGBA& expected, int tolerance = 2) {
        const auto bytes = blendref::toBytes(expected);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], bytes[c], tolerance) << "channel " << c << " of (" << actual[0] << ", " << actual[1]
                                                        << ", " << actual[2] << ", " << actual[3] << ")";
    }

    using RGB = blendref::RGB;
};

// With nothing beneath it, the layer keeps its colour at half opacity and only its alpha halves.
// At zero opacity the tolerance is 0, so all four channels must be exactly 0, colour included.
TEST_F(KivMergeWiringTest, BottomLayerOpacityScalesItAloneAndZeroClears) {
    const auto bottom = layer({200, 100, 50, 255});
    expectNear(composite(), straight({200, 100, 50, 255}));
    bottom->properties()->setFloat(0.5f, "opacity");
    expectNear(composite(), RGBA{{200 / 255.0, 100 / 255.0, 50 / 255.0}, 0.5});
    bottom->properties()->setFloat(0, "opacity");
    expectNear(composite(), RGBA{{0, 0, 0}, 0}, 0);
}

TEST_F(KivMergeWiringTest, LayersCompositeInTheirModeAtTheirOpacity) {
    layer({40, 120, 200, 255});
    const auto top = layer({220, 180, 30, 160}, nullptr, KivBlendingMultiply);
    top->properties()->setFloat(0.6f, "opacity");
    // The reference takes the mode as a plain number: 4 has to match KivBlendingMultiply here, as
    // 9 has to match KivBlendingScreen in the group test below.
    expectNear(composite(), over(straight({40, 120, 200, 255}), straight({220, 180, 30, 160}), 4, 0.6));

    // A hidden layer contributes nothing.
    top->properties()->setBool(false, "enabled");
    expectNear(composite(), straight({40, 120, 200, 255}));
}

TEST_F(KivMergeWiringTest, PassThroughGroupEqualsItsChildrenInPlace) {
    const std::array<int, 4> backdrop{90, 160, 60, 255}, first{250, 40, 120, 200}, second{30, 90, 240, 120};
    layer(backdrop);
    const auto group = KivLayersGroup::initWithImage(image);
    // Index 1 puts the group directly above the backdrop, which took index 0.
    image->rootLayers()->attachMerger(group, 1);
    group->effects()->fillEffect()->properties()->setInteger(KivBlendingPassThrough, "blending");
    layer(first, group, KivBlendingScreen);
    const auto inner = layer(second, group, KivBlendingMultiply);
    inner->properties()->setFloat(0.7f, "opacity");
    const auto inGroup = composite();

    // Without a buffer of its own, the group must look as if its children lay on the backdrop: the
    // first child is folded onto it at full opacity, and the second onto that result at 0.7.
    const RGBA expected = over(over(straight(backdrop), straight(first), 9, 1.0), straight(second), 4, 0.7);
    expectNear(inGroup, expected);
}

TEST_F(KivMergeWiringTest, ClippingAdjustmentsAverageAndClippingLayersClip) {
    layer({10, 20, 30, 255});
    const auto clip = layer({200, 200, 200, 255});
    clip->properties()->setInteger(3, "masking");
    const auto adjustment = KivMerger::makeWithImage<TestAdjustment>(image);
    image->rootLayers()->attachMerger(adjustment, 2);
    // Masking 3 makes a merger clip to what lies below it. Both upper mergers get it, so the
    // differing operations checked below come from their kind, adjustment or layer.
    adjustment->properties()->setInteger(3, "masking");
    image->updateGraphIfNecessary();
    // The merge nodes are dereferenced next, so an unconnected adjustment has to end the test
    // here.
    ASSERT_TRUE(adjustment->isConnected());
    EXPECT_TRUE(KivOperationClassRef::of<KivAverageMergeOperation>().isClassOf(adjustment->mergeNode()->operation()));
    EXPECT_TRUE(KivOperationClassRef::of<KivSumAndClipMergeOperation>().isClassOf(clip->mergeNode()->operation()));
}

TEST_F(KivMergeWiringTest, OpacityOfThreeSelectedLayersIsOneUndoStep) {
    std::vector<std::shared_ptr<KivLayer3>> layers;
    for (int i = 0; i < 3; ++i) layers.push_back(layer({50 * i, 60, 70, 255}));
    layers[1]->properties()->setFloat(0.4f, "opacity");  // alone: a different start
    for (const auto& each : layers) each->select();
    // Counted after the setup, so the separate change to layers[1] is not part of the difference.
    const auto stepsBefore = image->undoManager()->undoCount();
    layers[0]->properties()->setFloat(0.5f, "opacity");
    for (const auto& each : layers) EXPECT_FLOAT_EQ(each->properties()->floatForKey("opacity"), 0.5f);
    EXPECT_EQ(image->undoManager()->undoCount(), stepsBefore + 1);
    EXPECT_EQ(image->undoManager()->undoActionName().contains("Set Opacity"), true);
    // Undo has to give each layer its own earlier value back, 1.0, 0.4 and 1.0, not one shared
    // value.
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(layers[0]->properties()->floatForKey("opacity"), 1.0f);
    EXPECT_FLOAT_EQ(layers[1]->properties()->floatForKey("opacity"), 0.4f);
    EXPECT_FLOAT_EQ(layers[2]->properties()->floatForKey("opacity"), 1.0f);
    image->undoManager()->redo();
    for (const auto& each : layers) EXPECT_FLOAT_EQ(each->properties()->floatForKey("opacity"), 0.5f);
}

TEST_F(KivMergeWiringTest, OpacityDragIsOneStepBackToTheStart) {
    const auto only = layer({100, 100, 100, 255});
    only->select();
    const auto stepsBefore = image->undoManager()->undoCount();
    only->properties()->setFloat(0.8f, "opacity");
    only->properties()->setFloat(0.5f, "opacity");
    // Two successive sets on the same property, 1.0 to 0.8 to 0.5, add a single step, and undoing
    // it skips the intermediate 0.8.
    EXPECT_EQ(image->undoManager()->undoCount(), stepsBefore + 1);
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(only->properties()->floatForKey("opacity"), 1.0f);
    expectNear(composite(), straight({100, 100, 100, 255}));
}

}  // namespace
