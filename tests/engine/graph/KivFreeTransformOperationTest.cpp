#include "engine/graph/KivFreeTransformOperation.h"

#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSide = 10;

class KivFreeTransformOperationTest : public GraphTest {
protected:
    // Every pixel different: (x, y, x·y, 200 + x).
    static std::vector<uint8_t> distinctPixels() {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), uint8_t(x * y), uint8_t(200 + x)});
        return pixels;
    }

    static std::shared_ptr<KivFreeTransformOperation> turn(double angle, double cx, double cy) {
        auto op = KivFreeTransformOperation::createOperation();
        op->setParameter(angle, QStringLiteral("angle"));
        op->setParameter(cx, QStringLiteral("centerX"));
        op->setParameter(cy, QStringLiteral("centerY"));
        return op;
    }
};

// A quarter turn about the centre of pixel (4, 4) takes the pixel at (x, y)
// to (4.5 − (y − 4.5), 4.5 + (x − 4.5)): a permutation of the 10 × 10 pixels,
// every byte kept.
TEST_F(KivFreeTransformOperationTest, AQuarterTurnAboutAPixelCentrePermutesThePixels) {
    const auto pixels = distinctPixels();
    auto input = placed(storageWithPixels(kSide, kSide, 5, pixels, false));
    auto output = placed(clearStorage(kSide, kSide, 5));
    output->lockInRAMToWrite();
    auto op = turn(std::acos(0.0), 4.5, 4.5);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->process();
    output->unlock();
    std::vector<uint8_t> expected(pixels.size());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int tx = int(4.5 - (y - 4.5)), ty = int(4.5 + (x - 4.5));
            std::copy_n(pixels.begin() + (y * kSide + x) * 4, 4, expected.begin() + (ty * kSide + tx) * 4);
        }
    EXPECT_EQ(pixelsOf(*output), expected);
    EXPECT_TRUE(CGRectEqualToRect(op->contentBounds(), CGRectMake(0, 0, kSide, kSide)));
    input->cleanup();
    output->cleanup();
}

// A buffer of another layout is refused, not read four bytes a pixel: the
// output keeps what it held.
TEST_F(KivFreeTransformOperationTest, OtherFormatsAreRefused) {
    const std::vector<uint8_t> grey(kSide * kSide, 77);
    auto input = placed(storageWithPixels(kSide, kSide, 1, grey, false));
    auto output = placed(storageWithPixels(kSide, kSide, 5, distinctPixels(), false));
    auto op = turn(std::acos(0.0), 4.5, 4.5);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    EXPECT_FALSE(op->processTransform());
    EXPECT_EQ(pixelsOf(*output), distinctPixels());
    input->cleanup();
    output->cleanup();
}

}  // namespace
