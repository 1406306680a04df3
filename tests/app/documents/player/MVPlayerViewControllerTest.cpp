/*
 * Checks the movie player against segments encoded on the spot, whose frames carry readable
 * numbers, so that a test can tell which frame is shown. Playback runs on a manual media clock: a
 * test advances it by a chosen time and then reads the frame, the position and the button. One
 * test compares the painted screen with ffmpeg's decoding of the same file, the other follows
 * play, end, seek and pause. Damaged files are mixed in to show that they are skipped.
 */
#include "app/documents/MVPlayerViewController.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/VideoEncoder.h"
#include "tests/support/FrameMarks.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int Width = 160;
constexpr int Height = 120;

// The first frame ffmpeg decodes from the movie, as RGB.
QImage firstFrameByFFmpeg(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                                             "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(process.waitForFinished(-1));
    const QByteArray bytes = process.readAllStandardOutput();
    // Too few bytes for one picture, 160 * 120 * 3 = 57600, give a null image, which the caller
    // must check before comparing.
    if (bytes.size() < Width * Height * 3) return QImage();
    QImage frame(Width, Height, QImage::Format_RGB888);
    // Copied row by row because QImage may pad its rows, while ffmpeg's raw output has no padding.
    for (int y = 0; y < Height; ++y) memcpy(frame.scanLine(y), bytes.constData() + y * Width * 3, Width * 3);
    return frame;
}

class MVPlayerViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = QDir(testsupport::makeTemporaryDirectory());
        // From here time moves when a test advances it, so the expected frames do not depend on
        // the speed of the machine.
        MediaClock::setManual(0);
    }
    void TearDown() override {
        // Timers and clock are shared by the whole process; what a test leaves running must not
        // reach the next one.
        MainTimer::reset();
        MediaClock::reset();
    }

    // A 30 fps segment whose frame i carries first + i.
    QUrl segment(const QString& name, int frames, int first) {
        const QString path = dir_.filePath(name);
        auto encoder = VideoEncoder::create(path, Width, Height, 30, nullptr);
        EXPECT_TRUE(encoder);
        // A failed create is reported above and then skips the loop, so the null encoder is not
        // used.
        for (int i = 0; encoder && i < frames; ++i)
            EXPECT_TRUE(encoder->appendFrame(testsupport::markedPicture(Width, Height, first + i), i));
        EXPECT_TRUE(encoder && encoder->finish());
        return QUrl::fromLocalFile(path);
    }

    // A file of 3000 equal bytes exists and can be read but holds no movie, unlike a missing path.
    QUrl corrupt(const QString& name) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'c'));
        return QUrl::fromLocalFile(file.fileName());
    }

    QDir dir_;
};

TEST_F(MVPlayerViewControllerTest, TheFirstPaintedFrameIsTheFirstSegmentsFirstFrame) {
    const QUrl first = segment("video.mov", 30, 0);
    MVPlayerViewController player({first, corrupt("video 2.mov"), segment("video 3.mov", 30, 100)},
                                  CGSizeMake(0, 0));
    // The view gets the movie's size so that the grab can be compared pixel by pixel, without
    // scaling.
    player.videoView()->setFixedSize(Width, Height);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    QCoreApplication::processEvents();
    const QPoint origin = player.videoView()->mapToGlobal(QPoint(0, 0));
    // Window 0 with an offset reads what is really on the screen at the view's place, not a fresh
    // rendering of the widget. The tolerance of 4 below leaves room for different colour
    // conversions.
    const QImage onScreen = QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), Width, Height).toImage();
    onScreen.save(QStringLiteral("player_first_frame.png"));
    const QImage expected = firstFrameByFFmpeg(first.toLocalFile());
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(testsupport::rgbaImagesNear("player_first_frame", testsupport::rgbaBytesOf(onScreen),
                                            testsupport::rgbaBytesOf(expected), Width, Height, 4));
}

TEST_F(MVPlayerViewControllerTest, PlayingWalksTheReadableSegmentsAtTheirRateAndStopsAtTheEnd) {
    MVPlayerViewController player({segment("video.mov", 30, 0), corrupt("video 2.mov"), segment("video 3.mov", 15, 100)},
                                  CGSizeMake(0, 0));
    EXPECT_EQ(player.segmentCount(), 2) << "the damaged segment is left out";
    // 30 frames and 15 frames at 30 per second last 1.0 + 0.5 s; the damaged segment adds nothing.
    EXPECT_NEAR(player.duration(), 1.5, 1e-6);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    EXPECT_EQ(player.playButton()->text(), "Play");
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.playButton()->text(), "Pause");

    struct Step {
        double advance;
        int mark;
    };
    // 0.5 s in: frame 15 of the first; 1.2 s in: frame 6 of the second.
    for (const Step& step : {Step{0.5, 15}, Step{0.7, 106}}) {
        MediaClock::advance(step.advance);
        // The second segment starts at 1.0 s, so 1.2 s is 0.2 * 30 = 6 frames into it, and its
        // marks start at 100: 106.
        EXPECT_EQ(testsupport::readFrameMark(player.currentFrame()), step.mark);
    }
    // The clock reaches 2.2 s, well past the end at 1.5 s; the position must stop at the duration.
    // The last of the 15 frames carries 100 + 14 = 114.
    MediaClock::advance(1.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.position(), player.duration());
    EXPECT_EQ(testsupport::readFrameMark(player.currentFrame()), 114) << "the last frame stays";
    // A timer still pending would mean that playback goes on ticking after the end.
    EXPECT_EQ(MainTimer::pendingCount(), 0u);

    // The slider goes back into the first segment.
    player.positionSlider()->setValue(20);
    // Frame 6 begins at 6 / 30 = 0.2 s. Playing 0.1 s from there gives the 0.3 s expected below,
    // and the further second on the clock must not count while paused.
    EXPECT_EQ(testsupport::readFrameMark(player.currentFrame()), 6);
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    MediaClock::advance(0.1);
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    MediaClock::advance(1.0);
    EXPECT_NEAR(player.position(), 0.3, 0.02) << "paused: the position stays";
}

}  // namespace
