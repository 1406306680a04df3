#pragma once

#include "platform/CGSize.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

class MVDocument;
class MainTimer;
class QPushButton;
class QSlider;
class VideoDecoder;

// The time-lapse player: the document's saved segments one after another at
// full length, each decoded in order and painted at its own rate by the main
// timer (the media clock decides which frame is due), with a play / pause
// button and a position slider. A segment that cannot be read is left out;
// one that breaks off mid-way holds its last good frame for its length.
class MVPlayerViewController : public QWidget {
public:
    static const QString PlayVideoErrorTitle;  // "Play Video Error"

    // Plays `segments` shown at `size` (their own size when zero).
    MVPlayerViewController(const QList<QUrl>& segments, CGSize size, QWidget* parent = nullptr);
    ~MVPlayerViewController() override;

    // Saves unsaved changes (finishing the open segment), then shows the
    // player of the document's saved segments in a window over `parent`;
    // without a readable segment, the alert "Play Video Error" instead.
    static void playVideo(const std::shared_ptr<MVDocument>& document, QWidget* parent);

    // The segments that could be read.
    int segmentCount() const { return static_cast<int>(segments_.size()); }
    double duration() const { return duration_; }
    double position() const { return position_; }
    bool isPlaying() const { return playing_; }
    void play();
    void pause();
    // Shows the frame at `seconds` (kept within the film).
    void seek(double seconds);
    // The frame painted last (black before any).
    const QImage& currentFrame() const { return frame_; }
    QPushButton* playButton() const { return playButton_; }
    QSlider* positionSlider() const { return positionSlider_; }
    QWidget* videoView() const { return videoView_; }

private:
    struct Segment {
        QUrl url;
        double start = 0;
        double length = 0;
        double framesPerSecond = 30;
    };
    class VideoView;

    void tick();
    void scheduleTick();
    void showFrameAt(double seconds);
    void updateControls();

    std::vector<Segment> segments_;
    CGSize size_;
    double duration_ = 0;
    double position_ = 0;
    bool playing_ = false;
    double lastTick_ = 0;
    std::unique_ptr<VideoDecoder> decoder_;
    int decoderSegment_ = -1;
    double decoderTime_ = -1;
    QImage frame_;
    std::shared_ptr<MainTimer> timer_;
    QWidget* videoView_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QSlider* positionSlider_ = nullptr;
    bool updatingSlider_ = false;
};
