/*
 * Writes short movies with the encoder, reads them back with the decoder and checks pictures,
 * times and refusals. Each written frame carries its own index as a row of black and white blocks,
 * so a test can tell which frame it got even after lossy coding or scaling. Frames are read either
 * one after another with readFrame or by time with advanceTo. The remaining tests hand the decoder
 * missing, junk, cut and overwritten files and expect a refusal with a reason or a bounded read.
 */
#include "platform/VideoDecoder.h"
#include "platform/VideoEncoder.h"
#include "tests/support/FrameMarks.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

// ffprobe's length of the movie's video stream in seconds.
double probedDuration(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "stream=duration", "-of", "default=noprint_wrappers=1:nokey=1", path});
    // Waits without a time limit. If ffprobe cannot be started this is false, and the empty output
    // then reads as 0.
    EXPECT_TRUE(process.waitForFinished(-1));
    return process.readAllStandardOutput().trimmed().toDouble();
}

// Gives each test a temporary directory of its own, so movies of different tests cannot collide.
class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QDir(testsupport::makeTemporaryDirectory()); }

    // A 30 fps movie whose frame i carries the number i.
    QString writeMovie(const QString& name, int width, int height, int frames) {
        const QString path = dir_.filePath(name);
        QString error;
        auto encoder = VideoEncoder::create(path, width, height, 30, &error);
        EXPECT_TRUE(encoder) << error.toStdString();
        // ASSERT macros need a function returning void, so a failed create is recorded by EXPECT
        // and the path is returned anyway; the caller's open then runs on it.
        if (!encoder) return path;
        // The index is both the drawn number and the frame's position. The mark has ten bits, so
        // numbers above 1023 would not read back.
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(encoder->appendFrame(testsupport::markedPicture(width, height, i), i));
        EXPECT_TRUE(encoder->finish());
        return path;
    }

    QDir dir_;
};

TEST_F(VideoDecoderTest, EveryFrameComesBackInOrderAtItsTimeWithTheTracksLengthAndRate) {
    const QString path = writeMovie("marks.mov", 320, 240, 45);
    QString error;
    auto decoder = VideoDecoder::open(path, &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    EXPECT_EQ(decoder->width(), 320);
    EXPECT_EQ(decoder->height(), 240);
    EXPECT_DOUBLE_EQ(decoder->framesPerSecond(), 30.0);
    // The length is checked twice: against a separate program's reading of the file and against 45
    // frames / 30 fps = 1.5 s.
    EXPECT_NEAR(decoder->duration(), probedDuration(path), 1e-6);
    EXPECT_NEAR(decoder->duration(), 1.5, 1e-6);
    QImage picture;
    double time = -1;
    int count = 0;
    // Any false ends the loop, so the count and failed() below are needed to show that it ended
    // with the track and not with an error.
    while (decoder->readFrame(&picture, &time)) {
        EXPECT_EQ(testsupport::readFrameMark(picture), count) << count;
        EXPECT_NEAR(time, count / 30.0, 1e-6) << count;
        ++count;
    }
    EXPECT_EQ(count, 45);
    EXPECT_FALSE(decoder->failed());
}

TEST_F(VideoDecoderTest, FramesAreScaledToTheSizeAskedFor) {
    const QString path = writeMovie("scaled.mov", 320, 240, 2);
    auto decoder = VideoDecoder::open(path, nullptr);
    ASSERT_TRUE(decoder);
    QImage picture;
    // The width is halved and the height grows by half, so the proportions are not kept. The mark
    // still reads because its blocks are placed relative to the picture's size.
    ASSERT_TRUE(decoder->readFrame(&picture, nullptr, 160, 360));
    EXPECT_EQ(picture.size(), QSize(160, 360));
    EXPECT_EQ(testsupport::readFrameMark(picture), 0);
    // The background colour survives coding and the change of size.
    const QColor middle = picture.pixelColor(80, 270);
    // These are the components of markedPicture's default background. The point (80, 270) lies
    // well below the blocks, which end at 360 / 8 = 45.
    EXPECT_NEAR(middle.red(), 40, 6);
    EXPECT_NEAR(middle.green(), 90, 6);
    EXPECT_NEAR(middle.blue(), 160, 6);
}

TEST_F(VideoDecoderTest, AdvancingShowsTheLastFrameStartedByThenAndHoldsTheTracksLastFrame) {
    const QString path = writeMovie("advance.mov", 160, 120, 12);
    auto decoder = VideoDecoder::open(path, nullptr);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->currentPicture().isNull());
    // A time before the first frame's start has no frame to show.
    EXPECT_FALSE(decoder->advanceTo(-0.5));
    // Frame i starts at i / 30 s: 0.11 s falls between frame 3 (0.1) and frame 4 (0.133), and
    // asking again for the same time must keep frame 3 and still succeed. 100 s is far past the 12
    // frames, so the last one, 11, stays.
    const std::vector<std::pair<double, int>> steps = {{0.0, 0}, {0.11, 3}, {0.11, 3}, {4 / 30.0, 4}, {100.0, 11}};
    for (const auto& [time, frame] : steps) {
        ASSERT_TRUE(decoder->advanceTo(time)) << time;
        EXPECT_EQ(testsupport::readFrameMark(decoder->currentPicture()), frame) << time;
        // The time reported is the frame's own start, 0.1 for a request of 0.11.
        EXPECT_NEAR(decoder->currentTime(), frame / 30.0, 1e-6);
    }
}

TEST_F(VideoDecoderTest, MissingAndDamagedFilesAreRefusedWithAReason) {
    QString error;
    EXPECT_FALSE(VideoDecoder::open(dir_.filePath("none.mov"), &error));
    EXPECT_FALSE(error.isEmpty());

    QFile junk(dir_.filePath("junk.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // Cleared so that the text found below must come from the second open.
    error.clear();
    EXPECT_FALSE(VideoDecoder::open(junk.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A bare track atom whose chunk-offset table's count breaks off with the file
// (read as 69,999,872 entries, 534 MiB of offsets) is refused with a reason
// before its table is allocated.
TEST_F(VideoDecoderTest, ATableADamagedMovieClaimsIsRefusedBeforeItIsAllocated) {
    // Without the allocation hook the recorded size would stay 0 and the limit at the end would
    // pass with nothing measured.
    ASSERT_TRUE(LargestAllocation::available()) << "allocations are watched in the sanitizer build";
    // trak (23 bytes) { stco (15 bytes): version and flags, then the count's first three bytes }.
    const QByteArray cut = QByteArray::fromHex("000000177472616b0000000f7374636f00000000042c1d");
    ASSERT_EQ(cut.size(), 23);
    QFile file(dir_.filePath("cut.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cut);
    file.close();
    QString error;
    std::unique_ptr<VideoDecoder> decoder;
    std::size_t largest = 0;
    {
        // The watch lives just around the open, so the test's other allocations are not counted.
        const LargestAllocation watch;
        decoder = VideoDecoder::open(file.fileName(), &error);
        largest = watch.bytes();
    }
    EXPECT_FALSE(decoder);
    EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();
    // 1 MiB leaves room for ordinary buffers and is far below the 534 MiB the table claims.
    EXPECT_LE(largest, std::size_t(1) << 20);
}

TEST_F(VideoDecoderTest, ADamagedMiddleNeverReadsPastTheData) {
    const QString path = writeMovie("cut.mov", 160, 120, 60);
    QFile file(path);
    // ReadWrite keeps the contents; WriteOnly alone would empty the file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // The index sits at the end of the file: keep the start, damage the middle.
    file.seek(size / 3);
    file.write(QByteArray(int(size / 3), '\0'));
    file.close();
    auto decoder = VideoDecoder::open(path, nullptr);
    if (!decoder) return;  // refused outright: also sound
    QImage picture;
    int count = 0;
    while (decoder->readFrame(&picture, nullptr)) ++count;
    // Frames may be lost to the damage, but the loop must end and cannot yield more than were
    // written.
    EXPECT_LE(count, 60);
}

}  // namespace
