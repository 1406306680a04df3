/*
 * Tests the tiles a pattern item derives from its picture: reduced copies by halving, and the
 * scaled tile with its border, inversion and format. Expected pixels are computed here from the
 * source picture, so the results are compared with an independent calculation. The scaled tile is
 * cached in the item, which makes pointer equality part of what is checked.
 */
#include "engine/presets/KivPatternPresetItem.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/support/ImageComparison.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// In small tiles every pixel has its own colour, so a shifted or mirrored copy is noticed. In the
// 100 by 60 tile the components exceed 255 and qRgba keeps their low eight bits, which does no
// harm because just the sizes matter there.
QImage opaqueTile(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(40 + 50 * x, 30 + 60 * y, 200 - 20 * x - 10 * y, 255));
    return image;
}

QImage rgbaOf(KivStorage2& storage) { return storage.getOSImage().convertToFormat(QImage::Format_RGBA8888); }

// Rows are copied one by one because a QImage may pad its scan lines. The input needs four bytes
// per pixel.
std::vector<uint8_t> bytesOf(const QImage& rgba) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < rgba.height(); ++y)
        bytes.insert(bytes.end(), rgba.constScanLine(y), rgba.constScanLine(y) + 4 * rgba.width());
    return bytes;
}

TEST(KivPatternPresetItem, ReducedCopiesAreTheFirstHalvingBelowTheScale) {
    const auto pattern = KivPatternPresetItem::patternWithOSImage(opaqueTile(100, 60));
    struct Case {
        float scale;
        CGSize size;
        float factor;
    };
    // The factor is strictly below the scale, so 0.5 already gives 0.25. Sizes round up: for 0.1
    // the factor is 1/16, and 100/16 = 6.25 becomes 7 while 60/16 = 3.75 becomes 4.
    for (const Case& c : {Case{0.6f, CGSizeMake(50, 30), 0.5f}, {0.5f, CGSizeMake(25, 15), 0.25f},
                          {0.3f, CGSizeMake(25, 15), 0.25f}, {0.1f, CGSizeMake(7, 4), 0.0625f}}) {
        const auto level = pattern->mipmapStorageForScale(c.scale);
        ASSERT_TRUE(level);
        EXPECT_NE(level, pattern->storage());
        EXPECT_EQ(level->size(), c.size) << c.scale;
        EXPECT_EQ(level->mipmapScale(), c.factor) << c.scale;
        // A reduced copy is cleaned up by its caller. The storage returned for 1.5 below is the
        // pattern's own and is therefore left alone.
        level->cleanup();
    }
    const auto whole = pattern->mipmapStorageForScale(1.5f);
    EXPECT_EQ(whole, pattern->storage());
    EXPECT_EQ(whole->mipmapScale(), 1.0f);
}

TEST(KivPatternPresetItem, TheScaledTileCarriesTheOppositeEdgesInItsBorder) {
    // Independent reference: pixel (x, y) of the bordered tile is the tile's ((x − 1) mod w, (y − 1) mod h).
    const QImage tile = opaqueTile(3, 2);
    // One border pixel on each side turns 3 by 2 into 5 by 4.
    QImage expected(5, 4, QImage::Format_RGBA8888);
    // Adding 2 and 1 instead of subtracting 1 keeps the remainders from going negative. Column 0
    // takes tile column 2, the right edge, and column 4 takes 6 mod 3 = 0, the left edge.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) expected.setPixel(x, y, tile.pixel((x + 2) % 3, (y + 1) % 2));

    const auto pattern = KivPatternPresetItem::patternWithOSImage(tile);
    const auto scaled = pattern->storageForScale(1.0, false, false, true);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(scaled->mipmapScale(), 1.0f);
    ASSERT_EQ(scaled->size(), CGSizeMake(5, 4));
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(rgbaOf(*scaled)), bytesOf(expected), 5, 4, 4, 0));

    // A single pixel wraps into nine equal pixels, and its reduced copy is itself.
    const auto dot = KivPatternPresetItem::patternWithOSImage(opaqueTile(1, 1));
    const auto level = dot->mipmapStorageForScale(0.5f);
    EXPECT_EQ(level->size(), CGSizeMake(1, 1));
    EXPECT_EQ(level->mipmapScale(), 1.0f);
    level->cleanup();
    // A single pixel cannot shrink further, so even at half scale the tile is 1 + 2 = 3 pixels a
    // side.
    const auto nine = dot->storageForScale(0.5, false, false, true);
    ASSERT_EQ(nine->size(), CGSizeMake(3, 3));
    const QImage pixels = rgbaOf(*nine);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels.pixel(x, y), opaqueTile(1, 1).pixel(0, 0)) << x << "," << y;
}

TEST(KivPatternPresetItem, TheScaledTileIsKeptUntilAnArgumentChanges) {
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(QColor(60, 60, 60));
    const auto pattern = KivPatternPresetItem::patternWithOSImage(grey);
    const auto first = pattern->storageForScale(1.0, true, false, false);
    EXPECT_EQ(pattern->storageForScale(1.0, true, false, false), first);
    EXPECT_EQ(first->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(first->getOSImage().convertToFormat(QImage::Format_Grayscale8).pixelColor(0, 0).red(), 60);

    // Only the inversion differs from the first call, which is enough to replace the cached tile:
    // 255 − 60 = 195.
    const auto inverted = pattern->storageForScale(1.0, true, true, false);
    EXPECT_NE(inverted, first);
    EXPECT_EQ(inverted->getOSImage().convertToFormat(QImage::Format_Grayscale8).pixelColor(0, 0).red(), 195);
    EXPECT_EQ(pattern->scaledStorage(), inverted);
    EXPECT_GT(pattern->estimatedMemoryConsumption(), 1024u + 16u);

    // Not mono: a grey tile is handed out as opaque RGBA.
    const auto colour = pattern->storageForScale(1.0, false, false, true);
    EXPECT_EQ(colour->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(rgbaOf(*colour).pixel(2, 2), qRgba(60, 60, 60, 255));

    // A copy starts without the cache.
    const auto copy = std::dynamic_pointer_cast<KivPatternPresetItem>(pattern->KivPresetItem::copyItem());
    EXPECT_EQ(copy->scaledStorage(), nullptr);
    // 4 × 0.3 = 1.2 is rounded up to 2.
    EXPECT_EQ(pattern->sizeForScale(0.3), CGSizeMake(2, 2));
}

}  // namespace
