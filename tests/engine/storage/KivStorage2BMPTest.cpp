/*
 * Small pixel arrays whose bytes count up are turned into bitmaps, so that a misplaced byte shows
 * by its value, and the results are checked at literal offsets. The same bitmaps then go back
 * through the readers, first intact and then with one thing broken at a time. Writer and reader
 * are also held to common size limits, and two system programs give an independent opinion on
 * finished files. The small read helpers check no bounds, so the layout tests assert the length of
 * the data before they look inside it.
 */
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The caller must keep `at` + 4 within the data. Fields such as the width at 18 aren't aligned to
// four bytes, which qFromLittleEndian allows for.
quint32 u32(const QByteArray& data, int at) { return qFromLittleEndian<quint32>(data.constData() + at); }
quint16 u16(const QByteArray& data, int at) { return qFromLittleEndian<quint16>(data.constData() + at); }
// Where char is signed, a stored 255 would compare as -1 without the cast.
uint8_t byteAt(const QByteArray& data, qint64 at) { return uint8_t(data[at]); }

// Checks 32-bit header fields given as (offset, value).
void expectFields(const QByteArray& bmp, std::initializer_list<std::pair<int, quint32>> fields) {
    for (const auto& [offset, value] : fields) EXPECT_EQ(u32(bmp, offset), value) << "offset " << offset;
}

// A 3 × 2 image whose pixel bytes count up from `first`, rows `stride` apart.
std::vector<uint8_t> countingPixels(int bytesPerPixel, int stride, int first = 1) {
    // Bytes past the last pixel of a row stay 0xEE, so padding that leaks into a bitmap is
    // visible. One byte per pixel and stride 5 give 1 2 3 EE EE, then 4 5 6 EE EE.
    std::vector<uint8_t> pixels(size_t(2 * stride), 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 3 * bytesPerPixel; ++i) pixels[size_t(y * stride + i)] = uint8_t(first + y * 3 * bytesPerPixel + i);
    return pixels;
}

TEST(KivStorage2BMP, OneComponentLayoutOfThreeByTwo) {
    const auto pixels = countingPixels(1, 5);  // a row stride other than the bitmap's
    const QByteArray bmp = bmpDataFromPixels(KivPixelFormat::OneComponent8, 3, 2, pixels.data(), 5);
    // 54 header bytes and 256 palette entries of 4 bytes put the pixels at 1078; two rows of 3
    // bytes padded to 4 add 8, giving 1086.
    ASSERT_EQ(bmp.size(), 1086);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    expectFields(bmp, {{2, 1086}, {6, 0}, {10, 1078}, {14, 40}, {18, 3}, {22, 2}, {34, 8}, {38, 2835}, {42, 2835},
                       {46, 256}, {50, 256}});
    EXPECT_EQ(u16(bmp, 26), 1);
    EXPECT_EQ(u16(bmp, 28), 8);
    EXPECT_EQ(u32(bmp, 30), 0u);
    // Palette entry i must be the grey i, or the one-component values would change their look;
    // entry 128 starts at 54 + 512 = 566.
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(byteAt(bmp, 54 + 4 * i), i);
        EXPECT_EQ(byteAt(bmp, 54 + 4 * i + 1), i);
        EXPECT_EQ(byteAt(bmp, 54 + 4 * i + 2), i);
        EXPECT_EQ(byteAt(bmp, 54 + 4 * i + 3), 0);
    }
    // Bottom row first, each padded with one zero byte.
    const std::vector<uint8_t> rows{4, 5, 6, 0, 1, 2, 3, 0};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(byteAt(bmp, 1078 + qint64(i)), rows[i]) << i;
}

TEST(KivStorage2BMP, RGBALayoutOfThreeByTwo) {
    const auto pixels = countingPixels(4, 12);
    const QByteArray bmp = bmpDataFromPixels(KivPixelFormat::RGBA8, 3, 2, pixels.data(), 12);
    ASSERT_EQ(bmp.size(), 94);
    // The masks name red as the lowest byte of each pixel, so RGBA bytes can be stored in their
    // own order without swapping. Pixels start at 14 + 56 = 70, and two unpadded rows of 12 bytes
    // make 94.
    expectFields(bmp, {{2, 94}, {10, 70}, {14, 56}, {30, 3}, {34, 24}, {46, 0}, {50, 0}, {54, 0x000000FF},
                       {58, 0x0000FF00}, {62, 0x00FF0000}, {66, 0xFF000000}});
    EXPECT_EQ(u16(bmp, 28), 32);
    EXPECT_EQ(byteAt(bmp, 70), 13);  // the bottom row's first byte
    EXPECT_EQ(byteAt(bmp, 82), 1);   // then the top row's
    // Fractions of a size are cut off, so 3.9 × 2.2 gives the header of 3 × 2, file size included.
    EXPECT_EQ(bmpHeaderForFormat(KivPixelFormat::RGBA8, CGSizeMake(3.9, 2.2)), bmp.left(70));
}

TEST(KivStorage2BMP, ReadsBackTheSameBytes) {
    for (qint64 format : {KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8}) {
        const int p = bmpBytesPerPixelForFormat(format);
        // Strides of 7 and 16 differ from the bitmap rows of 4 and 12, so both copying directions
        // must step source and target separately.
        const int stride = 3 * p + 4;
        const auto pixels = countingPixels(p, stride, 10);
        const QByteArray bmp = bmpDataFromPixels(format, 3, 2, pixels.data(), stride);
        KivBMPInfo info;
        ASSERT_TRUE(bmpInfoFromData(bmp, &info));
        EXPECT_EQ(info.format, format);
        EXPECT_EQ(sizeFromBMPData(bmp), CGSizeMake(3, 2));
        EXPECT_EQ(formatFromBMPData(bmp), format);
        // Filled like the source padding, so the comparison also fails if the copy writes beyond a
        // row's pixels.
        std::vector<uint8_t> back(pixels.size(), 0xEE);
        ASSERT_TRUE(bmpCopyPixels(bmp, back.data(), stride));
        EXPECT_EQ(back, pixels) << format;
    }
    // A straight-alpha pixel keeps its bytes.
    const uint8_t pixel[4] = {10, 20, 30, 128};
    const QByteArray bmp = bmpDataFromPixels(KivPixelFormat::RGBA8, 1, 1, pixel, 4);
    EXPECT_EQ(bmp.mid(70), QByteArray("\x0A\x14\x1E\x80", 4));
}

// A header for `width` × `height` in the given bits per pixel, with `extra` pixel bytes.
QByteArray craftedBitmap(quint32 width, qint32 height, quint16 bitsPerPixel, qint64 pixelBytes) {
    QByteArray data = bmpHeaderForFormat(bitsPerPixel == 8 ? KivPixelFormat::OneComponent8 : KivPixelFormat::RGBA8, CGSizeMake(1, 1));
    data.resize(bitsPerPixel == 8 ? 1078 : 70, '\0');
    // The argument's type decides how many bytes are written: a 32-bit value here would run over
    // the compression field at 30. The size fields at 2 and 34 keep the values of a 1 × 1 picture.
    qToLittleEndian(bitsPerPixel, data.data() + 28);
    qToLittleEndian(width, data.data() + 18);
    qToLittleEndian(height, data.data() + 22);
    data.append(QByteArray(pixelBytes, '\x7F'));
    return data;
}

TEST(KivStorage2BMP, RefusesBrokenAndForeignBitmaps) {
    const QByteArray good = craftedBitmap(3, 2, 32, 24);
    ASSERT_TRUE(bmpInfoFromData(good, nullptr));
    QByteArray badOffset = good;
    qToLittleEndian<quint32>(60, badOffset.data() + 10);  // inside the information header
    QByteArray hugeOffset = good;
    // In 32-bit arithmetic this offset plus the 24 row bytes wraps round to 8, which would seem to
    // fit the data.
    qToLittleEndian<quint32>(0xFFFFFFF0u, hugeOffset.data() + 10);
    QByteArray smallHeader = good;
    qToLittleEndian<quint32>(12, smallHeader.data() + 14);
    QByteArray notBM = good;
    notBM[0] = 'X';
    struct Case {
        const char* name;
        QByteArray data;
        KivBMPErrorCode code;
    };
    // The order of the reader's checks shows in the codes: width 65536 comes with no pixel bytes
    // at all, yet must be reported as a bad size and not as truncated. Height -10 has its full 120
    // bytes, so only the sign can be at fault.
    const std::vector<Case> cases{
        {"53 bytes", good.left(53), KivBMPErrorNotABitmap},
        {"no signature", notBM, KivBMPErrorNotABitmap},
        {"24 bits", craftedBitmap(3, 2, 24, 24), KivBMPErrorUnsupportedLayout},
        {"width 0", craftedBitmap(0, 2, 32, 24), KivBMPErrorBadSize},
        {"width 65536", craftedBitmap(65536, 1, 32, 0), KivBMPErrorBadSize},
        {"height -10", craftedBitmap(3, -10, 32, 120), KivBMPErrorBadSize},
        {"too many pixels", craftedBitmap(65535, 65535, 8, 0), KivBMPErrorBadSize},
        {"offset inside header", badOffset, KivBMPErrorBadHeader},
        {"header of 12 bytes", smallHeader, KivBMPErrorBadHeader},
        {"offset past the data", hugeOffset, KivBMPErrorTruncated},
        {"last row short", good.left(good.size() - 1), KivBMPErrorTruncated},
        {"rows missing", craftedBitmap(30000, 100, 32, 1000), KivBMPErrorTruncated},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(bmpInfoFromData(c.data, nullptr, &error)) << c.name;
        EXPECT_EQ(error.domain(), KivBMPErrorDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_EQ(sizeFromBMPData(c.data), CGSizeZero) << c.name;
        // Refusal has to come before the first write, since 16 bytes can't hold even the 24 of a 3
        // × 2 picture.
        std::vector<uint8_t> sink(16, 0);
        EXPECT_FALSE(bmpCopyPixels(c.data, sink.data(), 4)) << c.name;
    }
    // Unreadable data gives the one-component format too, so this result alone doesn't tell
    // failure from success; bmpInfoFromData does.
    EXPECT_EQ(formatFromBMPData(craftedBitmap(3, 2, 24, 24)), KivPixelFormat::OneComponent8);
    EXPECT_EQ(formatFromBMPData(QByteArray(100, 'x')), KivPixelFormat::OneComponent8);
}

TEST(KivStorage2BMP, WriterAndReaderAgreeOnTheLimits) {
    // Sides the old reader refused (30000) are written and read back.
    for (quint32 width : {29999u, 30000u, 65535u}) {
        const QByteArray bmp = bmpBlankData(KivPixelFormat::OneComponent8, width, 1);
        ASSERT_FALSE(bmp.isEmpty()) << width;
        EXPECT_EQ(sizeFromBMPData(bmp), CGSizeMake(width, 1)) << width;
    }
    Error error;
    EXPECT_TRUE(bmpBlankData(KivPixelFormat::RGBA8, 65536, 1, &error).isEmpty());
    EXPECT_EQ(error.code(), KivBMPErrorBadSize);
    // Both sides are within the limit here, so the refusal rests on the product of 400 million
    // pixels.
    EXPECT_TRUE(bmpBlankData(KivPixelFormat::RGBA8, 20000, 20000, &error).isEmpty());
    EXPECT_TRUE(bmpBlankData(KivPixelFormat::RGBA8, 0, 10, &error).isEmpty());
    EXPECT_TRUE(bmpBlankData(KivPixelFormat::RGBAHalf, 10, 10, &error).isEmpty());
    // The same Error object served the earlier refusals, so the code must now be that of the last
    // call.
    EXPECT_EQ(error.code(), KivBMPErrorUnsupportedLayout);
    EXPECT_TRUE(bmpHeaderForFormat(KivPixelFormat::RGBAHalf, CGSizeMake(1, 1)).isEmpty());
    EXPECT_EQ(bmpBytesPerRowForFormat(KivPixelFormat::OneComponent8, 3), 4);
    EXPECT_EQ(bmpBytesPerRowForFormat(KivPixelFormat::OneComponent8, 4), 4);
    EXPECT_EQ(bmpBytesPerRowForFormat(KivPixelFormat::RGBA8, 3), 12);
}

// `file` and ImageMagick recognise what the writer produces.
TEST(KivStorage2BMP, SystemToolsRecogniseTheBitmaps) {
    const QString dir = testsupport::makeTemporaryDirectory();
    for (qint64 format : {KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8}) {
        const int p = bmpBytesPerPixelForFormat(format);
        std::vector<uint8_t> pixels(size_t(7 * 5 * p), 200);
        const QString path = dir + QStringLiteral("/f%1.bmp").arg(format);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmpDataFromPixels(format, 7, 5, pixels.data(), 7 * p));
        file.close();

        // Both programs must be installed: if one can't start, waitForFinished returns false and
        // the test fails instead of being skipped.
        QProcess fileTool;
        fileTool.start("file", {"-b", path});
        ASSERT_TRUE(fileTool.waitForFinished());
        const QString description = QString::fromUtf8(fileTool.readAllStandardOutput());
        EXPECT_TRUE(description.contains("PC bitmap")) << description.toStdString();
        EXPECT_TRUE(description.contains("7 x 5")) << description.toStdString();

        QProcess identify;
        identify.start("identify", {"-format", "%m %w %h", path});
        ASSERT_TRUE(identify.waitForFinished());
        EXPECT_EQ(identify.exitCode(), 0);
        // Warnings count as failures too, even when the exit code is 0.
        EXPECT_EQ(identify.readAllStandardError(), QByteArray());
        const QString identified = QString::fromUtf8(identify.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(QRegularExpression("^BMP3? 7 5$").match(identified).hasMatch()) << identified.toStdString();
    }
}

}  // namespace
