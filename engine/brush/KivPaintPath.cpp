/*
 * Walks the polyline of the nodes and places dabs along it, with jitter copies beside each one.
 * generateStrokes passes every pair of neighbouring points to generateStrokesFromPoint, which
 * starts at the distance carried over from the previous piece and stores the new leftover. Both
 * public ways of making a list share this walk: nextPlace_ tells appendDab whether to append or to
 * refill existing places. The path's length also grows with each step and is handed to the dabs,
 * so pieces must be walked in stroke order.
 */
#include "engine/brush/KivPaintPath.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivPaintSegment.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStamp.h"
#include "engine/properties/KivProperties.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The lower limit for the pressure, velocity and azimuth of a walked dab, so none of them reaches
// zero.
constexpr float kMinimumSample = 0.001f;
// Four times the largest image side.
constexpr float kMaxPieceLength = 65536.0f;


}  // namespace

std::vector<KivPrPoint> KivPaintPath::flattenedPoints() const {
    std::vector<KivPrPoint> points;
    for (const auto& node : nodes_) KivPaintSegmentFlatten(KivPaintSegmentFromNode(node.get()), points);
    return points;
}

KivPaintPath::Dabs KivPaintPath::generateStrokesWithRandomizer(KivRandom& randomizer, bool secondBrush, bool preview) {
    Dabs dabs;
    generateStrokes(dabs, randomizer, secondBrush, preview);
    return dabs;
}

void KivPaintPath::generateStrokesInto(Dabs& dabs, KivRandom& randomizer, bool secondBrush, bool preview) {
    // Starts refilling from the first place; appendDab moves the counter on.
    nextPlace_ = 0;
    generateStrokes(dabs, randomizer, secondBrush, preview);
    // Drops dabs left from a longer earlier run. If there is no brush nothing was placed, and the
    // list ends up empty.
    dabs.resize(nextPlace_);
    // Back to appending, which the other entry points rely on.
    nextPlace_ = kAppend;
}

void KivPaintPath::generateStrokes(Dabs& dabs, KivRandom& randomizer, bool secondBrush, bool preview) {
    if (!brush) return;
    if (airbrush <= 0) {
        // Must come before the cache is read below, or the pieces would use the settings of an
        // earlier brush.
        KivPaintStroke::updateCacheWithBrush(*brush, color);
        // The cache has just read the brush's settings: the pieces take theirs
        // from it rather than looking them up by name piece after piece.
        const KivPaintStrokeCache& cache = KivPaintStroke::cache();
        const PieceSettings settings = secondBrush ? PieceSettings{cache.auxSpacing, cache.auxJitterCount}
                                                   : PieceSettings{cache.spacing, cache.jitterCount};
        const std::vector<KivPrPoint> points = flattenedPoints();
        // Fewer than two points make no piece and so no dabs.
        for (std::size_t i = 1; i < points.size(); ++i)
            generateStrokesFromPoint(points[i - 1], points[i], dabs, randomizer, secondBrush, preview, settings);
        return;
    }
    // A path without nodes puts its airbrush dab at the zero point. Which tip is used depends on
    // the airbrush value, not on the secondBrush argument.
    const KivPrPoint point = nodes_.empty() ? KivPrPoint{} : nodes_.front()->anchorPoint();
    const bool second = airbrush == 2;
    if (second)
        remainder2 = 0;
    else
        remainder = 0;
    // The piece has no length and the remainder was just cleared, so the dab lands exactly on the
    // anchor. The settings are looked up by name, as the cache was not refreshed on this branch.
    generateStrokesFromPoint(point, point, dabs, randomizer, second, preview);
}

KivPaintStroke& KivPaintPath::appendDab(Dabs& dabs) {
    if (nextPlace_ == kAppend) return *dabs.emplace_back(std::make_shared<KivPaintStroke>());
    // The old places are used up: the list grows by one, and the counter stays level with its
    // size.
    if (nextPlace_ == dabs.size()) {
        ++nextPlace_;
        return *dabs.emplace_back(std::make_shared<KivPaintStroke>());
    }
    auto& slot = dabs[nextPlace_++];
    // A dab another holder still reads (a drawable's copy, a caller's list) is left to it.
    if (!slot || slot.use_count() != 1)
        slot = std::make_shared<KivPaintStroke>();
    else
        *slot = KivPaintStroke();
    return *slot;
}

void KivPaintPath::generateStrokesFromPoint(const KivPrPoint& A, const KivPrPoint& B, Dabs& dabs, KivRandom& R,
                                            bool secondBrush, bool preview) {
    const auto properties = brush ? brush->brushProperties() : nullptr;
    if (!properties) return;
    namespace K = KivBrushKey;
    const PieceSettings settings{properties->floatForKey(secondBrush ? K::auxSpacing : K::spacing),
                                 properties->integerForKey(secondBrush ? K::auxJitterCount : K::jitterCount)};
    generateStrokesFromPoint(A, B, dabs, R, secondBrush, preview, settings);
}

void KivPaintPath::generateStrokesFromPoint(const KivPrPoint& A, const KivPrPoint& B, Dabs& dabs, KivRandom& R,
                                            bool secondBrush, bool preview, const PieceSettings& settings) {
    // The brush is dereferenced unchecked; both callers return early without one.
    const std::shared_ptr<KivStamp> tip = secondBrush ? brush->secondStamp() : brush->stamp();
    if (!tip || !brush->brushProperties()) return;

    const float deltaX = float(A.x - B.x);
    const float deltaY = float(A.y - B.y);
    const float I = std::sqrt(deltaX * deltaX + deltaY * deltaY);
    // A piece with coordinates that are not finite, or far longer than any
    // canvas, places no dabs: its length could not be walked.
    if (!std::isfinite(I) || I > kMaxPieceLength) return;
    // A piece without length keeps this direction, along positive x, which avoids dividing by
    // zero. The deltas run from B to A, hence the minus signs below.
    float dx = 1.0f;
    float dy = 0.0f;
    if (I > 0.0f) {
        const float inverse = 1.0f / I;
        dx = -deltaX * inverse;
        dy = -deltaY * inverse;
    }
    // Distance from A to the next dab, left over from the previous piece.
    float w = secondBrush ? remainder2 : remainder;
    // A spacing of 0.1 on a tip of size 50 gives 5; on a tip of size 5 it gives 0.5, which is
    // raised to 1.
    const float Q = std::max(settings.spacing * tip->spacingSize(), 1.0f);
    int n = settings.jitterCount;
    if (forceSingleJitterCount) n = 1;

    const float aPressure = float(A.pressure), bPressure = float(B.pressure);
    const float aVelocity = float(A.velocity), bVelocity = float(B.velocity);
    const float aAzimuth = float(A.azimuth), bAzimuth = float(B.azimuth);
    const float direction = float(std::atan2(dy, dx));
    const bool once = airbrush >= 1;
    // Following the shorter arc keeps the rotation from sweeping the long way round when the two
    // angles lie on either side of the wrap.
    const KivAngleArc rotations = KivAngleShorterArc(A.azimuthRotation, B.azimuthRotation);
    // The tip's scatter size, the same for every dab of the piece: asked at the first.
    std::optional<CGPoint> scatterSize;

    // Room for the dabs of steps of the tip's spacing, so that the list grows once at most.
    if (!once && w <= I && !forceSinglePixelSpacing && std::isfinite(Q))
        dabs.reserve((nextPlace_ == kAppend ? dabs.size() : nextPlace_) +
                     std::size_t(std::max(n, 1)) * (std::size_t((I - std::max(w, 0.0f)) / Q) + 1));

    CGPoint P = CGPointMake(A.x + dx * double(w), A.y + dy * double(w));
    // An airbrush dab is placed whatever the distance, and the loop then ends after one round.
    while (w <= I || once) {
        // The test avoids 0/0, which would turn every interpolated value into NaN.
        const float t = (w == 0.0f && I == 0.0f) ? 0.0f : w / I;
        const float pressure = std::clamp(aPressure + (bPressure - aPressure) * t, kMinimumSample, 1.0f);
        const float velocity = std::clamp(aVelocity + (bVelocity - aVelocity) * t, kMinimumSample, 1.0f);
        float azimuth = aAzimuth + (bAzimuth - aAzimuth) * t;
        azimuth = azimuth < kMinimumSample ? kMinimumSample : std::min(azimuth, std::numbers::pi_v<float> / 2.0f);
        // Wrapped again because the arc may run past the end of the angle range.
        const float rotation = float(KivAngleWrap(double(float(rotations.at(double(t))))));

        KivPaintStroke& dab = appendDab(dabs);
        dab.setPreview(preview);
        dab.setToolFlow(flow);
        dab.setLocation(P);
        dab.setDirection(direction);
        dab.setPressure(pressure);
        dab.setVelocity(velocity);
        dab.setAzimuth(azimuth);
        dab.setAzimuthRotation(rotation);
        // The sample and the path state have to be set before the dynamics are computed, and the
        // step below in turn needs the resulting scale.
        applyPathState(dab);
        dab.addDynamicsWithBrush(*brush, R, secondBrush);

        // The dab's own scale stretches or shrinks the gap after it: a spacing of 10 at scale 0.5
        // steps 5. The minimum of 1 guarantees that the loop advances even when the scale is near
        // zero.
        const float step = std::max(float((forceSinglePixelSpacing ? 1.0f : Q) * float(dab.dynamicScale().x)), 1.0f);
        if (!scatterSize) scatterSize = tip->scatterSize();
        dab.setScatterSize(*scatterSize);
        dab.setStep(step);
        // The count includes the dab itself, so 3 adds two copies and 1 or less adds none. As the
        // list grows by one per copy, counting back by the copy number always reaches the
        // original.
        for (int copy = 1; copy < n; ++copy) {
            // The list may move as it grows: the copy is made from the dab in its place.
            const KivPaintStroke& original = *dabs[(nextPlace_ == kAppend ? dabs.size() : nextPlace_) - std::size_t(copy)];
            // The reference above points to the dab itself, not to its place, so it stays valid if
            // the list reallocates here.
            KivPaintStroke& jitter = appendDab(dabs);
            fillJitterCopy(jitter, original);
            // Each copy computes its own dynamics, which is what sets it apart from the original.
            jitter.addDynamicsWithBrush(*brush, R, secondBrush);
        }
        // Added once per step and only after the copies, so they carry the same length as their
        // original.
        length += step;
        if (once) break;
        w += step;
        P = CGPointMake(P.x + dx * double(step), P.y + dy * double(step));
    }
    float& carried = secondBrush ? remainder2 : remainder;
    // With a piece of 10, steps of 4 and a start at 1, dabs fall at 1, 5 and 9; the distance
    // reaches 13 and 3 is carried, so the next dab again lies 4 further on. A piece shorter than
    // the carried distance places nothing and only reduces it.
    carried = once ? 0.0f : w - I;
}

std::shared_ptr<KivPaintStroke> KivPaintPath::anotherStrokeFromStroke(const KivPaintStroke& stroke) const {
    auto dab = std::make_shared<KivPaintStroke>();
    fillJitterCopy(*dab, stroke);
    return dab;
}

// Copies the sample, place and step but not the dynamics, which the caller computes afterwards if
// wanted.
void KivPaintPath::fillJitterCopy(KivPaintStroke& dab, const KivPaintStroke& stroke) const {
    dab.setPreview(stroke.preview());
    dab.setLocation(stroke.location());
    dab.setDirection(stroke.direction());
    dab.setPressure(stroke.pressure());
    dab.setVelocity(stroke.velocity());
    dab.setAzimuth(stroke.azimuth());
    dab.setAzimuthRotation(stroke.azimuthRotation());
    dab.setScatterSize(stroke.scatterSize());
    dab.setStep(stroke.step());
    // Flow and path state come from the path as it is now, not from the source dab. A copy made
    // after the walk has moved on therefore gets the newer length.
    dab.setToolFlow(flow);
    applyPathState(dab);
}

void KivPaintPath::applyPathState(KivPaintStroke& dab) const {
    dab.setInitialVelocity(initialVelocity);
    dab.setInitialDirection(initialDirection);
    // The distance walked before this dab, since its own step is added later.
    dab.setCurrentLength(length);
    dab.setLengthWhenEndingStarted(lengthWhenEndingStarted);
    dab.setFullLength(fullLength);
    dab.setHardEdges(hardEdges);
    dab.setStylus(stylus);
    dab.setTouch3d(touch3d);
}
