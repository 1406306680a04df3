/*
 * Checks that rectangles cut from a tiled buffer, and fills, conversions and copies of it, hold
 * the right pixels across tile borders and beyond the document's edge. Several tests start from
 * placeDocument, whose pixels encode their own coordinates, so a value read from a result tells
 * which document pixel it came from. Rectangles are made by getRAMStorageWithRect or
 * getVRAMStorageWithRect, and pixelAt reads both kinds by locking them in RAM. A result's column
 * is the document column minus the rectangle's origin, which may be negative.
 */
#include "engine/graph/KivTiledBufferOperations.h"

#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

// A 100 × 100 document whose pixel (x, y) is (x, y, 7, 255).
std::shared_ptr<KivMipmapBuffer> placeDocument() {
    auto mip = makeBuffer(CGRectMake(0, 0, 100, 100));
    std::vector<uint8_t> pixels(100 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = &pixels[size_t((y * 100 + x) * 4)];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7, p[3] = 255;
        }
    mip->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(100, 100), 400, 4, CGPointZero);
    return mip;
}

// Reads four bytes, so the format must have four bytes per pixel, and x and y must lie inside the
// storage, as they are not checked. A storage that is already locked stays locked, so a caller can
// hold one lock over many reads.
Pixel pixelAt(KivStorage2& storage, int x, int y) {
    const bool lockedHere = !storage.isLocked();
    if (lockedHere) storage.lockInRAMToRead();
    Pixel pixel{};
    const uint8_t* p = storage.data8() + y * storage.bytesPerRow() + x * 4;
    std::copy(p, p + 4, pixel.begin());
    if (lockedHere) storage.unlock();
    return pixel;
}

struct EdgeCase {
    int mode;
    Pixel outside;  // what column 3 of the result reads in row 5
};

TEST(KivTiledBufferOperations, RectanglesWithEdgesInRAMAndOnTheGPU) {
    const auto mip = placeDocument();
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    // Column 3 is document x = -7 and column 10 is x = 0. Clamping repeats x = 0, so row 5 reads
    // (0, 5, 7, 255) there. The content starts at 10 / 20 = 0.5 of the width, which the texture
    // coordinates must say even when clamping has filled the rest.
    const CGRect rect = CGRectMake(-10, 0, 20, 20);
    for (const EdgeCase& c : {EdgeCase{KivEdgeModeClamp, {0, 5, 7, 255}}, EdgeCase{KivEdgeModeBlack, {0, 0, 0, 255}},
                              EdgeCase{KivEdgeModeTransparent, {0, 0, 0, 0}}}) {
        const auto ram = getRAMStorageWithRect(buffer, rect, c.mode);
        const auto vram = getVRAMStorageWithRect(buffer, rect, nullptr, c.mode);
        for (const auto& result : {ram, vram}) {
            ASSERT_EQ(result->size(), CGSizeMake(20, 20));
            EXPECT_EQ(result->textureCoords(), CGRectMake(0.5, 0, 0.5, 1)) << c.mode;
            EXPECT_EQ(pixelAt(*result, 3, 5), c.outside) << c.mode;
            EXPECT_EQ(pixelAt(*result, 10, 5), (Pixel{0, 5, 7, 255})) << c.mode;
            EXPECT_EQ(pixelAt(*result, 19, 19), (Pixel{9, 19, 7, 255})) << c.mode;
        }
        EXPECT_EQ(ram->name(), "RAM buffer");
        EXPECT_EQ(vram->name(), "VRAM buffer");
        ram->cleanup();
        vram->cleanup();
    }
}

// A disc across the corner where four tiles meet, gathered with its
// surroundings (beyond the document's edge too), reads as the same rectangle
// cut from one picture, pixel for pixel, whichever way the rectangle is made.
TEST(KivTiledBufferOperations, RectanglesAcrossTileCornersReadAsOnePicture) {
    constexpr int kWidth = 600, kHeight = 560;
    auto mip = makeBuffer(CGRectMake(0, 0, kWidth, kHeight));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    // Four tiles meet at (512, 512), inside the 600 × 560 document. With another tile size the
    // rectangles below could miss the borders.
    ASSERT_EQ(buffer.tileSize(), 512);
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - 512, dy = y - 512;
            if (dx * dx + dy * dy > 40 * 40) continue;
            uint8_t* p = &picture[(size_t(y) * kWidth + size_t(x)) * 4];
            // Alpha runs from 128 to 255, so a drawn pixel cannot be mistaken for an empty one.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = uint8_t(128 + (x + y) % 128);
        }
    buffer.loadRawBytes(picture.data(), KivPixelFormat::RGBA8, CGSizeMake(kWidth, kHeight), kWidth * 4, 4, CGPointZero);
    // Works each pixel out from the flat picture, with no tiles involved. Clamping limits x and y
    // separately: (610, 570) reads the corner pixel (599, 559).
    const auto expected = [&](int x, int y, int mode) {
        const bool inside = x >= 0 && y >= 0 && x < kWidth && y < kHeight;
        if (!inside && mode == KivEdgeModeTransparent) return Pixel{0, 0, 0, 0};
        if (!inside && mode == KivEdgeModeBlack) return Pixel{0, 0, 0, 255};
        const uint8_t* p = &picture[(size_t(std::clamp(y, 0, kHeight - 1)) * kWidth + size_t(std::clamp(x, 0, kWidth - 1))) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    // The first rectangle ends at 560 on both axes, exactly at the bottom edge, so nothing of it
    // lies outside. The second ends at (620, 580), 20 pixels past the right and bottom edges.
    for (const CGRect rect : {CGRectMake(470, 470, 90, 90), CGRectMake(480, 500, 140, 80)})
        for (int mode : {KivEdgeModeTransparent, KivEdgeModeClamp, KivEdgeModeBlack}) {
            SCOPED_TRACE(mode);
            const auto gathered = getVRAMStorageWithRect(buffer, rect, nullptr, mode);
            ASSERT_EQ(gathered->size(), rect.size);
            EXPECT_EQ(gathered->rectInDocumentSpace(), rect);
            // One lock serves the whole loop: pixelAt sees it and does not lock again for each of
            // the 8100 or 11200 reads.
            gathered->lockInRAMToRead();
            int wrong = 0;
            for (int y = 0; y < int(rect.size.height); ++y)
                for (int x = 0; x < int(rect.size.width); ++x)
                    wrong += pixelAt(*gathered, x, y) != expected(int(rect.origin.x) + x, int(rect.origin.y) + y, mode);
            gathered->unlock();
            EXPECT_EQ(wrong, 0);
            gathered->cleanup();
        }
}

TEST(KivTiledBufferOperations, RAMRectanglesWithEdgesOfHalfPackedTilesHoldPlainPixels) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 100, 100), CGPointZero, KivPixelFormat::RGBAHalf);
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    const auto tile = buffer.storageAtLocation(CGPointZero);
    ASSERT_TRUE(tile);
    tile->allocRAM();
    // Packed halves go into all four channels before the flag declares them packed. The plain
    // colour is dropped because the bytes were written directly, and the move comes last so that
    // the texture receives them.
    const uint16_t packed = KivHalfPacking::packHalf(KivPixelTools::floatToHalf(0.25f));
    for (int y = 0; y < tile->height(); ++y)
        for (int c = 0; c < tile->width() * 4; ++c) std::memcpy(tile->data8() + y * tile->bytesPerRow() + 2 * c, &packed, 2);
    tile->setHalfPacked(true);
    tile->setPlainColor(std::nullopt);
    tile->moveToVRAM();

    for (int mode : {KivEdgeModeTransparent, KivEdgeModeClamp}) {
        // Half of the columns lie outside, so edge handling runs over packed content. The result
        // must be unpacked and its flag off, or a reader would take packed halves for plain
        // values. Row 2, column 6 is document pixel (2, 2).
        const auto ram = getRAMStorageWithRect(buffer, CGRectMake(-4, 0, 8, 8), mode);
        EXPECT_FALSE(ram->halfPacked());
        ram->lockInRAMToRead();
        uint16_t half = 0;
        std::memcpy(&half, ram->data8() + 2 * ram->bytesPerRow() + 6 * ram->bytesPerPixel(), 2);
        EXPECT_NEAR(KivPixelTools::halfToFloat(half), 0.25f, 1e-3f) << mode;
        ram->unlock();
        ram->cleanup();
    }
}

TEST(KivTiledBufferOperations, ColoursInAnArea) {
    const auto mip = placeDocument();
    // Colours come row by row, three to a row: index 1 is (99, 3), index 2 is (100, 3), one past
    // the last column, and index 3 is (98, 4). Pixels outside keep their place in the list, so
    // positions can be computed.
    const std::vector<Color> colors = colorsInArea(*mip->bufferInLevel(1), CGRectMake(98, 3, 3, 2));
    ASSERT_EQ(colors.size(), 6u);
    EXPECT_EQ(colors[1], Color::colorWithRed(99 / 255.0, 3 / 255.0, 7 / 255.0, 1));
    EXPECT_EQ(colors[2], Color::colorWithRed(0, 0, 0, 1));  // outside: opaque black
    EXPECT_EQ(colors[3], Color::colorWithRed(98 / 255.0, 4 / 255.0, 7 / 255.0, 1));
}

TEST(KivTiledBufferOperations, ClampingFillsCornersWithTheCornerPixel) {
    const auto mip = placeDocument();
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    // Result (15, 0) is document (105, -4) and clamps to (99, 0); (12, 6) is (102, 2) and clamps
    // to x = 99 alone; (2, 1) is (92, -3) and clamps to y = 0 alone.
    const CGRect rect = CGRectMake(90, -4, 16, 8);  // beyond the right and top edges
    const auto ram = getRAMStorageWithRect(buffer, rect, KivEdgeModeClamp);
    const auto vram = getVRAMStorageWithRect(buffer, rect, nullptr, KivEdgeModeClamp);
    for (const auto& result : {ram, vram}) {
        EXPECT_EQ(pixelAt(*result, 15, 0), (Pixel{99, 0, 7, 255}));
        EXPECT_EQ(pixelAt(*result, 12, 6), (Pixel{99, 2, 7, 255}));
        EXPECT_EQ(pixelAt(*result, 2, 1), (Pixel{92, 0, 7, 255}));
        result->cleanup();
    }
    // Wholly outside there is nothing to repeat: transparent, and nothing read outside.
    const auto away = getRAMStorageWithRect(buffer, CGRectMake(300, 300, 8, 8), KivEdgeModeClamp);
    EXPECT_EQ(pixelAt(*away, 4, 4), (Pixel{0, 0, 0, 0}));
    away->cleanup();
}

TEST(KivTiledBufferOperations, EmptyTilesReadAsZero) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 100));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    // Fills the first tile and leaves the second without content. With tiles of 512, column 5 is x
    // = 505 in the white tile and column 15 is x = 515 in the empty one.
    fillWithColor(*buffer.storageAtLocation(CGPointZero), Color::whiteColor());
    const auto vram = getVRAMStorageWithRect(buffer, CGRectMake(500, 0, 20, 10), nullptr, KivEdgeModeTransparent);
    EXPECT_EQ(pixelAt(*vram, 5, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(*vram, 15, 5), (Pixel{0, 0, 0, 0}));
    vram->cleanup();
}

TEST(KivTiledBufferOperations, FillTextureFollowsTheColour) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 10, 10));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    const auto black = getFillVRAMStorageWithColor(buffer, Color::blackColor(), KivPixelFormat::RGBA8);
    EXPECT_EQ(pixelAt(*black, 0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*getFillVRAMStorageWithColor(buffer, Color::clearColor(), KivPixelFormat::RGBA8), 0, 0), (Pixel{0, 0, 0, 0}));
    // Black is asked for again after clear: the first storage comes back, and its pixels have to
    // match this request whatever was filled in between.
    const auto again = getFillVRAMStorageWithColor(buffer, Color::blackColor(), KivPixelFormat::RGBA8);
    EXPECT_EQ(again, black);
    EXPECT_EQ(pixelAt(*again, 0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(getEdgeVerticalStorageWithHeight(buffer, 7, 5)->size(), CGSizeMake(1, 7));
    EXPECT_EQ(getEdgeHorizontalStorageWithWidth(buffer, 9, 5)->name(), "Edge Horiz storage");
}

TEST(KivTiledBufferOperations, WholeBufferFills) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 100));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    fillWithColor(buffer, Color::colorWithRed(1, 0, 0, 1));
    EXPECT_EQ(buffer.colorAtLocation(CGPointMake(700, 50)), Color::colorWithRed(1, 0, 0, 1));
    // Spans x = 500 to 520, across the tile border at 512: x = 505 tests the first tile and x =
    // 515 the second. y = 35 lies below the end at 30 and must stay red.
    fillWithColor(buffer, Color::colorWithRed(0, 0, 1, 1), CGRectMake(500, 10, 20, 20));
    EXPECT_EQ(buffer.colorAtLocation(CGPointMake(505, 15)), Color::colorWithRed(0, 0, 1, 1));
    EXPECT_EQ(buffer.colorAtLocation(CGPointMake(515, 15)), Color::colorWithRed(0, 0, 1, 1));
    EXPECT_EQ(buffer.colorAtLocation(CGPointMake(505, 35)), Color::colorWithRed(1, 0, 0, 1));
    clear(buffer);
    for (const auto& tile : buffer.allStorages()) EXPECT_TRUE(tile->isEmpty());
}

TEST(KivTiledBufferOperations, ConvertingEveryTile) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 600, 10));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    fillWithColor(buffer, Color::colorWithRed(1, 0, 0, 0.5));
    buffer.setFormat(KivPixelFormat::OneComponent8);  // the format alone changes no tile
    EXPECT_EQ(buffer.storageAtLocation(CGPointZero)->format(), KivPixelFormat::RGBA8);
    // The buffer already claims the target format, so the conversion must go by the format of the
    // tiles and not stop early.
    convertToFormat(buffer, KivPixelFormat::OneComponent8, Color::blackColor(), true);
    EXPECT_EQ(buffer.format(), KivPixelFormat::OneComponent8);
    for (const auto& tile : buffer.allStorages()) {
        EXPECT_EQ(tile->format(), KivPixelFormat::OneComponent8);
        // The single channel keeps the alpha of 0.5, not the red of 1. Eight bits cannot hold 0.5
        // exactly, so one step of 1 / 255 is allowed.
        EXPECT_NEAR(tile->colorAtLocation(CGPointMake(5, 5))->alpha(), 0.5, 1.0 / 255);
    }
}

TEST(KivTiledBufferOperations, CopiesKeepPixelsAndTheBlock) {
    const auto mip = placeDocument();
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    const auto detached = initWithTiledBuffer(buffer);
    EXPECT_EQ(detached->name(), "Bcpy");
    EXPECT_FALSE(detached->mipmapBuffer());
    EXPECT_EQ(detached->allStorages().size(), 1u);
    EXPECT_EQ(detached->colorAtLocation(CGPointMake(40, 30)), buffer.colorAtLocation(CGPointMake(40, 30)));
    const auto whole = detached->exportToRAMStorage();  // the tiles it holds
    EXPECT_EQ(whole->size(), CGSizeMake(100, 100));
    EXPECT_EQ(pixelAt(*whole, 40, 30), (Pixel{40, 30, 7, 255}));
    whole->cleanup();

    auto target = makeBuffer(CGRectMake(0, 0, 100, 100));
    // With automatic creation blocked, the attached level has no tiles, so the copy has to bring
    // them in itself. The block must still be on afterwards, or the target would behave
    // differently from then on.
    target->setBlockAutocreateStorages(true);
    target->bufferInLevel(1)->cleanup();
    auto levelOne = KivTiledBuffer::init();
    target->attachBuffer(levelOne, 1);
    EXPECT_TRUE(levelOne->allStorages().empty());
    copyTilesFromTiledBuffer(*levelOne, buffer);
    EXPECT_TRUE(target->blockAutocreateStorages());
    EXPECT_EQ(levelOne->colorAtLocation(CGPointMake(40, 30)), buffer.colorAtLocation(CGPointMake(40, 30)));

    const auto mipCopy = copy(*mip);
    EXPECT_EQ(mipCopy->rectInDocumentSpace(), mip->rectInDocumentSpace());
    // The copied level must point to the new mipmap buffer, not back to the original.
    EXPECT_EQ(mipCopy->bufferInLevel(1)->mipmapBuffer(), mipCopy);
    EXPECT_EQ(mipCopy->bufferInLevel(1)->colorAtLocation(CGPointMake(99, 99)), buffer.colorAtLocation(CGPointMake(99, 99)));
    detached->cleanup();
}

TEST(KivTiledBufferOperations, ShrinkingClearsTheOutsideOfBorderTiles) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 100, 100));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    fillWithColor(buffer, Color::whiteColor());  // also installs the clearing
    const auto tile = buffer.storageAtLocation(CGPointZero);
    tile->moveToVRAM();
    fillWithColor(*tile, Color::whiteColor(), CGRectMake(0, 0, 100, 100));
    // The document now ends at x = 50, but the tile is read after updateTileDataIfNecessary, which
    // brings it in line. Column 49 is the last one kept; column 60, filled white above, must have
    // lost its alpha.
    mip->setRectInDocumentSpace(CGRectMake(0, 0, 50, 100));
    buffer.updateTileDataIfNecessary();
    EXPECT_EQ(pixelAt(*tile, 49, 10)[3], 255);
    EXPECT_EQ(pixelAt(*tile, 60, 10)[3], 0);
}

}  // namespace
