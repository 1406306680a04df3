/*
 * Checks the BMP reader against bitmaps built byte by byte, so that the expected layout does not
 * depend on the program's own writer. BitmapFixture turns header fields, masks, palette entries
 * and stored rows into file bytes, which a test may then damage. The bytes go to sizeFromData and
 * imageFromData, and colorsOf lists the decoded pixels from the top row down for comparison. A
 * last test feeds the reader with the output of bmpDataFromPixels.
 */
#include "engine/storage/KivBMPImageReader.h"
#include "engine/storage/KivStorage2BMP.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QtEndian>

#include <vector>

namespace {

// A bitmap put together field by field, the way other programs write them.
struct BitmapFixture {
    int headerLength = 40;
    qint32 width = 2;
    qint32 height = 2;  // negative: rows stored top-down
    int bitsPerPixel = 24;
    // The cases use 0 for plain rows, 1 for run-length data and 3 or 6 for channel masks.
    quint32 compression = 0;
    std::vector<quint32> masks{};         // written after a 40-byte header, or inside a longer one
    std::vector<quint32> palette{};       // 0x00RRGGBB entries
    std::vector<std::vector<uint8_t>> rows{};  // stored rows, first stored first, unpadded

    QByteArray data() const {
        // Masks count as extra bytes only after a 40-byte header. With a 56-byte header they lie
        // inside it, so they must not move the colour table or the pixels.
        const bool masksAfter = headerLength == 40 && !masks.empty();
        const qint64 tableOffset = 14 + headerLength + (masksAfter ? qint64(masks.size()) * 4 : 0);
        const qint64 pixelOffset = tableOffset + qint64(palette.size()) * 4;
        // Rows are padded to a multiple of four bytes: two 24-bit pixels take 48 bits, (48 + 31) /
        // 32 = 2 words, so 8 bytes for 6 bytes of colour.
        const qint64 stride = (qint64(std::abs(width)) * bitsPerPixel + 31) / 32 * 4;
        QByteArray bytes(pixelOffset + stride * qint64(rows.size()), '\0');
        char* d = bytes.data();
        d[0] = 'B';
        d[1] = 'M';
        qToLittleEndian<quint32>(quint32(bytes.size()), d + 2);
        qToLittleEndian<quint32>(quint32(pixelOffset), d + 10);
        qToLittleEndian<quint32>(quint32(headerLength), d + 14);
        qToLittleEndian<qint32>(width, d + 18);
        qToLittleEndian<qint32>(height, d + 22);
        qToLittleEndian<quint16>(1, d + 26);
        qToLittleEndian<quint16>(quint16(bitsPerPixel), d + 28);
        qToLittleEndian<quint32>(compression, d + 30);
        // The buffer must reach byte 50 for this write. A 20-byte header with two 8-byte rows
        // gives 14 + 20 + 16 = 50, just enough.
        qToLittleEndian<quint32>(quint32(palette.size()), d + 46);
        // Offset 54 is 14 + 40, so the same position serves both layouts: directly behind a
        // 40-byte header, or in a 56-byte one, where four masks end at byte 70 together with the
        // header.
        for (std::size_t i = 0; i < masks.size(); ++i) qToLittleEndian<quint32>(masks[i], d + 54 + 4 * i);
        for (std::size_t i = 0; i < palette.size(); ++i)
            qToLittleEndian<quint32>(palette[i], d + tableOffset + 4 * qint64(i));
        for (std::size_t r = 0; r < rows.size(); ++r)
            std::copy_n(rows[r].begin(), std::min<qint64>(qint64(rows[r].size()), stride), d + pixelOffset + stride * qint64(r));
        return bytes;
    }
};

QList<QColor> colorsOf(const QImage& image) {
    QList<QColor> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colors << image.pixelColor(x, y);
    return colors;
}

const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);

TEST(KivBMPImageReaderTest, ReadsTheLayoutsOtherProgramsWrite) {
    struct Case {
        const char* name;
        BitmapFixture bitmap;
        QList<QColor> expected;  // top row first
    };
    // Stored values are little-endian, so a 24-bit pixel reads blue, green, red, and {255, 0, 0}
    // is blue. With a positive height the first stored row is the bottom one. In the 8-bit case
    // index 9 lies past the three palette entries and must give black; in the 1-bit case 0xA0
    // starts with bits 1, 0, 1, giving green, blue, green.
    const std::vector<Case> cases = {
        {"24-bit, bottom-up, padded rows",
         {.rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}},
         {red, white, blue, green}},
        {"24-bit, top-down",
         {.height = -2, .rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}},
         {blue, green, red, white}},
        {"32-bit without masks: the fourth byte is unused",
         {.bitsPerPixel = 32, .rows = {{0, 0, 255, 0, 255, 0, 0, 7}, {0, 255, 0, 0, 255, 255, 255, 0}}},
         {green, white, red, blue}},
        {"32-bit with masks after the header, alpha through the alpha mask",
         {.bitsPerPixel = 32, .compression = 6,
          .masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u},
          .rows = {{0, 0, 255, 128, 255, 0, 0, 255}, {0, 255, 0, 255, 0, 0, 0, 0}}},
         {green, QColor(0, 0, 0, 0), QColor(255, 0, 0, 128), blue}},
        {"32-bit with masks in a long header (R, G, B, A bytes)",
         {.headerLength = 56, .bitsPerPixel = 32, .compression = 3,
          .masks = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},
          .rows = {{255, 0, 0, 255, 0, 0, 255, 64}, {0, 255, 0, 255, 0, 0, 0, 255}}},
         {green, QColor(0, 0, 0), red, QColor(0, 0, 255, 64)}},
        {"16-bit 5-6-5 through masks",
         {.bitsPerPixel = 16, .compression = 3, .masks = {0xF800u, 0x07E0u, 0x001Fu},
          .rows = {{0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF}}},
         {blue, white, red, green}},
        {"8-bit through its colour table",
         {.bitsPerPixel = 8, .palette = {0x00FF0000u, 0x0000FF00u, 0x000000FFu}, .rows = {{2, 1}, {0, 9}}},
         {red, QColor(0, 0, 0), blue, green}},
        {"4-bit through its colour table",
         {.bitsPerPixel = 4, .palette = {0x00FFFFFFu, 0x00FF0000u}, .rows = {{0x10}, {0x01}}},
         {white, red, red, white}},
        {"1-bit through its colour table",
         {.width = 3, .height = 1, .bitsPerPixel = 1, .palette = {0x000000FFu, 0x0000FF00u}, .rows = {{0xA0}}},
         {green, blue, green}},
    };
    for (const Case& c : cases) {
        const QByteArray data = c.bitmap.data();
        const QSize size(std::abs(c.bitmap.width), std::abs(c.bitmap.height));
        EXPECT_EQ(KivBMPImageReader::sizeFromData(data), size) << c.name;
        Error error;
        const QImage image = KivBMPImageReader::imageFromData(data, 1000, &error);
        ASSERT_FALSE(image.isNull()) << c.name << ": " << error.localizedDescription().toStdString();
        // This format is not premultiplied, so red at alpha 128 still compares as 255.
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888) << c.name;
        EXPECT_EQ(colorsOf(image), c.expected) << c.name;
    }
}

TEST(KivBMPImageReaderTest, RefusesBrokenAndOversizedBitmapsBeforeDecoding) {
    const BitmapFixture good{.rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}};
    struct Case {
        const char* name;
        QByteArray data;
        qint64 code;
        uint64_t maxPixels = 1000;
    };
    QByteArray notABitmap = good.data();
    notABitmap[0] = 'X';
    QByteArray huge = good.data();
    // Bytes 18 to 21 hold the width. The data is also far too short for such rows, so expecting
    // KivBMPErrorBadSize fixes that the size is judged before the length.
    qToLittleEndian<qint32>(100000, huge.data() + 18);
    QByteArray truncated = good.data();
    truncated.chop(4);
    BitmapFixture rle = good;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    rle.palette = {0};
    BitmapFixture gappedMask = good;
    gappedMask.bitsPerPixel = 32;
    gappedMask.compression = 3;
    // 0x00F0F000 has bits 12 to 15 and 20 to 23 set, with 16 to 19 missing, so it is not one run.
    gappedMask.masks = {0x00F0F000u, 0x0000000Fu, 0x000F0000u};
    rle.rows = gappedMask.rows = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    BitmapFixture shortHeader = good;
    shortHeader.headerLength = 20;
    QByteArray pixelsInsideHeader = good.data();
    // Byte 20 falls before the end of the header at 14 + 40 = 54.
    qToLittleEndian<quint32>(20, pixelsInsideHeader.data() + 10);

    const std::vector<Case> cases = {
        {"empty", QByteArray(), KivBMPErrorNotABitmap},
        {"no signature", notABitmap, KivBMPErrorNotABitmap},
        {"side beyond the limits", huge, KivBMPErrorBadSize},
        {"rows cut short", truncated, KivBMPErrorTruncated},
        {"run-length compressed", rle.data(), KivBMPErrorUnsupportedLayout},
        {"mask with a gap", gappedMask.data(), KivBMPErrorBadHeader},
        {"unknown header", shortHeader.data(), KivBMPErrorBadHeader},
        {"pixels inside the header", pixelsInsideHeader, KivBMPErrorBadHeader},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(KivBMPImageReader::sizeFromData(c.data, &error).isValid()) << c.name;
        EXPECT_EQ(error.domain(), KivBMPErrorDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_TRUE(KivBMPImageReader::imageFromData(c.data, c.maxPixels).isNull()) << c.name;
    }
    // A good bitmap over the caller's pixel budget.
    Error error;
    EXPECT_TRUE(KivBMPImageReader::imageFromData(good.data(), 3, &error).isNull());
    EXPECT_EQ(error.code(), KivBMPErrorBadSize);
}

TEST(KivBMPImageReaderTest, ReadsTheBitmapsTheProgramWrites) {
    // Opaque red, then blue at alpha 100: swapped channels or a lost alpha would show.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 100};
    const QByteArray data = bmpDataFromPixels(5, 2, 1, pixels, 8);
    const QImage image = KivBMPImageReader::imageFromData(data, 10);
    EXPECT_EQ(colorsOf(image), QList<QColor>({red, QColor(0, 0, 255, 100)}));
}

}  // namespace
