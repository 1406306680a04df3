#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPatternOperation.h"
#include "tests/engine/graph/GeneratorTestSupport.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

class KivPatternOperationTest : public GraphTest {
protected:
    // A 64 × 64 opaque pattern of distinct colours.
    static std::array<uint8_t, 4> patternPixel(int x, int y) {
        return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x * 7 + y * 13) % 256),
                255};
    }

    std::vector<uint8_t> draw(const std::vector<uint8_t>& pattern, int patternSide, double scale, CGPoint tileOrigin) {
        const int w = patternSide + 2;
        const auto patternStorage = storageWithBytes(w, w, pattern);
        const auto op = KivPatternOperation::createOperation();
        op->setParameter(scale, KivParameterKey::scale);
        op->setParameter(w, KivParameterKey::patternWidth);
        op->setParameter(w, KivParameterKey::patternHeight);
        return generatedTile(*op, patternStorage, tileOrigin);
    }
};

// At scale 1 every document pixel shows its own pattern pixel: the pattern is
// anchored to the document, so a tile away from the origin continues it.
TEST_F(KivPatternOperationTest, AtScaleOneThePatternRepeatsEverySixtyFourPixels) {
    const auto pixels = draw(borderedPattern(64, patternPixel), 64, 1.0, CGPointMake(1024, 512));
    std::vector<uint8_t> expected(pixels.size());
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const auto p = patternPixel((1024 + x) % 64, (512 + y) % 64);
            std::copy(p.begin(), p.end(), expected.begin() + (y * 512 + x) * 4);
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(pixels, expected, 512, 512, 4, 1));
}

// At scale 2 one pattern pixel covers two document pixels: even pixels show a
// pattern pixel, odd ones lie half way to the next.
TEST_F(KivPatternOperationTest, AtScaleTwoThePatternIsTwiceAsLarge) {
    const auto pixels = draw(borderedPattern(64, patternPixel), 64, 2.0, CGPointMake(0, 0));
    std::vector<uint8_t> expected(pixels.size());
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const auto a = patternPixel((x / 2) % 64, (y / 2) % 64);
            const auto right = patternPixel((x / 2 + x % 2) % 64, (y / 2) % 64);
            const auto below = patternPixel((x / 2) % 64, (y / 2 + y % 2) % 64);
            const auto diagonal = patternPixel((x / 2 + x % 2) % 64, (y / 2 + y % 2) % 64);
            for (std::size_t c = 0; c < 4; ++c)
                expected[static_cast<std::size_t>((y * 512 + x) * 4) + c] =
                    static_cast<uint8_t>((a[c] + right[c] + below[c] + diagonal[c] + 2) / 4);
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(pixels, expected, 512, 512, 4, 2));
}

// The premultiplied pattern comes out as straight colour; where it is
// transparent, so is the output.
TEST_F(KivPatternOperationTest, TheOutputIsStraightColour) {
    const auto pattern = borderedPattern(2, [](int x, int) -> std::array<uint8_t, 4> {
        return x == 0 ? std::array<uint8_t, 4>{100, 50, 25, 128} : std::array<uint8_t, 4>{0, 0, 0, 0};
    });
    const auto pixels = draw(pattern, 2, 1.0, CGPointMake(0, 0));
    EXPECT_TRUE(pixelsNear({pixels.begin(), pixels.begin() + 8}, {199, 100, 50, 128, 0, 0, 0, 0}, 2));
}

}  // namespace
