/*
 * Draws a black-to-white linear gradient over small layers and checks the composite, the committed
 * bytes and the undo steps against greys computed from the pixel column. Showing and committing
 * are separate: the composite changes on refresh() only while showGradient is on, and apply()
 * switches it on just around a refresh and a blit. The expected greys rest on the default gradient
 * the fixture installs and on the handles gradientOn() places, so a change to either needs one in
 * linear() too.
 */
#include "FillDrawableTestSupport.h"
#include "TestFillItems.h"

#include "engine/brush/KivGradientDrawable.h"
#include "engine/properties/NSUndoManagerDetails.h"

#include <algorithm>

namespace {

class KivGradientDrawableTest : public FillDrawableTest {
protected:
    void SetUp() override {
        FillDrawableTest::SetUp();
        // Gradients start with this item, and the last test counts on that when it passes in an
        // equal one.
        KivGradientItem::setDefaultGradientMaker(
            [] { return std::make_shared<TestGradientItem>(Rgba{0, 0, 0, 1}, Rgba{1, 1, 1, 1}); });
    }
    void TearDown() override {
        KivGradientItem::resetDefaultGradientMaker();
        FillDrawableTest::TearDown();
    }

    std::shared_ptr<KivGradientDrawable> gradientOn(const std::shared_ptr<KivLayer3>& layer) {
        auto gradient = fillDrawableOn<KivGradientDrawable>(layer, QStringLiteral("Gradient"));
        gradient->setShape(KivGradientShapeLinear);
        gradient->setRepeat(KivGradientRepeatNone);
        gradient->setPoint1(CGPointMake(10.5, 0.5));  // pixel x lies (x − 10) / 70 of the way
        gradient->setPoint2(CGPointMake(80.5, 0.5));
        return gradient;
    }

    // What the gradient tool does on "apply".
    static void apply(KivGradientDrawable& gradient, KivLayer3& layer) {
        // Comes before refresh(), because a gradient that is not shown is not rendered.
        gradient.setShowGradient(true);
        layer.updateSizeIfNecessary();
        gradient.refresh();
        layer.setBlitReason(QStringLiteral("Gradient"));
        gradient.blit();
        gradient.setShowGradient(false);
    }

    // Black to white from x 10 to x 80, grey by the formula.
    static Pixel linear(int x) {
        // Column 45 gives 35 / 70 × 255 = 127.5, which lround takes up to 128. The clamp keeps
        // columns before 10 black and those after 80 white.
        const auto v = static_cast<uint8_t>(std::lround(std::clamp((x - 10) / 70.0, 0.0, 1.0) * 255));
        return {v, v, v, 255};
    }
};

// With the preview off the layer shows unchanged while the handles move; apply
// still commits the gradient, as one undo step.
TEST_F(KivGradientDrawableTest, ApplyCommitsTheGradientEvenWithThePreviewOff) {
    const auto layer = attachedLayer(Color::colorWithRed(0, 0, 1, 1));
    const auto gradient = gradientOn(layer);
    // Nothing has set showGradient yet, so this relies on it starting off.
    gradient->refresh();
    const Pixel blue{0, 0, 255, 255};
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), bytesOf([&](int, int) { return blue; }), kAll, 0));

    apply(*gradient, *layer);
    const auto expected = bytesOf([](int x, int) { return linear(x); });
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kAll), expected, kAll, 1));
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Gradient"));
    // Rendering is off again: the composite is the committed layer alone.
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), expected, kAll, 1));
}

// The preview shows the gradient over the layer with the drawable's opacity.
TEST_F(KivGradientDrawableTest, ThePreviewBlendsAtTheDrawablesOpacity) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto gradient = gradientOn(layer);
    gradient->setOpacity(0.5f);
    gradient->setShowGradient(true);
    gradient->refresh();
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), bytesOf([](int x, int) {
                                 // Half of the gradient and half of the white layer: column 10
                                 // gives (0 + 255) / 2 = 127.5, so 128, and column 80 stays 255.
                                 const auto v = static_cast<uint8_t>(std::lround((linear(x)[0] + 255) / 2.0));
                                 return Pixel{v, v, v, 255};
                             }),
                             kAll, 1));
    // A preview alone must leave no undo step; that is left to blit().
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
}

// Handles on one point leave the gradient no length or direction. The layer must then show through
// exactly, with none of the gradient's black on it.
TEST_F(KivGradientDrawableTest, HandlesOnOnePointRenderNothing) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto gradient = gradientOn(layer);
    gradient->setPoint1(CGPointMake(30, 30));
    gradient->setPoint2(CGPointMake(30, 30));
    gradient->setShowGradient(true);
    gradient->refresh();
    EXPECT_TRUE(picturesNear(compositeBytes(kAll), bytesOf([](int, int) { return kWhite; }), kAll, 0));
}

// The tool's lock, or the layer's, keeps the layer's transparent pixels transparent.
TEST_F(KivGradientDrawableTest, ATransparencyLockKeepsTheLayersAlpha) {
    for (const bool toolLock : {true, false}) {
        SCOPED_TRACE(toolLock);
        const auto layer = attachedLayer();
        paint(*layer, [](int x, int) { return x < 48 ? kClear : Pixel{0, 0, 255, 255}; });
        // Each pass sets just one of the two locks, so either has to be enough by itself.
        if (!toolLock) layer->properties()->setBool(true, QStringLiteral("lockTransparency"));
        const auto gradient = gradientOn(layer);
        gradient->setLockTransparency(toolLock);
        apply(*gradient, *layer);
        const auto after = layerBytes(*layer, kAll);
        // These indices lie in row 0: column 20 is in the clear part, column 60 in the blue.
        EXPECT_EQ(after[size_t(20 * 4 + 3)], 0);
        // Compared exactly: 50 / 70 × 255 = 182.14 lies well away from a half, so it rounds to 182
        // even with a small error.
        EXPECT_EQ(after[size_t(60 * 4)], linear(60)[0]);
        EXPECT_EQ(after[size_t(60 * 4 + 3)], 255);
        layer->deleteDrawable();
        image->rootLayers()->detachMerger(layer);
    }
}

// An item equal to the current one is not taken again; another is kept as a copy.
TEST_F(KivGradientDrawableTest, AGradientItemIsKeptAsACopyOnlyWhenItDiffers) {
    const auto layer = attachedLayer();
    const auto gradient = gradientOn(layer);
    // Holding the pointer keeps this item alive, so the address comparison below cannot match a
    // new item placed in the same memory.
    const auto first = gradient->gradientItem();
    ASSERT_TRUE(first);
    gradient->setGradientItem(std::make_shared<TestGradientItem>(Rgba{0, 0, 0, 1}, Rgba{1, 1, 1, 1}));
    EXPECT_EQ(gradient->gradientItem(), first);
    const auto red = std::make_shared<TestGradientItem>(Rgba{1, 0, 0, 1}, Rgba{1, 0, 0, 0});
    gradient->setGradientItem(red);
    // A different object with equal content shows that a copy was made, so the drawable does not
    // share the caller's item.
    EXPECT_NE(gradient->gradientItem(), red);
    EXPECT_TRUE(gradient->gradientItem()->isEqualToGradientItem(*red));
    // Which seed is chosen is left open; it only has to be one from the list.
    EXPECT_NE(std::find(std::begin(KivGradientDrawable::DitherSeeds), std::end(KivGradientDrawable::DitherSeeds),
                        gradient->ditherSeed()),
              std::end(KivGradientDrawable::DitherSeeds));
}

}  // namespace
