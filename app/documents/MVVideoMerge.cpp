/*
 * Plans a movie as a run of pieces on one timeline, then builds it frame by frame: each output
 * time is mapped back to a moment in one piece, the picture decoded there is blended with the
 * overlay, and the result is coded. The plan has to come first, because its starts, rate and
 * duration drive both the writing and the fades. A started merge does this on its own thread and
 * shares only atomics with the object that owns it: one flag to stop, one for running and a frame
 * count. The result returns through the main queue.
 */
#include "app/documents/MVVideoMerge.h"

#include "app/documents/MVVideoManager.h"

#include "platform/MainQueue.h"
#include "platform/VideoDecoder.h"
#include "platform/VideoEncoder.h"

#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace {

// Two times closer than this are one frame's time.
constexpr double Epsilon = 1e-6;

// An opacity animation held before its start and after its end.
double ramp(double time, double begin, double duration, double from, double to) {
    // A zero duration never reaches the division, since every time is then caught by one of the
    // two tests.
    if (time <= begin) return from;
    if (time >= begin + duration) return to;
    return from + (to - from) * (time - begin) / duration;
}

}  // namespace

// --- Plan -------------------------------------------------------------------------------------

MVVideoMerge::Plan MVVideoMerge::plan(const QList<QUrl>& segments, CGSize finalSize, float speed) {
    // Written as a negation so that NaN also falls back to normal speed.
    if (!(speed > 0)) speed = 1;
    const bool card = hasTitleCard(finalSize);
    Plan plan;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto decoder = VideoDecoder::open(segments[i].toLocalFile(), nullptr);
        if (!decoder) continue;
        const double value = static_cast<double>(decoder->durationValue());
        const double scale = static_cast<double>(decoder->timeScale());
        Piece piece{segments[i], plan.duration, value / scale, 1};
        // With a card, the last segment keeps its own pace and gains the second over which the
        // card appears. The first segment is never sped up. For the others, 1000 units at 600 per
        // second and speed 3 become floor(333.3) = 333 units, or 0.555 s.
        if (card && i == segments.size() - 1) {
            piece.length += 1.0;
        } else if (i > 0) {
            // Shortened in the track's own time units, as the track counts them.
            piece.length = std::floor(value / speed) / scale;
            piece.speed = speed;
        }
        // Drops a segment that the speed has shortened to less than one time unit, and a NaN
        // length. The duration has not grown yet, so the next piece starts where the last kept one
        // ended.
        if (!(piece.length > 0)) continue;
        plan.framesPerSecond = std::max(plan.framesPerSecond, static_cast<int>(std::lround(decoder->framesPerSecond())));
        plan.duration += piece.length;
        plan.pieces.push_back(piece);
    }
    // Keeps the rate positive, as the writer divides by it.
    if (plan.framesPerSecond <= 0) plan.framesPerSecond = 30;
    return plan;
}

int64_t MVVideoMerge::frameCount(const Plan& plan) {
    // A last partial frame counts as a whole one: 1.01 s at 30 is 30.3, so 31 frames. The small
    // subtraction keeps a product such as 63.0000000001 from adding a 64th.
    return static_cast<int64_t>(std::ceil(plan.duration * plan.framesPerSecond - Epsilon));
}

// --- Writing ----------------------------------------------------------------------------------

bool MVVideoMerge::write(const Plan& plan, const QImage& picture, CGSize finalSize, const QString& path,
                         const std::atomic<bool>* cancelled, std::atomic<int64_t>* framesDone, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const int width = static_cast<int>(finalSize.width);
    const int height = static_cast<int>(finalSize.height);
    if (plan.pieces.empty() || width <= 0 || height <= 0) return fail(QStringLiteral("There is nothing to export."));
    QString reason;
    const auto encoder = VideoEncoder::create(path, width, height, plan.framesPerSecond, &reason);
    if (!encoder) return fail(QStringLiteral("The movie cannot be written: %1").arg(reason));
    // Drawn once before the loop, so every frame shows the same date even if midnight passes. A
    // null card tells composeFrame to leave out the closing fade.
    const QImage card = picture.isNull() || !hasTitleCard(finalSize)
                            ? QImage()
                            : titleCard(finalSize, MVVideoManager::maxVideoSize(), deviceName(), QDate::currentDate());
    QImage black(width, height, QImage::Format_RGB32);
    black.fill(Qt::black);

    std::size_t index = 0;
    std::unique_ptr<VideoDecoder> decoder;
    bool opened = false;
    QImage video = black;
    double shownTime = -1;
    const int64_t frames = frameCount(plan);
    for (int64_t k = 0; k < frames; ++k) {
        if (cancelled && cancelled->load()) return fail(QStringLiteral("Cancelled"));
        // Computed from the frame number instead of summed up, so rounding errors do not build up
        // over a long movie.
        const double time = static_cast<double>(k) / plan.framesPerSecond;
        // A loop, because a piece shorter than one frame may have to be passed over entirely. The
        // tolerance lets a piece starting at 2.0000000001 s still begin with frame 60 at 30 per
        // second.
        while (index + 1 < plan.pieces.size() && time >= plan.pieces[index + 1].start - Epsilon) {
            ++index;
            decoder.reset();
            opened = false;
        }
        const Piece& piece = plan.pieces[index];
        if (!opened) {
            // A segment that cannot be read now shows black for its length.
            decoder = VideoDecoder::open(piece.url.toLocalFile(), nullptr);
            opened = true;
            video = black;
            shownTime = -1;
        }
        // At speed 4, a frame 0.1 s into its piece asks for the segment's picture at 0.4 s. The
        // picture is fetched only when the decoder has moved to another one; otherwise the
        // previous one stays, which also holds the last frame during the added second.
        if (decoder && decoder->advanceTo((time - piece.start) * piece.speed) && decoder->currentTime() != shownTime) {
            const QImage frame = decoder->currentPicture(width, height);
            if (!frame.isNull()) video = frame;
            shownTime = decoder->currentTime();
        }
        if (!encoder->appendFrame(composeFrame(video, time, plan.duration, picture, card), k))
            return fail(QStringLiteral("The movie cannot be written."));
        if (framesDone) framesDone->store(k + 1);
    }
    if (!encoder->finish()) return fail(QStringLiteral("The movie cannot be completed."));
    return true;
}

std::shared_ptr<MVVideoMerge> MVVideoMerge::start(Plan plan, QImage picture, CGSize finalSize, QString path,
                                                  Completion completion) {
    std::shared_ptr<MVVideoMerge> merge(new MVVideoMerge());
    // Has to be counted before the plan is moved into the thread's function.
    merge->frames_ = frameCount(plan);
    // The thread holds the shared atomics but not the merge itself, so a running thread does not
    // keep its owner alive and the destructor can stop it.
    merge->thread_ = std::thread([plan = std::move(plan), picture = std::move(picture), finalSize,
                                  path = std::move(path), completion = std::move(completion),
                                  cancelled = merge->cancelled_, running = merge->running_,
                                  done = merge->framesDone_]() mutable {
        QString error;
        const bool written = write(plan, picture, finalSize, path, cancelled.get(), done.get(), &error);
        // Cleared before the completion is queued, so the completion already sees the merge as not
        // running.
        running->store(false);
        const QUrl movie = written ? QUrl::fromLocalFile(path) : QUrl();
        MainQueue::shared().async([completion = std::move(completion), movie, error] {
            if (completion) completion(movie, error);
        });
    });
    return merge;
}

MVVideoMerge::~MVVideoMerge() {
    cancel();
    // Destroying a thread that is still joinable would end the program. Cancelling first limits
    // the wait to the work in hand.
    if (thread_.joinable()) thread_.join();
}

double MVVideoMerge::progress() const {
    if (frames_ <= 0) return 1.0;
    return std::clamp(static_cast<double>(framesDone_->load()) / static_cast<double>(frames_), 0.0, 1.0);
}

// --- Overlay ----------------------------------------------------------------------------------

QString MVVideoMerge::deviceName() { return QSysInfo::prettyProductName(); }

QImage MVVideoMerge::titleCard(CGSize size, CGSize maxSize, const QString& device, const QDate& date) {
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    // At least one pixel each way, because a null image would mean that there is no card.
    QImage card(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    if (width <= 0 || height <= 0 || !(maxSize.width > 0) || !(maxSize.height > 0)) return card;
    const float k = static_cast<float>(std::min(size.width / maxSize.width, size.height / maxSize.height));
    const float small = k * 40.0f;
    const float large = k * 64.0f;
    const int smallHeight = static_cast<int>(small + 10.0f);
    const int largeHeight = static_cast<int>(large + 10.0f);
    const int gap = largeHeight - 10;
    const double third = size.height / 3;
    struct Line {
        QString text;
        float fontSize;
        double y;  // from the bottom edge, as the card is laid out
        int lineHeight;
    };
    const Line lines[] = {
        {QStringLiteral("app"), small, (size.height - third) + gap, smallHeight},
        {QStringLiteral("Morvessan Pro"), large, size.height - third, largeHeight},
        {QStringLiteral("device"), small, size.height / 2 + gap, smallHeight},
        {device, large, size.height / 2, largeHeight},
        {QStringLiteral("date"), small, third + gap, smallHeight},
        {QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("MMMM d, yyyy")), large, third,
         largeHeight},
    };
    QPainter painter(&card);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    for (const Line& line : lines) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setWeight(QFont::Light);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(line.fontSize))));
        painter.setFont(font);
        // Turns the distance from the bottom into the painter's distance from the top: in a height
        // of 540, a 42-high line at 360 starts at 138.
        const QRectF box(0, size.height - line.y - line.lineHeight, size.width, line.lineHeight);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
    return card;
}

QImage MVVideoMerge::composeFrame(const QImage& video, double time, double duration, const QImage& picture,
                                  const QImage& card) {
    // Without a picture the closing fade is left out too, even if a card is given.
    if (picture.isNull()) return video;
    // In a 10 s movie the picture is half faded at 1.7 s, the video fades from 8.5 to 9.0 s, and
    // the card appears from 9.0 to 9.5 s, so the frame is fully black at 9.0 s.
    const double pictureOpacity = ramp(time, 1.4, 0.6, 1.0, 0.0);
    const double videoOpacity = card.isNull() ? 1.0 : ramp(time, duration - 1.5, 0.5, 1.0, 0.0);
    const double cardOpacity = card.isNull() ? 0.0 : ramp(time, duration - 1.0, 0.5, 0.0, 1.0);
    // Most of the movie is the segments' frames as they are.
    if (pictureOpacity <= 0 && videoOpacity >= 1 && cardOpacity <= 0) return video;
    QImage frame(video.size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setOpacity(videoOpacity);
    painter.drawImage(0, 0, video);
    if (cardOpacity > 0) {
        painter.setOpacity(cardOpacity);
        painter.drawImage(0, 0, card);
    }
    // Painted last, so in a very short movie, where the fades overlap, the picture covers the
    // card.
    if (pictureOpacity > 0) {
        painter.setOpacity(pictureOpacity);
        painter.drawImage(0, 0, picture);
    }
    return frame;
}
