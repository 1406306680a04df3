#include "EffectPictureTest.h"

#include "engine/document/KivPatternOverlayEffect.h"
#include "engine/document/KivPatternPresetItemInterface.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"

namespace {

// A pattern item handing out one tile whatever the scale asked.
class TilePattern : public KivPatternPresetItemInterface {
public:
    explicit TilePattern(std::shared_ptr<KivStorage2> tile) : tile_(std::move(tile)) {}
    std::shared_ptr<KivPatternPresetItemInterface> copyItem() const override { return std::make_shared<TilePattern>(tile_); }
    std::shared_ptr<KivStorage2> storageForScale(float scale, bool, bool, bool) override {
        scales.push_back(scale);
        return tile_;
    }
    void cleanup() override { tile_.reset(); }
    std::vector<float> scales;

private:
    std::shared_ptr<KivStorage2> tile_;
};

class KivPatternOverlayEffectTest : public EffectPictureTest {
protected:
    static constexpr int kSide = 4;
    // Four by four opaque colours.
    static RGB colourOf(int x, int y) { return {x / 3.0, y / 3.0, (x + y) % 2 ? 0.2 : 0.8}; }

    // The pattern's tile with its one-pixel margin of wrapped content.
    std::shared_ptr<KivStorage2> tile(float mipmapScale) {
        const int side = kSide + 2;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const RGB c = colourOf((x + kSide - 1) % kSide, (y + kSide - 1) % kSide);
                for (double v : c) pixels.push_back(uint8_t(std::lround(v * 255)));
                pixels.push_back(255);
            }
        auto storage = storageWithPixels(side, side, KivPixelFormat::RGBA8, pixels, true);
        storage->setMipmapScale(mipmapScale);
        return storage;
    }
};

// The pattern repeats across the document, anchored at its origin, inside the
// shape only; a pattern scale of 2 (scale 1 from a tile made at half scale)
// makes each pattern pixel cover two document pixels.
TEST_F(KivPatternOverlayEffectTest, RepeatsThePatternAnchoredToTheDocumentInsideTheShape) {
    for (const float mipmapScale : {1.0f, 0.5f}) {
        SCOPED_TRACE(mipmapScale);
        const auto overlay = std::dynamic_pointer_cast<KivPatternOverlayEffect>(effect(QStringLiteral("patternOverlay")));
        ASSERT_TRUE(overlay);
        const auto pattern = std::make_shared<TilePattern>(tile(mipmapScale));
        overlay->setPatternItem(pattern);
        overlay->setEffectEnabled(true);
        const int cell = mipmapScale == 1.0f ? 1 : 2;
        const auto expected = picture([&](int x, int y) {
            if (!inShape(x, y)) return kBackdrop;
            return colourOf((x / cell) % kSide, (y / cell) % kSide);
        });
        const auto actual = render();
        if (cell == 1) {
            EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, kWidth, kHeight, 4, 2));
        } else {
            // At scale 2 the pattern moves by half a pattern pixel, so even pixels
            // ((x + 0.5 + 0.5) / 2) fall on a texel's centre and show its colour;
            // the odd ones lie between two texels.
            for (int y = 22; y < 52; y += 2)
                for (int x = 30; x < 66; x += 2) {
                    if (!inShape(x, y)) continue;
                    for (size_t c = 0; c < 3; ++c)
                        ASSERT_NEAR(actual[size_t(y * kWidth + x) * 4 + c], expected[size_t(y * kWidth + x) * 4 + c], 2)
                            << x << ", " << y;
                }
        }
        EXPECT_FLOAT_EQ(pattern->scales.back(), 1.0f);
    }
}

TEST_F(KivPatternOverlayEffectTest, WithoutAPatternTheLayerIsLeftAsItIs) {
    const auto overlay = effect(QStringLiteral("patternOverlay"));
    ASSERT_TRUE(overlay);
    overlay->setEffectEnabled(true);
    const auto expected = picture([&](int x, int y) { return inShape(x, y) ? kContent : kBackdrop; });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
}

TEST_F(KivPatternOverlayEffectTest, ScaleFollowsAResize) {
    const auto overlay = effect(QStringLiteral("patternOverlay"));
    ASSERT_TRUE(overlay);
    overlay->properties()->setFloat(0.8f, "scale");
    overlay->resizeWithScale(0.5, 2);
    EXPECT_FLOAT_EQ(overlay->properties()->floatForKey("scale"), 0.4f);
    overlay->resizeWithScale(0.001, 1);
    EXPECT_FLOAT_EQ(overlay->properties()->floatForKey("scale"), 0.01f);
}

}  // namespace
