/*
 * Turns each event of a stroke into a short paint path reaching back to the event before it,
 * generates that path's dabs and hands them to the sink before going on to the next event. A fresh
 * path is built per event, so whatever must run on along the stroke is copied into it and read
 * back afterwards. Those values start over with each stroke, while the random sources are seeded
 * once and not reset between strokes.
 */
#include "engine/brush/KivStrokeReplay.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivPaintSegment.h"
#include "engine/properties/KivProperties.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The freehand tool keeps the ending taper off until the stroke's last segment.
constexpr float kEndingNotStarted = 999999.0f;

double speedBetween(const KivStrokeRecording::Event& a, const KivStrokeRecording::Event& b) {
    const double dt = b.time - a.time;
    return dt > 0.0 ? std::hypot(b.x - a.x, b.y - a.y) / dt : 0.0;
}

}  // namespace

KivStrokeReplay::KivStrokeReplay(std::shared_ptr<const KivBrushInterface> brush, uint32_t seed, uint32_t secondSeed)
    : brush_(std::move(brush)), random_(seed), secondRandom_(secondSeed) {}

// The tilt's length is capped at 1 because both axes together can exceed it. An xTilt of 0.5 with
// yTilt 0 gives a tilt of π/4, so altitude π/4 and rotation 0; a speed of 1500 becomes velocity
// 0.5.
KivPrPoint KivStrokeReplay::brushPoint(const KivStrokeRecording::Event& event, double speed) {
    const double tilt = std::min(std::hypot(event.xTilt, event.yTilt), 1.0) * std::numbers::pi / 2.0;
    const double rotation = tilt > 0.0 ? std::atan2(event.yTilt, event.xTilt) : 0.0;
    return KivPrPointMake(event.x, event.y, event.pressure, std::min(speed / kFullVelocitySpeed, 1.0),
                          std::numbers::pi / 2.0 - tilt, rotation);
}

void KivStrokeReplay::replay(const KivStrokeRecording& recording, const Sink& sink) {
    for (const auto& stroke : recording.strokes()) replayStroke(stroke, sink);
}

void KivStrokeReplay::replayStroke(const std::vector<KivStrokeRecording::Event>& stroke, const Sink& sink) {
    if (stroke.empty() || !brush_) return;
    const auto properties = brush_->brushProperties();
    const bool second = brush_->secondStamp() && properties && properties->boolForKey(KivBrushKey::auxStampEnabled);
    const double initialSpeed = stroke.size() > 1 ? speedBetween(stroke[0], stroke[1]) : 0.0;
    const float initialDirection =
        stroke.size() > 1 ? float(std::atan2(stroke[1].y - stroke[0].y, stroke[1].x - stroke[0].x)) : 0.0f;

    float remainder = 0, remainder2 = 0, length = 0;
    KivPrPoint previous = brushPoint(stroke[0], initialSpeed);
    for (std::size_t i = 0; i < stroke.size(); ++i) {
        // The first event has none before it, so its path runs from the point to itself, with the
        // speed measured towards the second event.
        const KivPrPoint point = i == 0 ? previous : brushPoint(stroke[i], speedBetween(stroke[i - 1], stroke[i]));
        KivPaintPath path;
        path.addNode(KivPaintNode::bezierNodeWithInPoint(previous, KivPrPointInterpolate(previous, point, 0.5), point));
        path.brush = brush_;
        path.color = color;
        path.flow = flow;
        path.forceSinglePixelSpacing = forceSinglePixelSpacing;
        path.forceSingleJitterCount = forceSingleJitterCount;
        path.stylus = true;
        path.initialVelocity = float(std::min(initialSpeed / kFullVelocitySpeed, 1.0));
        path.initialDirection = initialDirection;
        path.remainder = remainder;
        path.remainder2 = remainder2;
        path.length = length;
        path.lengthWhenEndingStarted = kEndingNotStarted;
        path.generateStrokesInto(dabs_, random_, false, false);
        // The next event refills this same list, so a sink must take what it needs before
        // returning.
        sink(dabs_);
        if (second) {
            path.generateStrokesInto(secondDabs_, secondRandom_, true, false);
            sink(secondDabs_);
        }
        // Read back only after the second tip's pass, which works on the same path object.
        remainder = path.remainder;
        remainder2 = path.remainder2;
        length = path.length;
        previous = point;
    }
}
