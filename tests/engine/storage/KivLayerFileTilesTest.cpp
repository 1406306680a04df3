#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivLayerFileTiles.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelBlockPool.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"

#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A layer's buffer as a document makes it: over the bitmap at its origin united
// with the document, anchored at the origin.
std::shared_ptr<KivMipmapBuffer> anchoredLayerBuffer(CGRect bitmap, CGSize document, int64_t format) {
    return makeBuffer(CGRectUnion(bitmap, CGRectMake(0, 0, document.width, document.height)), bitmap.origin, format);
}

// The bitmap of a layer of `size`: bytes telling their place, with a band of
// rows clear across a whole row of tiles and a clear run crossing a tile's
// left edge.
QByteArray patternedLayerBitmap(CGSize size, int64_t format) {
    const int p = format == KivPixelFormat::OneComponent8 ? 1 : 4;
    const auto w = int(size.width), h = int(size.height);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(p));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / 251) | 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((y >= 512 && y < 1024) || (y < 40 && x >= 500 && x < 530))
                std::fill_n(pixels.begin() + (std::ptrdiff_t(y) * w + x) * p, p, uint8_t(0));
    return bmpDataFromPixels(format, quint64(w), quint64(h), pixels.data(), int64_t(w) * p);
}

QByteArray tiledBytes(KivTiledBuffer& buffer) {
    const auto whole = buffer.exportToRAMStorage();
    QByteArray bytes(reinterpret_cast<const char*>(whole->data8()), qsizetype(whole->height()) * whole->bytesPerRow());
    whole->cleanup();
    return bytes;
}

// Runs the lz4 command; true when it succeeds.
bool runLZ4Command(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("lz4"), QStringList{"-q", "-f"} + arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A layer file loads through its tile blocks into the same tiles as through its
// whole bitmap: the same pixels, the same tiles known clear, every tile changed,
// whatever the layout, the grid's reach past the bitmap and the pixel size of
// the bitmap and of the tiles.
TEST(KivLayerFileTiles, LoadsTheTilesTheBitmapLoads) {
    struct Case {
        const char* what;
        CGRect bitmap;
        CGSize document;
        int64_t bitmapFormat, layerFormat;
    };
    const Case cases[] = {
        {"RGBA reaching left of the document, edge blocks", CGRectMake(-100, 0, 1100, 1300), CGSizeMake(1000, 1400),
         KivPixelFormat::RGBA8, KivPixelFormat::RGBA8},
        {"RGBA below the document's top: tiles above the origin", CGRectMake(0, 600, 520, 1030), CGSizeMake(100, 700),
         KivPixelFormat::RGBA8, KivPixelFormat::RGBA8},
        {"whole tiles", CGRectMake(0, 0, 1024, 1536), CGSizeMake(1024, 1536), KivPixelFormat::RGBA8,
         KivPixelFormat::RGBA8},
        {"a mask", CGRectMake(0, 0, 700, 1100), CGSizeMake(700, 1100), KivPixelFormat::OneComponent8,
         KivPixelFormat::OneComponent8},
        {"a grey bitmap into an RGBA layer", CGRectMake(3, 5, 600, 1100), CGSizeMake(700, 1100),
         KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bmp = patternedLayerBitmap(c.bitmap.size, c.bitmapFormat);
        ASSERT_FALSE(bmp.isEmpty());
        const auto file = layerFileDataFromBMPData(bmp);
        ASSERT_TRUE(file);
        auto tiles = KivLayerFileTiles::decode(*file, KivTiledBuffer::kDefaultTileSize);
        ASSERT_TRUE(tiles);
        EXPECT_EQ(tiles->width(), int64_t(c.bitmap.size.width));
        EXPECT_EQ(tiles->height(), int64_t(c.bitmap.size.height));

        const auto expected = anchoredLayerBuffer(c.bitmap, c.document, c.layerFormat);
        ASSERT_TRUE(expected->bufferInLevel(1)->loadBMPData(bmp, c.bitmap.origin));
        const auto loaded = anchoredLayerBuffer(c.bitmap, c.document, c.layerFormat);
        // Tiles holding other pixels first: every one of them is replaced.
        loaded->bufferInLevel(1)->updateTileDataIfNecessary();
        for (const auto& tile : loaded->bufferInLevel(1)->allStorages()) tile->setPlainColor(Color::whiteColor());
        for (const auto& tile : loaded->bufferInLevel(1)->allStorages()) tile->setDirty(false);
        ASSERT_TRUE(loaded->bufferInLevel(1)->loadLayerFileTiles(*tiles, c.bitmap.origin));

        EXPECT_EQ(tiledBytes(*loaded->bufferInLevel(1)), tiledBytes(*expected->bufferInLevel(1)));
        EXPECT_EQ(loaded->bufferInLevel(1)->BMPData(), expected->bufferInLevel(1)->BMPData());
        const auto want = expected->bufferInLevel(1)->allStorages();
        const auto got = loaded->bufferInLevel(1)->allStorages();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string name = got[i]->name().toStdString();
            EXPECT_EQ(got[i]->isEmpty(), want[i]->isEmpty()) << name;
            EXPECT_EQ(got[i]->plainColor().has_value(), want[i]->plainColor().has_value()) << name;
            EXPECT_TRUE(got[i]->dirty()) << name;
        }
    }
}

// On a software renderer the tiles take the decoded blocks as their pixels:
// nothing is copied, and no texture is made until a draw asks for one.
TEST(KivLayerFileTiles, TilesKeptInRAMTakeTheBlocks) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "tiles are kept in RAM on a software renderer only";
    const CGRect bitmap = CGRectMake(0, 0, 1100, 700);
    const QByteArray bmp = patternedLayerBitmap(bitmap.size, KivPixelFormat::RGBA8);
    auto tiles = KivLayerFileTiles::decode(*layerFileDataFromBMPData(bmp), KivTiledBuffer::kDefaultTileSize);
    ASSERT_TRUE(tiles);
    std::vector<const uint8_t*> blocks;
    for (int32_t row = 0; row < tiles->rows(); ++row)
        for (int32_t column = 0; column < tiles->columns(); ++column) blocks.push_back(tiles->block(column, row)->get());
    const auto mip = anchoredLayerBuffer(bitmap, bitmap.size, KivPixelFormat::RGBA8);
    ASSERT_TRUE(mip->bufferInLevel(1)->loadLayerFileTiles(*tiles, bitmap.origin));
    const auto all = mip->bufferInLevel(1)->allStorages();
    ASSERT_EQ(all.size(), blocks.size());
    for (const auto& tile : all) {
        EXPECT_EQ(tile->framebuffer(), KivStorage2::kNoGLName);
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), tile->data8()), blocks.end()) << tile->name().toStdString();
    }
    for (const auto& tile : all) tile->loadToVRAMForReadingAndWriting();
    EXPECT_EQ(mip->bufferInLevel(1)->BMPData(), bmp);
}

// Frames of small blocks put rows across block boundaries and are decoded the
// same; frames of other kinds, damaged ones and bitmaps short of their rows are
// refused, for the caller to decode whole (which says what is wrong).
TEST(KivLayerFileTiles, DecodesOnlyWholeFramesOfIndependentBlocks) {
    const CGRect bitmap = CGRectMake(0, 0, 601, 300);
    const QByteArray bmp = patternedLayerBitmap(bitmap.size, KivPixelFormat::RGBA8);
    const QByteArray file = *layerFileDataFromBMPData(bmp);
    const QDir dir(testsupport::makeTemporaryDirectory());
    const QString raw = dir.filePath("layer.bmp");
    {
        QFile out(raw);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bmp), bmp.size());
    }
    const auto toolFrame = [&](const QStringList& options) {
        const QString compressed = dir.filePath("layer.lz4");
        EXPECT_TRUE(runLZ4Command(options + QStringList{raw, compressed}));
        QFile in(compressed);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    };
    const QByteArray shortBitmap = bmp.left(bmp.size() - 2);
    struct Case {
        const char* what;
        QByteArray file;
        bool decodes;
    };
    const Case cases[] = {
        {"the program's own frame", file, true},
        {"64 kB independent blocks", toolFrame({"-B4", "--no-frame-crc"}), true},
        {"64 kB blocks with a content checksum", toolFrame({"-B4"}), false},
        {"block checksums", toolFrame({"-B4", "-BX", "--no-frame-crc"}), false},
        {"linked blocks", toolFrame({"-B4", "-BD", "--no-frame-crc"}), false},
        {"cut inside a block", file.left(file.size() / 2), false},
        {"no end mark", file.left(file.size() - 4), false},
        {"a bitmap short of its last pixel", *layerFileDataFromBMPData(shortBitmap), false},
        {"not a bitmap", *layerFileDataFromBMPData(QByteArray(5000, 'x')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tiles = KivLayerFileTiles::decode(c.file, KivTiledBuffer::kDefaultTileSize);
        ASSERT_EQ(tiles.has_value(), c.decodes);
        if (!tiles) continue;
        const auto mip = anchoredLayerBuffer(bitmap, bitmap.size, KivPixelFormat::RGBA8);
        ASSERT_TRUE(mip->bufferInLevel(1)->loadLayerFileTiles(*tiles, bitmap.origin));
        EXPECT_EQ(mip->bufferInLevel(1)->BMPData(), bmp);
    }
}

// The size a bitmap's header claims is outside data: a small file claiming a
// large layer is refused before its blocks are made.
TEST(KivLayerFileTiles, AClaimTheFileCannotFillTakesNoMemory) {
    const QByteArray head = bmpHeadForFormat(KivPixelFormat::RGBA8, 60000, 4000);
    const QByteArray file = *layerFileDataFromBMPData(head + QByteArray(4000, '\x7f'));
    const uint64_t mapped = KivPixelBlockPool::shared().mappedBytes();
    EXPECT_FALSE(KivLayerFileTiles::decode(file, KivTiledBuffer::kDefaultTileSize));
    EXPECT_LE(KivPixelBlockPool::shared().mappedBytes(), mapped + KivPixelBlockPool::kRegionBytes);
}

// A grid the blocks do not fit (not anchored at the origin, or tiles of
// another side) loads nothing and says so, for the caller to load the bitmap.
TEST(KivLayerFileTiles, AGridOfOtherTilesTakesNothing) {
    const CGRect bitmap = CGRectMake(0, 0, 600, 600);
    const QByteArray file = *layerFileDataFromBMPData(patternedLayerBitmap(bitmap.size, KivPixelFormat::RGBA8));
    auto tiles = KivLayerFileTiles::decode(file, KivTiledBuffer::kDefaultTileSize);
    ASSERT_TRUE(tiles);
    const auto shifted = makeBuffer(bitmap, CGPointMake(10, 0), KivPixelFormat::RGBA8);
    EXPECT_FALSE(shifted->bufferInLevel(1)->loadLayerFileTiles(*tiles, bitmap.origin));
    auto smaller = KivLayerFileTiles::decode(file, 256);
    ASSERT_TRUE(smaller);
    const auto mip = anchoredLayerBuffer(bitmap, bitmap.size, KivPixelFormat::RGBA8);
    EXPECT_FALSE(mip->bufferInLevel(1)->loadLayerFileTiles(*smaller, bitmap.origin));
    // Nothing was taken: the blocks still load where they fit.
    EXPECT_TRUE(mip->bufferInLevel(1)->loadLayerFileTiles(*tiles, bitmap.origin));
    EXPECT_EQ(mip->bufferInLevel(1)->BMPData(), patternedLayerBitmap(bitmap.size, KivPixelFormat::RGBA8));
}

}  // namespace
