#pragma once

#include "platform/Error.h"

#include <QString>

#include <optional>
#include <vector>

// Recorded pen input for replaying through the brush engine: the plain-text
// "anchors-stroke v1" form, one event per line (time in seconds, x and y in
// canvas pixels, pressure 0 to 1 with 0 for a hovering pen, x and y tilt from −1
// to 1 over ±90°). A stroke is a run of events with pressure above 0.
class KivStrokeRecording {
public:
    struct Event {
        double time = 0;
        double x = 0;
        double y = 0;
        double pressure = 0;
        double xTilt = 0;
        double yTilt = 0;
    };

    // Null, with the error, for text that is not a recording: a wrong first line,
    // a line that is not six numbers, a number that is not finite, times that do
    // not increase, or more events than the header announces.
    static std::optional<KivStrokeRecording> recordingWithText(const QString& text, Error* error = nullptr);
    static std::optional<KivStrokeRecording> recordingWithContentsOfFile(const QString& path, Error* error = nullptr);

    const std::vector<Event>& events() const { return events_; }
    std::vector<std::vector<Event>> strokes() const;
    double canvasWidth() const { return canvasWidth_; }
    double canvasHeight() const { return canvasHeight_; }

private:
    std::vector<Event> events_;
    double canvasWidth_ = 0;
    double canvasHeight_ = 0;
};
