/*
 * Encodes known pictures as PDF, PNG, TIFF and JPEG and checks what can be read back from the
 * bytes. PNG and TIFF are decoded in memory and compared pixel by pixel, while PDF and JPEG go to
 * a file so that page size and quality can be measured there. The pictures depend only on their
 * coordinates, so a test can build the same one twice, once to encode and once to compare with.
 */
#include "app/export/MVImageRepresentation.h"

#include "ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every pixel differs from its neighbours; the right half is partly transparent.
QImage pattern(int width, int height) {
    // In a picture 61 pixels wide, columns 0 to 29 are opaque and the rest get an alpha between 60
    // and 249. Alpha never reaches 0, which would wipe out the colour once premultiplied.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 37) % 256, (y * 53) % 256, (x * y) % 256, x < width / 2 ? 255 : 60 + (x + y) % 190));
    return image;
}

QString writeFile(const QString& name, const QByteArray& data) {
    const QString path = QDir(testsupport::makeTemporaryDirectory()).filePath(name);
    QFile file(path);
    // Comparing the count also catches a short write. The file closes on return, so the bytes are
    // flushed before a reader opens the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    return path;
}

struct PageCase {
    QSize pixels;
    int resolution;
    double width, height;
};

class PDFPage : public ::testing::TestWithParam<PageCase> {};

// A resolution below 1 counts as 72 rather than dividing by it.
TEST_P(PDFPage, IsOnePageOfThePixelsAtTheResolution) {
    const PageCase c = GetParam();
    QImage image(c.pixels, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = writeFile("page.pdf", MVImageRepresentation::pdf(image, c.resolution, "Sketch"));
    const exporttests::PDFInfo info = exporttests::pdfInfo(path);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.width, c.width, 0.01);
    EXPECT_NEAR(info.height, c.height, 0.01);
}

// PDF lengths are in points of 1/72 inch, so 3000 pixels at 300 per inch give 3000 / 300 * 72 =
// 720. At 72 a pixel is exactly one point, which is also what the last two cases expect.
INSTANTIATE_TEST_SUITE_P(Resolutions, PDFPage,
                         ::testing::Values(PageCase{{3000, 1500}, 300, 720, 360}, PageCase{{200, 100}, 72, 200, 100},
                                           PageCase{{200, 100}, 0, 200, 100}, PageCase{{200, 100}, -5, 200, 100}));

// TIFF keeps premultiplied colour, so the colours are compared premultiplied,
// within 1 of 255; PNG comes back exact.
TEST(MVImageRepresentation, PNGAndTIFFDecodeToThePictureWithItsAlpha) {
    const QImage picture = pattern(61, 37).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage png = QImage::fromData(MVImageRepresentation::png(pattern(61, 37)));
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), pattern(61, 37));
    for (const QByteArray& data : {MVImageRepresentation::png(picture), MVImageRepresentation::tiff(picture)}) {
        const QImage back = QImage::fromData(data).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(back.size(), picture.size());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb a = back.pixel(x, y), e = picture.pixel(x, y);
                // Premultiplying leaves alpha alone, so it must match exactly and only the colours
                // get a tolerance.
                ASSERT_EQ(qAlpha(a), qAlpha(e)) << x << "," << y;
                ASSERT_NEAR(qRed(a), qRed(e), 1) << x << "," << y;
                ASSERT_NEAR(qGreen(a), qGreen(e), 1) << x << "," << y;
                ASSERT_NEAR(qBlue(a), qBlue(e), 1) << x << "," << y;
            }
    }
}

// ImageMagick estimates the quality a JPEG was written at from its tables.
TEST(MVImageRepresentation, JPEGIsWrittenAtTheQualityAsked) {
    const QImage picture = pattern(128, 96).convertToFormat(QImage::Format_RGB32);
    for (const double quality : {0.85, 0.5}) {
        const QString path = writeFile("q.jpg", MVImageRepresentation::jpeg(picture, quality));
        // Output that is not a number becomes 0, far from both 85 and 50, so a failed tool run
        // fails the test.
        const int estimated = exporttests::runTool("identify", {"-format", "%Q", path}).trimmed().toInt();
        EXPECT_NEAR(estimated, quality * 100, 2) << quality;
    }
}

TEST(MVImageRepresentation, AnEmptyPictureGivesNoData) {
    EXPECT_TRUE(MVImageRepresentation::png(QImage()).isEmpty());
    EXPECT_TRUE(MVImageRepresentation::pdf(QImage(), 300, "Sketch").isEmpty());
}

}  // namespace
