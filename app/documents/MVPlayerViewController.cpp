/*
 * Plays a list of video files as one film. The constructor lays the segments end to end on one
 * time axis, and `showFrameAt` turns a time on that axis into a segment, a decoder position and
 * the picture in `frame_`, which the view paints. Playback is a chain of timer calls: `play`
 * schedules a tick, and the tick adds the elapsed clock time to `position_`, shows that frame and
 * schedules the next one. The slider and `seek` move `position_` within the same chain.
 */
#include "app/documents/MVPlayerViewController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVVideoManager.h"
#include "engine/properties/KivRequests.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/VideoDecoder.h"

#include <QDialog>
#include <QPointer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QString MVPlayerViewController::PlayVideoErrorTitle = QStringLiteral("Play Video Error");

namespace {

// Slider steps per second.
constexpr int SliderScale = 100;

}  // namespace

// Paints the player's frame fitted into itself on black.
class MVPlayerViewController::VideoView : public QWidget {
public:
    VideoView(MVPlayerViewController* player, QWidget* parent) : QWidget(parent), player_(player) {
        // `paintEvent` fills the whole widget itself, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage& frame = player_->frame_;
        if (frame.isNull()) return;
        // A 320 x 240 frame in an 800 x 480 view becomes 640 x 480, which leaves black bars of 80
        // pixels left and right.
        const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }
    QSize sizeHint() const override {
        return player_->frame_.isNull() ? QSize(320, 240) : player_->frame_.size();
    }

private:
    MVPlayerViewController* player_;
};

MVPlayerViewController::MVPlayerViewController(const QList<QUrl>& segments, CGSize size, QWidget* parent)
    : QWidget(parent), size_(size) {
    for (const QUrl& url : segments) {
        const auto decoder = VideoDecoder::open(url.toLocalFile(), nullptr);
        // `!(... > 0)` drops a NaN length as well as zero, so the starts rise strictly from
        // segment to segment.
        if (!decoder || !(decoder->duration() > 0)) continue;
        // The fallback rate keeps `scheduleTick` from dividing by zero.
        const double rate = decoder->framesPerSecond() > 0 ? decoder->framesPerSecond() : 30.0;
        // `duration_` before the addition is this segment's start: lengths of 4 s and 6 s give the
        // starts 0 and 4 and a film of 10 s.
        segments_.push_back({url, duration_, decoder->duration(), rate});
        duration_ += decoder->duration();
    }
    auto* layout = new QVBoxLayout(this);
    videoView_ = new VideoView(this, this);
    layout->addWidget(videoView_, 1);
    auto* controls = new QHBoxLayout();
    playButton_ = new QPushButton(this);
    positionSlider_ = new QSlider(Qt::Horizontal, this);
    // Rounded up so the slider reaches the end: 10.004 s gives 1001 steps, and `seek` clamps the
    // last step's 10.01 s back to 10.004.
    positionSlider_->setRange(0, static_cast<int>(std::ceil(duration_ * SliderScale)));
    controls->addWidget(playButton_);
    controls->addWidget(positionSlider_, 1);
    layout->addLayout(controls);
    connect(playButton_, &QPushButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    connect(positionSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (!updatingSlider_) seek(static_cast<double>(value) / SliderScale);
    });
    // The view, the button and the slider must exist by now, since these two calls use them.
    showFrameAt(0);
    updateControls();
}

MVPlayerViewController::~MVPlayerViewController() {
    // The timer's callback holds a bare `this`, so it must not fire once the player is gone.
    if (timer_) timer_->invalidate();
}

void MVPlayerViewController::play() {
    if (playing_ || segments_.empty()) return;
    // At the end of the film, playing starts over from the beginning.
    if (position_ >= duration_) showFrameAt(0);
    playing_ = true;
    // Time spent paused must not count as elapsed in the first tick.
    lastTick_ = MediaClock::now();
    scheduleTick();
    updateControls();
}

void MVPlayerViewController::pause() {
    playing_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    updateControls();
}

void MVPlayerViewController::seek(double seconds) {
    showFrameAt(std::clamp(seconds, 0.0, duration_));
    // While playing, the next tick then adds just the time since the jump.
    lastTick_ = MediaClock::now();
    updateControls();
}

void MVPlayerViewController::scheduleTick() {
    // `decoderSegment_` is -1 until a segment was opened; the clamp then takes the first segment's
    // rate.
    const auto index = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(decoderSegment_, 0)), 0,
                                               segments_.empty() ? 0 : segments_.size() - 1);
    const double interval = segments_.empty() ? 1.0 / 30 : 1.0 / segments_[index].framesPerSecond;
    timer_ = MainTimer::scheduledTimer(interval, [this] { tick(); });
}

void MVPlayerViewController::tick() {
    if (!playing_) return;
    const double now = MediaClock::now();
    // The position follows the clock and not the number of ticks, so a tick that comes 0.2 s late
    // skips frames instead of slowing the film.
    const double next = position_ + (now - lastTick_);
    lastTick_ = now;
    if (next >= duration_) {
        showFrameAt(duration_);
        pause();
        return;
    }
    showFrameAt(next);
    updateControls();
    // Scheduling anew after each tick lets the interval change with the rate of the next segment.
    scheduleTick();
}

void MVPlayerViewController::showFrameAt(double seconds) {
    position_ = seconds;
    if (segments_.empty()) return;
    // The segment playing at that time; the end shows the last one's last frame.
    std::size_t index = 0;
    while (index + 1 < segments_.size() && seconds >= segments_[index + 1].start) ++index;
    const Segment& segment = segments_[index];
    const double local = std::max(0.0, seconds - segment.start);
    // The decoder is moved forwards only, so another segment or an earlier time needs a fresh one.
    // After 5.0 s, a jump to 4.2 s in the same segment reopens the file, while 5.3 s goes on from
    // where it is.
    if (static_cast<int>(index) != decoderSegment_ || local < decoderTime_) {
        decoder_ = VideoDecoder::open(segment.url.toLocalFile(), nullptr);
        // Noted even when the open failed, so later ticks in this segment keep the old frame
        // instead of trying the file again each time.
        decoderSegment_ = static_cast<int>(index);
        decoderTime_ = -1;
    }
    if (!decoder_ || !decoder_->advanceTo(local)) return;
    // Two ticks can fall on the same frame; converting and repainting it again would be wasted.
    if (decoder_->currentTime() == decoderTime_) return;
    decoderTime_ = decoder_->currentTime();
    const int width = size_.width > 0 ? static_cast<int>(size_.width) : 0;
    const int height = size_.height > 0 ? static_cast<int>(size_.height) : 0;
    const QImage picture = decoder_->currentPicture(width, height);
    if (picture.isNull()) return;
    frame_ = picture;
    videoView_->update();
}

void MVPlayerViewController::updateControls() {
    playButton_->setText(playing_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
    playButton_->setEnabled(!segments_.empty());
    // `setValue` emits `valueChanged` at once. Without the flag it would come back as a seek and
    // round the position to a hundredth of a second.
    updatingSlider_ = true;
    positionSlider_->setValue(static_cast<int>(std::lround(position_ * SliderScale)));
    updatingSlider_ = false;
}

void MVPlayerViewController::playVideo(const std::shared_ptr<MVDocument>& document, QWidget* parent) {
    if (!document) return;
    // The save may finish after the document or the parent widget is gone: the weak pointer then
    // ends the call, and the QPointer turns null.
    const std::weak_ptr<MVDocument> weak = document;
    QPointer<QWidget> owner = parent;
    document->autosaveImmediatelyWithCompletionHandler([weak, owner](bool) {
        const auto self = weak.lock();
        if (!self) return;
        CGSize size = CGSizeMake(0, 0);
        const QList<QUrl> segments = MVVideoManager::compositionVideoFromFiles(self->runtimeIdentifier(), &size);
        if (segments.isEmpty() || !(size.width > 0) || !(size.height > 0)) {
            KivRequestShowAlert(PlayVideoErrorTitle, QString());
            return;
        }
        auto* window = new QDialog(owner);
        // Closing the dialog deletes it together with its child, the player, whose destructor
        // stops the timer.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Play Video"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* player = new MVPlayerViewController(segments, size, window);
        layout->addWidget(player);
        window->show();
        player->play();
    });
}
