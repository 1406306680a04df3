/*
 * Checks how Photoshop layer and mask bytes become pixel buffers and tiles. A layer arrives as a
 * dictionary of bounds and channel counts plus raw bytes; storageFromDictPSD() turns the pair into
 * one RGBA buffer, and loadPSDDictionary() puts pixels into a tiled buffer, taken either from the
 * manager's temporary import by name or from a file. The conversion depends on a process-wide
 * format table, which the fixture installs before each test and removes afterwards.
 */
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/CGGeometryDictionary.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <array>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

// PSD layers as the file reader hands them over, with the document model's
// table of colour modes installed.
class KivTiledBufferPSD : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // Gives a format number for a colour mode and a channel count, with 5 for each pair not
        // listed. RGB with 3 channels is 10, but with transparency as the fourth it falls through
        // to 5.
        KivTiledBuffer::setPSDFormatSource([](uint64_t mode, int64_t channels) -> int64_t {
            if (mode == 1 && channels == 1) return 1;
            if (mode == 1 && channels == 2) return 9;
            if (mode == 3 && channels == 3) return 10;
            if (mode == 4 && channels == 4) return 11;
            if (mode == 4 && channels == 5) return 12;
            return 5;
        });
    }
    void TearDown() override {
        // The table is static, so leaving it set would carry over into tests of other fixtures.
        KivTiledBuffer::setPSDFormatSource(nullptr);
        StorageTest::TearDown();
    }

    // RGB channel bytes with transparency, (x, y, 7, 200 + x) per pixel.
    static QByteArray rgbaBytes(int width, int height) {
        QByteArray bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Each pixel carries its own position, so a shifted or transposed copy shows: (2,
                // 1) is {2, 1, 7, 202}.
                const char pixel[4] = {char(x), char(y), char(7), char(200 + x)};
                bytes.append(pixel, 4);
            }
        return bytes;
    }

    // Two counts differ on purpose: 4 channels are in the data, 3 belong to the colour mode, and
    // the extra one is transparency.
    static QVariantMap rgbLayer(CGRect bounds) {
        return {{"bounds", CGRectCreateDictionaryRepresentation(bounds)},
                {"numberOfChannels", 4},
                {"psdColorMode", 3},
                {"psdNumberOfChannels", 3},
                {"isMask", false}};
    }

    static Pixel pixelIn(const KivStorage2& storage, int x, int y) {
        const uint8_t* p = pixelAt(storage, x, y);
        return {p[0], p[1], p[2], p[3]};
    }

    static Pixel pixelOf(KivTiledBuffer& buffer, int x, int y) {
        // Reading a 1 x 1 region works the same wherever the tile borders lie. The temporary
        // buffer is cleaned up after the copy, as it would otherwise stay registered.
        const auto region = buffer.getRAMStorageWithRect(CGRectMake(x, y, 1, 1));
        Pixel pixel{};
        std::copy(region->data8(), region->data8() + 4, pixel.begin());
        region->cleanup();
        return pixel;
    }
};

TEST_F(KivTiledBufferPSD, FormatsAreCorrectedByTheLayersChannels) {
    EXPECT_EQ(KivTiledBuffer::fixedFormatWithSrcFormat(1, 2), 9);
    // These results agree with the table above: RGB with a fourth channel gives 5, CMYK with a
    // fifth gives 12, and a count that already fits, as 10 with 3, changes nothing.
    EXPECT_EQ(KivTiledBuffer::fixedFormatWithSrcFormat(10, 4), 5);
    EXPECT_EQ(KivTiledBuffer::fixedFormatWithSrcFormat(11, 5), 12);
    EXPECT_EQ(KivTiledBuffer::fixedFormatWithSrcFormat(10, 3), 10);
    EXPECT_EQ(KivTiledBuffer::fixedFormatWithSrcFormat(5, 2), 5);
}

TEST_F(KivTiledBufferPSD, LayerBytesBecomeAnRGBABuffer) {
    QVariantMap layer = rgbLayer(CGRectMake(40, 50, 3, 2));
    layer["width"] = 99;  // the bounds win
    layer["height"] = 99;
    const auto storage = KivTiledBuffer::storageFromDictPSD(layer, rgbaBytes(3, 2));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->name(), "PSD 3x2");
    EXPECT_EQ(storage->format(), 5);
    ASSERT_EQ(storage->size(), CGSizeMake(3, 2));
    ASSERT_TRUE(storage->data8());
    EXPECT_EQ(pixelIn(*storage, 2, 1), Pixel({2, 1, 7, 202}));

    // Without bounds the width and height are used.
    const QVariantMap mask = {{"width", 2}, {"height", 1}, {"numberOfChannels", 1}, {"psdColorMode", 3},
                              {"psdNumberOfChannels", 3}, {"isMask", true}};
    const auto maskStorage = KivTiledBuffer::storageFromDictPSD(mask, QByteArray("\x10\x80", 2));
    ASSERT_TRUE(maskStorage);
    EXPECT_EQ(maskStorage->name(), "PSD 2x1");
    // The single mask byte is spread over the three colours, and the pixel is opaque.
    EXPECT_EQ(pixelIn(*maskStorage, 1, 0), Pixel({0x80, 0x80, 0x80, 255}));
}

// One faulty layer: `changes` overrides keys of a valid 3 x 2 layer, and `bytes` is how much of
// its 24 bytes of data is passed on.
struct BadLayer {
    const char* what;
    QVariantMap changes;
    int bytes;
    qint64 code;
};

TEST_F(KivTiledBufferPSD, BadLayersGiveClearErrors) {
    const QVariantMap huge = CGRectCreateDictionaryRepresentation(CGRectMake(0, 0, 1e9, 2));
    const QVariantMap empty = CGRectCreateDictionaryRepresentation(CGRectMake(0, 0, 0, 0));
    const std::vector<BadLayer> cases = {
        {"short by one byte", {}, 3 * 2 * 4 - 1, KivPSDPixelsErrorShortData},
        {"empty", {{"bounds", empty}}, 0, KivPSDPixelsErrorBadSize},
        {"huge", {{"bounds", huge}}, 24, KivPSDPixelsErrorBadSize},
        {"too few channels", {{"numberOfChannels", 2}}, 24, KivPSDPixelsErrorBadChannels},
        {"unreadable bounds", {{"bounds", QVariantMap{{"X", 0}}}}, 24, KivPSDPixelsErrorBadSize},
    };
    for (const BadLayer& c : cases) {
        QVariantMap layer = rgbLayer(CGRectMake(0, 0, 3, 2));
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) layer[it.key()] = it.value();
        Error error;
        EXPECT_FALSE(KivTiledBuffer::storageFromDictPSD(layer, rgbaBytes(3, 2).left(c.bytes), &error)) << c.what;
        EXPECT_EQ(error.domain(), KivPSDPixelsErrorDomain) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what;
    }
    // The layer is valid this time; only the table is missing, and that has an error code of its
    // own.
    KivTiledBuffer::setPSDFormatSource(nullptr);
    Error error;
    EXPECT_FALSE(KivTiledBuffer::storageFromDictPSD(rgbLayer(CGRectMake(0, 0, 3, 2)), rgbaBytes(3, 2), &error));
    EXPECT_EQ(error.code(), KivPSDPixelsErrorNoFormat);
}

// The temporary import keeps converted layers by name; a load takes one and
// cleans it up, and an empty layer loads nothing.
TEST_F(KivTiledBufferPSD, TemporaryLayersServeOneLoad) {
    manager().startTemp();
    QVariantMap layer = rgbLayer(CGRectMake(0, 0, 3, 2));
    layer["tempName"] = "layer 1";
    manager().tempDataBlock()(layer, rgbaBytes(3, 2));
    const auto kept = manager().tempStorageWithName("layer 1");
    ASSERT_TRUE(kept && kept->storage);
    EXPECT_TRUE(kept->storage->swapEvenWhenRam());

    const auto mip = makeBuffer(CGRectMake(0, 0, 10, 10));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    // The layer goes to (4, 5), so its pixel (2, 1) is found at (6, 6), and (3, 5), just left of
    // it, stays clear.
    ASSERT_TRUE(buffer.loadPSDDictionary({{"tempName", "layer 1"}}, 10, CGRectMake(4, 5, 3, 2)));
    EXPECT_EQ(pixelOf(buffer, 6, 6), Pixel({2, 1, 7, 202}));
    EXPECT_EQ(pixelOf(buffer, 3, 5), Pixel({0, 0, 0, 0}));
    // The load used up the stored buffer; the test's own reference shows it cleaned up rather than
    // merely dropped from the list.
    EXPECT_TRUE(kept->storage->isCleanedUp());

    layer["tempName"] = "no pixels";
    manager().tempDataBlock()(layer, QByteArray());
    // A layer without pixels counts as success and leaves what the earlier load wrote.
    ASSERT_TRUE(buffer.loadPSDDictionary({{"tempName", "no pixels"}}, 10, CGRectMake(0, 0, 3, 2)));
    EXPECT_EQ(pixelOf(buffer, 6, 6), Pixel({2, 1, 7, 202}));  // untouched
    manager().endTemp();
}

TEST_F(KivTiledBufferPSD, LayerFilesLoadAtTheLayersPlace) {
    const QString path = swapDirectory + "/layer.raw";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rgbaBytes(3, 2));
    file.close();

    const auto mip = makeBuffer(CGRectMake(0, 0, 600, 10));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    const QVariantMap layer = {{"layerDataPath", path}, {"numberOfChannels", 4}};
    // Columns 511 to 513 cross the tile border at 512, so one load has to write into two tiles.
    ASSERT_TRUE(buffer.loadPSDDictionary(layer, 10, CGRectMake(511, 1, 3, 2)));
    EXPECT_EQ(pixelOf(buffer, 511, 1), Pixel({0, 0, 7, 200}));
    EXPECT_EQ(pixelOf(buffer, 513, 2), Pixel({2, 1, 7, 202}));  // in the second tile

    // No file: nothing happens. Bytes short of the rectangle: nothing is loaded.
    EXPECT_TRUE(buffer.loadPSDDictionary({{"layerDataPath", path + ".gone"}, {"numberOfChannels", 4}}, 10,
                                         CGRectMake(0, 0, 3, 2)));
    Error error;
    // A 3 x 3 rectangle needs 36 bytes and the file has 24. The check comes before any tile is
    // changed.
    EXPECT_FALSE(buffer.loadPSDDictionary(layer, 10, CGRectMake(0, 0, 3, 3), &error));
    EXPECT_EQ(error.code(), KivPSDPixelsErrorShortData);
    EXPECT_EQ(pixelOf(buffer, 513, 2), Pixel({2, 1, 7, 202}));
}

TEST_F(KivTiledBufferPSD, MasksLoadAsOpaqueGreyOnWhite) {
    const uint8_t zero[4] = {};
    auto mask = ramStorage(2, 1, 5, zero);
    // Both pixels have the same red value of 40 and differ in alpha, 0 and 255, so the alpha alone
    // decides between white and grey. Green and blue are 0 to show that the grey is taken from
    // red.
    const uint8_t pixels[8] = {40, 0, 0, 0, 40, 0, 0, 255};
    std::memcpy(mask->data8(), pixels, 8);

    const auto mip = makeBuffer(CGRectMake(0, 0, 10, 10));
    KivTiledBuffer& buffer = *mip->bufferInLevel(1);
    buffer.loadPSDMaskStorage(*mask, CGPointMake(3, 4));
    EXPECT_EQ(pixelOf(buffer, 3, 4), Pixel({255, 255, 255, 255}));  // transparent in the mask
    EXPECT_EQ(pixelOf(buffer, 4, 4), Pixel({40, 40, 40, 255}));
    // The load fills the buffer around the mask with white as well; it was clear before.
    EXPECT_EQ(pixelOf(buffer, 0, 0), Pixel({255, 255, 255, 255}));  // outside the mask
    EXPECT_EQ(pixelOf(buffer, 4, 5), Pixel({255, 255, 255, 255}));
}

}  // namespace
