#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// Compares two tightly packed RGBA pictures of width × height pixels byte by
// byte within `tolerance`. On failure it writes "<name>.actual.png",
// "<name>.expected.png" and "<name>.difference.png" (each byte's difference,
// scaled ×16, opaque) into the test's working directory and names the first
// differing pixel.
::testing::AssertionResult rgbaImagesNear(const QString& name, const std::vector<uint8_t>& actual,
                                          const std::vector<uint8_t>& expected, int width, int height,
                                          int tolerance);

// The same for pixels of 1 (grey) or 4 (RGBA) bytes; any other byte count is
// compared as grey bytes. The files are named after the running test and a
// number counting its failed comparisons ("Suite.Test.2.actual.png").
::testing::AssertionResult pixelBytesNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                          int width, int height, int bytesPerPixel, int tolerance);

// The picture's pixels as tightly packed RGBA bytes, rows top first.
std::vector<uint8_t> rgbaBytesOf(const QImage& picture);

// A name for the running test's next picture files.
QString nextPictureName();

}  // namespace testsupport
