#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

namespace testsupport {

// A number drawn into a picture as a row of ten black or white blocks across
// its top eighth (most significant bit first), big enough to survive lossy
// video coding and scaling, and read back from any copy of the picture.
constexpr int FrameMarkBits = 10;

inline QImage markedPicture(int width, int height, int number, QColor background = QColor(40, 90, 160)) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(background);
    QPainter painter(&picture);
    const double block = double(width) / FrameMarkBits;
    for (int bit = 0; bit < FrameMarkBits; ++bit) {
        const bool set = (number >> (FrameMarkBits - 1 - bit)) & 1;
        painter.fillRect(QRectF(bit * block, 0, block, height / 8.0), set ? Qt::white : Qt::black);
    }
    return picture;
}

// The number of a marked picture; -1 when a block is neither clearly black nor white.
inline int readFrameMark(const QImage& image) {
    const QImage picture = image.convertToFormat(QImage::Format_RGB32);
    const double block = double(picture.width()) / FrameMarkBits;
    int number = 0;
    for (int bit = 0; bit < FrameMarkBits; ++bit) {
        long sum = 0;
        int count = 0;
        for (int y = int(picture.height() / 32.0); y < int(picture.height() * 3 / 32.0); ++y) {
            for (int x = int(bit * block + block / 4); x < int(bit * block + block * 3 / 4); ++x) {
                sum += qGray(picture.pixel(x, y));
                ++count;
            }
        }
        const double mean = count ? double(sum) / count : 128.0;
        if (mean > 60 && mean < 195) return -1;
        number = number * 2 + (mean >= 195 ? 1 : 0);
    }
    return number;
}

}  // namespace testsupport
