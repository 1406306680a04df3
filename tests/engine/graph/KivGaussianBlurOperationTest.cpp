/*
 * Checks a Gaussian blur drawn in two passes, from its weight curve up to whole tiled pictures.
 * The curve is tested first as plain numbers, then as the cached texture the operation makes from
 * it. The picture tests run the same input with setOnTheCPU() off and on: one goes through
 * applyOperation() on tiled buffers, the other drives the two phases by hand so that it can clip
 * the second. The last test covers the rectangle arithmetic, which needs no pixels.
 */
#include "engine/graph/KivGaussianBlurOperation.h"

#include "tests/engine/graph/GaussianBlurReference.h"

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One radius with the curve expected for it. A negative sum or lastWeight means that value is not
// checked.
struct CurveCase {
    float radius;
    // ceil(radius) + 1: the centre and one weight for each pixel of reach, so 20 gives 21 and 20.5
    // gives 22.
    std::size_t length;
    // The weights of one side without the centre: for radius 2, 0.5363 + 0.0813 = 0.6176.
    float sum;
    std::vector<double> firstWeights;  // from the centre outwards
    double lastWeight;
};

// Weights are stored as 16-bit fractions, 65535 standing for the centre's 1. One step is about
// 1.5e-5, so the 6e-5 allowed below is about four steps.
double weightOf(uint16_t v) { return v / 65535.0; }

TEST(KivGaussianBlurCurve, WeightsMatchTheWorkedExamples) {
    const std::vector<CurveCase> cases = {
        {0.1f, 2, 0.0063f, {1, 0.0063}, 0.0063},
        {2.0f, 3, 0.6176f, {1, 0.5363, 0.0813}, 0.0813},
        {5.0f, 6, 1.7348f, {1, 0.8534, 0.5363, 0.2463, 0.0813, 0.0174}, 0.0174},
        {20.0f, 21, 7.3186f, {1, 0.9836}, 0.00264},
        {20.5f, 22, -1.0f, {1}, -1.0},
        {500.0f, 501, 185.99f, {1}, -1.0},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.radius);
        float sum = 0;
        const auto weights = KivGaussianBlurOperation::gaussianCurveWeights(c.radius, &sum);
        // Fatal, because the checks below index into the weights and read the last one.
        ASSERT_EQ(weights.size(), c.length);
        if (c.sum >= 0) {
            EXPECT_NEAR(sum, c.sum, 0.006);
        }
        for (std::size_t i = 0; i < c.firstWeights.size(); ++i) EXPECT_NEAR(weightOf(weights[i]), c.firstWeights[i], 6e-5);
        if (c.lastWeight >= 0) {
            EXPECT_NEAR(weightOf(weights.back()), c.lastWeight, 6e-5);
        }
    }
}

class KivGaussianBlurOperationTest : public GraphTest {
protected:

    static std::shared_ptr<KivMipmapBuffer> document(int w, int h, const PixelAt& pixelAt) {
        return makeBufferWithPixels(w, h, pixelAt);
    }

    // The region is a storage of its own, released only once its bytes have been copied out.
    static std::vector<uint8_t> pixelsIn(KivTiledBuffer& buffer, CGRect rect) {
        const auto region = buffer.getRAMStorageWithRect(rect);
        auto pixels = pixelsOf(*region);
        region->cleanup();
        return pixels;
    }
};

// Across the 512-pixel tile borders, on the program and on the CPU loops, the
// blur matches the reference with no seams.
TEST_F(KivGaussianBlurOperationTest, BothPathsMatchTheReferenceAcrossTiles) {
    // Both sides exceed 512, so tiles meet along x and along y. With radius 7, pixel 511 draws on
    // pixels up to 518 in the next tile.
    const int W = 600, H = 540;
    const float radius = 7.0f;
    const auto input = document(W, H, picture);
    const auto expected = blurReference(picture, W, H, radius);
    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "CPU" : "program");
        auto blur = KivGaussianBlurOperation::createOperation();
        blur->setOnTheCPU(cpu);
        blur->setParameter(radius, QStringLiteral("radius"));
        blur->setParameter(0, QStringLiteral("hardness"));
        blur->setParameter(KivEdgeModeClamp, QStringLiteral("edgeMode"));
        auto output = makeBuffer(CGRectMake(0, 0, W, H));
        // The tiles of the output are created before the blur is asked to fill them.
        output->bufferInLevel(1)->createMissingTiles();
        applyOperation(*blur, *input->bufferInLevel(1), nullptr, *output->bufferInLevel(1), KivEdgeModeClamp);
        // Each of the four channels may differ by one level from the reference, which both paths
        // share.
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*output->bufferInLevel(1), CGRectMake(0, 0, W, H)), expected,
                                                W, H, 4, 1));
    }
}

// The pass along y drawn with a clip writes inside it what it writes without
// one and leaves the rest of the output as it was: on the program and on the
// CPU loops, for a clip inside the picture and one over its bottom-right edge.
TEST_F(KivGaussianBlurOperationTest, ClippedSecondPassDrawsOnlyTheClip) {
    const int W = 150, H = 120;
    const std::vector<uint8_t> bytes = pictureBytes(W, H);
    for (const bool cpu : {false, true})
        for (const CGRect clip : {CGRectMake(20, 30, 70, 50), CGRectMake(100, 90, 80, 80)}) {
            SCOPED_TRACE(testing::Message() << (cpu ? "CPU " : "program ") << clip.origin.x);
            auto blur = KivGaussianBlurOperation::createOperation();
            blur->setOnTheCPU(cpu);
            blur->setParameter(9.0, QStringLiteral("radius"));
            const auto pass = [&](const std::shared_ptr<KivStorage2>& from, const std::shared_ptr<KivStorage2>& to,
                                  int phase, std::optional<CGRect> drawClip) {
                blur->setParameter(phase, QStringLiteral("phase"));
                blur->setInputStorage1(from);
                blur->setOutputStorage(to);
                blur->setInputRect(CGRectMake(0, 0, W, H));
                blur->setOutputRect(CGRectMake(0, 0, W, H));
                // Set on each pass, since the operation is reused and would otherwise carry the
                // clip of an earlier one.
                blur->setDrawClip(drawClip);
                blur->process();
            };
            const auto input = storageWithPixels(W, H, 5, bytes, !cpu);
            const auto middle = clearStorage(W, H, 5);
            const auto whole = clearStorage(W, H, 5);
            // Filled with opaque grey rather than left clear, so that a pixel written outside the
            // clip shows up.
            const auto clipped = KivStorage2::initWithSize(CGSizeMake(W, H), Color::colorWithWhite(128 / 255.0, 1), 5);
            pass(input, middle, 1, std::nullopt);
            // Both second passes read the same middle storage, so any difference between their
            // outputs comes from the clip alone.
            pass(middle, whole, 2, std::nullopt);
            pass(middle, clipped, 2, clip);
            // The operation lets go of the storages before they are cleaned up below.
            blur->setInputStorage1(nullptr);
            blur->setOutputStorage(nullptr);
            const auto all = pixelsOf(*whole), part = pixelsOf(*clipped);
            EXPECT_EQ(wrongAroundClip(part, all, clip, W, H), 0);
            for (const auto& s : {input, middle, whole, clipped}) s->cleanup();
        }
}

// The texture is built once per level-scaled radius: the same radius keeps it,
// 20.5 makes a 22-texel one, a level-3 input a quarter-radius one.
TEST_F(KivGaussianBlurOperationTest, CurveTextureIsCachedPerLevelScaledRadius) {
    auto blur = KivGaussianBlurOperation::createOperation();
    blur->setParameter(20.0, QStringLiteral("radius"));
    const auto first = blur->gaussCurveStorage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 21);
    EXPECT_EQ(first->name(), QStringLiteral("Gauss Curve"));
    EXPECT_NEAR(blur->curveSum(), 7.3186, 0.001);
    blur->setParameter(20.0, QStringLiteral("radius"));
    // Compares the storages themselves, not their contents: setting an equal radius must not build
    // a new texture.
    EXPECT_EQ(blur->gaussCurveStorage(), first);
    blur->setParameter(20.5, QStringLiteral("radius"));
    EXPECT_EQ(blur->gaussCurveStorage()->width(), 22);

    // Only the level of this storage matters here. Each level halves the size and level 1 is full
    // size, so level 3 divides the radius by 4: 20 becomes 5, and ceil(5) + 1 = 6 texels.
    auto levelThree = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, 5);
    levelThree->setLevel(3);
    blur->setParameter(20.0, QStringLiteral("radius"));
    blur->setInputStorage1(levelThree);
    EXPECT_EQ(blur->gaussCurveStorage()->width(), 6);  // radius 5
    blur->setInputStorage1(nullptr);
}

// Rectangles: the change spreads by ceil(radius) and moves against the offset;
// the source grows by the radius and follows the rounded offset.
TEST_F(KivGaussianBlurOperationTest, RectanglesFollowRadiusAndOffset) {
    auto blur = KivGaussianBlurOperation::createOperation();
    blur->setParameter(2.5, QStringLiteral("radius"));
    const CGRect r = CGRectMake(10, 10, 4, 4);
    // ceil(2.5) = 3 on every side: 10 − 3 = 7 and 4 + 6 = 10.
    EXPECT_TRUE(CGRectEqualToRect(blur->destRectFromRect(r), CGRectMake(7, 7, 10, 10)));
    EXPECT_TRUE(CGRectEqualToRect(blur->processingRectFromRect(r, 1), CGRectMake(7, 7, 10, 10)));
    // The source uses the radius unrounded: 10 − 2.5 = 7.5 and 4 + 5 = 9.
    EXPECT_TRUE(CGRectEqualToRect(blur->sourceRectFromRect(r, 1), CGRectMake(7.5, 7.5, 9, 9)));
    blur->setParameter(CGPointMake(5, 0.5), QStringLiteral("sourceOffset"));
    // The offset is subtracted unrounded: 7 − 5 = 2 and 7 − 0.5 = 6.5.
    EXPECT_TRUE(CGRectEqualToRect(blur->destRectFromRect(r), CGRectMake(2, 6.5, 10, 10)));
    // Here the offset is added after rounding, and 0.5 rounds up to 1: 7.5 + 5 = 12.5 and 7.5 + 1
    // = 8.5.
    EXPECT_TRUE(CGRectEqualToRect(blur->sourceRectFromRect(r, 1), CGRectMake(12.5, 8.5, 9, 9)));
}

}  // namespace
