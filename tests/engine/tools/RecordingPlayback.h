#pragma once

#include "engine/tools/KivInputEventAdapter.h"
#include "engine/tools/KivTool.h"

#include "engine/brush/KivStrokeRecording.h"

#include "platform/MediaClock.h"

#include <memory>

namespace tooltests {

// A recorded pen event as the pen reports it: a stylus touch at the event's
// point whose force gives the recorded pressure through the default pressure
// curve (a quarter of the greatest force is full pressure), tilted as recorded.
inline KivTouch penTouch(const KivStrokeRecording::Event& event, double time) {
    KivTouch touch;
    touch.identifier = 1;
    touch.type = KivTouchType::Stylus;
    touch.timestamp = time;
    touch.location = touch.preciseLocation = CGPoint{event.x, event.y};
    touch.force = event.pressure / 4.0;
    touch.maximumPossibleForce = 1.0;
    touch.forceAvailable = true;
    const auto tilt = KivInputEventAdapter::tiltFromQtTilt(event.xTilt * 90.0, event.yTilt * 90.0);
    touch.altitudeAngle = tilt.altitude;
    touch.azimuthUnitVector = CGPoint{tilt.azimuthX, tilt.azimuthY};
    return touch;
}

// Plays every stroke of the recording into the tool's touch entry points as a
// pen delivers it, each event arriving on the manual media clock at its own
// time after `start`. `afterSample` runs after each call, `afterStroke` after
// each stroke's end.
template <class AfterSample, class AfterStroke>
void playRecording(KivTool& tool, const KivStrokeRecording& recording, QObject* view, double start,
                   AfterSample&& afterSample, AfterStroke&& afterStroke) {
    for (const auto& stroke : recording.strokes()) {
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            const double time = start + stroke[i].time;
            if (time > MediaClock::now()) MediaClock::advance(time - MediaClock::now());
            const KivTouch touch = penTouch(stroke[i], time);
            const auto event = std::make_shared<KivTouchEvent>(KivTouchEvent{touch, {touch}, {}, {}});
            if (i == 0)
                tool.touchesBegan({touch}, event, view, time);
            else if (i + 1 == stroke.size())
                tool.touchesEnded({touch}, event, view, -1.0);
            else
                tool.touchesMoved({touch}, event, view, -1.0);
            afterSample();
        }
        afterStroke();
    }
}

}  // namespace tooltests
