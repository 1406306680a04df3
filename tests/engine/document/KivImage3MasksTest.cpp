/*
 * The mask tests cover turning layers into masks and adding new mask layers from a colour or the
 * selection. The command tests check which masking changes a selection is offered and how they are
 * grouped into undo steps. The selection mask tests use a canvas 256 pixels wide and read pixels
 * back, comparing a new mask with the selection's coverage and the merged image with the luminance
 * of a mask's colour. Storage read from the image is copied into a vector first and cleaned up
 * afterwards.
 */
#include "DocumentGraphTest.h"
#include "LayerTreeFixtures.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "tests/support/ImageComparison.h"

#include <cmath>

using layertreefixtures::LayerTreeTest;
using layertreefixtures::namesOf;

namespace {

using KivImage3MaskCommandsTest = LayerTreeTest;

TEST_F(KivImage3MaskCommandsTest, MaskingIsOfferedByTheSelectedLayers) {
    build({"A", "B", "M", "G{C,D}"});
    selectOnly({"M"});
    // M becomes a mask before the table runs, so that the rows can compare it with plain layers.
    image->enableMask();
    ASSERT_TRUE(layer("M")->isMask());
    struct Case {
        QStringList selected;
        bool mask, clipping, none;
    };
    // M alone can become a clipping mask or stop being a mask, but not become what it already is.
    // B and M together are offered the clipping mask only. B and D show that the layers may lie in
    // different groups, as long as none is at the bottom of its own.
    const Case cases[] = {
        {{}, false, false, false},
        {{"A"}, false, false, false},  // the bottom of the root
        {{"B"}, true, true, false},
        {{"C"}, false, false, false},  // the bottom of a group
        {{"D"}, true, true, false},
        {{"G"}, false, false, false},
        {{"M"}, false, true, true},
        {{"B", "M"}, false, true, false},
        {{"B", "D"}, true, true, false},
    };
    for (const Case& c : cases) {
        selectOnly(c.selected);
        const std::string label = c.selected.join(',').toStdString();
        EXPECT_EQ(image->canEnableMask(), c.mask) << label;
        EXPECT_EQ(image->canEnableClippingMask(), c.clipping) << label;
        EXPECT_EQ(image->canDisableMaskOrClippingMask(), c.none) << label;
    }
    // An empty list passed directly is accepted, while the empty selection in the first row is
    // refused. The emptiness check therefore lies outside this method, and a caller cannot use it
    // to learn whether there is anything to mask.
    EXPECT_TRUE(image->canEnableMaskForMergers({}));
    EXPECT_TRUE(image->canMaskRevealAll());
    EXPECT_FALSE(image->canMaskRevealSelection()) << "no selection";
}

TEST_F(KivImage3MaskCommandsTest, SwitchingSeveralLayersIsOneStep) {
    build({"A", "B", "C"});
    selectOnly({"B", "C"});
    const std::size_t before = image->undoManager()->undoCount();
    image->enableClippingMask();
    EXPECT_TRUE(layer("B")->isClippingMask());
    EXPECT_TRUE(layer("C")->isClippingMask());
    // Two layers were switched but the count rises by one, so a single undo takes back both.
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    // Changes of the same property on the same layers fold into that step.
    image->disableMaskOrClippingMask();
    EXPECT_FALSE(layer("B")->isMaskOrClippingMask());
    image->enableMask();
    // Three commands have run since the count was read and there is still one step. Undo therefore
    // goes back to the plain layers from before the first command, and redo goes to the last
    // state, mask, without passing through the clipping mask.
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    undoStep();
    EXPECT_FALSE(layer("B")->isMaskOrClippingMask());
    EXPECT_FALSE(layer("C")->isMaskOrClippingMask());
    redoStep();
    EXPECT_TRUE(layer("B")->isMask());
    EXPECT_TRUE(layer("C")->isMask());
}

// Reveal All and Hide All add a "Mask" over the whole canvas above the
// selected layer as one step, which undo removes.
TEST_F(KivImage3MaskCommandsTest, RevealAllAndHideAllAddAMaskLayerAsOneStep) {
    build({"A", "B"});
    struct Case {
        void (KivImage3::*command)();
        const char* title;
        double grey;
    };
    // Both commands run on the same image. The undo at the end of the pass removes the added
    // layer, so the second command starts from A and B again and its "Mask" is the only layer of
    // that name.
    for (const Case c : {Case{&KivImage3::maskRevealAll, "Reveal All", 1}, Case{&KivImage3::maskHideAll, "Hide All", 0}}) {
        // Adding the mask made it the active layer, so A is selected afresh. With A at index 0 the
        // new layer must land at index 1, below B.
        selectOnly({"A"});
        const std::size_t before = image->undoManager()->undoCount();
        (image.get()->*c.command)();
        EXPECT_EQ(namesOf(image->rootLayers()->mergersArray()), QStringList({"A", "Mask", "B"})) << c.title;
        const auto mask = raster("Mask");
        ASSERT_NE(mask, nullptr);
        EXPECT_TRUE(mask->isMask());
        EXPECT_EQ(image->activeLayer(), mask);
        EXPECT_TRUE(CGRectEqualToRect(mask->contentBoundsInDocumentSpace(), CGRectMake(0, 0, 64, 64))) << c.title;
        EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
        EXPECT_EQ(undoTitle(*image->undoManager()), c.title);
        undoStep();
        EXPECT_EQ(namesOf(image->rootLayers()->mergersArray()), QStringList({"A", "B"})) << c.title;
    }
}

// A mask made from the selection is grey as the selection covers, opaque; the
// hiding one is the inverse.
class KivImage3SelectionMaskTest : public DocumentGraphTest {
protected:
    // With 256 columns, a row can hold each possible byte of coverage exactly once.
    KivImage3SelectionMaskTest() : DocumentGraphTest(CGSizeMake(256, 4)) {}
};

TEST_F(KivImage3SelectionMaskTest, MasksFromTheSelectionFollowItsCoverage) {
    auto below = KivLayer3::initWithImage(image, image->size(), Color::whiteColor());
    image->rootLayers()->attachMerger(below, 0);
    std::vector<uint8_t> coverage;
    // Coverage equals the column number, from 0 at the left to 255 at the right, the same in all
    // four rows.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) coverage.push_back(uint8_t(x));
    // The ramp is written straight into the selection's buffer, so the test controls each coverage
    // byte without going through a selection command.
    image->selectable()->contentBuffer()->bufferInLevel(1)->loadRawBytes(
        coverage.data(), KivPixelFormat::OneComponent8, CGSizeMake(256, 4), 256, 1, CGPointMake(0, 0));
    // The first mask stays in the image during the second pass, so the inverse also depends on the
    // selection keeping its ramp after a mask was made from it.
    for (const bool invert : {false, true}) {
        const auto mask = image->addMaskFromSelectionWithInvert(invert, invert ? "Hide Selection" : "Reveal Selection");
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->name(), "Mask");
        EXPECT_TRUE(mask->isMask());
        EXPECT_EQ(mask->contentBuffer()->format(), KivPixelFormat::RGBA8);
        // Read as RGBA although the selection has one component. The bytes are taken out before
        // cleanup() and the storage is not used after it.
        const auto copy = mask->getContentRAMStorageInRect(CGRectMake(0, 0, 256, 4));
        const auto actual = pixelsOf(*copy);
        copy->cleanup();
        std::vector<uint8_t> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 256; ++x) {
                // At column 200 the revealing mask holds grey 200 and the hiding one 55. Coverage
                // goes into the colour, while alpha is 255 throughout.
                const uint8_t v = uint8_t(invert ? 255 - x : x);
                expected.insert(expected.end(), {v, v, v, 255});
            }
        EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, 256, 4, 4, 1)) << invert;
    }
}

// A coloured mask lets the layer below through by its luminance.
TEST_F(KivImage3SelectionMaskTest, AColouredMaskShowsTheLayerBelowByItsLuminance) {
    auto below = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(1, 0, 0, 1));
    image->rootLayers()->attachMerger(below, 0);
    struct Case {
        Color color;
        double weight;
    };
    // The three weights add up to 1, so a white mask would let everything through. For a full red
    // mask the expected alpha is 0.2125 * 255, about 54; green gives about 182 and blue about 18.
    for (const Case& c : {Case{Color::colorWithRed(1, 0, 0, 1), 0.2125}, Case{Color::colorWithRed(0, 1, 0, 1), 0.7154},
                          Case{Color::colorWithRed(0, 0, 1, 1), 0.0721}}) {
        // The mask is added above the selected layer, so the red layer is selected again in each
        // pass.
        below->select();
        const auto mask = image->addMaskWithColor(c.color, "Mask");
        // The graph is brought up to date with the new mask before the merged image is read.
        image->updateGraphIfNecessary();
        const auto merged = image->mergedRAMStorage(true);
        ASSERT_NE(merged, nullptr);
        const auto pixels = pixelsOf(*merged);
        merged->cleanup();
        // The weight shows up in the alpha of the first pixel. The margin of 1.5 leaves room for
        // rounding to whole bytes.
        EXPECT_NEAR(pixels[3], c.weight * 255, 1.5) << c.weight;
        // Red stays at 255 even where alpha is about 18, so the merged bytes are not multiplied by
        // alpha.
        EXPECT_EQ(pixels[0], 255) << "the colour of the layer below";
        // Without this the next colour would be weighed through two masks at once.
        image->deleteMergers({mask}, false);
    }
}

}  // namespace
