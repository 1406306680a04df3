#pragma once

#include "platform/CGSize.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Joins a document's time-lapse segments into one H.264 QuickTime movie on
// its own thread: every segment is decoded in order, scaled to the movie's
// size, drawn on (the finished picture fading out over the opening movie,
// the closing fade to black and the title card) and coded again.
//
// A sped-up segment keeps every speed-th frame over its shortened length, so
// the whole session still plays, faster. The opening movie keeps its length;
// the closing movie is neither sped up nor shortened and, in a movie larger
// than 200 x 200, lasts one second longer with its last frame held.
class MVVideoMerge {
public:
    // One segment's place in the movie, in seconds.
    struct Piece {
        QUrl url;
        double start = 0;
        double length = 0;
        double speed = 1;
    };
    struct Plan {
        std::vector<Piece> pieces;
        int framesPerSecond = 0;
        double duration = 0;
    };
    // The movie's URL, or an empty one and the reason.
    using Completion = std::function<void(const QUrl& movie, const QString& error)>;

    // The pieces of the segments in order for a movie of `finalSize` at
    // `speed` (1 for 0 or less); segments without a readable video track are
    // left out. The movie's rate is the largest of the segments' rates.
    static Plan plan(const QList<QUrl>& segments, CGSize finalSize, float speed);
    // How many frames the movie of the plan has.
    static int64_t frameCount(const Plan& plan);

    // Writes the movie of the plan to `path` on a new thread; the completion
    // runs once on the main queue. `picture` is the finished painting at the
    // movie's size; a null picture leaves the overlay out.
    static std::shared_ptr<MVVideoMerge> start(Plan plan, QImage picture, CGSize finalSize, QString path,
                                               Completion completion);
    // Cancels and waits for the thread (the completion still reports the cancellation).
    ~MVVideoMerge();
    MVVideoMerge(const MVVideoMerge&) = delete;
    MVVideoMerge& operator=(const MVVideoMerge&) = delete;

    // Frames written over frames of the movie, 0 ... 1.
    double progress() const;
    bool isRunning() const { return running_->load(); }
    // Stops at the next frame; the completion reports "Cancelled".
    void cancel() { cancelled_->store(true); }

    // The same work on the calling thread, without a completion: false with
    // the reason when a frame or the file cannot be written or `cancelled` turns true.
    [[nodiscard]] static bool write(const Plan& plan, const QImage& picture, CGSize finalSize, const QString& path,
                                    const std::atomic<bool>* cancelled, std::atomic<int64_t>* framesDone,
                                    QString* error);

    // --- Overlay ---------------------------------------------------------------------------
    // Movies larger than 200 x 200 end with the title card.
    static bool hasTitleCard(CGSize size) { return size.width > 200 && size.height > 200; }
    // The card's six white lines on a clear picture of the size: "app",
    // "Morvessan Pro", "device", the machine, "date", the date; its type scaled
    // from the largest frame `maxSize`.
    static QImage titleCard(CGSize size, CGSize maxSize, const QString& device, const QDate& date);
    // The machine's name on the card.
    static QString deviceName();
    // The movie's frame at `time` of `duration` from the segment's `video`
    // frame: the picture over it until 1.4 s, fading out by 2.0 s; with a
    // card, the video fading to black from duration − 1.5 s and the card
    // fading in from duration − 1.0 s, each over 0.5 s.
    static QImage composeFrame(const QImage& video, double time, double duration, const QImage& picture,
                               const QImage& card);

private:
    MVVideoMerge() = default;

    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int64_t>> framesDone_ = std::make_shared<std::atomic<int64_t>>(0);
    int64_t frames_ = 0;
    std::thread thread_;
};
