/*
 * Drives a frame callback from a repeating Qt timer, or leaves the calling to the owner of a
 * manual link, which has no timer. An empty frame_ marks the link as invalid, and destroying the
 * link invalidates it.
 */
#include "app/canvas/MVDisplayLink.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

std::unique_ptr<MVDisplayLink> MVDisplayLink::displayLinkWithFrame(Frame frame, QScreen* screen) {
    std::unique_ptr<MVDisplayLink> link(new MVDisplayLink(std::move(frame)));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const double rate = framesPerSecondForRefreshRate(screen ? screen->refreshRate() : 0.0);
    link->timer_ = std::make_unique<QTimer>();
    link->timer_->setTimerType(Qt::PreciseTimer);
    // QTimer takes whole milliseconds, so the rate is approximate: 60 per second is 16.67 ms and
    // becomes 17, 144 per second becomes 7.
    link->timer_->setInterval(static_cast<int>(std::lround(1000.0 / rate)));
    MVDisplayLink* self = link.get();
    QObject::connect(link->timer_.get(), &QTimer::timeout, link->timer_.get(), [self] {
        // A copy: the frame may invalidate the link.
        const Frame frame = self->frame_;
        if (frame) frame();
    });
    link->timer_->start();
    return link;
}

std::unique_ptr<MVDisplayLink> MVDisplayLink::manualLinkWithFrame(Frame frame) {
    return std::unique_ptr<MVDisplayLink>(new MVDisplayLink(std::move(frame)));
}

MVDisplayLink::MVDisplayLink(Frame frame) : frame_(std::move(frame)) {}

MVDisplayLink::~MVDisplayLink() { invalidate(); }

double MVDisplayLink::framesPerSecondForRefreshRate(double refreshRate) {
    // Rates that are NaN, infinite or below 1 become 60, which keeps the division in
    // displayLinkWithFrame() finite.
    return std::isfinite(refreshRate) && refreshRate >= 1.0 ? refreshRate : 60.0;
}

void MVDisplayLink::invalidate() {
    frame_ = nullptr;
    if (timer_) timer_->stop();
}

int MVDisplayLink::intervalMilliseconds() const { return timer_ ? timer_->interval() : 0; }
