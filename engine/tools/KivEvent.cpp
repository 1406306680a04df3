/*
 * Builds input samples: a touch's screen point becomes a document point through the active
 * document and is snapped, while force, contact radius and tilt become pressure and azimuth.
 * eventForTouch and testEventWithLocation both end in setCurrentEvent, which keeps a copy in state
 * shared by the whole process. That state also carries the smoothed predicted length from one
 * sample to the next, so resetPredicting must separate gestures.
 */
#include "engine/tools/KivEvent.h"

#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolSettings.h"

#include "platform/MediaClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float HalfPi = 1.5707964f;

// The two test locations let a synthetic sample find where the one before it was.
struct ClassState {
    std::shared_ptr<KivEvent> currentEvent;
    float smoothedPredictedDistance = 0.0f;
    CGPoint lastTestScreenLocation;
    CGPoint lastTestSnappedLocation;
};

// Returns a reference, so callers change the shared state in place.
ClassState& classState() {
    static ClassState state;
    return state;
}

// With no active document, screen and document coordinates are taken as the same.
CGPoint toDocument(const std::shared_ptr<KivToolDocument>& document, CGPoint screen) {
    return document ? document->convertPointToDocumentSpace(screen) : screen;
}

CGPoint fromDocument(const std::shared_ptr<KivToolDocument>& document, CGPoint point) {
    return document ? document->convertPointFromDocumentSpace(point) : point;
}

CGPoint plus(CGPoint a, CGPoint b) {
    return CGPoint{a.x + b.x, a.y + b.y};
}

float floatDistance(CGPoint a, CGPoint b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The force as a fraction of the greatest force; 0 for a device without force.
float forceFraction(const KivTouch& touch) {
    if (!(touch.maximumPossibleForce > 0.0)) return 0.0f;
    return static_cast<float>(touch.force / touch.maximumPossibleForce);
}

// Pressure from a stylus's force through the user's pressure curve.
float stylusPressure(const KivTouch& touch) {
    const float minPressure = KivToolSettings::floatForKey(KivToolSettings::PencilMinPressureKey) / 100.0f;
    const float maxPressure = KivToolSettings::floatForKey(KivToolSettings::PencilMaxPressureKey) / 100.0f;
    const float minForce = KivToolSettings::floatForKey(KivToolSettings::PencilForceForMinPressureKey) / 100.0f;
    const float maxForce = KivToolSettings::floatForKey(KivToolSettings::PencilForceForMaxPressureKey) / 100.0f;
    const float r = forceFraction(touch);
    float t = 0.0f;
    // Equal force limits would divide by zero; t then stays 0 and the result is the minimum
    // pressure.
    if (minForce != maxForce) {
        t = static_cast<float>((static_cast<double>(r) - minForce) / (static_cast<double>(maxForce) - minForce));
        t = t < 0.0f ? 0.0f : std::min(t, 1.0f);
    }
    // With pressures 0 and 100 and forces 20 and 80 in the settings, half the greatest force gives
    // t = (0.5 - 0.2) / 0.6 = 0.5 and so a pressure of 0.5.
    return minPressure + (maxPressure - minPressure) * t;
}

}  // namespace

std::shared_ptr<KivEvent> KivEvent::init() {
    return std::shared_ptr<KivEvent>(new KivEvent());
}

std::shared_ptr<KivEvent> KivEvent::eventForTouch(const KivTouch& touch,
                                                  const std::shared_ptr<const KivTouchEvent>& event, QObject* view,
                                                  CGPoint offset, std::optional<CGPoint> locValue) {
    const auto document = KivToolDocument::active();
    auto sample = init();
    sample->osEvent_ = event;
    sample->canvasView_ = view;
    sample->time_ = touch.timestamp;
    sample->prevTime_ = sample->time_;

    const CGPoint screen = locValue ? *locValue : touch.preciseLocation;
    sample->offsetLocation_ = toDocument(document, plus(screen, offset));
    // A stylus draws at its tip, so the offset moves location_ for other touches alone;
    // offsetLocation_ includes it for both.
    sample->location_ = touch.type == KivTouchType::Stylus ? toDocument(document, screen) : sample->offsetLocation_;
    sample->snappedLocation_ = sample->location_;
    // Needs location_ to be set already, and fills the snapped screen point too.
    sample->updateSnappedLocation();
    sample->screenLocation_ = screen;
    sample->setPrevScreenLocation(screen);
    sample->count_ = 0;
    sample->lastInGroup_ = true;

    if (touch.type == KivTouchType::Stylus) {
        sample->pressure_ = stylusPressure(touch);
        // With limits 0 and π/2 the mapping changes nothing but out-of-range angles, and the
        // result is never negative, which is what makes stylus() true.
        sample->azimuth_ = fixedAzimuthFromAzimuth(static_cast<float>(touch.altitudeAngle), 0.0f, HalfPi);
        sample->storedStylus_ = true;
        sample->azimuthVector_ = touch.azimuthUnitVector;
        // The barrel's direction as a rotation of the canvas's up, in [-π, π).
        const double rotation = std::atan2(-sample->azimuthVector_.x, sample->azimuthVector_.y);
        const double angle = document ? document->canvasAngle() : 0.0f;
        // fmod keeps the sign of its first argument, so a negative remainder is raised by a full
        // turn. Adding π before and removing it after centres the range on 0: a difference of 3π/2
        // becomes 5π/2, then π/2, and ends as -π/2.
        double q = std::fmod(rotation - angle + std::numbers::pi, 2.0 * std::numbers::pi);
        if (q < 0.0) q += 2.0 * std::numbers::pi;
        sample->azimuthRotation_ = q - std::numbers::pi;
    } else {
        if (touch.forceAvailable) {
            // Half the greatest force already gives full pressure.
            sample->pressure_ = std::min(2.0f * forceFraction(touch), 1.0f);
            sample->touch3d_ = KivToolSettings::boolForKey(KivToolSettings::ThreeDTouchPressureKey);
        } else {
            const float radius = static_cast<float>(touch.majorRadius);
            // Without force the contact radius stands in for it: 20 or less gives 0, 40 gives 0.5,
            // and 60 or more gives 1.
            sample->pressure_ = radius < 20.0f ? 0.0f : (std::min(radius, 60.0f) - 20.0f) / 40.0f;
        }
        // stylus() tests this value, not storedStylus_, so -1 is what marks the sample as a
        // finger's.
        sample->azimuth_ = -1.0;
        sample->azimuthVector_ = CGPointZero;
        sample->azimuthRotation_ = 0.0;
    }
    // The current event is a separate copy, so later changes to the returned sample do not reach
    // it.
    setCurrentEvent(sample);
    return sample;
}

void KivEvent::updateCurrentEventWithTouch(const KivTouch& touch, const std::shared_ptr<const KivTouchEvent>& event,
                                           QObject* view) {
    eventForTouch(touch, event, view, CGPointZero);
}

float KivEvent::predirctedDistForTouch(const KivTouch& touch, const std::shared_ptr<const KivTouchEvent>& event,
                                       QObject* view) {
    (void)view;
    if (!event) return 0.0f;
    float distance = 0.0f;
    // Sums straight segments: from (0, 0) through (3, 4) to (3, 10) the length is 5 + 6 = 11.
    CGPoint previous = touch.preciseLocation;
    for (const KivTouch& predicted : event->predictedTouches) {
        distance += floatDistance(previous, predicted.preciseLocation);
        previous = predicted.preciseLocation;
    }
    return distance;
}

void KivEvent::updatePredictedDataForTouch(const KivTouch& touch, const std::shared_ptr<const KivTouchEvent>& event,
                                           QObject* view, CGPoint offset) {
    float distance = predirctedDistForTouch(touch, event, view);
    // Leaving here keeps both the earlier predicted locations and the smoothed length as they
    // were.
    if (distance == 0.0f || !event || event->predictedTouches.empty()) return;

    // The limit grows by 3 % of the excess per sample and drops at once.
    float& smoothed = classState().smoothedPredictedDistance;
    // From a smoothed 10, a new length of 20 gives 10.3, while a new length of 5 is taken as it
    // is.
    if (distance > smoothed)
        distance = static_cast<float>(smoothed + 0.03 * (static_cast<double>(distance) - smoothed));
    // The capped value is what gets stored, so growth never starts from more than 20.
    const float limit = std::min(distance, 20.0f);
    smoothed = limit;

    const auto document = KivToolDocument::active();
    float walked = 0.0f;
    CGPoint walkPoint = touch.location;
    std::vector<PredictedLocation> locations;
    for (const KivTouch& predicted : event->predictedTouches) {
        const CGPoint p = plus(predicted.preciseLocation, offset);
        const CGPoint documentPoint = toDocument(document, p);
        const CGPoint snapped = document ? document->snappedLocation(documentPoint) : documentPoint;
        const float step = floatDistance(walkPoint, p);
        // A point is kept when the middle of its step lies within the limit. With a limit of 10
        // and steps of 6 the middles are at 3, 9 and 15, so two points stay. The walk never
        // shortens, so the kept points are always the first ones.
        if (walked + step / 2.0f < limit) locations.emplace_back(documentPoint, snapped);
        walked += step;
        walkPoint = p;
    }
    // A path that hardly moves leaves the old prediction in place; otherwise the new list replaces
    // it, even when empty.
    if (walked >= 0.01f) predictedLocations_ = std::move(locations);
}

void KivEvent::resetPredicting() {
    classState().smoothedPredictedDistance = 0.0f;
}

float KivEvent::smoothedPredictedDistance() {
    return classState().smoothedPredictedDistance;
}

std::shared_ptr<KivEvent> KivEvent::currentEvent() {
    return classState().currentEvent;
}

void KivEvent::setCurrentEvent(const std::shared_ptr<KivEvent>& event) {
    // Null does not clear the current event; resetClassState does that.
    if (!event) return;
    // Copied field by field, so a field not listed here has its default value in the current
    // event.
    auto copy = init();
    copy->time_ = event->time_;
    copy->prevTime_ = event->prevTime_;
    copy->location_ = event->location_;
    copy->snappedLocation_ = event->snappedLocation_;
    copy->prevSnappedLocation_ = event->prevSnappedLocation_;
    copy->screenLocation_ = event->screenLocation_;
    copy->snappedScreenLocation_ = event->snappedScreenLocation_;
    copy->setPrevScreenLocation(event->prevScreenLocation_);
    copy->count_ = event->count_;
    copy->phase_ = event->phase_;
    copy->pressure_ = event->pressure_;
    copy->prevPressure_ = event->prevPressure_;
    copy->azimuthVector_ = event->azimuthVector_;
    copy->azimuthRotation_ = event->azimuthRotation_;
    copy->azimuth_ = event->azimuth_;
    copy->lastInGroup_ = event->lastInGroup_;
    copy->osEvent_ = event->osEvent_;
    copy->canvasView_ = event->canvasView_;
    copy->predictedComing_ = event->predictedComing_;
    classState().currentEvent = std::move(copy);
}

void KivEvent::resetClassState() {
    classState() = ClassState{};
}

int KivEvent::platformModifierKeyFlags(std::uint32_t flags) {
    // The tests run in order of priority: 0x120000 holds both the first and the last bit and gives
    // 0.
    if (flags & 0x20000u) return 0;
    if (flags & 0x40000u) return 1;
    if (flags & 0x80000u) return 2;
    if (flags & 0x100000u) return 3;
    return 4;
}

float KivEvent::fixedAzimuthFromAzimuth(float azimuth, float minAzimuth, float maxAzimuth) {
    if (minAzimuth == maxAzimuth) return 0.0f;
    // std::clamp needs its limits in order, so they are sorted here, while the mapping below keeps
    // their direction. For 3 between a minimum of 4 and a maximum of 2, (3 - 4) / (2 - 4) = 0.5
    // gives π/4.
    const double clamped = std::clamp(static_cast<double>(azimuth), static_cast<double>(std::min(minAzimuth, maxAzimuth)),
                                      static_cast<double>(std::max(minAzimuth, maxAzimuth)));
    return static_cast<float>((clamped - minAzimuth) / (static_cast<double>(maxAzimuth) - minAzimuth) *
                              (std::numbers::pi / 2.0));
}

std::shared_ptr<KivEvent> KivEvent::testEventWithLocation(CGPoint location, KivEventPhase phase) {
    const auto document = KivToolDocument::active();
    ClassState& state = classState();
    auto sample = init();
    sample->canvasView_ = document ? document->canvasView() : nullptr;
    sample->time_ = MediaClock::now();
    sample->prevTime_ = sample->time_;
    sample->offsetLocation_ = sample->location_ = sample->snappedLocation_ = location;
    sample->updateSnappedLocation();
    // Runs opposite to eventForTouch, from document to screen. Writing the field directly avoids
    // the setter's time stamp, so prevTime_ stays equal to time_ and screenVelocity uses its
    // distance / 100 branch.
    sample->screenLocation_ = sample->prevScreenLocation_ = fromDocument(document, location);
    // A later phase continues from the last test sample, so this must read the shared locations
    // before they are overwritten below.
    if (phase != KivEventPhase::Began) {
        sample->prevScreenLocation_ = state.lastTestScreenLocation;
        sample->prevSnappedLocation_ = state.lastTestSnappedLocation;
    }
    state.lastTestScreenLocation = sample->screenLocation_;
    state.lastTestSnappedLocation = sample->snappedLocation_;
    sample->count_ = 0;
    sample->phase_ = phase;
    sample->lastInGroup_ = true;
    sample->pressure_ = 1.0;
    sample->azimuth_ = -1.0;
    sample->azimuthVector_ = CGPointZero;
    sample->azimuthRotation_ = 0.0;
    setCurrentEvent(sample);
    return sample;
}

void KivEvent::updateOffset(CGPoint offset) {
    // Starts from the stored screen point, so a second call replaces the offset instead of adding
    // to it.
    offsetLocation_ = toDocument(KivToolDocument::active(), plus(screenLocation_, offset));
}

void KivEvent::updateSnappedLocation() {
    const auto document = KivToolDocument::active();
    snappedLocation_ = document ? document->snappedLocation(location_) : location_;
    // Derived from the snapped point, so it has to come after the line above.
    snappedScreenLocation_ = fromDocument(document, snappedLocation_);
}

QString KivEvent::description() const {
    return QStringLiteral("KivEvent location:%1 %2 screenLocation:%3 %4 prevScreenLocation:%5 %6")
        .arg(location_.x, 0, 'f', 1)
        .arg(location_.y, 0, 'f', 1)
        .arg(screenLocation_.x, 0, 'f', 1)
        .arg(screenLocation_.y, 0, 'f', 1)
        .arg(prevScreenLocation_.x, 0, 'f', 1)
        .arg(prevScreenLocation_.y, 0, 'f', 1);
}

double KivEvent::screenVelocity() const {
    const float distance = floatDistance(screenLocation_, prevScreenLocation_);
    // A sample that has not moved has no speed.
    if (distance == 0.0f) return 0.0;
    // If time has not advanced since the previous location, dividing by the difference would give
    // an infinite or negative speed, so the distance alone decides.
    const double speed = time_ > prevTime_ ? distance / (time_ - prevTime_) : distance / 100.0;
    // 100 points in 0.1 s make 1000 points a second and a result of 0.7; from about 1429 points a
    // second it stays at 1.
    return std::clamp(speed * 0.0007, 0.0, 1.0);
}

void KivEvent::setPrevScreenLocation(CGPoint location) {
    prevScreenLocation_ = location;
    // A caller that wants another previous time has to call setPrevTime after this.
    prevTime_ = MediaClock::now();
}
