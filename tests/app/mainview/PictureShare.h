#pragma once

#include <QImage>

#include <cstddef>
#include <cstdlib>

// The share of the pixels of two pictures of one size of which a byte differs
// by more than `levels`; 1 when they differ in size.
inline double shareOff(const QImage& a, const QImage& b, int levels) {
    if (a.size() != b.size() || a.isNull()) return 1;
    const QImage left = a.convertToFormat(QImage::Format_RGBA8888), right = b.convertToFormat(QImage::Format_RGBA8888);
    std::size_t off = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(left.constScanLine(y)[x * 4 + c]) - int(right.constScanLine(y)[x * 4 + c])) > levels) {
                    ++off;
                    break;
                }
    return double(off) / (double(left.width()) * left.height());
}
