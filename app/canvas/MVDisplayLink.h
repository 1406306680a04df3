#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QScreen;
class QTimer;

// Calls a frame once per refresh of the screen: a precise Qt timer at the
// screen's refresh rate (60 per second when the screen reports none), running
// on the main thread's event loop from creation until invalidate().
class MVDisplayLink {
public:
    using Frame = std::function<void()>;

    // A link firing at the screen's rate (the primary screen when null).
    static std::unique_ptr<MVDisplayLink> displayLinkWithFrame(Frame frame, QScreen* screen = nullptr);
    // A link that never fires by itself; whoever owns it calls the frame.
    static std::unique_ptr<MVDisplayLink> manualLinkWithFrame(Frame frame);
    ~MVDisplayLink();
    MVDisplayLink(const MVDisplayLink&) = delete;
    MVDisplayLink& operator=(const MVDisplayLink&) = delete;

    // Frames per second of a screen refresh rate as Qt reports it.
    static double framesPerSecondForRefreshRate(double refreshRate);

    void invalidate();
    bool isValid() const { return static_cast<bool>(frame_); }
    // The time between frames in milliseconds; 0 for a manual link.
    int intervalMilliseconds() const;

private:
    explicit MVDisplayLink(Frame frame);

    Frame frame_;
    std::unique_ptr<QTimer> timer_;
};
