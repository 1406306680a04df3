#include "FillDrawableTestSupport.h"

#include "engine/brush/KivBucketDrawable.h"
#include "engine/document/KivBasicEffects.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivFullBlendOperation.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "foundation/MVDocumentError.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"


namespace {

class KivBucketDrawableTest : public FillDrawableTest {
protected:
    std::shared_ptr<KivBucketDrawable> bucketOn(const std::shared_ptr<KivLayer3>& layer) {
        return fillDrawableOn<KivBucketDrawable>(layer, QStringLiteral("Paint Bucket"));
    }
};


struct FigureCase {
    const char* name;
    int seedX, seedY, tolerance;
};

class KivBucketDrawableFigureTest : public KivBucketDrawableTest, public ::testing::WithParamInterface<FigureCase> {};

// The milestone road: a tap fills the area around it in the layer as one undo
// step, exactly where an independent flood goes, and undo puts the layer back.
TEST_P(KivBucketDrawableFigureTest, ATapFillsTheFloodedAreaAsOneUndoStep) {
    const FigureCase& c = GetParam();
    const auto layer = attachedLayer(Color::whiteColor());
    paint(*layer, figure);
    const auto bucket = bucketOn(layer);
    ASSERT_TRUE(bucket);
    bucket->setFillColor(Color::colorWithRed(1, 0, 0, 1));
    bucket->setFillTolerance(c.tolerance);
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(c.seedX + 0.5, c.seedY + 0.5)));

    const auto in = reached(figure, c.seedX, c.seedY, c.tolerance);
    const auto expected = bytesOf([&](int x, int y) { return in[size_t(y * kW + x)] ? kRed : figure(x, y); });
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), expected, kAll, 0));
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Paint Bucket"));
    EXPECT_TRUE(picturesNear(bytesInRect(*bucket->contentBuffer()->bufferInLevel(1), kAll), bytesOf([](int, int) { return kClear; }), kAll, 0));

    image->undoManager()->undo();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), bytesOf(figure), kAll, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, KivBucketDrawableFigureTest,
                         ::testing::Values(FigureCase{"outsideReachesInThroughTheGap", 2, 2, 0},
                                           FigureCase{"insideTheRing", 40, 28, 0},
                                           FigureCase{"theWashStopsAWhiteFill", 50, 40, 20},
                                           FigureCase{"aToleranceTakesInTheWash", 50, 40, 30},
                                           FigureCase{"seedOnTheLine", 10, 30, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An image three tiles wide and two high: a closed outline over the corner of
// four tiles with a wash inside (within the tolerance) and a dark island (beyond
// it); what lies right of x = 840 is never painted, so on a clear layer its
// tiles stay empty.
struct AcrossTilesCase {
    const char* name;
    Pixel background;
    int seedX, seedY;
};

class KivBucketDrawableAcrossTilesTest : public FillDrawableTest, public ::testing::WithParamInterface<AcrossTilesCase> {
protected:
    static constexpr int kWide = 1100, kHigh = 600, kPainted = 840;
    KivBucketDrawableAcrossTilesTest() : FillDrawableTest(CGSizeMake(kWide, kHigh)) {}
};

// The flood and its colour cross the tiles' edges exactly where an independent
// flood goes, empty tiles sampled as clear; undo puts every tile back.
TEST_P(KivBucketDrawableAcrossTilesTest, AFillAcrossTileEdgesMatchesTheFlood) {
    const AcrossTilesCase& c = GetParam();
    const Pixel background = c.background;
    const auto picture = [background](int x, int y) -> Pixel {
        if (x >= kPainted) return background;
        const bool outline =
            (x >= 300 && x <= 800 && (y == 200 || y == 560)) || ((x == 300 || x == 800) && y >= 200 && y <= 560);
        if (outline) return kBlack;
        if (x > 480 && x < 540 && y > 480 && y < 540) return {200, 200, 200, 255};
        if (x > 600 && x < 700 && y > 300 && y < 400) return {100, 100, 100, 255};
        return background;
    };
    const auto layer = attachedLayer(background[3] ? Color::whiteColor() : Color::clearColor());
    paint(*layer, picture, kPainted, kHigh);
    const auto bucket = fillDrawableOn<KivBucketDrawable>(layer, QStringLiteral("Paint Bucket"));
    ASSERT_TRUE(bucket);
    bucket->setFillColor(Color::colorWithRed(1, 0, 0, 1));
    bucket->setFillTolerance(60);
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(c.seedX + 0.5, c.seedY + 0.5)));

    const CGRect all = CGRectMake(0, 0, kWide, kHigh);
    const auto in = reached(picture, c.seedX, c.seedY, 60, kWide, kHigh);
    const auto expected =
        bytesOf([&](int x, int y) { return in[size_t(y * kWide + x)] ? kRed : picture(x, y); }, kWide, kHigh);
    EXPECT_TRUE(picturesNear(layerBytes(*layer, all), expected, all, 0));
    EXPECT_TRUE(picturesNear(bytesInRect(*bucket->contentBuffer()->bufferInLevel(1), all),
                             bytesOf([](int, int) { return kClear; }, kWide, kHigh), all, 0));
    image->undoManager()->undo();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, all), bytesOf(picture, kWide, kHigh), all, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, KivBucketDrawableAcrossTilesTest,
                         ::testing::Values(AcrossTilesCase{"insideTheOutlineOnWhite", kWhite, 400, 300},
                                           AcrossTilesCase{"outsideFromAnEmptyTile", kClear, 1050, 50},
                                           AcrossTilesCase{"outsideFromAPlainWhiteTile", kWhite, 1050, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two fills in different tiles, each one step: undoing, redoing and undoing
// again gives back every tile as it was at each step, those neither fill
// touched included.
TEST_F(KivBucketDrawableAcrossTilesTest, UndoRedoUndoOfTwoFillsRestoresEveryTile) {
    const auto picture = [](int x, int y) -> Pixel {
        const bool outline =
            (x >= 300 && x <= 800 && (y == 200 || y == 560)) || ((x == 300 || x == 800) && y >= 200 && y <= 560);
        if (outline) return kBlack;
        if (x >= kPainted) return {uint8_t(x % 251), uint8_t(y % 241), 90, 255};
        return kWhite;
    };
    const auto layer = attachedLayer(Color::whiteColor());
    paint(*layer, picture, kWide, kHigh);
    const auto bucket = fillDrawableOn<KivBucketDrawable>(layer, QStringLiteral("Paint Bucket"));
    ASSERT_TRUE(bucket);
    const CGRect all = CGRectMake(0, 0, kWide, kHigh);
    std::vector<std::vector<uint8_t>> states{layerBytes(*layer, all)};
    for (const auto& [seed, colour] : {std::pair{CGPointMake(400.5, 300.5), Color::colorWithRed(1, 0, 0, 1)},
                                       std::pair{CGPointMake(100.5, 100.5), Color::colorWithRed(0, 0, 1, 1)}}) {
        bucket->setFillColor(colour);
        ASSERT_TRUE(bucket->fillWithSeedLocation(seed));
        states.push_back(layerBytes(*layer, all));
    }
    ASSERT_EQ(image->undoManager()->undoCount(), 2u);
    ASSERT_NE(states[1], states[0]) << "the first fill changed the layer";
    ASSERT_NE(states[2], states[1]) << "the second fill changed the layer";

    UndoManager& undo = *image->undoManager();
    for (const auto& [step, expected] : {std::pair{"undo", 1}, {"undo", 0}, {"redo", 1}, {"redo", 2}, {"undo", 1},
                                        {"undo", 0}}) {
        SCOPED_TRACE(testing::Message() << step << " to state " << expected);
        std::string(step) == "undo" ? undo.undo() : undo.redo();
        EXPECT_TRUE(picturesNear(layerBytes(*layer, all), states[size_t(expected)], all, 0));
    }
}

// A tap off the image fills nothing, posts nothing and records nothing.
TEST_F(KivBucketDrawableTest, ATapOffTheImageChangesNothing) {
    const auto layer = attachedLayer(Color::whiteColor());
    paint(*layer, figure);
    const auto bucket = bucketOn(layer);
    countStrokePosts();
    for (const CGPoint seed : {CGPointMake(-1, 5), CGPointMake(5, kH), CGPointMake(kW + 0.5, 3), CGPointMake(NAN, 4)})
        EXPECT_TRUE(bucket->fillWithSeedLocation(seed));
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
    EXPECT_EQ(strokePosts, 0);
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), bytesOf(figure), kAll, 0));
}

// An image larger than the storage manager allows for the working buffers is
// refused with the image-size error before anything changes.
TEST_F(KivBucketDrawableTest, AFillTooLargeForTheWorkingMemoryIsRefused) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto bucket = bucketOn(layer);
    KivStorageManager::sharedInstance().setMaxImagePixels(uint64_t(kW) * kH - 1);
    Error error;
    EXPECT_FALSE(bucket->fillWithSeedLocation(CGPointMake(5, 5), &error));
    EXPECT_EQ(error.code(), MVDocumentErrorImageSizeExceedsLimit);
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), bytesOf([](int, int) { return kWhite; }), kAll, 0));
}

// Without a colour the bucket fills white, at the fill's opacity.
TEST_F(KivBucketDrawableTest, NoColourFillsWhite) {
    const auto layer = attachedLayer();
    const auto bucket = bucketOn(layer);
    bucket->setFillOpacity(0.5f);
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(5, 5)));
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), bytesOf([](int, int) { return Pixel{255, 255, 255, 128}; }),
                             kAll, 1));
}

// "All Layers" finds the area in the composite but paints into the active layer only.
TEST_F(KivBucketDrawableTest, AllLayersSamplesTheCompositeButPaintsTheActiveLayer) {
    const auto lines = attachedLayer(Color::whiteColor());
    paint(*lines, figure);
    const auto top = attachedLayer();
    const auto bucket = bucketOn(top);
    bucket->setFillColor(Color::colorWithRed(1, 0, 0, 1));
    bucket->setFillSample(KivBucketDrawable::SampleAllLayers);
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(40.5, 28.5)));
    const auto in = reached(figure, 40, 28, 0);
    EXPECT_TRUE(picturesNear(layerBytes(*top, kAll), bytesOf([&](int x, int y) { return in[size_t(y * kW + x)] ? kRed : kClear; }), kAll, 0));
    EXPECT_TRUE(picturesNear(layerBytes(*lines, kAll), bytesOf(figure), kAll, 0));

    // The current layer alone has no lines: a fill from outside the ring takes
    // everything but what the first fill painted.
    bucket->setFillSample(KivBucketDrawable::SampleCurrentLayer);
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(2.5, 2.5)));
    EXPECT_TRUE(picturesNear(layerBytes(*top, kAll), bytesOf([](int, int) { return kRed; }), kAll, 0));
}

// Anti-aliased line art: a soft vertical line, black at x 40, fading over two
// pixels on each side, on white or on nothing.
Pixel softLine(int x, int, bool onWhite) {
    const int d = std::abs(x - 40);
    const uint8_t coverage = d == 0 ? 255 : d == 1 ? 160 : d == 2 ? 60 : 0;
    if (!onWhite) return {0, 0, 0, coverage};
    const auto v = static_cast<uint8_t>(255 - coverage);
    return {v, v, v, 255};
}

// Smart edges on the current layer: from an opaque seed the fill goes under
// the line's soft edge, whose dark part stays dark over the fill colour; from a
// transparent seed the fill goes behind the layer's pixels.
TEST_F(KivBucketDrawableTest, SmartEdgesKeepTheLineArtOverTheFill) {
    for (const bool onWhite : {true, false}) {
        SCOPED_TRACE(onWhite);
        const auto layer = attachedLayer(onWhite ? Color::whiteColor() : Color::clearColor());
        paint(*layer, [&](int x, int y) { return softLine(x, y, onWhite); });
        const auto bucket = bucketOn(layer);
        bucket->setFillColor(Color::colorWithRed(1, 0, 0, 1));
        bucket->setFillEdge(KivFillEdgeSmart);
        bucket->setFillTolerance(10);
        ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(10, 10)));
        const auto merge = bucket->mergeNode()->operation();
        EXPECT_TRUE(std::dynamic_pointer_cast<KivFullBlendOperation>(merge));
        EXPECT_EQ(merge->parameter(KivParameterKey::merge).intValue(), onWhite ? 3 : 2);

        const auto after = layerBytes(*layer, kAll);
        auto at = [&](int x) { return Pixel{after[size_t(x * 4)], after[size_t(x * 4 + 1)], after[size_t(x * 4 + 2)], after[size_t(x * 4 + 3)]}; };
        EXPECT_EQ(at(10), kRed);
        EXPECT_EQ(at(40), kBlack);  // the line's core
        EXPECT_EQ(at(60), onWhite ? kWhite : kClear);  // beyond the line, not reached
        // The soft edge next to the fill: reddish under the grey, not white.
        const Pixel edge = at(39);
        EXPECT_GT(edge[0], edge[1] + 20);
        EXPECT_LT(edge[0], 200);
        EXPECT_EQ(edge[3], 255);
        layer->deleteDrawable();
        image->rootLayers()->detachMerger(layer);
    }
}

// With "All Layers" the smart edge leaves the merge a plain blend of the fill mask.
TEST_F(KivBucketDrawableTest, SmartEdgesWithAllLayersBlendPlainly) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto bucket = bucketOn(layer);
    bucket->setFillEdge(KivFillEdgeSmart);
    bucket->setFillSample(KivBucketDrawable::SampleAllLayers);
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(10, 10)));
    EXPECT_FALSE(std::dynamic_pointer_cast<KivFullBlendOperation>(bucket->mergeNode()->operation()));
}

}  // namespace
