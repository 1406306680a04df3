/*
 * Runs the commands of KivSelectionShapeProcessor on a small FakeSelectionMask and compares the
 * mask's bytes with values worked out by hand or by plain loops. The processor writes its result
 * into the mask it was made with, so a test prepares the mask's bytes, combine mode and composite
 * first, runs the command, then reads the mask back. The wand tests also need a picture of the
 * document's size: wandPicture paints it, and floodOf works out the region expected from a seed.
 * Their results are shifted by the origin of the mask's rectangle, since mask pixels and document
 * pixels start at different places.
 */
#include "engine/selection/KivSelectionShapeProcessor.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "tests/engine/selection/FakeSelectionMask.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using KivSelectionShapeProcessorTest = SelectionTest;

// A one-byte storage of the mask's size holding one value everywhere.
std::shared_ptr<KivStorage2> uniform(const FakeSelectionMask& mask, uint8_t value) {
    const auto& s = *mask.storage();
    // One byte per pixel, so the vector must hold exactly width times height values. The caller
    // has to call cleanup on the storage returned.
    return SelectionTest::storageWithPixels(s.width(), s.height(), KivPixelFormat::OneComponent8,
                                        std::vector<uint8_t>(size_t(s.width() * s.height()), value), false);
}

TEST_F(KivSelectionShapeProcessorTest, CombinesAShapeWithTheMaskByTheCombineMode) {
    struct Case {
        int64_t mode;
        uint8_t mask, shape, expected;
    };
    // Add and Subtract stop at the ends of the byte range: 100 + 200 gives 255 and 100 - 255 gives
    // 0, with no wrapping. The pairs 127 + 127 and 127 + 128 sit on either side of that limit.
    // Intersect takes the smaller value, 90 from 90 and 200 in either order, where a scaled
    // product would give about 71.
    for (const Case& c : {Case{KivSelectionCombineModeAdd, 127, 127, 254}, Case{KivSelectionCombineModeAdd, 127, 128, 255},
                          Case{KivSelectionCombineModeAdd, 100, 200, 255}, Case{KivSelectionCombineModeAdd, 100, 100, 200},
                          Case{KivSelectionCombineModeSubtract, 255, 100, 155},
                          Case{KivSelectionCombineModeSubtract, 100, 255, 0},
                          Case{KivSelectionCombineModeIntersect, 90, 200, 90},
                          Case{KivSelectionCombineModeIntersect, 200, 90, 90},
                          Case{KivSelectionCombineModeNew, 200, 90, 90}}) {
        auto mask = std::make_shared<FakeSelectionMask>(CGRectMake(-3, 2, 6, 4), CGSizeMake(5, 5));
        mask->fill(std::vector<uint8_t>(24, c.mask));
        mask->setCombineMode(c.mode);
        const auto processor = KivSelectionShapeProcessor::initWithSelection(mask);
        const auto shape = uniform(*mask, c.shape);
        processor->processFromStorage(*shape);
        EXPECT_EQ(mask->pixels(), std::vector<uint8_t>(24, c.expected))
            << "mode " << c.mode << ", " << int(c.mask) << " and " << int(c.shape);
        // The changed rectangle is counted from the mask's own corner: it starts at (0, 0)
        // although the mask lies at (-3, 2) in the document.
        EXPECT_TRUE(CGRectEqualToRect(processor->changedRect(), CGRectMake(0, 0, 6, 4)));
        shape->cleanup();
    }
}

TEST_F(KivSelectionShapeProcessorTest, InvertingTwiceRestoresTheMaskExactly) {
    auto mask = std::make_shared<FakeSelectionMask>(CGRectMake(0, 0, 16, 16), CGSizeMake(16, 16));
    std::vector<uint8_t> pixels(256);
    // 37 is odd, so over 256 steps the wrapped products pass through every byte value exactly once
    // (i = 0 gives 11, i = 7 gives 270 - 256 = 14). The round trip therefore covers all 256
    // values.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
    mask->fill(pixels);
    const auto processor = KivSelectionShapeProcessor::initWithSelection(mask);
    processor->processInvert();
    // Checked after the first inversion because a command that did nothing would also pass the
    // round trip below.
    EXPECT_EQ(mask->at(0, 0), 255 - 11);
    processor->processInvert();
    EXPECT_EQ(mask->pixels(), pixels);
}

TEST_F(KivSelectionShapeProcessorTest, MovesByTheDeltaRoundedAwayFromZero) {
    // Half a pixel tells the rounding rules apart: rounding half up would turn -0.5 into 0, not
    // -1. The delta of 40 exceeds the mask's width of 9, so nothing of the old content may remain.
    for (const auto& [delta, dx, dy] : {std::tuple{CGPointMake(0.5, -0.5), 1, -1}, std::tuple{CGPointMake(-0.5, 0.5), -1, 1},
                                        std::tuple{CGPointMake(40, 0), 40, 0}}) {
        auto mask = std::make_shared<FakeSelectionMask>(CGRectMake(0, 0, 9, 7), CGSizeMake(9, 7));
        std::vector<uint8_t> pixels(63);
        // The values 1 to 63 are distinct and never 0, so a misplaced pixel shows up and an
        // uncovered one can't be mistaken for a moved one.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
        mask->fill(pixels);
        KivSelectionShapeProcessor::initWithSelection(mask)->processMoveWithDelta(delta);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // Looks back from the target to its source. With dx = 1 and dy = -1, pixel (1, 0)
                // comes from (0, 1), which held 10, while pixel (0, 0) has its source at x = -1
                // and must be 0.
                const int sx = x - dx, sy = y - dy;
                const uint8_t expected = sx >= 0 && sy >= 0 && sx < 9 && sy < 7 ? pixels[size_t(sy * 9 + sx)] : 0;
                ASSERT_EQ(mask->at(x, y), expected) << delta.x << ", " << delta.y << " at " << x << ", " << y;
            }
    }
}

// The picture the wand picks from: white, with a black ring whose inside is
// white again and a red block touching the right edge of the document.
constexpr int kDocW = 40, kDocH = 30;
std::vector<uint8_t> wandPicture() {
    std::vector<uint8_t> rgba(size_t(kDocW * kDocH * 4), 255);
    const auto paint = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgba[size_t((y * kDocW + x) * 4)];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    // The ring is closed, two pixels thick on the left and one elsewhere, so a four-neighbour
    // flood from (10, 10) stays within x 7 to 20 and y 6 to 18.
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 22; ++x)
            if (y == 5 || y == 19 || x == 5 || x == 21 || x == 6) paint(x, y, 0, 0, 0);
    for (int y = 8; y < 26; ++y)
        for (int x = 30; x < kDocW; ++x) paint(x, y, 250, 10, 10);
    return rgba;
}

// Which pixels of the picture a flood from the seed reaches through pixels of
// the seed's colour, four neighbours at a time, or every pixel of that colour.
std::vector<uint8_t> floodOf(const std::vector<uint8_t>& rgba, int sx, int sy, bool contiguous) {
    // Compares all four bytes exactly. The seed is read without a bounds check, so it must lie
    // inside the picture.
    const auto same = [&](int x, int y) {
        return std::equal(&rgba[size_t((y * kDocW + x) * 4)], &rgba[size_t((y * kDocW + x) * 4)] + 4,
                          &rgba[size_t((sy * kDocW + sx) * 4)]);
    };
    std::vector<uint8_t> filled(size_t(kDocW * kDocH), 0);
    // Without contiguity a white seed outside the ring also selects the white inside it.
    if (!contiguous) {
        for (int y = 0; y < kDocH; ++y)
            for (int x = 0; x < kDocW; ++x) filled[size_t(y * kDocW + x)] = same(x, y) ? 255 : 0;
        return filled;
    }
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // Neighbours are pushed unchecked and tested here, bounds first, because the later tests
        // index the arrays. The test for filled pixels ends the loop, as a pixel can be on the
        // stack several times.
        if (x < 0 || y < 0 || x >= kDocW || y >= kDocH || filled[size_t(y * kDocW + x)] || !same(x, y)) continue;
        filled[size_t(y * kDocW + x)] = 255;
        stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return filled;
}

// The mask is larger than the document and starts left of and above it: the
// fill happens in document pixels and lands at the document's place in the mask.
TEST_F(KivSelectionShapeProcessorTest, MagicWandSelectsTheColourRegionAtTheDocumentsPlaceInALargerMask) {
    const int left = 7, top = 5, maskW = 60, maskH = 45;
    const std::vector<uint8_t> picture = wandPicture();
    for (const auto& [seedX, seedY, contiguous] :
         {std::tuple{2, 2, true}, std::tuple{10, 10, true}, std::tuple{35, 20, true}, std::tuple{2, 2, false}}) {
        auto mask = std::make_shared<FakeSelectionMask>(CGRectMake(-left, -top, maskW, maskH), CGSizeMake(kDocW, kDocH));
        mask->setComposite(SelectionTest::storageWithPixels(kDocW, kDocH, KivPixelFormat::RGBA8, picture, false));
        for (int y = 0; y < maskH; ++y) mask->at(0, y) = 255;  // outside the document: New clears it
        // The point is given in mask pixels, at a pixel's centre: document seed (2, 2) becomes
        // (9.5, 7.5).
        KivSelectionShapeProcessor::initWithSelection(mask)->processMagicWand(
            CGPointMake(seedX + left + 0.5, seedY + top + 0.5), true, 10, contiguous, KivFillEdgeHard, 2);
        EXPECT_TRUE(mask->lastAllLayers);
        const std::vector<uint8_t> flood = floodOf(picture, seedX, seedY, contiguous);
        std::vector<uint8_t> expected(size_t(maskW * maskH), 0);
        for (int y = 0; y < kDocH; ++y)
            for (int x = 0; x < kDocW; ++x) expected[size_t((y + top) * maskW + x + left)] = flood[size_t(y * kDocW + x)];
        EXPECT_TRUE(testsupport::pixelBytesNear(mask->pixels(), expected, maskW, maskH, 1, 0))
            << "seed " << seedX << ", " << seedY << (contiguous ? " contiguous" : " by colour");
    }
}

TEST_F(KivSelectionShapeProcessorTest, MagicWandWithTheMaskInsideTheDocumentStaysInBounds) {
    // A mask smaller than the document, right of and below its origin.
    const std::vector<uint8_t> picture = wandPicture();
    // The mask covers document x 25 to 34 and y 4 to 11, so mask point (8, 7) is document pixel
    // (33, 11), in the red block. The flood runs on beyond the mask, and only the 5 by 4 pixels in
    // its lower right corner may be set.
    auto mask = std::make_shared<FakeSelectionMask>(CGRectMake(25, 4, 10, 8), CGSizeMake(kDocW, kDocH));
    mask->setComposite(SelectionTest::storageWithPixels(kDocW, kDocH, KivPixelFormat::RGBA8, picture, false));
    KivSelectionShapeProcessor::initWithSelection(mask)->processMagicWand(CGPointMake(8, 7), true, 10, true,
                                                                         KivFillEdgeHard, 1);
    EXPECT_FALSE(mask->lastAllLayers);
    const std::vector<uint8_t> flood = floodOf(picture, 33, 11, true);
    std::vector<uint8_t> expected(80);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) expected[size_t(y * 10 + x)] = flood[size_t((y + 4) * kDocW + x + 25)];
    EXPECT_TRUE(testsupport::pixelBytesNear(mask->pixels(), expected, 10, 8, 1, 0));
}

TEST_F(KivSelectionShapeProcessorTest, MagicWandCombinesAndHandlesMissingSeedsAndLayers) {
    struct Case {
        int64_t mode;
        // With no layer, New still selects the document, while Subtract and Intersect leave the
        // mask as it was.
        bool hasLayer;
        CGPoint seed;
        uint8_t before, insideDocument, outsideDocument;
    };
    // The mask covers the document and a column of 4 pixels left of it; the
    // document is one plain colour, so a hit fills the whole document.
    for (const Case& c : {Case{KivSelectionCombineModeNew, true, CGPointMake(-3, 2), 90, 0, 0},
                          Case{KivSelectionCombineModeAdd, true, CGPointMake(-3, 2), 90, 90, 90},
                          Case{KivSelectionCombineModeIntersect, true, CGPointMake(-3, 2), 90, 0, 90},
                          Case{KivSelectionCombineModeAdd, true, CGPointMake(6, 2), 90, 255, 90},
                          Case{KivSelectionCombineModeSubtract, true, CGPointMake(6, 2), 90, 0, 90},
                          Case{KivSelectionCombineModeIntersect, true, CGPointMake(6, 2), 90, 90, 0},
                          Case{KivSelectionCombineModeNew, false, CGPointMake(6, 2), 90, 255, 0},
                          Case{KivSelectionCombineModeSubtract, false, CGPointMake(6, 2), 90, 90, 90},
                          Case{KivSelectionCombineModeIntersect, false, CGPointMake(6, 2), 90, 90, 90}}) {
        auto mask = std::make_shared<FakeSelectionMask>(CGRectMake(-4, 0, 14, 6), CGSizeMake(10, 6));
        mask->setComposite(SelectionTest::storageWithPixels(10, 6, KivPixelFormat::RGBA8,
                                                        std::vector<uint8_t>(240, 128), false));
        mask->fill(std::vector<uint8_t>(84, c.before));
        mask->setCombineMode(c.mode);
        const auto processor = KivSelectionShapeProcessor::initWithSelection(mask);
        // A miss in Intersect clears what lies outside the last changed rectangle.
        processor->setChangedRect(CGRectMake(0, 0, 3, 6));
        processor->processMagicWand(CGPointMake(c.seed.x + 4, c.seed.y), c.hasLayer, 0, true, KivFillEdgeHard, 1);
        // Mask pixel (9, 3) is document pixel (5, 3), and (1, 3) lies left of the document. Only
        // the latter is within the changed rectangle set above, which is why a missed Intersect
        // expects 0 here and 90 there.
        EXPECT_EQ(mask->at(9, 3), c.insideDocument) << "mode " << c.mode << " layer " << c.hasLayer << " seed " << c.seed.x;
        EXPECT_EQ(mask->at(1, 3), c.outsideDocument) << "mode " << c.mode << " layer " << c.hasLayer << " seed " << c.seed.x;
    }
}

}  // namespace
