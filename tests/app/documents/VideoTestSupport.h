#pragma once

#include "platform/MainQueue.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace videotests {

// What ffprobe reads from a movie's video stream: codec_name, width, height,
// r_frame_rate, nb_read_frames (frames actually decoded) and duration (seconds).
inline QMap<QString, QString> probe(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                   "stream=codec_name,width,height,r_frame_rate,nb_read_frames,duration", "-of", "default=noprint_wrappers=1",
                   path});
    EXPECT_TRUE(process.waitForFinished(-1));
    QMap<QString, QString> values;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0) values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}

// The last frame ffmpeg decodes from the movie, as RGB, at its coded size.
inline QImage lastDecodedFrame(const QString& path, int width, int height) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(process.waitForFinished(-1));
    const QByteArray bytes = process.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    if (bytes.size() < frameBytes || frameBytes == 0) return QImage();
    const QByteArray last = bytes.right(frameBytes);
    QImage frame(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) memcpy(frame.scanLine(y), last.constData() + qsizetype(y) * width * 3, width * 3);
    return frame;
}

// Runs main-queue turns until the condition holds; the recorder's thread
// posts its report there once the movie is complete.
inline bool runMainQueueUntil(const std::function<bool()>& condition) {
    for (long turn = 0; turn < 50'000'000; ++turn) {
        if (condition()) return true;
        if (!MainQueue::shared().runOne()) std::this_thread::yield();
    }
    return condition();
}

// Mean absolute difference per channel over the RGB of two pictures of one
// size, in 0...255 units.
inline double meanDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    const QImage right = b.convertToFormat(QImage::Format_RGB888);
    if (left.size() != right.size() || left.isNull()) return 255.0;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* p = left.constScanLine(y);
        const uchar* q = right.constScanLine(y);
        for (int x = 0; x < left.width() * 3; ++x) sum += std::abs(int(p[x]) - int(q[x]));
    }
    return sum / (double(left.width()) * left.height() * 3);
}

}  // namespace videotests
