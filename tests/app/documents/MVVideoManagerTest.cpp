/*
 * Records short H.264 movies with MVVideoManager and inspects them with a probe and a decoder
 * instead of trusting the recorder's own state. pattern() makes a picture in which shifts and
 * swapped colours show, and expectedFrame() works out independently how that picture should look
 * in a frame. record() and finish() wrap the required order: start with a picture, add more,
 * finish, then run the main queue until the completion delivers the segment's URL. Size rules,
 * file order and folder lookup are tested through static functions, mostly without recording.
 */
#include "VideoTestSupport.h"
#include "app/documents/MVVideoDirectory.h"
#include "app/documents/MVVideoManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Blocks of distinct colours over a gradient: a frame cut or placed a few
// pixels off, or with its channels swapped, differs visibly.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A quarter of the shorter side, 512 for a 2048x2048 picture. The lower bound of 1 keeps the
    // divisions below valid for tiny pictures.
    const int block = std::max(1, std::min(width, height) / 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each block row shifts the colours by two, so vertical neighbours differ as well:
            // column 1 has cell 1 in row 0 and cell 3 in row 1.
            const int cell = (x / block + 2 * (y / block)) % 4;
            // Runs from 0 at the left to 255 at the right. The divisor is at least 1, so a picture
            // one pixel wide does not divide by zero.
            const int shade = 255 * x / std::max(1, width - 1);
            const QRgb colours[] = {qRgb(230, 40, shade / 2), qRgb(30, 200, 90), qRgb(shade, 120, 240),
                                    qRgb(250, 230, 60)};
            image.setPixel(x, y, colours[cell]);
        }
    }
    return image;
}

// The picture covering a width x height frame, centred and cut at the sides,
// sampled 4 x 4 times per frame pixel; black outside the picture.
QImage expectedFrame(const QImage& picture, int width, int height) {
    const double iw = picture.width();
    const double ih = picture.height();
    // The larger ratio makes the picture cover the frame. For 2048x2048 in 1088x1080 it is 1088 /
    // 2048 = 0.53125, which gives a height of 1088 and oy = -4, so four rows are cut at the top
    // and four at the bottom. Beyond a scale of 5 the picture stops growing, and black may remain
    // around it.
    const double scale = std::min(std::max(width / iw, height / ih), 5.0);
    const double ox = (width - iw * scale) / 2;
    const double oy = (height - ih * scale) / 2;
    QImage frame(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel, symmetrical about its
                    // centre, and are mapped back into the picture.
                    const double u = (x + (sx + 0.5) / 4 - ox) / scale;
                    const double v = (y + (sy + 0.5) / 4 - oy) / scale;
                    if (u < 0 || v < 0 || u >= iw || v >= ih) continue;
                    const QRgb p = picture.pixel(int(u), int(v));
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            }
            // The divisor stays 16 even when samples fell outside the picture, so these count as
            // black and a partly covered pixel is darkened in proportion.
            frame.setPixel(x, y, qRgb(int(std::lround(sum[0] / 16)), int(std::lround(sum[1] / 16)),
                                      int(std::lround(sum[2] / 16))));
        }
    }
    return frame;
}

class MVVideoManagerTest : public videotests::VideoFolderTest {
protected:
    // Records the picture `frames` times (waiting for the coder between
    // frames so none is dropped) and finishes; the segment's URL.
    static QUrl record(const QImage& picture, int frames, const QString& identifier = "DOC-A") {
        const QVariantMap settings =
            MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, picture.width(), picture.height());
        auto recorder = MVVideoManager::initWithSettings(settings, identifier);
        recorder->startVideoWithImage(picture);
        // Starts at 1 because startVideoWithImage() already records the first frame: five frames
        // are one start and four additions.
        for (int i = 1; i < frames; ++i) {
            recorder->waitForQueuedPictures();
            recorder->addImageToVideo(picture);
        }
        return finish(*recorder);
    }

    static QUrl finish(MVVideoManager& recorder) {
        // The optional tells a completion that has not come yet from one that delivered an empty
        // URL. If none comes, the expectation below fails and the caller gets an empty URL.
        std::optional<QUrl> result;
        recorder.finishVideoWithCompletion([&result](const QUrl& url) { result = url; });
        EXPECT_TRUE(videotests::runMainQueueUntil([&] { return result.has_value(); }));
        return result.value_or(QUrl());
    }
};

TEST_F(MVVideoManagerTest, ValuesRoundUpToMultiplesOfSixteenAndAtLeastSixteen) {
    // Exact multiples stay as they are and the rest go up: 1080 is 67.5 times 16 and becomes 68 *
    // 16 = 1088. Zero and negative values end at 16, so a frame side is never empty.
    const std::pair<int32_t, int32_t> cases[] = {{0, 16}, {16, 16}, {17, 32}, {32, 32}, {1080, 1088}, {-5, 16}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(MVVideoManager::valueDivisibleBy16(value), expected) << value;
}

TEST_F(MVVideoManagerTest, FrameSizesFollowTheBoxOfTheMachinesMemory) {
    // The boundary belongs to the large box: 1600 MiB exactly gets 1088x1080, one byte less gets
    // 720x720.
    EXPECT_EQ(MVVideoManager::maxVideoSizeForPhysicalMemory(1'677'721'600), CGSizeMake(1088, 1080));
    EXPECT_EQ(MVVideoManager::maxVideoSizeForPhysicalMemory(1'677'721'599), CGSizeMake(720, 720));
    struct Case {
        CGSize picture;
        CGSize box;
        CGSize frame;
    };
    const CGSize large = CGSizeMake(1088, 1080);
    const CGSize small = CGSizeMake(720, 720);
    // 3000x1000 is scaled by 0.24 to 720x240. 1000x10 would come out 7.2 high and is raised to 16.
    // 500x400 already fits, so only its width goes up to the next multiple of 16, which is 512.
    const Case cases[] = {
        {CGSizeMake(2048, 2048), large, CGSizeMake(1088, 1080)},
        {CGSizeMake(3000, 1000), small, CGSizeMake(720, 240)},
        // The centring offset of 240.25 makes the integral width one larger.
        {CGSizeMake(1080, 1920), large, CGSizeMake(609, 1080)},
        {CGSizeMake(10, 8), large, CGSizeMake(16, 16)},
        {CGSizeMake(1000, 10), small, CGSizeMake(720, 16)},
        // Never enlarged.
        {CGSizeMake(500, 400), large, CGSizeMake(512, 400)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVVideoManager::videoSizeForSize(c.picture, c.box), c.frame)
            << c.picture.width << "x" << c.picture.height;
    }
    EXPECT_TRUE(MVVideoManager::videoSizeIsMinSize(CGSizeMake(10, 8)));
    // A side of exactly 16 no longer counts as too small.
    EXPECT_FALSE(MVVideoManager::videoSizeIsMinSize(CGSizeMake(16, 16)));
}

TEST_F(MVVideoManagerTest, SegmentsSortNamesWithoutDigitsFirstThenNumerically) {
    const auto url = [](const char* name) { return QUrl::fromLocalFile(QString("/v/") + name); };
    // Plain text order would put "video 10.mov" before "video 2.mov" and so join the segments in
    // the wrong order.
    const QList<QUrl> sorted =
        MVVideoManager::sortedVideosByName({url("video 10.mov"), url("video 2.mov"), url("first.mov"), url("video.mov")});
    QStringList names;
    for (const QUrl& u : sorted) names << QFileInfo(u.path()).fileName();
    EXPECT_EQ(names, QStringList({"first.mov", "video.mov", "video 2.mov", "video 10.mov"}));
}

TEST_F(MVVideoManagerTest, FiveFramesMakeAnH264MovieAtThirtyFramesPerSecondOfTheFrameSize) {
    struct Case {
        QSize picture;
        quint64 memory;
        QSize frame;
    };
    const Case cases[] = {{{2048, 2048}, LargeMemory, {1088, 1080}},
                          {{3000, 1000}, SmallMemory, {720, 240}},
                          {{10, 8}, LargeMemory, {16, 16}}};
    for (const Case& c : cases) {
        // Has to be set before record() makes the recorder, since the memory size selects the box
        // that the frame is fitted into.
        MVVideoManager::setPhysicalMemory(c.memory);
        const QUrl segment = record(pattern(c.picture.width(), c.picture.height()), 5);
        ASSERT_FALSE(segment.isEmpty()) << c.picture.width();
        // The segment must lie directly in the folder for new videos of this document, not in a
        // subfolder.
        EXPECT_EQ(QFileInfo(segment.toLocalFile()).path(),
                  MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier("DOC-A").toLocalFile());
        const auto info = videotests::probe(segment.toLocalFile());
        EXPECT_EQ(info.value("codec_name"), "h264");
        // The probe gives the rate as a fraction, so it is compared as text.
        EXPECT_EQ(info.value("r_frame_rate"), "30/1");
        EXPECT_EQ(info.value("nb_read_frames"), "5");
        EXPECT_EQ(info.value("width").toInt(), c.frame.width());
        EXPECT_EQ(info.value("height").toInt(), c.frame.height());
    }
}

TEST_F(MVVideoManagerTest, TheLastFrameIsThePictureCoveringTheFrame) {
    const QImage picture = pattern(2048, 2048);
    const QUrl segment = record(picture, 3);
    ASSERT_FALSE(segment.isEmpty());
    const QImage decoded = videotests::lastDecodedFrame(segment.toLocalFile(), 1088, 1080);
    const double difference = videotests::meanDifference(decoded, expectedFrame(picture, 1088, 1080));
    // H.264 is lossy, so some difference remains even when the frame is placed correctly.
    EXPECT_LE(difference, 3.0);
    // The comparison sees swapped channels and a frame cut off-centre.
    EXPECT_GT(videotests::meanDifference(decoded, expectedFrame(picture.rgbSwapped(), 1088, 1080)), 3.0);
    // The copy starts 64 rows lower, and the rows past the picture's end are filled with zeros. At
    // a scale of 0.53125 this moves the pattern up by 34 frame pixels, enough for the comparison
    // to notice.
    EXPECT_GT(videotests::meanDifference(decoded, expectedFrame(picture.copy(0, 64, 2048, 2048), 1088, 1080)), 3.0);
}

TEST_F(MVVideoManagerTest, AnOddFrameIsCodedOnePixelWiderWithABlackEdge) {
    const QImage picture = pattern(1080, 1920);
    const QVariantMap settings = MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, 1080, 1920);
    auto recorder = MVVideoManager::initWithSettings(settings, "DOC-A");
    // The frame keeps its odd width of 609 here; only the coded movie is widened to 610, as
    // subsampled colour needs even sides.
    EXPECT_EQ(recorder->videoSize(), CGSizeMake(609, 1080));
    recorder->startVideoWithImage(picture);
    const QUrl segment = finish(*recorder);
    ASSERT_FALSE(segment.isEmpty());
    const auto info = videotests::probe(segment.toLocalFile());
    EXPECT_EQ(info.value("width"), "610");
    EXPECT_EQ(info.value("height"), "1080");
    const QImage decoded = videotests::lastDecodedFrame(segment.toLocalFile(), 610, 1080);
    ASSERT_FALSE(decoded.isNull());
    // Only the first 609 columns are compared with the picture; the added one is judged by itself
    // below.
    EXPECT_LE(videotests::meanDifference(decoded.copy(0, 0, 609, 1080), expectedFrame(picture, 609, 1080)), 3.0);
    double edge = 0;
    for (int y = 0; y < 1080; ++y) edge += qGray(decoded.pixel(609, y));
    // Lossy coding lets some of the neighbouring colour bleed into the black column, so its mean
    // grey is allowed to be above zero.
    EXPECT_LE(edge / 1080, 40.0) << "the added column is dark";
}

TEST_F(MVVideoManagerTest, PicturesHandedOverFasterThanTheCoderTakesThemLeaveNoGap) {
    const QImage picture = pattern(2048, 2048);
    const QVariantMap settings = MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, 2048, 2048);
    auto recorder = MVVideoManager::initWithSettings(settings, "DOC-A");
    recorder->startVideoWithImage(picture);
    // No waiting between the pictures here, unlike in record(), so the recorder may drop some of
    // them.
    for (int i = 0; i < 12; ++i) recorder->addImageToVideo(picture);
    const int accepted = recorder->frameCounter();
    EXPECT_GE(accepted, int(MVVideoManager::QueueLength));
    // One picture from the start and twelve added make 13 the most that can be accepted.
    EXPECT_LE(accepted, 13);
    const QUrl segment = finish(*recorder);
    ASSERT_FALSE(segment.isEmpty());
    const auto info = videotests::probe(segment.toLocalFile());
    EXPECT_EQ(info.value("nb_read_frames").toInt(), accepted);
    // A dropped picture must not use up a time slot. If 10 were accepted, the movie would last 10
    // / 30 = 0.333 s, whatever number was offered.
    EXPECT_NEAR(info.value("duration").toDouble(), accepted / 30.0, 0.001);
}

TEST_F(MVVideoManagerTest, BeginAndEndingMoviesLastTwoAndThreeSeconds) {
    const QImage picture = pattern(64, 48);
    const QVariantMap settings = MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, 64, 48);
    auto begin = MVVideoManager::initFirstFrameWithSettings(settings, "DOC-A");
    begin->startVideoWithImage(picture);
    begin->createBeginMovie(picture);
    const QUrl first = finish(*begin);
    auto ending = MVVideoManager::initWithSettings(settings, "DOC-A");
    ending->startVideoWithImage(picture);
    ending->createEndingMovie(picture);
    const QUrl last = finish(*ending);
    // The file name depends on how the recorder was made: initFirstFrameWithSettings() leads to
    // "first.mov", which sorts ahead of the numbered segments.
    EXPECT_EQ(QFileInfo(first.toLocalFile()).fileName(), "first.mov");
    EXPECT_EQ(QFileInfo(last.toLocalFile()).fileName(), "video.mov");
    // At 30 frames per second, 60 frames last two seconds and 90 last three. The frame from
    // startVideoWithImage() is included in these counts.
    EXPECT_EQ(videotests::probe(first.toLocalFile()).value("nb_read_frames"), "60");
    EXPECT_EQ(videotests::probe(last.toLocalFile()).value("nb_read_frames"), "90");
}

TEST_F(MVVideoManagerTest, ARecorderWithoutAFolderReportsAnEmptyURL) {
    const QVariantMap settings = MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, 64, 48);
    // "a/b" cannot name one folder level, so there is no folder to write in.
    auto recorder = MVVideoManager::initWithSettings(settings, "a/b");
    // Starting without a folder must not fail loudly, and finishing must still call the
    // completion, otherwise finish() would wait in vain.
    recorder->startVideoWithImage(pattern(64, 48));
    EXPECT_TRUE(finish(*recorder).isEmpty());
}

TEST_F(MVVideoManagerTest, ASegmentExistsOnceEitherFolderHoldsOne) {
    EXPECT_FALSE(MVVideoManager::videoRecorded("DOC-A"));
    const QUrl segment = record(pattern(32, 32), 1, "DOC-A");
    EXPECT_TRUE(MVVideoManager::videoRecorded("DOC-A"));
    EXPECT_FALSE(MVVideoManager::videoRecorded("DOC-B"));
    // Moves the only segment from the new folder to the old one, so the last check can succeed
    // only through the old folder.
    ASSERT_TRUE(QFile::rename(segment.toLocalFile(),
                              MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier("DOC-A").toLocalFile() +
                                  "/video.mov"));
    EXPECT_TRUE(MVVideoManager::videoRecorded("DOC-A"));
}

}  // namespace
