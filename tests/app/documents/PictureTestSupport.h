#pragma once

#include "tests/support/ImageComparison.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace picturetests {

// The two pictures have one size and the same RGBA bytes within the tolerance;
// the comparison images are written under `name` on failure.
inline ::testing::AssertionResult imagesNear(const QImage& actual, const QImage& expected, const QString& name,
                                             int tolerance) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    const auto bytes = [](const QImage& image) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        std::vector<uint8_t> packed;
        for (int y = 0; y < rgba.height(); ++y)
            packed.insert(packed.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
        return packed;
    };
    return testsupport::rgbaImagesNear(name, bytes(actual), bytes(expected), actual.width(), actual.height(), tolerance);
}

}  // namespace picturetests
