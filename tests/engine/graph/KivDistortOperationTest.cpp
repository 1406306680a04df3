/*
 * Runs a perspective distortion operation over tiny pictures whose pixels encode their own place,
 * and checks which source pixel lands where, which route did the work and which rectangles it asks
 * for. The pixel tests build an operation with distort(), hand it an input in video memory or in
 * RAM, and let run() draw into a fresh output and read back the bytes. The route taken is read
 * afterwards from the operation itself, so that query must follow a run. Each input belongs to the
 * test that made it and is cleaned up there, while run() cleans up its own output.
 */
#include "engine/graph/KivDistortOperation.h"

#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KivDistortOperationTest : public GraphTest {
protected:
    // Pixels (x·16, y·16, 100, 55 + 20·x) of a w × h picture.
    static std::vector<uint8_t> placePixels(int w, int h) {
        // Bytes stay unwrapped while x is at most 10, where the last channel reaches 255; the 6 ×
        // 5 pictures used here stay well inside that.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels.insert(pixels.end(), {uint8_t(x * 16), uint8_t(y * 16), 100, uint8_t(55 + 20 * x)});
        return pixels;
    }

    static std::shared_ptr<KivDistortOperation> distort(const KivPerspectiveTransform& transform, int interpolation,
                                                        bool highestQuality) {
        auto op = KivDistortOperation::createOperation();
        op->setParameter(transform, "perspectiveTransform");
        op->setParameter(interpolation, "interpolation");
        op->setParameter(highestQuality, "highestQuality");
        // The bounds match the 6 × 5 test pictures; a test with larger content has to set them
        // again.
        op->setParameter(CGRectMake(0, 0, 6, 5), "contentBounds");
        return op;
    }

    // Runs the operation from the input into a new w × h output and returns its pixels.
    static std::vector<uint8_t> run(KivDistortOperation& op, const std::shared_ptr<KivStorage2>& input, int w, int h,
                                    bool gpu, int64_t outputFormat = 5) {
        auto output = placed(clearStorage(w, h, outputFormat));
        // The output is prepared on the side that will write it. The RAM lock spans process() and
        // is released before the pixels are read back.
        if (gpu)
            output->allocVRAM();
        else
            output->lockInRAMToWrite();
        op.setInputStorage1(input);
        op.setOutputStorage(output);
        op.setInputRect(CGRectMake(0, 0, input->size().width, input->size().height));
        op.setOutputRect(CGRectMake(0, 0, w, h));
        op.process();
        if (!gpu) output->unlock();
        auto pixels = pixelsOf(*output);
        output->cleanup();
        return pixels;
    }
};

// One way through the operation. The gpu flag places both input and output, and tolerance is the
// permitted difference per byte: 0 where pixels are copied, 1 where linear or cubic weights may
// round.
struct Road {
    const char* name;
    int interpolation;
    bool highestQuality;
    bool gpu;
    int tolerance;
};

TEST_F(KivDistortOperationTest, IdentityReproducesTheInputOnEveryRoad) {
    const auto pixels = placePixels(6, 5);
    for (const Road& road : {Road{"GPU nearest", 1, false, true, 0}, Road{"GPU linear", 2, false, true, 1},
                             Road{"CPU fast", 1, true, false, 0}, Road{"CPU linear sampler", 2, true, false, 1},
                             Road{"CPU cubic sampler", 3, true, false, 1}}) {
        auto input = placed(storageWithPixels(6, 5, 5, pixels, road.gpu));
        auto op = distort(KivPerspectiveTransformIdentity, road.interpolation, road.highestQuality);
        EXPECT_TRUE(pixelsNear(run(*op, input, 6, 5, road.gpu), pixels, road.tolerance)) << road.name;
        // The fast path is a matter of the CPU roads only. With highestQuality set, just
        // interpolation 1 takes it, and 2 and 3 go through the samplers.
        if (!road.gpu) {
            EXPECT_EQ(op->lastUsedFastPath(), road.interpolation == 1) << road.name;
        }
        input->cleanup();
    }
}

// The shader and the CPU copy agree on where a moved or enlarged picture lands
// (no sample falls on a pixel edge, where the two may round apart).
TEST_F(KivDistortOperationTest, TheGPUMovesPicturesLikeTheCPU) {
    const auto pixels = placePixels(6, 5);
    // Both transforms keep source places off whole numbers. The move leaves centres at halves, and
    // the doubling maps output centres 0.5, 1.5, 2.5 to 0.25, 0.75, 1.25. The 6 × 5 output shows
    // only the top left quarter of the doubled picture.
    for (const KivPerspectiveTransform& t :
         {KivPerspectiveTransformMakeTranslation(2, 1),
          KivPerspectiveTransformMakeRectToQuad(CGRectMake(0, 0, 6, 5), CGPointMake(0, 0), CGPointMake(12, 0),
                                                CGPointMake(0, 10), CGPointMake(12, 10))}) {
        auto texture = placed(storageWithPixels(6, 5, 5, pixels, true));
        auto ram = placed(storageWithPixels(6, 5, 5, pixels, false));
        const auto gpu = run(*distort(t, 1, false), texture, 6, 5, true);
        const auto cpu = run(*distort(t, 1, true), ram, 6, 5, false);
        EXPECT_TRUE(pixelsNear(gpu, cpu, 0));
        texture->cleanup();
        ram->cleanup();
    }
    // Agreement alone would also hold if both sides moved the wrong way, so the direction is
    // pinned with known pixels.
    const auto moved = [&] {
        auto input = placed(storageWithPixels(6, 5, 5, pixels, false));
        auto out = run(*distort(KivPerspectiveTransformMakeTranslation(2, 1), 1, true), input, 6, 5, false);
        input->cleanup();
        return out;
    }();
    EXPECT_EQ(moved[std::size_t((1 * 6 + 2) * 4)], pixels[0]);       // source (0, 0) at (2, 1)
    // Output (5, 4) less the move (2, 1) is source (3, 3), whose green byte is 3 · 16 = 48.
    EXPECT_EQ(moved[std::size_t((4 * 6 + 5) * 4 + 1)], pixels[std::size_t((3 * 6 + 3) * 4 + 1)]);
}

// The settings and the input format that together decide the route, with the expected answer in
// fast.
struct PathCase {
    bool highestQuality;
    int interpolation;
    int64_t inputFormat;
    bool fast;
};

TEST_F(KivDistortOperationTest, TheFastPathServesRGBAUnlessQualityAsksForMore) {
    for (const PathCase& c : {PathCase{true, 1, 5, true}, PathCase{true, 2, 5, false}, PathCase{false, 2, 5, true},
                              PathCase{false, 1, 1, false}}) {
        // Format 5 takes four bytes per pixel and format 1 takes one. The value is uniform because
        // only the route is checked, not the picture.
        const std::vector<uint8_t> bytes(size_t(6 * 5 * (c.inputFormat == 5 ? 4 : 1)), 200);
        auto input = placed(storageWithPixels(6, 5, c.inputFormat, bytes, false));
        auto op = distort(KivPerspectiveTransformIdentity, c.interpolation, c.highestQuality);
        // Two of the cases leave highestQuality off, as the GPU roads do, so the CPU is demanded
        // explicitly.
        op->setForceCPUProcessing(true);
        run(*op, input, 6, 5, false);
        EXPECT_EQ(op->lastUsedFastPath(), c.fast) << c.highestQuality << " " << c.interpolation << " " << c.inputFormat;
        input->cleanup();
    }
}

// The fast path rounds halves away from zero: a source place of 3.0 (2.5 from
// the pixel centres) reads column 3, and a place left of the input is transparent.
TEST_F(KivDistortOperationTest, FastPathRoundsHalvesAwayFromZero) {
    const auto pixels = placePixels(6, 5);
    auto input = placed(storageWithPixels(6, 5, 5, pixels, false));
    // Output column x (centre x + 0.5) reads the source at x + 3.0.
    auto op = distort(KivPerspectiveTransformMakeTranslation(-2.5, 0), 1, true);
    const auto out = run(*op, input, 6, 5, false);
    // Rounding halves to even would turn 2.5 into column 2 and give red 32 instead of 48.
    EXPECT_EQ(out[0], pixels[3 * 4]);  // output (0, 0): source place 3.0, column 3
    auto left = distort(KivPerspectiveTransformMakeTranslation(2, 0), 1, true);
    const auto shifted = run(*left, input, 6, 5, false);
    // Output columns 0 and 1 lie at -2 and -1 in the source, so all eight bytes of these two
    // pixels are zero, alpha included.
    EXPECT_EQ(std::vector<uint8_t>(shifted.begin(), shifted.begin() + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(shifted[2 * 4], pixels[0]);
    input->cleanup();
}

TEST_F(KivDistortOperationTest, AMissingTransformReadsTheOrigin) {
    std::vector<uint8_t> values(6 * 5);
    // The values run from 10 to 39 without repeats, so an output of nothing but 10 shows that
    // every pixel read source (0, 0).
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(10 + i);
    auto input = placed(storageWithPixels(6, 5, 1, values, false));
    auto op = distort(KivPerspectiveTransformIdentity, 1, true);
    op->parameters().remove("perspectiveTransform");
    EXPECT_EQ(run(*op, input, 3, 2, false, 1), std::vector<uint8_t>(6, 10));
    input->cleanup();
}

TEST_F(KivDistortOperationTest, MakeOpaqueActsOnTheSamplerPath) {
    const auto pixels = placePixels(6, 5);
    auto input = placed(storageWithPixels(6, 5, 5, pixels, false));
    auto op = distort(KivPerspectiveTransformIdentity, 2, true);
    op->setParameter(true, "makeOpaque");
    const auto out = run(*op, input, 6, 5, false);
    // The input's alpha runs from 55 to 155, so 255 can only come from makeOpaque.
    for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 255);
    EXPECT_TRUE(op->makeOpaque());
    input->cleanup();
}

TEST_F(KivDistortOperationTest, SourceRectanglesCarryTheSamplersReach) {
    auto op = distort(KivPerspectiveTransformMakeTranslation(100, 0), 2, true);
    op->setParameter(CGRectMake(0, 0, 1000, 1000), "contentBounds");
    // The content, moved right by 100, reaches the rectangle (100, 100, 50, 50).
    EXPECT_EQ(op->sourceRectFromRect(CGRectMake(100, 100, 50, 50), 1), CGRectMake(0, 98, 52, 54));
    // Moved back by 100 the rectangle is (100, 200, 40, 40), and here it grows by 5 on each side.
    // In the call above the second argument is 1 and the margin 2, with the left side cut off at
    // the content's edge, x = 0.
    EXPECT_EQ(op->sourceRectFromRect(CGRectMake(200, 200, 40, 40), 3), CGRectMake(95, 195, 50, 50));
    op->setParameter(3, "interpolation");
    // Interpolation 3 reaches further than 2: the margin for the same rectangle goes from 5 to 9.
    EXPECT_EQ(op->sourceRectFromRect(CGRectMake(200, 200, 40, 40), 3), CGRectMake(91, 191, 58, 58));
    // Left of the moved content nothing is read.
    EXPECT_EQ(op->sourceRectFromRect(CGRectMake(0, 0, 50, 50), 1), CGRectZero);
    // The moved span 100.5 to 110.5 is widened outwards to whole pixels, 100 to 111, with no
    // sampler margin added.
    EXPECT_EQ(op->destRectFromRect(CGRectMake(0.5, 0, 10, 10)), CGRectMake(100, 0, 11, 10));
}

TEST_F(KivDistortOperationTest, ConvexQuadrilaterals) {
    // Corners go top left, top right, bottom left, bottom right, the order the rectangle-to-quad
    // transform above takes, not round the outline. Passing a square's corners round the outline
    // therefore makes two sides cross.
    EXPECT_TRUE(KivDistortOperation::isPolygonConvexX1(0, 0, 10, 0, 0, 10, 10, 10));
    EXPECT_FALSE(KivDistortOperation::isPolygonConvexX1(0, 0, 10, 0, 10, 10, 0, 10));  // a bow tie in corner order
}

}  // namespace
