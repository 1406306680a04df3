#pragma once

#include "engine/tools/KivTouch.h"

#include <QtGlobal>

#include <vector>

class QMouseEvent;
class QTabletEvent;
class QTouchEvent;

// Turns Qt's tablet, touch and mouse events into the touches the tools read.
// Positions are those Qt reports relative to the receiving view. A tablet pen
// is a stylus whose force is Qt's pressure (maximum 1) and whose altitude and
// azimuth come from Qt's x and y tilt; a touch screen gives direct touches, a
// touch pad and a mouse indirect ones.
//
// Event times are moved onto the media clock, so that sample times and "now"
// are read from one monotonic clock: the adapter keeps the smallest observed
// difference between the media clock and the event clock, so a converted time
// is never later than its arrival; a difference that grows by more than a
// second (the event clock restarted or wrapped) is taken afresh.
class KivInputEventAdapter {
public:
    // Asks Qt to deliver every tablet sample instead of merging those of one
    // frame; the program calls it at start.
    static void disableTabletEventCompression();

    KivTouch touchForTabletEvent(const QTabletEvent& event);
    KivTouch touchForMouseEvent(const QMouseEvent& event);
    // One touch per point of the event, in its order.
    std::vector<KivTouch> touchesForTouchEvent(const QTouchEvent& event);

    // The altitude (π/2 upright) and the azimuth unit vector of a pen tilted by
    // `xTilt` degrees towards the right and `yTilt` degrees towards the user.
    struct Tilt {
        double altitude;
        double azimuthX;
        double azimuthY;
    };
    static Tilt tiltFromQtTilt(double xTiltDegrees, double yTiltDegrees);

    // An event time in milliseconds moved onto the media clock (now for 0).
    double mediaTimeForEventTime(quint64 milliseconds);

private:
    bool hasOffset_ = false;
    double offset_ = 0.0;
};
