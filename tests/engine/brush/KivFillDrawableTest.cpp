/*
 * Checks the colour fill, pattern fill and pattern bucket against pictures computed pixel by pixel
 * on the CPU. A test attaches a layer, puts one drawable on it and sets it up; the two fills are
 * then rendered with refresh() and committed with blit(), while the bucket floods and commits in a
 * single call. The pattern tests set no pattern of their own: they depend on the default maker the
 * fixture installs, which is why their expected pictures come from checker().
 */
#include "FillDrawableTestSupport.h"
#include "TestFillItems.h"

#include "engine/brush/KivFillDrawable.h"
#include "engine/brush/KivPatternBucketDrawable.h"
#include "engine/brush/KivPatternFillDrawable.h"
#include "engine/properties/NSUndoManagerDetails.h"

namespace {

// A 4 × 4 checker of red and blue.
Pixel checker(int x, int y) { return (x + y) % 2 == 0 ? kRed : Pixel{0, 0, 255, 255}; }

class KivFillDrawableTest : public FillDrawableTest {
protected:
    void SetUp() override {
        FillDrawableTest::SetUp();
        // The maker is static, so it has to be in place before a test creates its pattern
        // drawable, which is given no other pattern.
        KivPatternItem::setDefaultPatternMaker([] { return std::make_shared<TestPatternItem>(4, checker); });
    }
    void TearDown() override {
        // Otherwise the checker would stay the default for whichever test runs next in the same
        // process.
        KivPatternItem::resetDefaultPatternMaker();
        FillDrawableTest::TearDown();
    }
};

// The colour over the whole layer, previewed, then committed as one undo step.
TEST_F(KivFillDrawableTest, AColourFillIsPreviewedThenCommitted) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto fill = fillDrawableOn<KivFillDrawable>(layer, QStringLiteral("Fill"));
    fill->setFillOpacity(0.5f);
    fill->setFillColor(Color::colorWithRed(1, 0, 0, 1));
    fill->refresh();
    // Red at half opacity over white keeps red at 255 and takes green and blue to 255 × 0.5 =
    // 127.5, so 128; the tolerance of 1 lets 127 pass too.
    const auto pink = bytesOf([](int, int) { return Pixel{255, 128, 128, 255}; });
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), pink, kAll, 1));
    fill->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), pink, kAll, 1));
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Fill"));
}

// With the tool's lock off, a transparency-locked layer still keeps its alpha.
TEST_F(KivFillDrawableTest, TheLayersTransparencyLockHoldsWithTheToolsLockOff) {
    const auto layer = attachedLayer();
    paint(*layer, [](int x, int) { return x < 48 ? kClear : kWhite; });
    layer->properties()->setBool(true, QStringLiteral("lockTransparency"));
    const auto fill = fillDrawableOn<KivFillDrawable>(layer, QStringLiteral("Fill"));
    fill->setFillColor(Color::colorWithRed(1, 0, 0, 1));
    fill->refresh();
    fill->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), bytesOf([](int x, int) { return x < 48 ? kClear : kRed; }),
                             kAll, 0));
}

// The pattern is anchored to the document; at scale 2 each pattern pixel covers
// two document pixels each way.
TEST_F(KivFillDrawableTest, APatternFillRepeatsThePatternAtItsScale) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto layer = attachedLayer(Color::whiteColor());
        const auto fill = fillDrawableOn<KivPatternFillDrawable>(layer, QStringLiteral("Pattern Fill"));
        fill->setFillScale(scale);
        fill->refresh();
        fill->blit();
        const auto after = layerBytes(*layer, kAll);
        const int s = int(scale);
        int wrong = 0;
        for (int y = 0; y < kH; y += s)
            for (int x = 0; x < kW; x += s) {
                // One pixel of each s × s block is compared, its first. At scale 2, x 6 and y 0
                // give pattern pixel (3, 0), whose odd sum is blue; x 8 wraps to column 0 and is
                // red again.
                const Pixel p = checker((x / s) % 4, (y / s) % 4);
                for (int c = 0; c < 4; ++c) wrong += std::abs(after[size_t((y * kW + x) * 4 + c)] - p[size_t(c)]) > 1;
            }
        EXPECT_EQ(wrong, 0);
        // Both scales run in one image, so this layer is taken out before the next is attached.
        layer->deleteDrawable();
        image->rootLayers()->detachMerger(layer);
    }
}

// The pattern bucket fills the flooded area with the pattern and leaves the rest.
TEST_F(KivFillDrawableTest, APatternBucketFillsTheFloodedAreaWithThePattern) {
    const auto layer = attachedLayer(Color::whiteColor());
    paint(*layer, figure);
    const auto bucket = fillDrawableOn<KivPatternBucketDrawable>(layer, QStringLiteral("Pattern Bucket"));
    // The seed is the centre of pixel (40, 28), the pixel reached() starts from below. No blit()
    // follows, because this call also commits.
    ASSERT_TRUE(bucket->fillWithSeedLocation(CGPointMake(40.5, 28.5)));
    const auto in = reached(figure, 40, 28, 0);
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll),
                             bytesOf([&](int x, int y) { return in[size_t(y * kW + x)] ? checker(x % 4, y % 4) : figure(x, y); }),
                             kAll, 1));
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
}

}  // namespace
