/*
 * Checks that tiled layer buffers become bitmap bytes and layer files and come back without loss.
 * Most tests build a mipmap buffer with layerBuffer(), fill its level 1 through loadRawBytes() or
 * loadBMPData() at a place in document space, and compare the bytes or colours read back with
 * known pixels. The cases aim at places where tiles and bitmap disagree: offsets left of or below
 * the document's corner, content across tile borders, missing tiles, padded rows, and pixels held
 * in RAM or in textures. Damaged and unsupported input has to fail with an error and leave no
 * half-loaded layer.
 */
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A layer's mipmap buffer as a document loads it: over the union of the bitmap
// placed at (x, y) and the document, with its offset at (x, y).
std::shared_ptr<KivMipmapBuffer> layerBuffer(CGRect bitmapRect, CGSize document, int64_t format = KivPixelFormat::RGBA8) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    // For a bitmap at (-100, 0) of 1100 x 700 and a 1000 x 700 document the union is (-100, 0,
    // 1100, 700), so the buffer covers the part outside the document too.
    buffer->setRectInDocumentSpace(CGRectUnion(bitmapRect, CGRectMake(0, 0, document.width, document.height)));
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(bitmapRect.origin);
    buffer->setFormat(format);
    buffer->prepareMipmapsFromLevel(1, 1);
    return buffer;
}

// Pixels whose bytes tell their place.
std::vector<uint8_t> patternPixels(int width, int height, int bytesPerPixel) {
    std::vector<uint8_t> pixels(size_t(width * height * bytesPerPixel));
    // The factor 7 makes neighbouring bytes differ, and i / 251 shifts the sequence so that it
    // does not repeat every 256 bytes. Setting the lowest bit keeps each byte above zero, so no
    // pixel is clear by accident. The first bytes are 1, 7, 15, 21.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / 251) | 1);
    return pixels;
}

QByteArray wholeBytes(KivTiledBuffer& buffer) {
    const auto whole = buffer.exportToRAMStorage();
    // The bytes are copied before cleanup(), which releases the exported buffer's pixels.
    QByteArray bytes(reinterpret_cast<const char*>(whole->data8()), qsizetype(whole->height()) * whole->bytesPerRow());
    whole->cleanup();
    return bytes;
}

TEST(KivTiledBufferBMP, SmallLayersInBothLayouts) {
    // Grey rows of 3 bytes are padded to 4, so 1086 is 1078 bytes before the pixels plus 2 rows of
    // 4. RGBA needs no padding: 70 bytes before the pixels plus 2 rows of 12.
    for (const auto& [format, length] :
         {std::pair<int64_t, int>{KivPixelFormat::OneComponent8, 1086}, {KivPixelFormat::RGBA8, 94}}) {
        const auto mip = layerBuffer(CGRectMake(0, 0, 3, 2), CGSizeMake(3, 2), format);
        const auto buffer = mip->bufferInLevel(1);
        const int p = format == KivPixelFormat::OneComponent8 ? 1 : 4;
        const auto pixels = patternPixels(3, 2, p);
        buffer->loadRawBytes(pixels.data(), format, CGSizeMake(3, 2), 3 * p, p, CGPointZero);
        const QByteArray bmp = buffer->BMPData();
        ASSERT_EQ(bmp.size(), length) << format;
        const qint64 offset = bmpPixelOffsetForFormat(format);
        const qint64 stride = bmpBytesPerRowForFormat(format, 3);
        // The bottom row is stored first, the top row last.
        EXPECT_EQ(bmp.mid(offset, 3 * p), QByteArray(reinterpret_cast<const char*>(pixels.data()) + 3 * p, 3 * p));
        EXPECT_EQ(bmp.mid(offset + stride, 3 * p), QByteArray(reinterpret_cast<const char*>(pixels.data()), 3 * p));
        // The same bytes from a single pixel buffer.
        const auto whole = buffer->exportToRAMStorage();
        // Three writers, from tiles, from one pixel buffer and the old one, have to agree on every
        // byte.
        EXPECT_EQ(BMPData(*whole), bmp);
        EXPECT_EQ(buffer->BMPDataOLD(), bmp);
        whole->cleanup();
    }
}

TEST(KivTiledBufferBMP, LayerLeftOfTheDocumentSurvivesAWriteAndRead) {
    const CGSize document = CGSizeMake(1000, 700);
    const CGRect content = CGRectMake(-100, 0, 1100, 700);
    const auto original = layerBuffer(content, document);
    const auto pixels = patternPixels(1100, 700, 4);
    // The pixels are placed in document coordinates, so the first one lands at x = -100.
    original->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(1100, 700), 1100 * 4, 4, content.origin);
    const QByteArray bmp = original->bufferInLevel(1)->BMPData();
    EXPECT_EQ(sizeFromBMPData(bmp), CGSizeMake(1100, 700));

    // The second buffer has the same geometry but shares no tiles with the first, so what it holds
    // can come only from the bitmap.
    const auto reopened = layerBuffer(CGRectMake(-100, 0, 1100, 700), document);
    ASSERT_TRUE(reopened->bufferInLevel(1)->loadBMPData(bmp, CGPointMake(-100, 0)));
    EXPECT_EQ(reopened->bufferInLevel(1)->colorAtLocation(CGPointMake(-100, 0)),
              original->bufferInLevel(1)->colorAtLocation(CGPointMake(-100, 0)));
    EXPECT_EQ(wholeBytes(*reopened->bufferInLevel(1)), wholeBytes(*original->bufferInLevel(1)));
    // Comparing the two buffers alone would miss an error made in the same way by both; this ties
    // the top row to the input pixels.
    EXPECT_EQ(wholeBytes(*reopened->bufferInLevel(1)).left(1100 * 4),
              QByteArray(reinterpret_cast<const char*>(pixels.data()), 1100 * 4));
}

// On a software renderer a loaded tile keeps its pixels in RAM and gets its
// texture only when a draw asks for it: that texture must hold the file's
// pixels, and a load over tiles holding textures must replace what they held.
TEST(KivTiledBufferBMP, TilesKeptInRAMUntilDrawnHoldTheFilesPixels) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "tiles are kept in RAM on a software renderer only";
    const CGSize document = CGSizeMake(1000, 800);
    const CGRect content = CGRectMake(-100, 0, 1100, 700);
    std::vector<QByteArray> bitmaps;
    // Two bitmaps of the same size are needed: the second is later loaded over the first, and a
    // leftover pixel would show as a difference.
    for (const int seed : {0, 1}) {
        const auto source = layerBuffer(content, document);
        auto pixels = patternPixels(1100, 700, 4);
        // A band of clear pixels across a tile border, so that some rows are transparent.
        std::fill(pixels.begin() + 500 * 1100 * 4, pixels.begin() + 530 * 1100 * 4, uint8_t(0));
        // Seed 0 changes nothing; seed 1 adds 31 to every 97th byte. As 97 is odd, the steps reach
        // all four channels in turn.
        for (size_t i = 0; i < pixels.size(); i += 97) pixels[i] = uint8_t(pixels[i] + seed * 31);
        source->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(1100, 700),
                                               1100 * 4, 4, content.origin);
        bitmaps.push_back(source->bufferInLevel(1)->BMPData());
    }
    ASSERT_NE(bitmaps[0], bitmaps[1]);

    const auto mip = layerBuffer(content, document);
    const auto buffer = mip->bufferInLevel(1);
    ASSERT_TRUE(buffer->loadBMPData(bitmaps[0], content.origin));
    const auto tiles = buffer->allStorages();
    // The buffer spans 1100 x 800 pixels, which takes 3 columns and 2 rows of 512-pixel tiles.
    ASSERT_EQ(tiles.size(), 6u);
    for (const auto& tile : tiles) {
        EXPECT_TRUE(tile->data8()) << tile->name().toStdString();
        EXPECT_EQ(tile->framebuffer(), KivStorage2::kNoGLName) << tile->name().toStdString();
    }
    // A draw takes each tile as a texture; the pixels read back from the textures are the file's.
    for (const auto& tile : tiles) {
        // Moving a tile into a texture gives up its RAM copy, so BMPData() below has to read the
        // pixels back from the texture.
        tile->loadToVRAMForReadingAndWriting();
        ASSERT_NE(tile->framebuffer(), KivStorage2::kNoGLName);
        EXPECT_FALSE(tile->data8());
    }
    EXPECT_EQ(buffer->BMPData(), bitmaps[0]);

    // Loaded again over those textures, the tiles hold the second file alone
    // and are marked changed.
    for (const auto& tile : tiles) tile->setDirty(false);
    ASSERT_TRUE(buffer->loadBMPData(bitmaps[1], content.origin));
    for (const auto& tile : tiles) {
        // The textures of the first file have to be dropped. If one stayed, a later draw could
        // show the old pixels.
        EXPECT_EQ(tile->framebuffer(), KivStorage2::kNoGLName);
        EXPECT_TRUE(tile->dirty());
    }
    EXPECT_EQ(buffer->BMPData(), bitmaps[1]);
    // Checked once more through new textures, since the first comparison read the pixels from RAM.
    for (const auto& tile : tiles) tile->loadToVRAMForReadingAndWriting();
    EXPECT_EQ(buffer->BMPData(), bitmaps[1]);
}

TEST(KivTiledBufferBMP, LayerBelowItsOffsetLoadsTilesAboveIt) {
    // A layer whose content starts below the document's top: the grid reaches
    // above the offset, and those tiles are rewritten too.
    const auto mip = layerBuffer(CGRectMake(0, 600, 10, 10), CGSizeMake(100, 700));
    const auto buffer = mip->bufferInLevel(1);
    // Grid positions count from the layer's offset at y = 600, so the tiles covering the document
    // above it have a negative row.
    EXPECT_LT(buffer->gridRect().origin.y, 0);
    const std::vector<uint8_t> white(400, 255);
    // Every tile starts white, so a clear pixel at (5, 5) proves that the load rewrote a tile that
    // the bitmap itself does not touch.
    for (const auto& tile : buffer->allStorages()) tile->setPlainColor(Color::whiteColor());
    buffer->loadRawBytes(white.data(), KivPixelFormat::RGBA8, CGSizeMake(10, 10), 40, 4, CGPointMake(0, 600));
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(5, 5)), Color::clearColor());
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(5, 605)).alpha(), 1.0);
}

TEST(KivTiledBufferBMP, PlacesWithoutTilesAreWrittenAsZeros) {
    const auto mip = layerBuffer(CGRectMake(0, 0, 600, 100), CGSizeMake(600, 100));
    const auto buffer = mip->bufferInLevel(1);
    const std::vector<uint8_t> opaque(size_t(600 * 100 * 4), 200);
    buffer->loadRawBytes(opaque.data(), KivPixelFormat::RGBA8, CGSizeMake(600, 100), 2400, 4, CGPointZero);
    // Without this, asking for the missing place could make the deleted tile again and there would
    // be no gap to test.
    mip->setBlockAutocreateStorages(true);
    // The location counts tiles, not pixels: (1, 0) is the second tile of the row, holding columns
    // 512 to 599.
    buffer->deleteStorage(buffer->storageAtLocation(CGPointMake(1, 0)));
    const QByteArray bmp = buffer->BMPData();
    ASSERT_EQ(bmp.size(), 70 + 600 * 100 * 4);
    // Pixel 511 is the last of the first tile and keeps its value; the 88 pixels from 512 to 599
    // had no tile and are zeros. This row of the file is the bottom one.
    EXPECT_EQ(uint8_t(bmp[70 + 511 * 4]), 200);
    EXPECT_EQ(bmp.mid(70 + 512 * 4, 88 * 4), QByteArray(88 * 4, '\0'));

    const auto reopened = layerBuffer(CGRectMake(0, 0, 600, 100), CGSizeMake(600, 100));
    ASSERT_TRUE(reopened->bufferInLevel(1)->loadBMPData(bmp, CGPointZero));
    EXPECT_EQ(reopened->bufferInLevel(1)->colorAtLocation(CGPointMake(520, 50)), Color::clearColor());
    EXPECT_TRUE(reopened->bufferInLevel(1)->storageAtLocation(CGPointMake(1, 0))->isEmpty());
}

TEST(KivTiledBufferBMP, GreyBitmapIntoAnRGBALayer) {
    const std::vector<uint8_t> grey{0, 128, 255, 9};
    // The last argument is the length of a source row, here 2 bytes without padding.
    const QByteArray bmp = bmpDataFromPixels(KivPixelFormat::OneComponent8, 2, 2, grey.data(), 2);
    const auto mip = layerBuffer(CGRectMake(0, 0, 2, 2), CGSizeMake(2, 2));
    ASSERT_TRUE(mip->bufferInLevel(1)->loadBMPData(bmp, CGPointZero));
    EXPECT_EQ(mip->bufferInLevel(1)->colorAtLocation(CGPointMake(1, 0)),
              Color::colorWithRed(128 / 255.0, 128 / 255.0, 128 / 255.0, 1));
    // A black grey value must become opaque black, not a clear pixel.
    EXPECT_EQ(mip->bufferInLevel(1)->colorAtLocation(CGPointMake(0, 0)), Color::colorWithRed(0, 0, 0, 1));
}

TEST(KivTiledBufferBMP, BrokenBitmapsLoadEmptyWithAnError) {
    const auto pixels = patternPixels(20, 20, 4);
    const QByteArray good = bmpDataFromPixels(KivPixelFormat::RGBA8, 20, 20, pixels.data(), 80);
    QByteArray wrongSize = good;
    // Byte 18 of a bitmap file holds its width, so the header now claims 2000 pixels a row while
    // the data is still that of 20.
    qToLittleEndian<quint32>(2000, wrongSize.data() + 18);
    for (const QByteArray& broken : {good.left(good.size() / 2), wrongSize, QByteArray("not a bitmap at all")}) {
        const auto mip = layerBuffer(CGRectMake(0, 0, 20, 20), CGSizeMake(20, 20));
        const auto buffer = mip->bufferInLevel(1);
        // The tiles get real pixels first. A failed load must leave them empty, not with the old
        // content or a part of the new.
        buffer->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(20, 20), 80, 4, CGPointZero);
        Error error;
        EXPECT_FALSE(buffer->loadBMPData(broken, CGPointZero, &error));
        EXPECT_EQ(error.domain(), KivBMPErrorDomain);
        for (const auto& tile : buffer->allStorages()) EXPECT_TRUE(tile->isEmpty());
        EXPECT_FALSE(initWithBMPData(broken));
    }
}

TEST(KivTiledBufferBMP, FarAwayOriginIsRefusedWithoutMakingTiles) {
    const QByteArray bmp = bmpBlankData(KivPixelFormat::RGBA8, 10, 10);
    const auto mip = layerBuffer(CGRectMake(1e9, 0, 10, 10), CGSizeMake(1000, 700));
    const auto buffer = mip->bufferInLevel(1);
    Error error;
    EXPECT_FALSE(buffer->loadBMPData(bmp, CGPointMake(1e9, 0), &error));
    EXPECT_EQ(error.code(), KivBMPErrorBadSize);
    // A grid reaching from the document to x = 1e9 would need almost two million columns of 512
    // pixels, so the refusal has to come before any tile is made.
    EXPECT_LE(buffer->storageCount(), 4u);
}

TEST(KivTiledBufferBMP, PixelBufferRoundTrip) {
    const uint8_t pixel[8] = {10, 20, 30, 128, 1, 2, 3, 4};
    const QByteArray bmp = bmpDataFromPixels(KivPixelFormat::RGBA8, 1, 2, pixel, 4);
    const auto storage = initWithBMPData(bmp);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(storage->size(), CGSizeMake(1, 2));
    // The four bytes are 10, 20, 30 and 128 in hexadecimal: the colours come back in their order
    // and not multiplied by the alpha.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(storage->data8()), 4), QByteArray("\x0A\x14\x1E\x80", 4));
    EXPECT_EQ(BMPData(*storage), bmp);
    EXPECT_EQ(bmpHeader(*storage), bmp.left(70));
    EXPECT_EQ(bmpBytesPerRow(*storage), 4);
    EXPECT_FALSE(needsColorTable(*storage));
    storage->cleanup();
}

}  // namespace

// The layer file made a band of tiles at a time is the file of the whole bitmap,
// byte for byte: layers under and over 4 MB (one frame block or several, rows
// straddling the blocks), a layer reaching left of and above the document, rows
// padded to four bytes, and places without tiles.
TEST(KivTiledBufferBMP, LayerFileFromTheTilesIsTheFileOfTheBitmap) {
    struct Case {
        CGRect content;
        CGSize document;
        int64_t format;
        bool deleteATile;
    };
    // The pixel data takes 240000, 8325200 and 4358800 bytes. The second layer sticks out of its
    // document on all four sides, and the third has rows of 2563 bytes padded to 2564.
    const Case cases[] = {
        {CGRectMake(0, 0, 300, 200), CGSizeMake(300, 200), KivPixelFormat::RGBA8, false},
        {CGRectMake(-37, -5, 1601, 1300), CGSizeMake(1500, 1200), KivPixelFormat::RGBA8, true},
        {CGRectMake(0, 0, 2563, 1700), CGSizeMake(2563, 1700), KivPixelFormat::OneComponent8, false},
    };
    for (const Case& c : cases) {
        const auto mip = layerBuffer(c.content, c.document, c.format);
        const auto buffer = mip->bufferInLevel(1);
        const int p = c.format == KivPixelFormat::OneComponent8 ? 1 : 4;
        const int width = int(c.content.size.width), height = int(c.content.size.height);
        const auto pixels = patternPixels(width, height, p);
        buffer->loadRawBytes(pixels.data(), c.format, c.content.size, int64_t(width) * p, p, c.content.origin);
        // The tile goes before either file is made, so both writers meet the same gap.
        if (c.deleteATile) {
            mip->setBlockAutocreateStorages(true);
            buffer->deleteStorage(buffer->storageAtLocation(CGPointMake(1, 1)));
        }
        // The reference takes the long way, through the bitmap of the whole layer in memory.
        const auto expected = layerFileDataFromBMPData(buffer->BMPData());
        ASSERT_TRUE(expected);
        // Tiles kept in RAM count as locked; the writer's own locks are all given back.
        std::vector<int32_t> locks;
        // The counts are compared with those from before the call rather than with zero; a lock
        // left behind would keep its tile from being swapped out.
        for (const auto& tile : buffer->allStorages()) locks.push_back(tile->lockedCount());
        const auto actual = buffer->layerFileData();
        ASSERT_TRUE(actual) << width << " x " << height;
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not megabytes of
        // bytes.
        EXPECT_TRUE(*actual == *expected) << width << " x " << height << ": " << actual->size() << " bytes, "
                                          << expected->size() << " expected";
        std::vector<int32_t> after;
        for (const auto& tile : buffer->allStorages()) after.push_back(tile->lockedCount());
        EXPECT_EQ(after, locks);
    }
}

// Half-float pixels have no bitmap layout here, so no file is made and the error carries the
// bitmap domain even though a layer file was asked for.
TEST(KivTiledBufferBMP, LayerFileOfAFormatWithoutBitmapFails) {
    const auto mip = layerBuffer(CGRectMake(0, 0, 10, 10), CGSizeMake(10, 10), KivPixelFormat::RGBAHalf);
    Error error;
    EXPECT_EQ(mip->bufferInLevel(1)->layerFileData(&error), std::nullopt);
    EXPECT_EQ(error.domain(), KivBMPErrorDomain);
    EXPECT_EQ(error.code(), KivBMPErrorUnsupportedLayout);
}
