#pragma once

#include "engine/tools/KivTouch.h"
#include "engine/tools/KivTouchEvent.h"

#include "platform/CGPoint.h"

#include <QMetaType>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

// The phase of a sample within its gesture.
enum class KivEventPhase : std::uint64_t {
    Began = 0,
    Moved = 1,
    Ended = 3,  // also a revoked gesture
};

// One input sample as the tools see it: where it is on the screen and in the
// document, where it lands after snapping to the guidelines, how hard it
// presses, how a stylus is tilted and turned, when it happened, and where the
// device predicts it will go next. Screen locations are in the canvas view's
// points, document locations in document pixels, times in media-clock seconds.
//
// The class also keeps, for the whole process, the most recent sample (the
// current event) and the smoothed length of the predicted path. Main thread only.
class KivEvent {
public:
    // One predicted point: its document location and that location snapped.
    using PredictedLocation = std::pair<CGPoint, CGPoint>;

    static std::shared_ptr<KivEvent> init();

    // A new sample of `touch`, read in `view`, with a finger's drawing `offset`
    // (a screen vector); `locValue`, when given, replaces the touch's location.
    // The sample becomes the current event.
    static std::shared_ptr<KivEvent> eventForTouch(const KivTouch& touch,
                                                   const std::shared_ptr<const KivTouchEvent>& event, QObject* view,
                                                   CGPoint offset, std::optional<CGPoint> locValue = std::nullopt);
    // Builds a sample of the touch only so that it becomes the current event.
    static void updateCurrentEventWithTouch(const KivTouch& touch, const std::shared_ptr<const KivTouchEvent>& event,
                                            QObject* view);

    // Fills predictedLocations from the event's predicted touches.
    void updatePredictedDataForTouch(const KivTouch& touch, const std::shared_ptr<const KivTouchEvent>& event,
                                     QObject* view, CGPoint offset);
    // The length of the predicted path from the touch's precise location
    // through each predicted touch; 0 when nothing is predicted.
    static float predirctedDistForTouch(const KivTouch& touch, const std::shared_ptr<const KivTouchEvent>& event,
                                        QObject* view);
    // Starts the smoothing of the predicted length anew; at each gesture's start.
    static void resetPredicting();
    static float smoothedPredictedDistance();

    // A copy of the last sample built.
    static std::shared_ptr<KivEvent> currentEvent();
    static void setCurrentEvent(const std::shared_ptr<KivEvent>& event);
    // Forgets the current event, the predicted length and the test locations; for tests.
    static void resetClassState();

    // The auxiliary-tool slot of a pressed modifier: 0 shift, 1 control,
    // 2 option, 3 command, 4 none (the first pressed in that order).
    static int platformModifierKeyFlags(std::uint32_t flags);
    // Clamps `azimuth` to [min, max] and maps it linearly to [0, π/2]; 0 when min equals max.
    static float fixedAzimuthFromAzimuth(float azimuth, float minAzimuth, float maxAzimuth);
    // A synthetic sample at a document location.
    static std::shared_ptr<KivEvent> testEventWithLocation(CGPoint location, KivEventPhase phase);

    // offsetLocation becomes the document location of screenLocation + `offset`.
    void updateOffset(CGPoint offset);
    // snappedLocation becomes location snapped to the guidelines, and
    // snappedScreenLocation that point on the screen.
    void updateSnappedLocation();

    QString description() const;

    // A 0-to-1 speed of the sample on the screen; 0 when it has not moved.
    double screenVelocity() const;
    // A stylus sample (its azimuth is 0 or more; a finger's is -1).
    bool stylus() const { return azimuth_ > -0.5; }
    void setStylus(bool stylus) { storedStylus_ = stylus; }

    // Fields ------------------------------------------------------------------------------
    QObject* canvasView() const { return canvasView_.data(); }
    void setCanvasView(QObject* view) { canvasView_ = view; }
    CGPoint prevScreenLocation() const { return prevScreenLocation_; }
    // Also stamps prevTime with the current media time.
    void setPrevScreenLocation(CGPoint location);
    double prevTime() const { return prevTime_; }
    void setPrevTime(double time) { prevTime_ = time; }
    CGPoint location() const { return location_; }
    void setLocation(CGPoint location) { location_ = location; }
    CGPoint screenLocation() const { return screenLocation_; }
    void setScreenLocation(CGPoint location) { screenLocation_ = location; }
    double time() const { return time_; }
    void setTime(double time) { time_ = time; }
    CGPoint snappedLocation() const { return snappedLocation_; }
    void setSnappedLocation(CGPoint location) { snappedLocation_ = location; }
    CGPoint offsetLocation() const { return offsetLocation_; }
    void setOffsetLocation(CGPoint location) { offsetLocation_ = location; }
    const std::optional<std::vector<PredictedLocation>>& predictedLocations() const { return predictedLocations_; }
    void setPredictedLocations(std::optional<std::vector<PredictedLocation>> locations) {
        predictedLocations_ = std::move(locations);
    }
    CGPoint prevSnappedLocation() const { return prevSnappedLocation_; }
    void setPrevSnappedLocation(CGPoint location) { prevSnappedLocation_ = location; }
    CGPoint snappedScreenLocation() const { return snappedScreenLocation_; }
    void setSnappedScreenLocation(CGPoint location) { snappedScreenLocation_ = location; }
    std::uint64_t count() const { return count_; }
    void setCount(std::uint64_t count) { count_ = count; }
    KivEventPhase phase() const { return phase_; }
    void setPhase(KivEventPhase phase) { phase_ = phase; }
    double prevPressure() const { return prevPressure_; }
    void setPrevPressure(double pressure) { prevPressure_ = pressure; }
    double pressure() const { return pressure_; }
    void setPressure(double pressure) { pressure_ = pressure; }
    bool touch3d() const { return touch3d_; }
    void setTouch3d(bool touch3d) { touch3d_ = touch3d; }
    CGPoint azimuthVector() const { return azimuthVector_; }
    void setAzimuthVector(CGPoint vector) { azimuthVector_ = vector; }
    double azimuthRotation() const { return azimuthRotation_; }
    void setAzimuthRotation(double rotation) { azimuthRotation_ = rotation; }
    double azimuth() const { return azimuth_; }
    void setAzimuth(double azimuth) { azimuth_ = azimuth; }
    bool lastInGroup() const { return lastInGroup_; }
    void setLastInGroup(bool last) { lastInGroup_ = last; }
    bool predictedComing() const { return predictedComing_; }
    void setPredictedComing(bool coming) { predictedComing_ = coming; }
    const std::shared_ptr<const KivTouchEvent>& osEvent() const { return osEvent_; }
    void setOsEvent(std::shared_ptr<const KivTouchEvent> event) { osEvent_ = std::move(event); }

private:
    KivEvent() = default;

    QPointer<QObject> canvasView_;
    CGPoint prevScreenLocation_;
    double prevTime_ = 0.0;
    CGPoint location_;
    CGPoint screenLocation_;
    double time_ = 0.0;
    CGPoint snappedLocation_;
    CGPoint offsetLocation_;
    std::optional<std::vector<PredictedLocation>> predictedLocations_;
    CGPoint prevSnappedLocation_;
    CGPoint snappedScreenLocation_;
    std::uint64_t count_ = 0;
    KivEventPhase phase_ = KivEventPhase::Began;
    double prevPressure_ = 0.0;
    double pressure_ = 0.0;
    bool touch3d_ = false;
    CGPoint azimuthVector_;
    double azimuthRotation_ = 0.0;
    double azimuth_ = 0.0;
    bool lastInGroup_ = false;
    bool predictedComing_ = false;
    bool storedStylus_ = false;
    std::shared_ptr<const KivTouchEvent> osEvent_;
};

Q_DECLARE_METATYPE(std::shared_ptr<KivEvent>)
