/*
 * Compares pictures byte by byte for tests and leaves image files behind when they differ. Grey or
 * other pixel sizes are first widened to RGBA, so a single comparison does all the work. That
 * comparison checks the buffer sizes before it indexes them, finds the first byte outside the
 * tolerance and builds a difference picture in the same pass. File names come from the running
 * test and a counter kept between calls.
 */
#include "tests/support/ImageComparison.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

namespace {

// Reads width × height × 4 bytes, so callers must have checked the size. Copying through scanLine
// leaves the row stride to QImage.
QImage imageOf(const std::vector<uint8_t>& pixels, int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + std::size_t(y) * std::size_t(width) * 4, std::size_t(width) * 4, image.scanLine(y));
    return image;
}

// Turns each byte into an opaque grey pixel, 7 becoming 7, 7, 7, 255. Both sides get the same
// alpha, so it cannot cause a difference.
std::vector<uint8_t> rgbaOf(const std::vector<uint8_t>& bytes, int bytesPerPixel) {
    if (bytesPerPixel == 4) return bytes;
    std::vector<uint8_t> rgba;
    rgba.reserve(bytes.size() * 4);
    for (const uint8_t v : bytes) rgba.insert(rgba.end(), {v, v, v, 255});
    return rgba;
}

}  // namespace

QString nextPictureName() {
    static QString test;
    static int count = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString current = info ? QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name())
                                 : QStringLiteral("picture");
    // A new test starts again at 1; outside a test the fixed name "picture" is used.
    if (current != test) {
        test = current;
        count = 0;
    }
    QString name = current + QLatin1Char('.') + QString::number(++count);
    // Parameterized tests have slashes in their names, which would otherwise be taken as folders.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

::testing::AssertionResult pixelBytesNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                          int width, int height, int bytesPerPixel, int tolerance) {
    // Other pixel sizes become wider grey pictures: 10 pixels of 3 bytes are compared as 30 grey
    // pixels, and the x in a failure message then counts bytes.
    if (bytesPerPixel != 4) {
        width *= bytesPerPixel;
        bytesPerPixel = 1;
    }
    // A number is taken for each call, whether or not the comparison passes.
    return rgbaImagesNear(nextPictureName(), rgbaOf(actual, bytesPerPixel), rgbaOf(expected, bytesPerPixel), width,
                          height, tolerance);
}

::testing::AssertionResult rgbaImagesNear(const QString& name, const std::vector<uint8_t>& actual,
                                          const std::vector<uint8_t>& expected, int width, int height,
                                          int tolerance) {
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    if (actual.size() != size || expected.size() != size)
        return ::testing::AssertionFailure() << name.toStdString() << ": " << actual.size() << " and "
                                             << expected.size() << " bytes for " << width << " × " << height;
    // The value size, one past the last index, means that no byte is out of tolerance yet.
    std::size_t first = size;
    std::vector<uint8_t> difference(size);
    for (std::size_t i = 0; i < size; ++i) {
        const int d = std::abs(int(actual[i]) - int(expected[i]));
        // A difference of 3 shows as 48, and 16 or more as 255. Differences within the tolerance
        // show too.
        difference[i] = i % 4 == 3 ? 255 : uint8_t(std::min(255, d * 16));
        if (d > tolerance && first == size) first = i;
    }
    if (first == size) return ::testing::AssertionSuccess();
    const QString base = QDir::current().filePath(name);
    imageOf(actual, width, height).save(base + ".actual.png");
    imageOf(expected, width, height).save(base + ".expected.png");
    imageOf(difference, width, height).save(base + ".difference.png");
    // With width 10, byte 57 is in pixel 14, reported as (4, 1) byte 1.
    const std::size_t pixel = first / 4;
    return ::testing::AssertionFailure() << name.toStdString() << ": pixel (" << pixel % std::size_t(width) << ", "
                                         << pixel / std::size_t(width) << ") byte " << first % 4 << " is "
                                         << int(actual[first]) << ", expected " << int(expected[first])
                                         << " (images in " << base.toStdString() << ".*.png)";
}

// Takes 4 × width bytes from each row, so any row padding stays out.
std::vector<uint8_t> rgbaBytesOf(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < rgba.height(); ++y)
        bytes.insert(bytes.end(), rgba.constScanLine(y), rgba.constScanLine(y) + 4 * rgba.width());
    return bytes;
}

}  // namespace testsupport
