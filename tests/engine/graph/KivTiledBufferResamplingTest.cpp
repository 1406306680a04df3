/*
 * Checks resizing, transforming, offsetting and filtering of tiled buffers by comparing the pixels
 * they produce with values worked out independently. A test loads a source from a function of x
 * and y, runs one call into a destination whose tiles already exist, and reads the result back as
 * packed RGBA bytes. Slow reference functions in doubles give the expected pixel for
 * interpolation, sharpening and blurring. Sources are often wider than 512 pixels, so that the
 * content crosses from one tile into the next. The last test feeds in unusable geometry and
 * expects an error and an untouched destination.
 */
#include "engine/graph/KivTiledBufferResampling.h"

#include "engine/graph/KivBoxBlurOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivInvertOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivSharpenOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;
using PixelAt = std::function<Pixel(int x, int y)>;

class KivTiledBufferResampling : public GraphTest {
protected:
    // A level-1 buffer over (0, 0, w, h) loaded with the pixels, its tiles made.
    static std::shared_ptr<KivMipmapBuffer> document(int w, int h, const PixelAt& pixelAt) {
        return makeBufferWithPixels(w, h, pixelAt);
    }

    // An empty destination over the rectangle with every tile of its grid.
    static std::shared_ptr<KivMipmapBuffer> destination(CGRect rect) {
        auto mip = makeBuffer(rect);
        mip->bufferInLevel(1)->createMissingTiles();
        return mip;
    }

    // The pixels of a rectangle of the buffer, tightly packed.
    static std::vector<uint8_t> pixelsIn(KivTiledBuffer& buffer, CGRect rect) {
        // The region is a temporary of its own: its bytes are taken out before cleanup(), so the
        // returned vector stays valid afterwards.
        const auto region = buffer.getRAMStorageWithRect(rect);
        auto pixels = pixelsOf(*region);
        region->cleanup();
        return pixels;
    }

    // Builds a one-pixel region for each call, which suits spot checks; whole areas go through
    // pixelsIn in one read. The coordinates are those of the buffer's rectangle, so they may be
    // negative when that rectangle starts left of zero.
    static Pixel pixelOf(KivTiledBuffer& buffer, int x, int y) {
        const auto bytes = pixelsIn(buffer, CGRectMake(x, y, 1, 1));
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }
};

// Varied colour over varied translucency.
Pixel varied(int x, int y) { return {uint8_t(x * 7 + y), uint8_t(x ^ y), uint8_t(y * 3), uint8_t(128 + (x + y) % 128)}; }

// Linear interpolation written out on its own: the four pixels around the place
// (centres at half-integers, edges clamped), alpha blended, colour blended
// premultiplied and divided by that alpha.
Pixel bilinearReference(const PixelAt& source, int w, int h, double x, double y) {
    // Moves from edge coordinates to pixel-centre coordinates. The place 1.0 is the border between
    // pixels 0 and 1: qx is 0.5, i is 0 and fx is 0.5, so both weigh the same. floor matters left
    // of the first centre: 0.25 gives qx −0.25, i −1 and fx 0.75, where a plain cast would give i
    // 0 and a negative weight.
    const double qx = x - 0.5, qy = y - 0.5;
    const int i = int(std::floor(qx)), j = int(std::floor(qy));
    const double fx = qx - i, fy = qy - j;
    double alpha = 0, colour[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // The low bit of k picks the left or right column and the high bit the upper or lower row,
        // so k = 3 is the lower right pixel. Clamping changes only which pixel is read, not its
        // weight, so the four weights still add up to 1.
        const int px = std::clamp(i + k % 2, 0, w - 1), py = std::clamp(j + k / 2, 0, h - 1);
        const double weight = (k % 2 ? fx : 1 - fx) * (k / 2 ? fy : 1 - fy);
        const Pixel p = source(px, py);
        alpha += weight * p[3];
        // The colour sum carries a factor of the alpha in 0 … 255, which the later division takes
        // out again. Half opaque red and half clear gives 0.5 · 255 · 255 over an alpha of 127.5,
        // which is 255: the red does not darken towards the clear pixel.
        for (int c = 0; c < 3; ++c) colour[c] += weight * p[std::size_t(c)] * p[3];
    }
    // Four clear pixels leave no alpha to divide by; the result is then zero in all four channels.
    if (alpha <= 0) return {};
    // The cast cuts off the fraction, so 0.5 is added first to round to the nearest value.
    return {uint8_t(colour[0] / alpha + 0.5), uint8_t(colour[1] / alpha + 0.5), uint8_t(colour[2] / alpha + 0.5),
            uint8_t(alpha + 0.5)};
}

// At a half the linear interpolation is the 2 × 2 box average; at a quarter it
// reads the middle 2 × 2 of each 4 × 4 block.
TEST_F(KivTiledBufferResampling, LargeLayersResizeLikeTheReference) {
    constexpr int W = 4000, H = 3000;
    const auto source = document(W, H, varied);
    for (const int divisor : {2, 4}) {
        const int w = W / divisor, h = H / divisor;
        const auto dest = destination(CGRectMake(0, 0, w, h));
        ASSERT_TRUE(resizeToRect(*source->bufferInLevel(1), CGRectMake(0, 0, w, h), *dest->bufferInLevel(1), 2, false));
        std::vector<uint8_t> expected(std::size_t(w) * std::size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The centre of the destination pixel is carried back into the source. For x = 0,
                // halving reads at 1, midway between pixels 0 and 1, and quartering reads at 2,
                // midway between pixels 1 and 2.
                const Pixel p = bilinearReference(varied, W, H, (x + 0.5) * divisor, (y + 0.5) * divisor);
                std::copy(p.begin(), p.end(), expected.begin() + (std::ptrdiff_t(y) * w + x) * 4);
            }
        EXPECT_TRUE(testsupport::rgbaImagesNear(QStringLiteral("resize_1_%1").arg(divisor),
                                                pixelsIn(*dest->bufferInLevel(1), CGRectMake(0, 0, w, h)), expected,
                                                w, h, 1));
        dest->cleanup();
    }
    source->cleanup();
}

// Turning a quarter clockwise, (x, y) → (200 − y, x), makes 300 × 200 into 200 × 300.
TEST_F(KivTiledBufferResampling, AQuarterTurnPutsTheCornersInPlace) {
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // Each corner has a colour of its own, so a mirrored picture or a turn the other way cannot
    // pass for the right one.
    const auto source = document(300, 200, [&](int x, int y) -> Pixel {
        if (x == 0 && y == 0) return red;
        if (x == 299 && y == 0) return green;
        if (x == 0 && y == 199) return blue;
        if (x == 299 && y == 199) return white;
        return {10, 20, 30, 255};
    });
    const auto dest = destination(CGRectMake(0, 0, 200, 300));
    // The rows give x' = −y + 200 and y' = x. These act on places, not on pixel indices: the
    // centre of pixel (0, 0) is (0.5, 0.5) and goes to (199.5, 0.5), which is pixel (199, 0). That
    // is why red is expected in column 199 and not 200.
    const KivPerspectiveTransform quarter{0, -1, 200, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(transform(*source->bufferInLevel(1), quarter, *dest->bufferInLevel(1), 1));
    KivTiledBuffer& turned = *dest->bufferInLevel(1);
    EXPECT_EQ(pixelOf(turned, 199, 0), red);
    EXPECT_EQ(pixelOf(turned, 199, 299), green);
    EXPECT_EQ(pixelOf(turned, 0, 0), blue);
    EXPECT_EQ(pixelOf(turned, 0, 299), white);
    EXPECT_EQ(pixelOf(turned, 100, 150), Pixel({10, 20, 30, 255}));
}

TEST_F(KivTiledBufferResampling, TheIdentityCopiesAndOutsideIsTransparent) {
    const auto source = document(100, 100, varied);
    // The destination reaches 20 pixels past the source on the left and on the right, which leaves
    // room for the two checks at −5 and 110.
    const auto dest = destination(CGRectMake(-20, 0, 140, 100));
    ASSERT_TRUE(transform(*source->bufferInLevel(1), KivPerspectiveTransformIdentity, *dest->bufferInLevel(1), 2));
    EXPECT_TRUE(pixelsNear(pixelsIn(*dest->bufferInLevel(1), CGRectMake(0, 0, 100, 100)),
                           pixelsIn(*source->bufferInLevel(1), CGRectMake(0, 0, 100, 100)), 1));
    EXPECT_EQ(pixelOf(*dest->bufferInLevel(1), -5, 50), Pixel({}));
    EXPECT_EQ(pixelOf(*dest->bufferInLevel(1), 110, 50), Pixel({}));

    // A tile the moved content does not reach reads nothing and becomes transparent.
    const auto far = destination(CGRectMake(0, 0, 1200, 100));
    // Starting from white shows that the tile is really overwritten: if the transform skipped
    // tiles without content, the check at x = 100 would find white instead of clear.
    fillWithColor(*far->bufferInLevel(1), Color::whiteColor());
    ASSERT_TRUE(transform(*source->bufferInLevel(1), KivPerspectiveTransformMakeTranslation(600, 0),
                          *far->bufferInLevel(1), 1));
    EXPECT_EQ(pixelOf(*far->bufferInLevel(1), 100, 50), Pixel({}));
    // The content lies at 600 … 699, so 650 − 600 = 50 is the source column. A shift by whole
    // pixels needs no blending, hence the exact comparison.
    EXPECT_EQ(pixelOf(*far->bufferInLevel(1), 650, 50), varied(50, 50));
}

// The texture road of the resize reads the same pixels as the RAM road.
TEST_F(KivTiledBufferResampling, DoublingThroughEitherRoadRepeatsEachPixel) {
    const auto source = document(100, 100, varied);
    for (const bool vram : {false, true}) {
        const auto dest = destination(CGRectMake(0, 0, 200, 200));
        const bool done = vram ? resizeToRectVRAM(*source->bufferInLevel(1), CGRectMake(0, 0, 200, 200),
                                                  *dest->bufferInLevel(1), 1)
                               : resizeToRect(*source->bufferInLevel(1), CGRectMake(0, 0, 200, 200),
                                              *dest->bufferInLevel(1), 1, true);
        ASSERT_TRUE(done);
        // Looks at the right half of each doubled pixel. Source pixel (37, 80) is checked at (75,
        // 160), whose centre goes back to (37.75, 80.25): still inside that pixel, but off its
        // centre, so a road that blended neighbours would fail the exact comparison.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{37, 80}, std::pair{99, 99}})
            EXPECT_EQ(pixelOf(*dest->bufferInLevel(1), 2 * x + 1, 2 * y), varied(x, y)) << vram;
        dest->cleanup();
    }
}

// One offset with its expected outcome. The fields must agree: to is from plus vector, as in (99,
// 0) + (−30, 5) = (69, 5), and empty is a strip the moved content has left.
struct OffsetCase {
    CGPoint vector;
    CGPoint from, to;  // the source pixel and where it lands
    CGRect empty;      // a destination area that must be transparent
};

TEST_F(KivTiledBufferResampling, OffsetsMoveContentAndClipAtTheDocument) {
    const auto source = document(100, 100, varied);
    for (const OffsetCase& c : {OffsetCase{CGPointMake(10, 0), CGPointMake(0, 0), CGPointMake(10, 0), CGRectMake(0, 0, 10, 100)},
                                OffsetCase{CGPointMake(-30, 5), CGPointMake(99, 0), CGPointMake(69, 5), CGRectMake(70, 0, 30, 100)}}) {
        // The destination covers the same rectangle as the source, so whatever is pushed over an
        // edge is lost and the opposite side has nothing to fill it. An offset of 10 leaves
        // columns 0 … 9 clear, and one of −30 leaves columns 70 … 99 clear.
        const auto dest = destination(CGRectMake(0, 0, 100, 100));
        ASSERT_TRUE(offsetByVector(*source->bufferInLevel(1), c.vector, *dest->bufferInLevel(1)));
        EXPECT_EQ(pixelOf(*dest->bufferInLevel(1), int(c.to.x), int(c.to.y)), varied(int(c.from.x), int(c.from.y)));
        const auto empty = pixelsIn(*dest->bufferInLevel(1), c.empty);
        EXPECT_EQ(empty, std::vector<uint8_t>(empty.size(), 0));
        dest->cleanup();
    }
}

TEST_F(KivTiledBufferResampling, FastResizeDrawsEachTileAtItsRoundedPlace) {
    // The colours change exactly where the second tile begins, so the seam in the small picture
    // shows where that tile was drawn.
    const auto source = document(1000, 500, [](int x, int) -> Pixel {
        return x < 512 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
    });
    // The rectangle starts at (7, 7), yet the result is read from (0, 0) and must be red there:
    // its size sets the size of the storage, and its origin leaves no margin.
    const auto small = fastResizeToRect(*source->bufferInLevel(1), CGRectMake(7, 7, 100, 50));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->name(), "Fast Resize");
    // Must hold before going on, because the lookup below indexes the bytes with a fixed row
    // length of 100.
    ASSERT_EQ(small->size(), CGSizeMake(100, 50));
    const auto pixels = pixelsOf(*small);
    const auto at = [&](int x, int y) {
        // Four bytes a pixel in rows of 100: (50, 25) is pixel 2550 and starts at byte 10200.
        const auto* p = &pixels[std::size_t((y * 100 + x) * 4)];
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(50, 25), Pixel({255, 0, 0, 255}));  // the tile at 512 starts at 51.2, rounded to 51
    EXPECT_EQ(at(51, 25), Pixel({0, 255, 0, 255}));
    EXPECT_EQ(at(0, 0), Pixel({255, 0, 0, 255}));
    EXPECT_EQ(at(99, 49), Pixel({0, 255, 0, 255}));
    small->cleanup();
}

// An operation of two phases that records them and copies its input.
class TwoPhaseCopy : public KivOperationClass<TwoPhaseCopy> {
public:
    int processingPhases() const override { return 2; }
    // Runs once for each phase of each tile. Every phase copies the same input, so the output
    // equals the input whichever phase wrote last. A failed ASSERT leaves only this method, not
    // the test that started the operation.
    void process() override {
        phases.push_back(parameter("phase").intValue());
        ASSERT_TRUE(copyTo(*inputStorage1(), *outputStorage()));
    }
    // Keeps the phase numbers in the order of the calls for the life of the operation, so a second
    // run would append to the first.
    std::vector<int> phases;
};

TEST_F(KivTiledBufferResampling, OperationsRunOverEveryTileInTheirPhases) {
    const auto input = document(600, 100, varied);
    const auto output = destination(CGRectMake(0, 0, 600, 100));
    auto twoPhases = TwoPhaseCopy::createOperation();
    // The returned reference must be the destination itself, which comparing the addresses proves.
    EXPECT_EQ(&applyOperation(*twoPhases, *input->bufferInLevel(1), nullptr, *output->bufferInLevel(1), 2),
              output->bufferInLevel(1).get());
    // The order shows that a tile goes through both phases before the next tile begins; running
    // phase 1 over all tiles first would give 1, 1, 2, 2.
    EXPECT_EQ(twoPhases->phases, std::vector<int>({1, 2, 1, 2}));  // two tiles
    EXPECT_TRUE(pixelsNear(pixelsIn(*output->bufferInLevel(1), CGRectMake(0, 0, 600, 100)),
                           pixelsIn(*input->bufferInLevel(1), CGRectMake(0, 0, 600, 100))));

    auto invert = KivInvertOperation::createOperation();
    // Writes over the copy left by the first operation, so the output tiles are used a second time
    // without being cleared.
    applyOperation(*invert, *input->bufferInLevel(1), nullptr, *output->bufferInLevel(1), 1);
    // Column 550 lies in the second tile. Its pixel is (50, 14, 120, 206) after the wrap to bytes,
    // so (205, 241, 135, 206) is expected: the colour is inverted and the alpha kept.
    const Pixel p = varied(550, 40);
    const Pixel inverted = pixelOf(*output->bufferInLevel(1), 550, 40);
    EXPECT_TRUE(pixelsNear({inverted.begin(), inverted.end()},
                           {uint8_t(255 - p[0]), uint8_t(255 - p[1]), uint8_t(255 - p[2]), p[3]}));
}

// The straight-colour pixel at (x, y) with the document's edge pixels repeated
// beyond it, as four doubles in 0 … 1.
std::array<double, 4> clampedAt(const PixelAt& source, int w, int h, int x, int y) {
    const Pixel p = source(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

// Clamps before converting, because sharpening overshoots: 1.2 becomes 255 and −0.1 becomes 0,
// while casting an out-of-range double to a byte would be undefined.
Pixel toPixel(const std::array<double, 4>& c) {
    Pixel p;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(std::lround(std::clamp(c[i], 0.0, 1.0) * 255));
    return p;
}

// The 3 × 3 sharpen written out: neighbours pulled towards the centre by their
// transparency, centre weight 1 / (1 − s), the centre's alpha.
Pixel sharpenReference(const PixelAt& source, int w, int h, int x, int y, double s) {
    const auto centre = clampedAt(source, w, h, x, y);
    // The nine weights add up to 1. For s = 0.49 the centre gets about 1.961 and each neighbour
    // about −0.120. s must stay below 1, where the division breaks down.
    const double wc = 1 / (1 - s), wn = (1 - wc) / 8;
    std::array<double, 4> out = {wc * centre[0], wc * centre[1], wc * centre[2], centre[3]};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const auto n = clampedAt(source, w, h, x + dx, y + dy);
            // A clear neighbour counts as the centre's own colour and an opaque one as itself, so
            // the colour stored under transparent pixels cannot leak into the result.
            for (int i = 0; i < 3; ++i) out[i] += wn * (centre[i] + (n[i] - centre[i]) * n[3]);
        }
    return toPixel(out);
}

// One box-blur pass along an axis: premultiplied taps out to ceil(r), the outer
// pair weighted by the fraction, divided by 2r + 1 and by the alpha.
std::array<double, 4> boxPass(const std::function<std::array<double, 4>(int)>& at, double r) {
    const int taps = int(std::ceil(r));
    std::array<double, 4> sum{};
    for (int d = -taps; d <= taps; ++d) {
        // For r = 1.5 there are two taps on either side, weighted 0.5, 1, 1, 1, 0.5, which add up
        // to 4 = 2r + 1. A whole radius of 2 gives the outer pair 2 − 1 = 1, a full weight. The
        // test for d ≠ 0 serves r = 0, where the centre is also the outermost tap and must still
        // count fully.
        const double weight = (d == taps || d == -taps) && d != 0 ? r - (taps - 1) : 1.0;
        const auto p = at(d);
        for (int i = 0; i < 3; ++i) sum[i] += weight * p[i] * p[3];
        sum[3] += weight * p[3];
    }
    // Turns the sums into averages, alpha included. The colour is then divided by the averaged
    // alpha, so the pass returns straight colour, which the next pass can premultiply again. With
    // no alpha the colour stays zero.
    for (double& v : sum) v /= 2 * r + 1;
    if (sum[3] > 0)
        for (int i = 0; i < 3; ++i) sum[i] /= sum[3];
    return sum;
}

// Blurs along the rows first, then down the column of those results. For r = 1.5 one pixel takes
// five rows of five reads. Values stay doubles between the passes, so rounding happens once, at
// the end.
Pixel boxBlurReference(const PixelAt& source, int w, int h, int x, int y, double r) {
    const auto alongX = [&](int row) {
        return boxPass([&](int d) { return clampedAt(source, w, h, x + d, row); }, r);
    };
    return toPixel(boxPass([&](int d) { return alongX(std::clamp(y + d, 0, h - 1)); }, r));
}

// Filters that read their neighbours see the pixels of the next tile and the
// document's edge pixels repeated (clamped), so the result has no seams.
TEST_F(KivTiledBufferResampling, NeighbourhoodFiltersMatchTheirReferencesAcrossTiles) {
    // 600 columns put a tile border at 512 inside the picture, and 40 rows keep the slow
    // references affordable.
    const int W = 600, H = 40;
    const auto input = document(W, H, varied);
    struct Case {
        const char* name;
        std::shared_ptr<KivOperation2> operation;
        std::function<Pixel(int, int)> reference;
    };
    auto sharpen = KivSharpenOperation::createOperation();
    sharpen->setParameter(0.49, KivParameterKey::strength);
    auto blur = KivBoxBlurOperation::createOperation();
    // A fractional radius makes the outer taps count by half, which a whole radius would leave
    // untested.
    blur->setParameter(1.5, KivParameterKey::radius);
    const std::vector<Case> cases = {
        {"sharpen", sharpen, [&](int x, int y) { return sharpenReference(varied, W, H, x, y, 0.49); }},
        {"box blur", blur, [&](int x, int y) { return boxBlurReference(varied, W, H, x, y, 1.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The references repeat the edge pixels, so the filter and applyOperation are both given
        // the clamp mode; with another mode the outermost pixels could differ.
        c.operation->setParameter(KivEdgeModeClamp, KivParameterKey::edgeMode);
        const auto output = destination(CGRectMake(0, 0, W, H));
        applyOperation(*c.operation, *input->bufferInLevel(1), nullptr, *output->bufferInLevel(1), KivEdgeModeClamp);
        // Filled row by row from the top, the same order as the packed bytes read from the output.
        std::vector<uint8_t> expected;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Pixel p = c.reference(x, y);
                expected.insert(expected.end(), p.begin(), p.end());
            }
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsIn(*output->bufferInLevel(1), CGRectMake(0, 0, W, H)),
                                                expected, W, H, 4, 2));
    }
}

// Strength 0 leaves the picture as it is; a flat colour stays flat at any strength.
TEST_F(KivTiledBufferResampling, SharpenKeepsFlatColourAndZeroStrengthIsIdentity) {
    const auto flat = document(100, 30, [](int, int) { return Pixel{90, 140, 200, 255}; });
    const auto pattern = document(100, 30, varied);
    // Strength 0 gives a centre weight of 1 and neighbours of 0, so even the varied pattern must
    // survive. At 0.99 the centre weighs 100 and each neighbour −12.375; on a flat colour these
    // cancel to 100 − 99 = 1, while the pattern would change strongly, so it is used for strength
    // 0 alone.
    for (const double strength : {0.0, 0.99}) {
        auto sharpen = KivSharpenOperation::createOperation();
        sharpen->setParameter(strength, KivParameterKey::strength);
        const auto& source = strength == 0 ? pattern : flat;
        const auto output = destination(CGRectMake(0, 0, 100, 30));
        applyOperation(*sharpen, *source->bufferInLevel(1), nullptr, *output->bufferInLevel(1), KivEdgeModeClamp);
        EXPECT_TRUE(pixelsNear(pixelsIn(*output->bufferInLevel(1), CGRectMake(0, 0, 100, 30)),
                               pixelsIn(*source->bufferInLevel(1), CGRectMake(0, 0, 100, 30)), 1))
            << "strength " << strength;
    }
}

// One call that has to fail. call returns whether it succeeded, with a null result counted as
// failure, and code is the error expected from it.
struct BadCall {
    const char* what;
    std::function<bool(KivTiledBuffer& source, KivTiledBuffer& dest, Error* error)> call;
    qint64 code;
};

// Refused geometry leaves the destination as it was.
TEST_F(KivTiledBufferResampling, BadGeometryIsRefusedAndChangesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto source = document(100, 100, varied);
    // The transforms fail for different reasons. The flattening one sends every y to 0 and cannot
    // be inverted. The horizon one divides by 0.02x − 1, which is zero at x = 50, in the middle of
    // the source. The last one multiplies 1e308 by coordinates up to 100, which overflows to
    // infinity.
    const std::vector<BadCall> cases = {
        {"resize to 0 × 0", [](auto& s, auto& d, Error* e) { return resizeToRect(s, CGRectMake(0, 0, 0, 0), d, 2, false, e); },
         KivResamplingErrorBadSize},
        {"resize beyond the largest side",
         [](auto& s, auto& d, Error* e) { return resizeToRect(s, CGRectMake(0, 0, 1e6, 10), d, 2, false, e); },
         KivResamplingErrorBadSize},
        {"resize to NaN", [nan](auto& s, auto& d, Error* e) { return resizeToRect(s, CGRectMake(0, 0, nan, 10), d, 2, true, e); },
         KivResamplingErrorBadSize},
        {"flattening transform",
         [](auto& s, auto& d, Error* e) { return transform(s, {1, 0, 0, 0, 0, 0, 0, 0, 1}, d, 2, e); },
         KivResamplingErrorBadTransform},
        {"transform through the horizon",
         [](auto& s, auto& d, Error* e) { return transform(s, {1, 0, 0, 0, 1, 0, 0.02, 0, -1}, d, 2, e); },
         KivResamplingErrorBadTransform},
        {"transform to infinity",
         [](auto& s, auto& d, Error* e) { return transform(s, {1e308, 0, 0, 0, 1e308, 0, 0, 0, 1}, d, 2, e); },
         KivResamplingErrorBadTransform},
        {"NaN offset", [nan](auto& s, auto& d, Error* e) { return offsetByVector(s, CGPointMake(nan, 0), d, e); },
         KivResamplingErrorBadVector},
        {"fast resize to nothing",
         [](auto& s, auto&, Error* e) { return fastResizeToRect(s, CGRectMake(0, 0, 0.5, 10), e) != nullptr; },
         KivResamplingErrorBadSize},
    };
    for (const BadCall& c : cases) {
        const auto dest = destination(CGRectMake(0, 0, 100, 100));
        // Blue is a marker: a call that cleared or drew into the destination before refusing would
        // change it.
        fillWithColor(*dest->bufferInLevel(1), Color::colorWithRed(0, 0, 1, 1));
        // A new error for each case, so a domain and code left by the previous one cannot satisfy
        // the checks.
        Error error;
        EXPECT_FALSE(c.call(*source->bufferInLevel(1), *dest->bufferInLevel(1), &error)) << c.what;
        EXPECT_EQ(error.domain(), KivResamplingErrorDomain) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what;
        EXPECT_EQ(pixelOf(*dest->bufferInLevel(1), 50, 50), Pixel({0, 0, 255, 255})) << c.what;
        dest->cleanup();
    }
}

}  // namespace
