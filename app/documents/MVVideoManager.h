#pragma once

#include "platform/CGSize.h"
#include "platform/Error.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class MVVideoMerge;
class VideoEncoder;

// Writes one time-lapse segment: an H.264 QuickTime movie at 30 frames per
// second with one frame per captured change, in its document's new-segments
// folder. The main thread only hands pictures over; the recorder's own thread
// fits each picture into the frame and codes it, fed by a short queue. A
// picture handed over while the queue is full is dropped (the next one takes
// its place in time, leaving no gap). Finishing codes what is queued, completes
// the file on that thread and reports on the main queue.
//
// The class operations size frames, list segments in their order and put a
// document's segments into its package at each save. Main thread only, but
// for the recorder's own thread.
class MVVideoManager {
public:
    static const QString VideoCodecKey;   // "AVVideoCodecKey"
    static const QString VideoWidthKey;   // "AVVideoWidthKey"
    static const QString VideoHeightKey;  // "AVVideoHeightKey"
    static const QString VideoCodecH264;  // "avc1"
    static constexpr int FramesPerSecond = 30;
    // Pictures waiting for the coder at most.
    static constexpr std::size_t QueueLength = 4;

    using Completion = std::function<void(const QUrl& segment)>;

    // A recorder of an ordinary segment ("video" series) or of an export's
    // opening movie ("first" series) of the document with that runtime identifier.
    static std::unique_ptr<MVVideoManager> initWithSettings(const QVariantMap& settings, const QString& identifier);
    static std::unique_ptr<MVVideoManager> initFirstFrameWithSettings(const QVariantMap& settings,
                                                                      const QString& identifier);
    ~MVVideoManager();
    MVVideoManager(const MVVideoManager&) = delete;
    MVVideoManager& operator=(const MVVideoManager&) = delete;

    // Starts the segment with the picture as its first frame; a null picture does nothing.
    void startVideoWithImage(const QImage& picture);
    // Appends the picture as the next frame; dropped when null, before the
    // start, after finishing, or while the queue is full.
    void addImageToVideo(const QImage& picture);
    // Repeats the picture until the segment lasts 2 s / 3 s (60 / 90 frames),
    // waiting for room in the queue instead of dropping.
    void createBeginMovie(const QImage& picture) { createVideoWithImage(picture, 2.0f); }
    void createEndingMovie(const QImage& picture) { createVideoWithImage(picture, 3.0f); }
    // Completes the file; the completion runs once on the main queue with the
    // segment's URL, or an empty one when writing failed. Later calls do nothing.
    void finishVideoWithCompletion(Completion completion);
    // Waits until the recorder's thread has taken every queued picture.
    void waitForQueuedPictures();

    // The frame size this recorder was made for (odd sizes kept as given).
    CGSize videoSize() const;
    const QUrl& fileURL() const { return fileURL_; }
    int frameCounter() const { return frameCounter_; }

    // The picture covering a frame of width x height, centred, cut at the
    // sides, enlarged at most five times, on black.
    static QImage framePicture(const QImage& picture, int width, int height);

    // --- Frame sizes ---------------------------------------------------------------------
    // 1088 x 1080 from 1,677,721,600 bytes of memory up, 720 x 720 below.
    static CGSize maxVideoSize();
    static CGSize maxVideoSizeForPhysicalMemory(quint64 bytes);
    // Tests pretend another amount of memory; 0 goes back to the machine's.
    static void setPhysicalMemory(quint64 bytes);
    static CGSize videoSizeForSize(CGSize size);
    static CGSize videoSizeForSize(CGSize size, CGSize maxSize);
    static bool videoSizeIsMinSize(CGSize size) { return size.width < 16 || size.height < 16; }
    static int32_t valueDivisibleBy16(int32_t value);
    static QVariantMap videoSettingsWithCodec(const QString& codec, double width, double height);

    // --- Segments ------------------------------------------------------------------------
    // The document has at least one segment, saved or new.
    static bool videoRecorded(const QString& identifier = QString());
    // The folder's entries but hidden ones, in segment order; empty for an empty URL.
    static QList<QUrl> videosFromURL(const QUrl& folder);
    // Names without a digit first, then numeric-aware: first.mov, video.mov, video 2.mov, video 10.mov.
    static QList<QUrl> sortedVideosByName(QList<QUrl> urls);
    // The save step: copies the saved and then the new segments into the
    // package's "Videos" folder in recording order and moves the new ones to
    // the saved-segments folder. False, with the reason in `error`, when a
    // segment cannot be copied; nothing is moved then.
    [[nodiscard]] static bool writeToURL(const QUrl& package, const QString& identifier, Error* error);

    // --- Export and playback -----------------------------------------------------------
    using MergeCompletion = std::function<void(const QUrl& movie, const QString& error)>;
    // Joins the entries of the document's new-segments folder (opening movie,
    // saved segments, closing movie) into "Morvessan_D_M_YYYY.mov" there, at
    // `speed`, with `picture` (the finished painting at `finalSize`) for the
    // overlay, on the merge's thread (see MVVideoMerge). Earlier exports go
    // first. The completion runs on the main queue with the movie, or with an
    // empty URL and the reason; the working files are removed either way, and
    // so is the movie of a failed or cancelled export. With fewer than two
    // entries the only one (or none) is handed back as it is.
    static void mergeVideoFiles(const QImage& picture, CGSize finalSize, float speed, const QString& identifier,
                                MergeCompletion completion);
    // The merge running now, or none.
    static std::shared_ptr<MVVideoMerge> exportSession();
    // The document's saved segments that hold a readable video track, in
    // order, for the player; `size` receives the last segment's size.
    static QList<QUrl> compositionVideoFromFiles(const QString& identifier, CGSize* size);
    // The first frame of the first saved segment; null without one.
    static QImage imageFrameFromFirstVideo(const QString& identifier = QString());
    // The size of the last saved segment; zero without one.
    static CGSize sizeForLastVideo(const QString& identifier = QString());
    // The saved segments' total length in seconds; unreadable ones count 0.
    static double durationVideos(const QString& identifier = QString());
    // The exported movie's expected length at `speed` as text (with the
    // opening and closing movies and the held second); empty when a faster
    // speed leaves nothing of the segments.
    static QString totalDurationVideosWithSpeed(float speed, const QString& identifier = QString());
    // "1:02:05", "1:05" or "9 s".
    static QString stringFromDuration(quint64 seconds);

private:
    struct Queued {
        QImage picture;
        int64_t index;
    };

    MVVideoManager(const QVariantMap& settings, QUrl fileURL);
    static std::unique_ptr<MVVideoManager> make(const QVariantMap& settings, const QString& identifier,
                                                const QString& series);
    void createVideoWithImage(const QImage& picture, float duration);
    // Queues the picture as frame `frameCounter_`; waits for room when `wait`.
    bool enqueue(const QImage& picture, bool wait);
    void run();

    QVariantMap videoSettings_;
    QUrl fileURL_;
    int32_t frameCounter_ = 0;
    bool started_ = false;
    bool finishing_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    bool busy_ = false;
    bool finishRequested_ = false;
    Completion completion_;
    std::thread thread_;
};
