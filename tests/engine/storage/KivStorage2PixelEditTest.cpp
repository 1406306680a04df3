/*
 * Edits pixels held in RAM and compares the results with values worked out from their coordinates.
 * Most tests start from a gradient whose bytes encode x and y, so a pixel that was moved, copied
 * or cropped still tells where it came from. Cropping, trimming and adding a border change the
 * buffer's size, while duplicating edges and storing single pixels work inside it and ignore
 * coordinates beyond it. The last test covers the cached corner points, which need no pixels.
 */
#include "StorageTestSupport.h"

#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelRGBA8.h"
#include "engine/storage/KivUnimplementedMethodError.h"

namespace {

class StoragePixelEdits : public StorageTest {
protected:
    // A RAM buffer whose pixel (x, y) is (x, y, 7, 255) (format 5) or x + 10 y (format 1).
    static std::shared_ptr<KivStorage2> gradient(int width, int height, int64_t format) {
        auto s = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
        s->allocRAM();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = pixelAt(*s, x, y);
                if (format == KivPixelFormat::RGBA8) {
                    p[0] = uint8_t(x);
                    p[1] = uint8_t(y);
                    p[2] = 7;
                    p[3] = 255;
                } else {
                    p[0] = uint8_t(x + 10 * y);
                }
            }
        }
        // Writing through the pointer tells the buffer nothing about its colour, so it is
        // explicitly marked as having no single plain one.
        s->setPlainColor(std::nullopt);
        return s;
    }
};

TEST_F(StoragePixelEdits, CropTruncatesTheCornersAndZeroesWhatLiesOutside) {
    auto s = gradient(10, 10, 5);
    // The origin (2.7, 3.2) is cut to (2, 3), so result pixel (i, j) comes from source pixel (2 +
    // i, 3 + j).
    s->cropToRect(CGRectMake(2.7, 3.2, 4.0, 5.0));
    ASSERT_EQ(s->size(), CGSizeMake(4, 5));
    EXPECT_EQ(s->bytesPerRow(), 16);
    EXPECT_TRUE(s->isLocked());
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pixelAt(*s, i, j)[0], 2 + i);
            EXPECT_EQ(pixelAt(*s, i, j)[1], 3 + j);
        }

    auto beyond = gradient(3, 3, 5);
    // Result row 0 is source row −1 and result row 1 is source row 0. Of source columns 1 to 4
    // only 1 and 2 exist, and the rest must be transparent.
    beyond->cropToRect(CGRectMake(1, -1, 4, 2));
    ASSERT_EQ(beyond->size(), CGSizeMake(4, 2));
    EXPECT_EQ(pixelAt(*beyond, 0, 0)[3], 0);  // row −1
    EXPECT_EQ(pixelAt(*beyond, 0, 1)[0], 1);
    EXPECT_EQ(pixelAt(*beyond, 1, 1)[0], 2);
    EXPECT_EQ(pixelAt(*beyond, 2, 1)[3], 0);  // column 3
    EXPECT_EQ(pixelAt(*beyond, 3, 1)[3], 0);

    auto unchanged = gradient(3, 3, 5);
    // A rectangle with no width leaves the buffer as it was instead of making it empty.
    unchanged->cropToRect(CGRectMake(1, 1, 0, 2));
    EXPECT_EQ(unchanged->size(), CGSizeMake(3, 3));
}

TEST_F(StoragePixelEdits, TrimCropsToTheContentOrReportsNone) {
    const uint8_t clear[4] = {0, 0, 0, 0};
    auto s = ramStorage(6, 6, KivPixelFormat::RGBA8, clear);
    EXPECT_FALSE(s->trim());
    EXPECT_EQ(s->size(), CGSizeMake(6, 6));
    s->allocRAM();
    std::memset(s->data8(), 0, 6 * 24);
    pixelAt(*s, 4, 1)[3] = 100;
    pixelAt(*s, 2, 3)[3] = 10;
    s->setPlainColor(std::nullopt);
    // A minimum of 0.1 is about 25.5 of 255. Alpha 100 at (4, 1) counts as content and alpha 10 at
    // (2, 3) does not, so a single pixel remains.
    EXPECT_TRUE(s->trimWithMinAlpha(0.1f));
    EXPECT_EQ(s->size(), CGSizeMake(1, 1));
    EXPECT_EQ(pixelAt(*s, 0, 0)[3], 100);
}

TEST_F(StoragePixelEdits, ABorderGrowsTheBufferWithTransparentPixels) {
    for (int64_t format : {KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8}) {
        auto s = gradient(3, 3, format);
        s->addBorder(2);
        ASSERT_EQ(s->size(), CGSizeMake(7, 7));
        // Seven one-byte pixels occupy a row of 8 bytes, so rows have to be stepped by bytesPerRow
        // and not by the width.
        EXPECT_EQ(s->bytesPerRow(), format == KivPixelFormat::RGBA8 ? 28 : 8);
        const int a = format == KivPixelFormat::RGBA8 ? 3 : 0;
        // The old pixels now lie in columns and rows 2 to 4. These four probes fall outside them,
        // one on each side.
        EXPECT_EQ(pixelAt(*s, 0, 0)[a], 0);
        EXPECT_EQ(pixelAt(*s, 1, 4)[a], 0);
        EXPECT_EQ(pixelAt(*s, 5, 4)[a], 0);
        EXPECT_EQ(pixelAt(*s, 4, 6)[a], 0);
        // Less the border of 2, this is old pixel (1, 2): red 1 in colour, 1 + 10 · 2 = 21 in one
        // component.
        EXPECT_EQ(pixelAt(*s, 3, 4)[0], format == KivPixelFormat::RGBA8 ? 1 : 21);
    }
}

TEST_F(StoragePixelEdits, EdgeDuplicationStaysInsideTheBuffer) {
    auto s = gradient(4, 2, 5);
    s->duplicateColumnWithContentX(1, 2, 5);  // targets 2 … 6, of which 2 and 3 exist
    EXPECT_EQ(pixelAt(*s, 2, 1)[0], 1);
    EXPECT_EQ(pixelAt(*s, 3, 1)[0], 1);
    s->duplicateColumnWithContentX(9, 0, 4);  // a source outside copies nothing
    EXPECT_EQ(pixelAt(*s, 0, 0)[0], 0);
    s->duplicateRowWithContentY(0, -3, 5);  // targets −3 … 1
    // Green held the row number, so 0 in row 1 shows that it now carries row 0. The negative
    // targets are skipped.
    EXPECT_EQ(pixelAt(*s, 0, 1)[1], 0);

    auto plain = KivStorage2::initWithSize(CGSizeMake(2, 2), std::nullopt, KivPixelFormat::RGBA8);
    // This buffer was never given RAM, and the edit throws instead of silently doing nothing.
    EXPECT_THROW(plain->duplicateRowWithContentY(0, 1, 1), KivUnimplementedMethodError);
}

TEST_F(StoragePixelEdits, SinglePixelsAreReadNearestAndWrittenInside) {
    auto s = gradient(3, 2, 5);
    // Nearest sampling is used even though a cubic mode is asked for: 1.5 goes to column 2 and 0.4
    // to row 0. By the same rounding, −0.6 becomes −1 and 2.5 becomes 3, both outside, which gives
    // a zero pixel.
    EXPECT_EQ(s->sampleWithInterpolation(KivInterpolationCubicSmooth, 1.5, 0.4), (KivPixelRGBA8{2, 0, 7, 255}));
    EXPECT_EQ(s->sampleWithInterpolation(KivInterpolationNearest, -0.6, 0), (KivPixelRGBA8{}));
    EXPECT_EQ(s->sampleWithInterpolation(KivInterpolationNearest, 2.5, 0), (KivPixelRGBA8{}));

    s->storePixel(KivPixelRGBA8{200, 100, 50, 0}, 1, 1);
    // A pixel stored with zero alpha reads back as all zeros, so its colour does not survive.
    EXPECT_EQ(s->sampleWithInterpolation(KivInterpolationNearest, 1, 1), (KivPixelRGBA8{}));
    s->storePixel(KivPixelRGBA8{1, 2, 3, 4}, 3, 0);  // outside: nothing
    s->storePixel(KivPixelRGBA8{1, 2, 3, 4}, 0, 1);
    EXPECT_EQ(s->sampleWithInterpolation(KivInterpolationNearest, 0, 1), (KivPixelRGBA8{1, 2, 3, 4}));

    auto mono = gradient(3, 2, 1);
    KivPixelRGBA8 pixel{9, 9, 9, 9};
    mono->sampleWithInterpolation(KivInterpolationNearest, 2, 1, &pixel);
    // One-component buffers supply only alpha, here 2 + 10 · 1 = 12. The form with an output pixel
    // leaves the caller's colour bytes alone, whereas the returning form has zeros there.
    EXPECT_EQ(pixel, (KivPixelRGBA8{9, 9, 9, 12}));
    EXPECT_EQ(mono->sampleWithInterpolation(KivInterpolationNearest, 2, 1), (KivPixelRGBA8{0, 0, 0, 12}));

    const std::vector<Color> colors = gradient(2, 1, 5)->colorsArray();
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[1], Color::colorWithRed(1 / 255.0, 0, 7 / 255.0, 1));
}

TEST_F(StoragePixelEdits, CornerPointsFollowTheCanvasTransform) {
    auto s = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    s->setRectInDocumentSpace(CGRectMake(512, 0, 512, 512));
    s->updatePointsTransformedIfNecessary(CGAffineTransformMakeScale(0.5, 2));
    // The rectangle spans x 512 to 1024 and y 0 to 512, which scales to x 256 to 512 and y 0 to
    // 1024. The order is left then right at the smaller y, then the same at the larger.
    const std::vector<CGPoint> expected = {CGPointMake(256, 0), CGPointMake(512, 0), CGPointMake(256, 1024),
                                           CGPointMake(512, 1024)};
    EXPECT_EQ(s->pointsTransformed(), expected);
    s->setRectInDocumentSpace(CGRectMake(0, 0, 1, 1));
    s->updatePointsTransformedIfNecessary(CGAffineTransformMakeScale(0.5, 2));
    EXPECT_EQ(s->pointsTransformed(), expected);  // same transform: not recomputed
}

}  // namespace
