#pragma once

#include "engine/brush/KivPaintPath.h"
#include "engine/brush/KivRandom.h"
#include "engine/brush/KivStrokeRecording.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivBrushInterface;

// Replays recorded pen input through paint paths, as a stylus would paint it:
// one straight node per recorded event, pressure, speed and tilt carried into
// the dabs, the spacing remainder and stroke length carried from path to path,
// and the random sources seeded, so a replay with the same seeds gives the same
// dabs. The sink receives the dabs of each path (main tip, then second tip).
class KivStrokeReplay {
public:
    using Dabs = KivPaintPath::Dabs;
    using Sink = std::function<void(Dabs& dabs)>;

    // The pen speed, in pixels per second, that counts as full velocity.
    static constexpr double kFullVelocitySpeed = 3000.0;

    KivStrokeReplay(std::shared_ptr<const KivBrushInterface> brush, uint32_t seed, uint32_t secondSeed);

    std::optional<Color> color;
    float flow = 1.0f;
    bool forceSinglePixelSpacing = false;
    bool forceSingleJitterCount = false;

    void replay(const KivStrokeRecording& recording, const Sink& sink);
    void replayStroke(const std::vector<KivStrokeRecording::Event>& stroke, const Sink& sink);

    // A recorded event as a brush point: pressure, altitude from the tilt (π/2
    // upright), rotation from the tilt's direction, velocity from `speed`.
    static KivPrPoint brushPoint(const KivStrokeRecording::Event& event, double speed);

private:
    std::shared_ptr<const KivBrushInterface> brush_;
    KivRandom random_;
    KivRandom secondRandom_;
    // The dabs of the last path of each tip, kept so that the next path's dabs reuse them.
    Dabs dabs_;
    Dabs secondDabs_;
};
