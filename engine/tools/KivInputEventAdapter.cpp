/*
 * Each converter builds a fresh KivTouch and fills in only what its device reports, so a mouse
 * touch keeps the default force and tilt values. All three pass the event's timestamp through
 * mediaTimeForEventTime, which updates an offset shared by every device. The times of one session
 * are therefore only comparable when a single adapter object converts them, in order of arrival.
 * The tilt conversion is plain geometry and keeps no state.
 */
#include "engine/tools/KivInputEventAdapter.h"

#include "platform/MediaClock.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

CGPoint pointFrom(const QPointF& point) {
    return CGPoint{point.x(), point.y()};
}

}  // namespace

void KivInputEventAdapter::disableTabletEventCompression() {
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
}

KivInputEventAdapter::Tilt KivInputEventAdapter::tiltFromQtTilt(double xTiltDegrees, double yTiltDegrees) {
    constexpr double pi = std::numbers::pi;
    const double xTilt = std::clamp(xTiltDegrees, -90.0, 90.0) * pi / 180.0;
    const double yTilt = std::clamp(yTiltDegrees, -90.0, 90.0) * pi / 180.0;
    double altitude = pi / 2.0;
    double azimuth = 0.0;
    // Handled apart because the tangent has no usable value at 90 degrees. When both tilts reach
    // 90, the x side decides the azimuth.
    if (std::abs(xTiltDegrees) >= 90.0 || std::abs(yTiltDegrees) >= 90.0) {
        // Lying flat: towards whichever side reached 90 degrees.
        altitude = 0.0;
        azimuth = std::abs(xTiltDegrees) >= 90.0 ? (xTilt > 0.0 ? 0.0 : pi) : (yTilt > 0.0 ? pi / 2.0 : -pi / 2.0);
    } else if (xTilt == 0.0 && yTilt == 0.0) {
        altitude = pi / 2.0;
    } else {
        // The pen's direction is (tan xTilt, tan yTilt, 1) up to its length.
        const double tx = std::tan(xTilt);
        const double ty = std::tan(yTilt);
        azimuth = std::atan2(ty, tx);
        // With x tilted 45 degrees and y upright, tx is 1 and ty is 0, so the azimuth is 0 and the
        // altitude atan(1 / 1), 45 degrees.
        altitude = std::atan(1.0 / std::hypot(tx, ty));
    }
    return Tilt{altitude, std::cos(azimuth), std::sin(azimuth)};
}

double KivInputEventAdapter::mediaTimeForEventTime(quint64 milliseconds) {
    const double now = MediaClock::now();
    if (milliseconds == 0) return now;
    const double eventTime = static_cast<double>(milliseconds) / 1000.0;
    const double offset = now - eventTime;
    // An event stamped 1000 ms that arrives at 5.020 s gives offset 4.020. One stamped 1020 ms
    // arriving at 5.025 s gives 4.005, which is smaller and replaces it. A later 4.3 counts as a
    // delivery delay and leaves 4.005 in place.
    if (!hasOffset_ || offset < offset_ || offset - offset_ > 1.0) {
        offset_ = offset;
        hasOffset_ = true;
    }
    return eventTime + offset_;
}

KivTouch KivInputEventAdapter::touchForTabletEvent(const QTabletEvent& event) {
    KivTouch touch;
    touch.type = KivTouchType::Stylus;
    touch.timestamp = mediaTimeForEventTime(event.timestamp());
    touch.location = touch.preciseLocation = pointFrom(event.position());
    touch.force = event.pressure();
    touch.maximumPossibleForce = 1.0;
    touch.forceAvailable = true;
    const Tilt tilt = tiltFromQtTilt(event.xTilt(), event.yTilt());
    touch.altitudeAngle = tilt.altitude;
    touch.azimuthUnitVector = CGPoint{tilt.azimuthX, tilt.azimuthY};
    return touch;
}

KivTouch KivInputEventAdapter::touchForMouseEvent(const QMouseEvent& event) {
    KivTouch touch;
    touch.type = KivTouchType::Indirect;
    touch.timestamp = mediaTimeForEventTime(event.timestamp());
    touch.location = touch.preciseLocation = pointFrom(event.position());
    return touch;
}

std::vector<KivTouch> KivInputEventAdapter::touchesForTouchEvent(const QTouchEvent& event) {
    const QPointingDevice* device = event.pointingDevice();
    // An event without a device counts as a direct touch and carries no force.
    const bool direct = !device || device->type() != QInputDevice::DeviceType::TouchPad;
    const bool pressure = device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
    // Converted once, so that all points of the event share exactly the same time.
    const double time = mediaTimeForEventTime(event.timestamp());
    std::vector<KivTouch> touches;
    for (const QEventPoint& point : event.points()) {
        KivTouch touch;
        touch.type = direct ? KivTouchType::Direct : KivTouchType::Indirect;
        touch.timestamp = time;
        touch.location = touch.preciseLocation = pointFrom(point.position());
        if (pressure) {
            touch.force = point.pressure();
            touch.maximumPossibleForce = 1.0;
            touch.forceAvailable = true;
        }
        const QSizeF diameters = point.ellipseDiameters();
        // Qt reports full diameters, so the longer one is halved to get a radius.
        touch.majorRadius = std::max(diameters.width(), diameters.height()) / 2.0;
        touches.push_back(touch);
    }
    return touches;
}
