/*
 * Builds short movies whose frames carry readable numbers or a smooth gradient, merges them
 * through MVVideoManager, then decodes the result to see which source frame landed where. The
 * fixture writes segments into the working folder of one document identifier and the merge is
 * asked for that same identifier, so the segments must be finished before it starts. Results
 * arrive through a callback while the main queue is run. Other tests check cancelling, unreadable
 * input and the texts for durations.
 */
#include "VideoTestSupport.h"
#include "app/documents/MVVideoDirectory.h"
#include "app/documents/MVVideoManager.h"
#include "app/documents/MVVideoMerge.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "platform/VideoEncoder.h"
#include "tests/support/FrameMarks.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Seconds per frame at the 30 fps that segment() encodes. It also serves as the tolerance of the
// duration checks, so a movie may be off by about one frame.
constexpr double Frame = 1.0 / 30;

// A smooth painting: no hard edges, so coding it twice stays close to it.
QImage painting(int width, int height) {
    // Integer arithmetic keeps the channels in range: at 320x240 red climbs from 60 to 209, green
    // falls from 200 to 81, and blue stays at 140.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(60 + 150 * x / width, 200 - 120 * y / height, 140));
    }
    return image;
}

// Each channel scaled by `opacity` over black.
QImage dimmed(const QImage& picture, double opacity) {
    // The conversion gives a 32-bit picture that setPixel can write colours to, and leaves the
    // argument unchanged. With opacity 0.4 a blue of 140 becomes 56.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            out.setPixel(x, y, qRgb(int(std::lround(qRed(p) * opacity)), int(std::lround(qGreen(p) * opacity)),
                                    int(std::lround(qBlue(p) * opacity))));
        }
    }
    return out;
}

::testing::AssertionResult picturesNear(const QImage& actual, const QImage& expected, int tolerance) {
    // Both pictures get the same byte order first, and the sizes must agree because only the
    // actual picture's width and height are passed on with the two byte arrays.
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    if (a.size() != e.size()) return ::testing::AssertionFailure() << "sizes differ";
    return testsupport::rgbaImagesNear(testsupport::nextPictureName(), testsupport::rgbaBytesOf(a),
                                       testsupport::rgbaBytesOf(e), a.width(), a.height(), tolerance);
}

// Holds the folder that segment() writes to. A test may point folder_ elsewhere before it makes
// segments, as the expected-length test does.
class MVVideoMergeTest : public videotests::VideoFolderTest {
protected:
    void SetUp() override {
        VideoFolderTest::SetUp();
        // The identifier must be the one merge() passes, otherwise the export would look in a
        // different folder from the one filled here.
        folder_ = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier("DOC-M").toLocalFile();
    }

    // A 30 fps segment in the working folder whose frame i is `pictureOf(i)`.
    void segment(const QString& name, int width, int height, int frames, const std::function<QImage(int)>& pictureOf) {
        // A failed ASSERT here leaves only this helper, not the test that called it; the failure
        // is still recorded.
        auto encoder = VideoEncoder::create(QDir(folder_).filePath(name), width, height, 30, nullptr);
        ASSERT_TRUE(encoder);
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(encoder->appendFrame(pictureOf(i), i));
        ASSERT_TRUE(encoder->finish());
    }

    // The working folder as an export finds it: the opening movie, three
    // recorded segments (numbered 0…, 100… and 200…, the second at half
    // size) and the closing movie of the painting.
    void prepareThreeSegments(int width, int height) {
        // The mark 900 lies outside the numbers of the recorded segments, so a decoded frame tells
        // whether it came from the opening movie or from a recording. At 30 fps these 60 frames
        // last 2 s.
        segment("first.mov", width, height, 60, [&](int) { return testsupport::markedPicture(width, height, 900); });
        segment("video.mov", width, height, 40, [&](int i) { return testsupport::markedPicture(width, height, i); });
        // The half-size segment has to be enlarged to the movie's size for its marks to be found
        // when frames are decoded at full size.
        segment("video 2.mov", width / 2, height / 2, 24,
                [&](int i) { return testsupport::markedPicture(width / 2, height / 2, 100 + i); });
        segment("video 3.mov", width, height, 32, [&](int i) { return testsupport::markedPicture(width, height, 200 + i); });
        // The 90 frames last 3 s and all show the same painting, so any frame of the closing movie
        // can be compared with it.
        segment("video 4.mov", width, height, 90, [&](int) { return painting(width, height); });
    }

    // Starts the export and runs the main queue until the callback has stored its result. If none
    // arrives, the expectation fails and an empty pair is returned, so a caller's check for an
    // empty movie URL stops the test there.
    std::pair<QUrl, QString> merge(const QImage& picture, float speed) {
        std::optional<std::pair<QUrl, QString>> result;
        MVVideoManager::mergeVideoFiles(picture, CGSizeMake(picture.width(), picture.height()), speed, "DOC-M",
                                        [&](const QUrl& movie, const QString& error) { result = {movie, error}; });
        EXPECT_TRUE(videotests::runMainQueueUntil([&] { return result.has_value(); }));
        return result.value_or(std::pair<QUrl, QString>());
    }

    QString folder_;
};

TEST_F(MVVideoMergeTest, AtSpeedFourEverySegmentKeepsEveryFourthFrameBetweenTheOpeningAndTheHeldClosingMovie) {
    prepareThreeSegments(320, 240);
    const auto [movie, error] = merge(painting(320, 240), 4);
    ASSERT_FALSE(movie.isEmpty()) << error.toStdString();
    const QDate today = QDate::currentDate();
    // Day and month are written without leading zeros, since arg() gets plain integers.
    EXPECT_EQ(QFileInfo(movie.toLocalFile()).fileName(),
              QStringLiteral("Morvessan_%1_%2_%3.mov").arg(today.day()).arg(today.month()).arg(today.year()));
    // Only the movie stays in the working folder.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList{QFileInfo(movie.toLocalFile()).fileName()});

    const auto info = videotests::probe(movie.toLocalFile());
    EXPECT_EQ(info.value("codec_name"), "h264");
    EXPECT_EQ(info.value("width"), "320");
    EXPECT_EQ(info.value("height"), "240");
    // Opening 2 s, 96 recorded frames at a quarter of their length 0.8 s, closing movie 3 s, plus
    // 1 s for which it is held: 6.8 s, or 204 frames.
    const double expected = 2 + (40 + 24 + 32) * Frame / 4 + 3 + 1;
    EXPECT_NEAR(info.value("duration").toDouble(), expected, Frame);

    const QList<QImage> frames = videotests::decodedFrames(movie.toLocalFile(), 320, 240);
    ASSERT_EQ(frames.size(), std::lround(expected * 30));
    // One sped-up segment in the merged movie: where it starts, how many frames it keeps, and the
    // mark of its first frame.
    struct Run {
        int firstFrame;
        int count;
        int firstNumber;
    };
    // The counts are 40, 24 and 32 divided by 4, and each run starts where the previous one ends,
    // after the 60 opening frames. Movie frame 75, for example, is the sixth of the second run and
    // must show 100 + 4 * 5 = 120.
    for (const Run& run : {Run{60, 10, 0}, Run{70, 6, 100}, Run{76, 8, 200}}) {
        for (int i = 0; i < run.count; ++i)
            EXPECT_EQ(testsupport::readFrameMark(frames[run.firstFrame + i]), run.firstNumber + 4 * i)
                << "movie frame " << run.firstFrame + i;
    }
    // The closing movie plays unchanged from frame 84 on.
    EXPECT_TRUE(picturesNear(frames[84], painting(320, 240), 14));
}

TEST_F(MVVideoMergeTest, ThePaintingCoversTheOpeningThenTheEndFadesToBlackUnderTheTitleCard) {
    prepareThreeSegments(320, 240);
    const QImage picture = painting(320, 240);
    const auto [movie, error] = merge(picture, 4);
    ASSERT_FALSE(movie.isEmpty()) << error.toStdString();
    const QList<QImage> frames = videotests::decodedFrames(movie.toLocalFile(), 320, 240);
    const int count = int(frames.size());
    // Guards the fixed and computed frame indexes below, which would otherwise reach past the end
    // of a movie that came out too short.
    ASSERT_GT(count, 120);
    // Rounding to the nearest frame keeps a floating-point error from choosing the frame before:
    // 1.0 s is frame 30.
    const auto at = [&](double seconds) { return frames[std::lround(seconds * 30)]; };
    const double total = count * Frame;

    // At 1.0 s the painting is whole over the opening movie.
    EXPECT_TRUE(picturesNear(at(1.0), picture, 14));
    // The last opening frame shows the opening movie through the last 6 % of the painting.
    EXPECT_EQ(testsupport::readFrameMark(frames[59]), 900);
    // 0.3 s into the half-second fade the painting keeps 40 %.
    EXPECT_TRUE(picturesNear(at(total - 1.2), dimmed(picture, 0.4), 12));

    // At the end: white lines on black, in the six rows of the card.
    const QImage card = at(total - 0.1).convertToFormat(QImage::Format_RGB32);
    // The smaller ratio decides. For 320x240 that is 240/1080, about 0.222, giving small rows of
    // 18 pixels, large rows of 24 and a gap of 14.
    const float k = std::min(320.0f / 1088.0f, 240.0f / 1080.0f);
    const int small = int(k * 40 + 10);
    const int large = int(k * 64 + 10);
    const int gap = large - 10;
    // The inner terms below are heights above the bottom edge; subtracting them and the row's
    // height from h turns them into tops. The second row, for example, starts at 240 - 160 - 24 =
    // 56.
    const double h = 240;
    // Each row's top and height from the top edge.
    const std::vector<std::pair<double, int>> rows = {
        {h - (h - h / 3 + gap) - small, small}, {h - (h - h / 3) - large, large}, {h - (h / 2 + gap) - small, small},
        {h - h / 2 - large, large},             {h - (h / 3 + gap) - small, small}, {h - h / 3 - large, large}};
    std::vector<bool> rowHasText(rows.size(), false);
    for (int y = 0; y < card.height(); ++y) {
        std::optional<std::size_t> row;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (y >= rows[r].first - 2 && y < rows[r].first + rows[r].second + 2) row = r;
        }
        for (int x = 0; x < card.width(); ++x) {
            const QRgb p = card.pixel(x, y);
            if (!row) {
                // The limit of 24 leaves room for coding noise around black, while text needs a
                // grey above 120 to count.
                ASSERT_LT(qGray(p), 24) << x << "," << y << " lies outside the card's rows";
                continue;
            }
            // A remnant of the painting would show as a difference between red and blue, which
            // grey or white text lacks.
            EXPECT_LT(std::abs(qRed(p) - qBlue(p)), 40) << "text is white, not coloured: " << x << "," << y;
            if (qGray(p) > 120) rowHasText[*row] = true;
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_TRUE(rowHasText[r]) << "row " << r;
}

// At 200x300 all 130 frames after the opening are sped up, so the length is 2 + 130 / 120, about
// 3.08 s, with no extra second. The last frame must still be the undimmed painting, which rules
// out the fade to black too.
TEST_F(MVVideoMergeTest, ASmallMovieHasNoCardAndItsClosingMovieIsSpedUpLikeTheOthers) {
    const QImage picture = painting(200, 300);
    segment("first.mov", 200, 300, 60, [&](int) { return testsupport::markedPicture(200, 300, 900); });
    segment("video.mov", 200, 300, 40, [&](int i) { return testsupport::markedPicture(200, 300, i); });
    segment("video 2.mov", 200, 300, 90, [&](int) { return picture; });
    const auto [movie, error] = merge(picture, 4);
    ASSERT_FALSE(movie.isEmpty()) << error.toStdString();
    const auto info = videotests::probe(movie.toLocalFile());
    EXPECT_NEAR(info.value("duration").toDouble(), 2 + (40 + 90) * Frame / 4, Frame);
    const QImage last = videotests::lastDecodedFrame(movie.toLocalFile(), 200, 300);
    EXPECT_TRUE(picturesNear(last, picture, 14));
}

TEST_F(MVVideoMergeTest, UnreadableSegmentsAreLeftOutAndNothingReadableFailsWithAReason) {
    segment("first.mov", 320, 240, 60, [](int) { return testsupport::markedPicture(320, 240, 900); });
    // The junk sits between two readable segments, so the merge has to carry on past it. The 8
    // frames of the following segment then count as the closing movie and keep their full length
    // despite speed 2.
    QFile junk(QDir(folder_).filePath("video.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'j'));
    junk.close();
    segment("video 2.mov", 320, 240, 8, [](int i) { return testsupport::markedPicture(320, 240, 300 + i); });
    const auto [movie, error] = merge(painting(320, 240), 2);
    ASSERT_FALSE(movie.isEmpty()) << error.toStdString();
    // The last entry is the closing movie: held one second longer, not sped up.
    EXPECT_NEAR(videotests::probe(movie.toLocalFile()).value("duration").toDouble(), 2 + 8 * Frame + 1, Frame);

    // The merged movie is itself readable, so it must go before the second merge, which is to find
    // nothing but unreadable files.
    QFile::remove(movie.toLocalFile());
    for (const QString name : {"a.mov", "b.mov"}) {
        // The file is closed, and its bytes written out, when it leaves scope at the end of each
        // pass, before the merge starts.
        QFile bad(QDir(folder_).filePath(name));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a movie");
    }
    const auto [none, reason] = merge(painting(320, 240), 1);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty()) << "working files are removed after a failure";
}

TEST_F(MVVideoMergeTest, ACancelledMergeReportsItAndLeavesNoMovie) {
    prepareThreeSegments(320, 240);
    std::optional<std::pair<QUrl, QString>> result;
    MVVideoManager::mergeVideoFiles(painting(320, 240), CGSizeMake(320, 240), 1, "DOC-M",
                                    [&](const QUrl& movie, const QString& error) { result = {movie, error}; });
    // The session exists as soon as mergeVideoFiles returns, which lets the test cancel before it
    // has run the main queue. The callback must still come, and the session must be gone
    // afterwards.
    ASSERT_TRUE(MVVideoManager::exportSession());
    MVVideoManager::exportSession()->cancel();
    ASSERT_TRUE(videotests::runMainQueueUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->first.isEmpty());
    EXPECT_EQ(result->second, "Cancelled");
    EXPECT_FALSE(MVVideoManager::exportSession());
    EXPECT_TRUE(QDir(folder_).entryList(QDir::Files).isEmpty());
}

// Minutes are padded to two digits only after an hour: 3725 is 3600 + 2 * 60 + 5 and reads
// 1:02:05, whereas 65 reads 1:05. Below a minute the unit is written out.
TEST(MVVideoManagerDurations, LengthsReadAsHoursMinutesOrSeconds) {
    const std::vector<std::pair<quint64, QString>> cases = {
        {3725, "1:02:05"}, {65, "1:05"}, {9, "9 s"}, {59, "59 s"}, {0, "0 s"}, {3600, "1:00:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(MVVideoManager::stringFromDuration(seconds), text) << seconds;
}

TEST_F(MVVideoMergeTest, TheExpectedLengthAddsSixSecondsToTheSpedUpSegments) {
    const QString saved = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier("DOC-M").toLocalFile();
    // With no segments yet, speed 1 still gives the six added seconds, but speed 2 gives an empty
    // text.
    EXPECT_EQ(MVVideoManager::totalDurationVideosWithSpeed(1, "DOC-M"), "6 s");
    EXPECT_EQ(MVVideoManager::totalDurationVideosWithSpeed(2, "DOC-M"), QString());
    // From here segment() writes to the folder the length is computed from, instead of the working
    // folder of an export.
    folder_ = saved;
    segment("video.mov", 64, 64, 150, [](int i) { return testsupport::markedPicture(64, 64, i); });
    segment("video 2.mov", 64, 64, 150, [](int i) { return testsupport::markedPicture(64, 64, i); });
    // Two segments of 150 frames last 10 s; at speed 2 that is 5 s, plus 6.
    EXPECT_EQ(MVVideoManager::totalDurationVideosWithSpeed(2, "DOC-M"), "11 s");
    QFile::remove(QDir(saved).filePath("video 2.mov"));
    QFile::remove(QDir(saved).filePath("video.mov"));
    segment("video.mov", 64, 64, 90, [](int i) { return testsupport::markedPicture(64, 64, i); });
    // The one segment lasts 3 s. At speed 8 only 0.375 s remain and the text is empty; at speed 4
    // it is 0.75 s, and 6.75 is rounded to 7.
    EXPECT_EQ(MVVideoManager::totalDurationVideosWithSpeed(8, "DOC-M"), QString());
    EXPECT_EQ(MVVideoManager::totalDurationVideosWithSpeed(4, "DOC-M"), "7 s");
}

}  // namespace
