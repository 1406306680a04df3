/*
 * Checks KivHistogram against results worked out independently of it. The fixture packs pixels and
 * mask bytes into storages, and each histogram is built from a source with or without a mask. Its
 * six rows of 256 counts are then compared with a plain integer count, or its queries and text
 * with values written out by hand. Bar pictures are compared byte for byte, with no tolerance,
 * against bars drawn by the fixture. Each test cleans up its source and mask storages at the end,
 * once the histogram has been queried.
 */
#include "engine/adjustments/KivHistogram.h"

#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/storage/StorageTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Counts = std::array<std::array<uint32_t, 256>, 6>;

// Holds the helpers for both sides of a comparison: picture and mask make the input, while
// referenceCounts and bars make the expected result without calling KivHistogram.
class KivHistogramTest : public StorageTest {
protected:
    // A format-5 buffer of the pixels, row by row.
    static std::shared_ptr<KivStorage2> picture(int width, int height, const std::vector<KivPixelRGBA8>& pixels) {
        // The pixels arrive tightly packed, width × height of them, and pixelAt finds each one's
        // place in the storage, so the copy does not depend on how long a stored row is.
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, KivPixelFormat::RGBA8);
        storage->allocRAM();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) std::memcpy(pixelAt(*storage, x, y), &pixels[std::size_t(y * width + x)], 4);
        storage->updatePlainColor();
        return storage;
    }
    static std::shared_ptr<KivStorage2> mask(int width, int height, const std::vector<uint8_t>& bytes) {
        // One byte per pixel, with zero meaning unselected. The bytes must number width × height,
        // in the same row order as the picture's pixels, because referenceCounts pairs the two by
        // index.
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, KivPixelFormat::OneComponent8);
        storage->allocRAM();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) *pixelAt(*storage, x, y) = bytes[std::size_t(y * width + x)];
        return storage;
    }

    // A plain count of the same pixels, one pixel at a time in integers.
    static Counts referenceCounts(const std::vector<KivPixelRGBA8>& pixels, const std::vector<uint8_t>* selected) {
        // The braces zero every count. The index order is the one expectCounts passes to countAt:
        // rows 0 to 3 for the channels, row 4 for saturation and row 5 for the largest of the
        // three colours.
        Counts counts{};
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The mask is a yes or no here: a byte of 1 counts the pixel as fully as 255 does, and
            // a null mask selects every pixel.
            if (selected && (*selected)[i] == 0) continue;
            const KivPixelRGBA8 p = pixels[i];
            // Alpha plays no part in either value, so a transparent pixel still counts by its
            // colour. Row 4 divides by the larger one, which cannot be zero there because a
            // difference above 10 needs a maximum of at least 11. For 102 and 1 the sum is (51510
            // + 102) / 204 = 253.
            const int high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
            ++counts[0][p.r];
            ++counts[1][p.g];
            ++counts[2][p.b];
            ++counts[3][p.a];
            ++counts[5][std::size_t(high)];
            // round(255 d / m) with halves up, as whole numbers: floor((510 d + m) / 2m).
            if (high - low > 10) ++counts[4][std::size_t((510 * (high - low) + high) / (2 * high))];
        }
        return counts;
    }

    static void expectCounts(const KivHistogram& histogram, const Counts& expected) {
        // A mismatch ends only this helper, after reporting the first wrong count; the calling
        // test carries on with its next statement.
        for (int row = 0; row < 6; ++row)
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(histogram.countAt(row, v), expected[std::size_t(row)][std::size_t(v)])
                    << "row " << row << ", value " << v;
    }

    // The bytes of a picture, rows of width × 4.
    static std::vector<uint8_t> bytesOf(const QImage& image) {
        // Copying scan line by scan line leaves out any padding at the end of a row, so the result
        // can be compared with a packed array. It relies on the image having four bytes per pixel.
        std::vector<uint8_t> bytes;
        for (int y = 0; y < image.height(); ++y)
            bytes.insert(bytes.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
        return bytes;
    }
    // A transparent picture with, for each value, `rows[v]` bottom rows of its columns in the colour.
    static std::vector<uint8_t> bars(int width, int height, const std::array<int, 256>& rows,
                                     std::array<uint8_t, 4> colour) {
        std::vector<uint8_t> bytes(std::size_t(width * height * 4), 0);
        // Whole-number division: a width of 512 gives two columns per value, so value 77 fills
        // columns 154 and 155. A width below 256 would draw nothing, and no entry of rows may
        // exceed the height, or y would start below zero.
        const int perValue = width / 256;
        for (int v = 0; v < 256; ++v)
            for (int y = height - rows[std::size_t(v)]; y < height; ++y)
                for (int x = v * perValue; x < (v + 1) * perValue; ++x)
                    std::memcpy(&bytes[std::size_t((y * width + x) * 4)], colour.data(), 4);
        return bytes;
    }
};

TEST_F(KivHistogramTest, SinglePixelsFallIntoTheirBins) {
    struct Case {
        const char* what;
        KivPixelRGBA8 pixel;
        int saturationBin;  // −1: not counted
        int valueBin;
    };
    // The pairs around the threshold show that a difference of 10 is left out of the saturation
    // row while 11 is counted. The last case lands exactly on a half, which tells rounding up from
    // truncation.
    const Case cases[] = {
        {"grey", {128, 128, 128, 255}, -1, 128},
        {"max - min of 10", {100, 95, 90, 255}, -1, 100},
        {"max - min of 11", {100, 89, 95, 255}, 28, 100},  // 255 × 11 / 100 = 28.05
        {"pure red", {255, 0, 0, 255}, 255, 255},
        {"transparent with a colour", {10, 20, 30, 0}, 170, 30},  // 255 × 20 / 30 = 170
        {"half way rounds up", {102, 101, 1, 128}, 253, 102},     // 255 × 101 / 102 = 252.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = picture(1, 1, {c.pixel});
        Error error;
        auto histogram = KivHistogram::initWithStorage(source.get(), nullptr, &error);
        ASSERT_TRUE(histogram) << error.localizedDescription().toStdString();
        // The whole table is compared, so a count in a wrong bin fails as well as a missing one.
        // The expectations after it use the hand-written bins, which also guards against an error
        // shared with the reference.
        const Counts expected = referenceCounts({c.pixel}, nullptr);
        expectCounts(*histogram, expected);
        EXPECT_EQ(histogram->countAt(KivHistogram::Red, c.pixel.r), 1u);
        EXPECT_EQ(histogram->countAt(KivHistogram::Alpha, c.pixel.a), 1u);
        EXPECT_EQ(histogram->minMaxV(), (std::array<int, 2>{c.valueBin, c.valueBin}));
        // A row without counts reports the reversed range 255 to 0, which is what the uncounted
        // cases expect.
        const std::array<int, 2> saturation =
            c.saturationBin < 0 ? std::array<int, 2>{255, 0} : std::array<int, 2>{c.saturationBin, c.saturationBin};
        EXPECT_EQ(histogram->minMaxS(), saturation);
        source->cleanup();
    }
}

// Every count of a varied picture under a soft mask, however many workers share the rows.
TEST_F(KivHistogramTest, CountsMatchAPlainCountUnderAMask) {
    constexpr int kWidth = 37, kHeight = 29;  // mask rows padded, rows not a multiple of the workers
    // The fixed seed makes the same picture on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<KivPixelRGBA8> pixels(std::size_t(kWidth * kHeight));
    std::vector<uint8_t> selected(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
        // Every third pixel is unselected; the others get 1 to 255, never an accidental zero. Of
        // the 1073 pixels, 358 are left out and 715 counted.
        selected[i] = i % 3 == 0 ? 0 : uint8_t(1 + random() % 255);  // partly selected pixels count fully
    }
    auto source = picture(kWidth, kHeight, pixels);
    auto selection = mask(kWidth, kHeight, selected);
    const Counts masked = referenceCounts(pixels, &selected);
    const Counts all = referenceCounts(pixels, nullptr);
    // 29 rows do not divide evenly among 2, 3 or 8 workers, so rows lost or counted twice where
    // the shares meet would change the totals.
    for (const int cores : {1, 2, 3, 8}) {
        SCOPED_TRACE(cores);
        manager().setCpuCores(cores);
        auto histogram = KivHistogram::initWithStorage(source.get(), selection.get());
        ASSERT_TRUE(histogram);
        expectCounts(*histogram, masked);
        // The same object is filled again, this time without a mask. Counts left over from the
        // masked pass would make these too high.
        ASSERT_TRUE(histogram->generateHistogramFromStorage(source.get(), nullptr));
        expectCounts(*histogram, all);
    }
    source->cleanup();
    selection->cleanup();
}

TEST_F(KivHistogramTest, QueriesReportRangesAndLargestCounts) {
    // Red 5 (×2) and 200, green 7 (×3), blue 9 and 250 and 3, alpha 255 (×3).
    const std::vector<KivPixelRGBA8> pixels{{5, 7, 9, 255}, {5, 7, 250, 255}, {200, 7, 3, 255}};
    auto source = picture(3, 1, pixels);
    auto histogram = KivHistogram::initWithStorage(source.get(), nullptr);
    ASSERT_TRUE(histogram);
    // The four minima come first, then the four maxima, each in red, green, blue, alpha order.
    EXPECT_EQ(histogram->minMaxRGBA(), (std::array<int, 8>{5, 7, 3, 255, 200, 7, 250, 255}));
    EXPECT_EQ(histogram->minColorValue(), 3);
    EXPECT_EQ(histogram->maxColorValue(), 250);
    // The largest count within each channel: red 5 occurs twice, green 7 three times, each blue
    // once and alpha 255 three times.
    EXPECT_EQ(histogram->maxCountRGBA(), (std::array<uint32_t, 4>{2, 3, 1, 3}));
    EXPECT_EQ(histogram->maxCountRGBSum(), 3u);  // value 7: three greens
    const QString text = histogram->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Histogram: \n0: 0,0,0,0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n5: 2,0,0,0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n7: 0,3,0,0\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n255: 0,0,0,3\n")));
    histogram->cleanup();
    EXPECT_EQ(histogram->storage(), nullptr);
    EXPECT_EQ(histogram->description(), QStringLiteral("storage is nil"));
    source->cleanup();
}

TEST_F(KivHistogramTest, AMaskThatSelectsNothingLeavesEveryRowEmpty) {
    auto source = picture(2, 2, std::vector<KivPixelRGBA8>(4, {40, 90, 200, 255}));
    auto nothing = mask(2, 2, {0, 0, 0, 0});
    auto histogram = KivHistogram::initWithStorage(source.get(), nothing.get());
    ASSERT_TRUE(histogram);
    // With no counts the minimum stays at 255 and the maximum at 0, so callers must expect a range
    // whose start lies above its end.
    EXPECT_EQ(histogram->minMaxV(), (std::array<int, 2>{255, 0}));
    EXPECT_EQ(histogram->minMaxRGBA(), (std::array<int, 8>{255, 255, 255, 255, 0, 0, 0, 0}));
    EXPECT_EQ(histogram->maxCountRGBA(), (std::array<uint32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(histogram->maxCountRGBSum(), 0u);
    // Nothing to scale the bars by: an empty picture, not a division by zero.
    const QImage image = histogram->imageWithSize(CGSizeMake(256, 256), 1, false);
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(image), std::vector<uint8_t>(256 * 256 * 4, 0), 256, 256, 4, 0));
    source->cleanup();
    nothing->cleanup();
}

TEST_F(KivHistogramTest, RefusesMissingPixelsAndAMaskOfAnotherSize) {
    auto source = picture(4, 3, std::vector<KivPixelRGBA8>(12, {1, 2, 3, 4}));
    // The mask has the source's height but not its width, so a comparison of heights alone would
    // not catch it.
    auto wrongSize = mask(3, 3, std::vector<uint8_t>(9, 255));
    Error error;
    EXPECT_EQ(KivHistogram::initWithStorage(nullptr, nullptr, &error), nullptr);
    EXPECT_FALSE(error.localizedDescription().isEmpty());

    // A successful histogram comes first, so that the refused call has earlier counts and a
    // storage to drop.
    auto histogram = KivHistogram::initWithStorage(source.get(), nullptr);
    ASSERT_TRUE(histogram);
    Error maskError;
    EXPECT_FALSE(histogram->generateHistogramFromStorage(source.get(), wrongSize.get(), &maskError));
    EXPECT_TRUE(maskError.localizedDescription().contains(QStringLiteral("mask")));
    EXPECT_EQ(histogram->storage(), nullptr);  // the earlier counts are not left as if they were these
    source->cleanup();
    wrongSize->cleanup();
}

TEST_F(KivHistogramTest, BarPictureOfAFlatColourIsOneFullBar) {
    auto source = picture(4, 2, std::vector<KivPixelRGBA8>(8, {77, 10, 200, 255}));
    auto histogram = KivHistogram::initWithStorage(source.get(), nullptr);
    ASSERT_TRUE(histogram);
    std::array<int, 256> rows{};
    // All eight pixels share red 77, so that bin holds the largest count and its bar takes the
    // full 100 rows; the other bins are empty.
    rows[77] = 100;
    // Twice as wide as the values: each value takes two columns.
    const QImage image = histogram->imageWithSize(CGSizeMake(512, 100), 2, false);
    ASSERT_EQ(image.width(), 512);
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(image), bars(512, 100, rows, {204, 50, 50, 255}), 512, 100, 4, 0));
    const QImage dark = histogram->imageWithSize(CGSizeMake(512, 100), 2, true);
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(dark), bars(512, 100, rows, {100, 100, 100, 255}), 512, 100, 4, 0));
    // Type 6 is expected to give a wholly transparent picture of the requested size, which the
    // zeroed rows and colour describe.
    const QImage unknownType = histogram->imageWithSize(CGSizeMake(512, 100), 6, false);
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(unknownType), bars(512, 100, {}, {}), 512, 100, 4, 0));
    source->cleanup();
}

TEST_F(KivHistogramTest, SparseBarsAreStretchedAndDenseOnesDrawnInProportion) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> redCounts;  // value, count
        std::array<int, 256> rows;                   // expected bar rows of 256
    };
    Case dense{"dense", {{0, 4}}, {}};
    dense.rows.fill(64);  // 1/4 of the largest count; the mean 0.25 needs no stretch
    dense.rows[0] = 256;
    for (int v = 1; v < 256; ++v) dense.redCounts.push_back({v, 1});
    // Mean of the non-empty bars (1 + 20 × 0.01) / 21 ≈ 0.057: stretched by 0.15 / mean = 2.625, so
    // 0.01 × 2.625 × 256 = 6.7 rows instead of 2.56.
    Case sparse{"sparse", {{10, 100}}, {}};
    // The tallest bar stays at the picture's height: stretched by 2.625 it would need 672 rows,
    // but only 256 exist.
    sparse.rows[10] = 256;
    for (int v = 20; v < 40; ++v) {
        sparse.redCounts.push_back({v, 1});
        sparse.rows[std::size_t(v)] = 7;
    }
    for (const Case& c : {dense, sparse}) {
        SCOPED_TRACE(c.what);
        // Each count becomes that many pixels in a picture one row high: 259 pixels for the dense
        // case and 120 for the sparse one. Only the red row is drawn, so the zeros in green and
        // blue do not affect the bars.
        std::vector<KivPixelRGBA8> pixels;
        for (const auto& [value, count] : c.redCounts)
            for (int i = 0; i < count; ++i) pixels.push_back({uint8_t(value), 0, 0, 255});
        auto source = picture(int(pixels.size()), 1, pixels);
        auto histogram = KivHistogram::initWithStorage(source.get(), nullptr);
        ASSERT_TRUE(histogram);
        const QImage image = histogram->imageWithSize(CGSizeMake(256, 256), 2, false);
        EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(image), bars(256, 256, c.rows, {204, 50, 50, 255}), 256, 256,
                                                4, 0));
        source->cleanup();
    }
}

}  // namespace
