#pragma once

#include "app/documents/MVVideoManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QList>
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

// Every frame ffmpeg decodes from the movie, as RGB, at its coded size.
inline QList<QImage> decodedFrames(const QString& path, int width, int height) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(process.waitForFinished(-1));
    const QByteArray bytes = process.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    QList<QImage> frames;
    for (qsizetype offset = 0; frameBytes > 0 && offset + frameBytes <= bytes.size(); offset += frameBytes) {
        QImage frame(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            memcpy(frame.scanLine(y), bytes.constData() + offset + qsizetype(y) * width * 3, width * 3);
        frames.append(frame);
    }
    return frames;
}

// The last frame ffmpeg decodes from the movie, as RGB, at its coded size.
inline QImage lastDecodedFrame(const QString& path, int width, int height) {
    const QList<QImage> frames = decodedFrames(path, width, height);
    return frames.isEmpty() ? QImage() : frames.last();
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

// Tests of segments: the program's temporary folder in a fresh folder of the
// test's and the memory of a machine that records 1088 x 1080 frames.
class VideoFolderTest : public ::testing::Test {
protected:
    static constexpr quint64 LargeMemory = 4ull << 30;
    static constexpr quint64 SmallMemory = 1ull << 30;

    void SetUp() override {
        dir_ = QDir(testsupport::makeTemporaryDirectory());
        KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
        locations.temporary = dir_.filePath("tmp");
        KivDirectoryUtility::setLocations(locations);
        MVVideoManager::setPhysicalMemory(LargeMemory);
    }
    void TearDown() override {
        MainQueue::shared().drain();
        MVVideoManager::setPhysicalMemory(0);
        KivDirectoryUtility::reset();
    }

    QDir dir_;
};

}  // namespace videotests
