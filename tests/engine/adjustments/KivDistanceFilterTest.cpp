/*
 * Checks a distance filter on a layer that spans several storage tiles, by comparing the layer's
 * alpha with a reference computed over the whole picture at once. The fixture paints the same
 * shape function that the reference is later given, so both start from equal input. A seam between
 * tiles would show as a difference, because the shapes lie across the tile borders. The test then
 * undoes the filter and expects the starting alpha back.
 */
#include "engine/adjustments/KivDistanceFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/graph/DistanceReference.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 540;  // four 512-pixel tiles

// A painted shape over the corner where the four tiles meet, and a bar along a tile border.
EffectPixel painted(int x, int y) {
    // The disc reaches from x 488 to 529 and from y 491 to 532, so it covers parts of all four
    // tiles. A falloff of 6 pixels around it still ends inside the 540 rows.
    const double dx = x - 508.5, dy = y - 511.5;
    const bool disc = dx * dx + dy * dy <= 21.0 * 21.0;
    const bool bar = x >= 100 && x < 140 && y >= 505 && y < 520;
    // The colour is the same everywhere, even where alpha is 0, so the shape exists in alpha
    // alone.
    return {200, 40, 90, uint8_t(disc || bar ? 255 : 0)};
}

class KivDistanceFilterTest : public DocumentGraphTest {
protected:
    KivDistanceFilterTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const EffectPixel p = painted(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                                kWidth * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Keeps every fourth byte, starting at index 3, which gives one value per pixel in row order.
    std::vector<uint8_t> layerAlpha() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        const auto bytes = pixelsOf(*region);
        region->cleanup();
        std::vector<uint8_t> alpha;
        for (std::size_t i = 3; i < bytes.size(); i += 4) alpha.push_back(bytes[i]);
        return alpha;
    }

    std::shared_ptr<KivLayer3> layer;
};

// Applied through the filter framework, tile by tile, the layer becomes the
// linear falloff of its shape over the radius, in one undo step named
// "Distance" that gives the shape back.
TEST_F(KivDistanceFilterTest, AppliesTheFalloffAcrossTilesWithUndo) {
    const auto before = layerAlpha();
    auto filter = std::make_shared<KivDistanceFilter>(image, layer);
    filter->setRadius(6);
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(filter->applyFilter());
    std::vector<uint8_t> expected;
    const auto reference = falloffReference(painted, kWidth, kHeight, {6, 0.0, 1, 0, 1});
    for (std::size_t i = 3; i < reference.size(); i += 4) expected.push_back(reference[i]);
    // One channel is compared and a difference of 1 is allowed for rounding, whereas the undo
    // below must restore the alpha exactly.
    EXPECT_TRUE(testsupport::pixelBytesNear(layerAlpha(), expected, kWidth, kHeight, 1, 1));
    ASSERT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Distance")));
    image->undoManager()->undo();
    EXPECT_EQ(layerAlpha(), before);
}

}  // namespace
