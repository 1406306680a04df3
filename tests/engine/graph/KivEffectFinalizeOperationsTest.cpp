/*
 * Runs the three finalizing operations over two small synthetic inputs and compares their bytes
 * with formulas written out in the test. bottomAt and topAt generate the inputs. run() puts them
 * in storages, drives the operation through runPhases and releases both, while expected() walks
 * the same pixels in the same order through a per-pixel formula. Both results go through visible()
 * wherever colour under zero alpha must not count. The pattern test builds its own square tiles
 * instead, because it depends on where a tile lies in the document.
 */
#include "engine/graph/KivEffectFinalBlendOperation.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivEffectOuterFinalizeOperation.h"

#include "tests/engine/graph/EffectOperationTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int W = 24, H = 6;

// Bottoms and tops that vary channel by channel, with transparent pixels in both.
EffectPixel bottomAt(int x, int y) {
    // Alpha is 0 in each fifth column and green in each third. Column 5 is transparent here and in
    // topAt, so the blend's zero-alpha case is reached.
    return {uint8_t((x * 37) % 256), uint8_t(x % 3 == 0 ? 0 : (y * 53 + x * 11) % 256), uint8_t(y * 40),
            uint8_t(x % 5 == 0 ? 0 : (x * 29 + y * 17) % 256)};
}
EffectPixel topAt(int x, int y) {
    return {uint8_t((y * 61) % 256), uint8_t((x * 13) % 256), uint8_t(200 - x), uint8_t(x % 4 == 1 ? 0 : (x * 19 + y * 7) % 256)};
}

// The clamp comes before the scaling so that a sum above 1 saturates at 255 instead of wrapping in
// the cast.
uint8_t byteOf(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

const Color kHighlight = Color::colorWithRed(1.0, 0.8, 0.2, 1.0);
const Color kShadow = Color::colorWithRed(0.1, 0.2, 0.4, 1.0);

std::vector<uint8_t> expected(const std::function<EffectPixel(const EffectPixel&, const EffectPixel&, int, int)>& formula) {
    std::vector<uint8_t> out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Rows go top to bottom with four bytes a pixel. The comparison is byte by byte, so
            // this order has to match what run() returns.
            const EffectPixel p = formula(bottomAt(x, y), topAt(x, y), x, y);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// Straight alpha: the colour bytes are not multiplied by alpha, and the colour's own alpha is
// ignored.
EffectPixel colored(const Color& c, double alpha) {
    return {byteOf(c.red()), byteOf(c.green()), byteOf(c.blue()), byteOf(alpha)};
}

class KivEffectFinalizeOperationsTest : public EffectOperationTest {
protected:
    std::vector<uint8_t> run(KivOperation2& op, const EffectPixelAt& bottom = bottomAt, const EffectPixelAt& top = topAt) {
        auto first = storageOver(CGRectMake(0, 0, W, H), W, H, bottom);
        auto second = storageOver(CGRectMake(0, 0, W, H), W, H, top);
        auto pixels = runPhases(op, first, second);
        // The storages may go only after runPhases has handed back the pixels.
        first->cleanup();
        second->cleanup();
        return pixels;
    }
    // Colour bytes are compared only where alpha is not 0.
    static std::vector<uint8_t> visible(std::vector<uint8_t> pixels) {
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i + 3] == 0) pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
        return pixels;
    }
};

TEST_F(KivEffectFinalizeOperationsTest, InnerFinalizeModesFollowTheirFormulas) {
    struct ModeCase {
        int reversed;
        std::function<EffectPixel(const EffectPixel&, const EffectPixel&, int, int)> formula;
    };
    // The first number is the "reversed" value. 7 has no formula of its own and is expected to act
    // like 0. Modes 0, 1 and 3 take alpha from the inputs, mode 2 is opaque everywhere, and mode 4
    // reads the bottom's red and green as two coverages.
    const std::vector<ModeCase> cases = {
        {0, [](const EffectPixel& b, const EffectPixel&, int, int) { return colored(kHighlight, b[3] / 255.0); }},
        {7, [](const EffectPixel& b, const EffectPixel&, int, int) { return colored(kHighlight, b[3] / 255.0); }},
        {1, [](const EffectPixel& b, const EffectPixel&, int, int) { return colored(kHighlight, 1 - b[3] / 255.0); }},
        {2, [](const EffectPixel&, const EffectPixel&, int, int) { return colored(kHighlight, 1); }},
        {3, [](const EffectPixel& b, const EffectPixel& t, int, int) {
             return colored(kHighlight, std::max(b[3], t[3]) / 255.0);
         }},
        {4, [](const EffectPixel& b, const EffectPixel&, int, int) -> EffectPixel {
             // Red is tested before green, so it wins where both are set: at (1, 0) red is 37 and
             // green 11, which gives the shadow colour at alpha 37. At x = 0 both are 0 and the
             // pixel is clear.
             if (b[0] > 0) return colored(kShadow, b[0] / 255.0);
             if (b[1] > 0) return colored(kHighlight, b[1] / 255.0);
             return {0, 0, 0, 0};
         }},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.reversed);
        // A new operation for each case keeps parameters from carrying over.
        auto op = KivEffectInnerFinalizeOperation::createOperation();
        op->setParameter(kHighlight, QStringLiteral("inputColor"));
        op->setParameter(kShadow, QStringLiteral("inputColor2"));
        op->setParameter(c.reversed, QStringLiteral("reversed"));
        EXPECT_TRUE(testsupport::pixelBytesNear(visible(run(*op)), visible(expected(c.formula)), W, H, 4, 1));
    }
}

// Mode 2 with a pattern: the 4 × 3 pattern inside its one-pixel border, placed
// by document position from the tile's origin, in colour and in grey.
TEST_F(KivEffectFinalizeOperationsTest, PatternIsPlacedByTileOrigin) {
    const int pw = 6, ph = 5;
    const auto patternAt = [](int x, int y) -> EffectPixel {
        const bool border = x == 0 || y == 0 || x == pw - 1 || y == ph - 1;
        // The magenta border must not show up in the output; a placement that is one pixel off
        // would bring it in.
        if (border) return {255, 0, 255, 255};
        const uint8_t a = uint8_t(120 + x * 20);
        // Premultiplied, as pattern storages are kept.
        return {uint8_t(x * 40 * a / 255), uint8_t(y * 50 * a / 255), uint8_t(90 * a / 255), a};
    };
    auto pattern = storageOver(CGRectMake(0, 0, pw, ph), pw, ph, patternAt);
    // Neither coordinate is a multiple of the 4 × 3 period: 1030 % 4 is 2 and 517 % 3 is 1, so the
    // tile's first pixel reads pattern pixel (3, 2). Ignoring the origin would read (1, 1).
    const double originX = 1030, originY = 517;
    for (const int mono : {0, 1}) {
        SCOPED_TRACE(mono);
        auto op = KivEffectInnerFinalizeOperation::createOperation();
        op->setParameter(kHighlight, QStringLiteral("inputColor"));
        op->setParameter(2, QStringLiteral("reversed"));
        op->setParameter(mono, QStringLiteral("patternMono"));
        op->setParameter(pw, QStringLiteral("patternWidth"));
        op->setParameter(ph, QStringLiteral("patternHeight"));
        op->setParameter(1.0, QStringLiteral("patternScale"));
        op->setAuxStorage(pattern);
        auto first = storageOver(CGRectMake(originX, originY, W, W), W + int(originX), W + int(originY), bottomAt);
        auto second = storageOver(CGRectMake(originX, originY, W, W), W + int(originX), W + int(originY), topAt);
        const auto actual = runPhases(*op, first, second);
        first->cleanup();
        second->cleanup();
        std::vector<uint8_t> want;
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < W; ++x) {
                const EffectPixel t = patternAt(1 + (x + int(originX)) % (pw - 2), 1 + (y + int(originY)) % (ph - 2));
                if (mono == 1) {
                    // Grey repeats the stored red byte as it is, without dividing by alpha, and is
                    // opaque.
                    want.insert(want.end(), {t[0], t[0], t[0], 255});
                } else {
                    // The expectation divides the stored bytes, truncation included: pattern pixel
                    // (1, 1) holds red 21 at alpha 140, which gives 38, not the 40 it was built
                    // from.
                    for (int c = 0; c < 3; ++c) want.push_back(byteOf(t[std::size_t(c)] / double(t[3])));
                    want.push_back(t[3]);
                }
            }
        // No visible() is needed, since the pattern's inner alphas run from 140 to 200.
        EXPECT_TRUE(testsupport::pixelBytesNear(actual, want, W, W, 4, 2));
    }
    pattern->cleanup();
}

TEST_F(KivEffectFinalizeOperationsTest, OuterFinalizeColoursTheBottomAlpha) {
    auto op = KivEffectOuterFinalizeOperation::createOperation();
    op->setParameter(kShadow, QStringLiteral("inputColor"));
    // The top input is supplied as well, but the result must not depend on it.
    const auto want = expected([](const EffectPixel& b, const EffectPixel&, int, int) { return colored(kShadow, b[3] / 255.0); });
    EXPECT_TRUE(testsupport::pixelBytesNear(visible(run(*op)), visible(want), W, H, 4, 1));
}

TEST_F(KivEffectFinalizeOperationsTest, FinalBlendAddsComplementaryParts) {
    auto op = KivEffectFinalBlendOperation::createOperation();
    const auto want = expected([](const EffectPixel& b, const EffectPixel& t, int, int) -> EffectPixel {
        const double ta = t[3] / 255.0, ba = b[3] / 255.0, alpha = ta + ba;
        if (alpha <= 0) return {0, 0, 0, 0};
        EffectPixel p{};
        // The mix uses the unclamped sum. With ta 0.8 and ba 0.6 the colour goes 0.8 / 1.4, about
        // 57 %, of the way from bottom to top, and only the stored alpha saturates at 255.
        for (int c = 0; c < 3; ++c) p[std::size_t(c)] = byteOf((b[std::size_t(c)] + (t[std::size_t(c)] - b[std::size_t(c)]) * ta / alpha) / 255.0);
        p[3] = byteOf(alpha);
        return p;
    });
    EXPECT_TRUE(testsupport::pixelBytesNear(visible(run(*op)), visible(want), W, H, 4, 1));
    // Two transparent inputs stay transparent.
    const auto clear = [](int, int) -> EffectPixel { return {0, 0, 0, 0}; };
    // Compared without visible(), so the colour bytes must be 0 too.
    EXPECT_EQ(run(*op, clear, clear), std::vector<uint8_t>(std::size_t(W) * H * 4, 0));
}

}  // namespace
