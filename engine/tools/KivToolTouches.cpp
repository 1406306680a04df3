// The touch pipeline of the tool base: which touch drives a gesture, which
// samples are handed on now, kept for later or expanded from the device's
// coalesced samples, and the predicted continuation.

#include "engine/tools/KivTool.h"

#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivToolSettings.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivStamp.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorageManager.h"

#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples of a move batch closer than this to the last kept one are left out.
constexpr float CoalescedThinningDistance = 5.0f;
// A sample this much older than its arrival is kept for the next batch.
constexpr double LateSampleAge = 0.05;
// How often a gesture held back behind compositing tries to start.
constexpr double HeldTouchRetryInterval = 1.0 / 120.0;
// The largest tip painted ahead of the pen, by device memory.
constexpr float PredictingSizeLimit3GB = 100.1f;
// Compared with <= in usePredicting, so on such a device a tip of 50 is still predicted and one of
// 51 is not.
constexpr float PredictingSizeLimit2GB = 50.1f;

float floatDistance(CGPoint a, CGPoint b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

CGPoint minus(CGPoint a, CGPoint b) {
    return CGPoint{a.x - b.x, a.y - b.y};
}

CGPoint plus(CGPoint a, CGPoint b) {
    return CGPoint{a.x + b.x, a.y + b.y};
}

// An exact comparison with no tolerance: touchesMoved2 drops only samples that did not move at
// all.
bool samePoint(CGPoint a, CGPoint b) {
    return a.x == b.x && a.y == b.y;
}

// The screen vector (X, -Y) of two integer settings.
CGPoint offsetFromSettings(const QString& xKey, const QString& yKey) {
    // Fractions are cut towards zero, so 80.9 becomes 80 and -3.7 becomes -3. With the default
    // eyedropper settings of 0 and 80 the result is (0, -80).
    const double x = std::trunc(KivToolSettings::doubleForKey(xKey));
    const double y = std::trunc(KivToolSettings::doubleForKey(yKey));
    return CGPoint{x, -y};
}

// The stroke-end dynamics that need the end of the stroke, which a batch of
// expanded samples would reach too late.
bool dependsOnStrokeEnd(const KivProperties& brush, const QString& dynamics, const QString& stylusDynamics) {
    // Both parts have to hold; one of these modes without the stylus setting at 1 does not count.
    const qint64 mode = brush.integerForKey(dynamics);
    return (mode == 4 || mode == 5) && brush.integerForKey(stylusDynamics) == 1;
}

}  // namespace

// Offsets -----------------------------------------------------------------------------------------

CGPoint KivTool::IOSDrawingOffset(KivTouchType type) {
    if (type != KivTouchType::Direct || !KivToolSettings::boolForKey(KivToolSettings::DrawingOffsetKey))
        return CGPointZero;
    return offsetFromSettings(KivToolSettings::DrawingOffsetXKey, KivToolSettings::DrawingOffsetYKey);
}

CGPoint KivTool::IOSEyedropperOffset() const {
    const CGPoint eyedropper =
        offsetFromSettings(KivToolSettings::EyedropperOffsetXKey, KivToolSettings::EyedropperOffsetYKey);
    // Decided by the touch type of the current event. A finger falls back to the drawing offset
    // when the eyedropper's own is switched off, and that is zero too when its switch is off; a
    // pen has no such fallback.
    switch (eventTouchType_) {
    case KivTouchType::Indirect:
        return CGPointZero;
    case KivTouchType::Stylus:
        return KivToolSettings::boolForKey(KivToolSettings::EyedropperPencilOffsetKey) ? eyedropper : CGPointZero;
    case KivTouchType::Direct:
        break;
    }
    if (KivToolSettings::boolForKey(KivToolSettings::EyedropperOffsetKey)) return eyedropper;
    return IOSDrawingOffset(KivTouchType::Direct);
}

float KivTool::dragScreenDistanceWithEvent(const KivEvent& event) const {
    // The initial event exists from touchesBegan to the end of the gesture, so outside a gesture
    // the distance is 0.
    if (!initialEvent_) return 0.0f;
    return floatDistance(initialEvent_->screenLocation(), event.screenLocation());
}

// Touch identity ----------------------------------------------------------------------------------

bool KivTool::containsPrimaryTouch(const Touches& touches) const {
    if (!primaryTouch_) return false;
    return std::any_of(touches.begin(), touches.end(),
                       [this](const KivTouch& touch) { return touch.identifier == primaryTouch_->identifier; });
}

// Finds the newest state of the touch that drives the gesture: first in the list handed over, then
// in the event, and last the copy kept from before. It reads primaryTouch_ unchecked, so callers
// make sure that one is set.
KivTouch KivTool::currentPrimaryTouch(const Touches& touches, const TouchEventPointer& event) const {
    for (const KivTouch& touch : touches)
        if (touch.identifier == primaryTouch_->identifier) return touch;
    if (event) {
        const auto samples = event->coalescedTouchesForTouch(*primaryTouch_);
        // The event's own touch is preferred when it is the same finger; otherwise the newest
        // coalesced sample stands for it.
        if (!samples.empty()) return event->touch.identifier == primaryTouch_->identifier ? event->touch : samples.back();
    }
    return *primaryTouch_;
}

// Gestures held back behind compositing -----------------------------------------------------------

bool KivTool::holdTouchCall(HeldTouchCall call) {
    // Once a begin waits, later calls join the queue whatever the canvas is doing, which keeps
    // them in order. With an empty queue, false tells the caller that the call was not taken.
    if (heldTouchCalls_.empty()) {
        // Only a begin starts a held gesture, and only when the canvas compositing or
        // drawing a frame refuses it: that work ends by itself within a few turns.
        const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
        const bool canvasBusy = (processing.isProcessing() || processing.isDisplaying()) && !processing.isDisabled() &&
                                !processing.hasToolGestureStarted() && !processing.hasControlGestureStarted() &&
                                !processing.isCanvasMoving();
        if (call.kind != HeldTouchCall::Kind::Began || !canvasBusy) return false;
    }
    heldTouchCalls_.push_back(std::move(call));
    scheduleHeldTouchReplay();
    return true;
}

// Moves and ends pass through here first. True means the call now waits in the queue and the
// caller has to return; false means nothing is waiting, perhaps because the queue has just been
// played, and the caller handles the call itself.
bool KivTool::heldBehindEarlierCalls(HeldTouchCall call) {
    replayHeldTouchCalls();
    if (heldTouchCalls_.empty()) return false;
    holdTouchCall(std::move(call));
    return true;
}

void KivTool::scheduleHeldTouchReplay() {
    // One timer serves the whole queue, so a burst of held moves does not start one each.
    if (heldTouchTimer_ && heldTouchTimer_->isValid()) return;
    // A weak pointer, so that a waiting timer does not keep the tool alive; once the tool is gone
    // the callback returns and nothing is scheduled again.
    const std::weak_ptr<KivPresetItem> weak = weak_from_this();
    heldTouchTimer_ = MainTimer::scheduledTimer(HeldTouchRetryInterval, [weak] {
        const auto tool = std::static_pointer_cast<KivTool>(weak.lock());
        if (!tool) return;
        // Let go before the replay, so that the timer that has just fired cannot stop
        // scheduleHeldTouchReplay from setting the next one.
        tool->heldTouchTimer_.reset();
        tool->replayHeldTouchCalls();
        if (!tool->heldTouchCalls_.empty()) tool->scheduleHeldTouchReplay();
    });
}

bool KivTool::mayStartGesture() const {
    const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    // Tools that only move the view are held to a different condition than tools that work on the
    // image.
    return movesViewOnly() ? processing.canStartViewGesture() : processing.canStartNewGesture();
}

void KivTool::replayHeldTouchCalls() {
    if (heldTouchCalls_.empty() || !mayStartGesture()) return;
    // The queue is emptied before anything is played, because the handlers called below look at it
    // themselves and would queue their calls again instead of running them. If a begin is refused
    // once more, it goes back into the queue and the calls after it line up behind it.
    const std::vector<HeldTouchCall> calls = std::move(heldTouchCalls_);
    heldTouchCalls_.clear();
    if (heldTouchTimer_) heldTouchTimer_->invalidate();
    heldTouchTimer_.reset();
    // Played as they came, with their own times, so the timing filters see what the device saw.
    for (const HeldTouchCall& call : calls) {
        switch (call.kind) {
        case HeldTouchCall::Kind::Began:
            touchesBegan(call.touches, call.event, call.canvasView, call.time, call.locValue);
            break;
        case HeldTouchCall::Kind::Moved:
            touchesMoved(call.touches, call.event, call.canvasView, call.time, call.locValue);
            break;
        case HeldTouchCall::Kind::Ended:
            touchesEnded(call.touches, call.event, call.canvasView, call.time, call.locValue);
            break;
        }
    }
}

// Begin ---------------------------------------------------------------------------------------------

void KivTool::touchesBegan(const Touches& touches, const TouchEventPointer& event, QObject* canvasView, double time,
                           std::optional<CGPoint> locValue) {
    // Older held calls go first; if they still cannot run, this begin has to wait behind them.
    replayHeldTouchCalls();
    KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    if (!heldTouchCalls_.empty() || !mayStartGesture()) {
        // A begin's own time is taken now, so that its replay keeps it.
        const double beganTime = time > 0.0 ? time : MediaClock::now();
        holdTouchCall({HeldTouchCall::Kind::Began, touches, event, canvasView, beganTime, locValue});
        return;
    }
    eventsSinceActivate_ = true;
    // Once the layer error has been shown, further begins are ignored while the flag is set,
    // without asking for the alert again.
    if (layerErrorDisplayed_) return;
    if (showlayerErrorAlertIfNecessary()) {
        layerErrorDisplayed_ = true;
        return;
    }
    // A gesture starts with a single finger; a begin with more touches down leaves the primary
    // touch and the gesture state as they are.
    if (!event || touches.empty() || event->allTouchesCount() > 1) return;

    primaryTouch_ = touches.front();
    auto began = KivEvent::eventForTouch(*primaryTouch_, event, canvasView, eventOffsetInScreenSpace(), locValue);
    // The first sample is its own predecessor, so it has no travel and no change of pressure.
    began->setPrevScreenLocation(began->screenLocation());
    began->setPrevSnappedLocation(began->snappedLocation());
    began->setPrevPressure(began->pressure());
    began->setPhase(KivEventPhase::Began);
    KivEvent::resetPredicting();
    began->setPrevTime(time);

    updateHelpersInitialLocations();
    const CGPoint screen = began->screenLocation();
    if (const auto helper = nearestMovabletHelperAtScreenLocation(screen)) {
        const bool touched = helper->isTouchedAtScreenLocation(screen);
        // A helper that receives all events is taken even when the finger misses it, and then
        // jumps to the finger. Its start location is recorded after that jump, so later moves are
        // measured from there.
        if (touched || helper->receiveAllEvents()) {
            if (!touched) helper->setLocationInViewSpace(screen);
            draggedHelper_ = helper;
            draggedHelperInitialViewLocation_ = helper->locationInViewSpace();
        }
    }

    processing.toolGestureStarted();
    gestureStarted_ = true;
    primaryTouchEnded_ = false;
    moved_ = false;
    cancelled_ = false;
    // Set before the tool's begin runs, so that dragScreenDistanceWithEvent already measures from
    // this sample inside it.
    initialEvent_ = began;

    if (draggedHelper_) {
        draggedHelper_->setSnapToGuidelines(true);
        beginHelper(*draggedHelper_);
    } else {
        // The filters in touchesMoved measure a sample's age from this time. The counters and the
        // store are reset before the tool begins, so nothing of the last stroke leaks into this
        // one.
        firstEventTime_ = time > 0.0 ? time : event->touch.timestamp;
        moveEventIndex_ = 0;
        storedCoalescedEvents_.clear();
        prevEventDropped_ = false;
        beginWithEvent(began);
    }
    // touchesMoved2 does nothing without a previous event; from here on moves are accepted.
    previousEvent_ = began;
}

// Move ------------------------------------------------------------------------------------------------

void KivTool::touchesMoved(const Touches& touches, const TouchEventPointer& event, QObject* canvasView, double time,
                           std::optional<CGPoint> locValue) {
    if (heldBehindEarlierCalls({HeldTouchCall::Kind::Moved, touches, event, canvasView, time, locValue})) return;
    // The last test also guarantees that the list is not empty, which the front() below relies on.
    if (!gestureStarted_ || primaryTouchEnded_ || !event || !containsPrimaryTouch(touches)) return;

    const KivTouch& any = touches.front();
    const double t = time > 0.0 ? time : event->touch.timestamp;
    const double now = MediaClock::now();
    const double age = t - firstEventTime_;
    const double rate = MainScreen::maximumFramesPerSecond();
    // At 60 frames per second this is 1/29 s, about 34 ms, and the shorter limit below is 1/62 s,
    // about 16 ms; at 120 they are about 17 and 8 ms. The formula needs a rate above 2.
    const double provisionalPeriod = 1.0 / (rate / 2.0 - 1.0);

    if (age < 1.0 / (rate + 2.0)) {
        // Too early: the device's first samples of a touch are not yet settled.
        prevEventDropped_ = true;
        storeCoalescedTouchesFromEvent(event, canvasView);
        return;
    }
    if (age < provisionalPeriod && any.type == KivTouchType::Stylus &&
        (any.force == 1.0 / 3.0 || any.force == 0.0)) {
        // The pen's provisional force, which the device corrects a moment later.
        prevEventDropped_ = true;
        storeCoalescedTouchesFromEvent(event, canvasView);
        return;
    }
    // A sample taken at 0.20 s and handled at 0.26 s is 60 ms old and waits. A location given by
    // the caller is exempt and goes on at once.
    if (age >= provisionalPeriod && !locValue && now - t > LateSampleAge) {
        // Late: drawn with the next batch rather than one by one.
        storeCoalescedTouchesFromEvent(event, canvasView);
        return;
    }

    if (useCoalescingForTouches(touches) && !locValue) {
        const auto coalesced = event->coalescedTouchesForTouch(*primaryTouch_);
        if (coalesced.empty()) return;
        // The first batch after a dropped sample is only stored as well, so that the next one
        // expands them together. The flag is cleared here, so this delays by one batch and not for
        // good.
        if (prevEventDropped_) {
            prevEventDropped_ = false;
            storeCoalescedTouchesFromEvent(event, canvasView);
            return;
        }
        storeCoalescedTouchesFromEvent(event, canvasView);
        for (const auto& sample : kivEventsFromStoredCoalescedEventsInCanvas(canvasView)) {
            const bool predicted = sample->predictedLocations() && !sample->predictedLocations()->empty();
            // Set before the real sample is handed on, so the tool can already tell that a
            // prediction follows.
            sample->setPredictedComing(predicted);
            touchesMoved2(sample);
            // The prediction comes after the real sample, because it overwrites the locations in
            // the same event object.
            if (predicted) touchesPredictedMoved2(sample);
        }
        // The expansion leaves the store as it was, so it is emptied here; otherwise the next
        // batch would draw these samples again.
        storedCoalescedEvents_.clear();
        ++moveEventIndex_;
        return;
    }

    // Samples kept back by the filters come first, so none is lost.
    if (!locValue) moveWithStoredSamples(canvasView);

    const CGPoint offset = eventOffsetInScreenSpace();
    // Looked up again because the stored primary touch is still the one from the begin.
    const KivTouch primary = currentPrimaryTouch(touches, event);
    auto sample = KivEvent::eventForTouch(primary, event, canvasView, offset, locValue);
    // A sample from the device stands alone and closes its group; one with a given location does
    // not, and gets no prediction either.
    sample->setLastInGroup(!locValue);
    sample->setPhase(KivEventPhase::Moved);
    if (usePredicting()) sample->updatePredictedDataForTouch(primary, event, canvasView, offset);
    const bool predicted = sample->predictedLocations() && !sample->predictedLocations()->empty();
    sample->setPredictedComing(!locValue && predicted);
    touchesMoved2(sample);
    drawDistance_ += static_cast<float>(std::abs(sample->screenLocation().x - sample->prevScreenLocation().x));
    if (!locValue && predicted) touchesPredictedMoved2(sample);
    ++moveEventIndex_;
}

// Plays what the filters kept back as ordinary moves. touchesMoved calls it before a single live
// sample and touchesEnded before the stroke closes, so the order of the samples is kept.
void KivTool::moveWithStoredSamples(QObject* canvasView) {
    if (storedCoalescedEvents_.empty()) return;
    const auto samples = kivEventsFromStoredCoalescedEventsInCanvas(canvasView);
    storedCoalescedEvents_.clear();
    prevEventDropped_ = false;
    for (const auto& sample : samples) {
        // Their predictions are stale by now.
        sample->setPredictedLocations(std::nullopt);
        // The live sample or the end of the stroke still follows, so none of these closes the
        // group.
        sample->setLastInGroup(false);
        touchesMoved2(sample);
    }
}

void KivTool::storeCoalescedTouchesFromEvent(const TouchEventPointer& event, QObject* canvasView) {
    if (!event || !primaryTouch_) return;
    const auto coalesced = event->coalescedTouchesForTouch(*primaryTouch_);
    if (coalesced.empty()) return;
    // The event is stored beside each touch, because building the sample later needs the event it
    // came with.
    for (const KivTouch& touch : coalesced) storedCoalescedEvents_.emplace_back(event, touch);
    // The airbrush keeps following the finger while its samples are held back.
    KivEvent::updateCurrentEventWithTouch(coalesced.back(), event, canvasView);
}

// Thins the stored samples, builds an event from each one kept and smooths the pressures over the
// batch. The store itself is left alone; emptying it is up to the caller.
std::vector<std::shared_ptr<KivEvent>> KivTool::kivEventsFromStoredCoalescedEventsInCanvas(QObject* canvasView) {
    std::vector<std::shared_ptr<KivEvent>> samples;
    if (storedCoalescedEvents_.empty()) return samples;

    // These are pointers into the store, so the store must not change before this method returns.
    // The first sample is kept in every case.
    std::vector<const std::pair<TouchEventPointer, KivTouch>*> kept{&storedCoalescedEvents_.front()};
    for (std::size_t i = 1; i < storedCoalescedEvents_.size(); ++i) {
        const auto& pair = storedCoalescedEvents_[i];
        // Measured from the last kept sample and not from the neighbour, so slow movement still
        // adds up: at x = 0, 3, 6 and 12 the samples 0, 6 and 12 are kept.
        if (floatDistance(pair.second.preciseLocation, kept.back()->second.preciseLocation) >
            CoalescedThinningDistance)
            kept.push_back(&pair);
    }

    const CGPoint offset = eventOffsetInScreenSpace();
    const bool predicting = usePredicting();
    const std::size_t n = kept.size();
    const auto sampleOf = [&](const std::pair<TouchEventPointer, KivTouch>& pair) {
        return KivEvent::eventForTouch(pair.second, pair.first, canvasView, offset);
    };
    std::shared_ptr<KivEvent> first;
    std::shared_ptr<KivEvent> last;
    // Built apart from the samples below, so that overwriting the pressure of those does not alter
    // the two ends of the ramp. A single sample keeps its own pressure.
    if (n > 1) {
        first = sampleOf(*kept.front());
        last = sampleOf(*kept.back());
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& pair = *kept[i];
        auto sample = sampleOf(pair);
        // Only the newest sample is continued; predictions from earlier ones would lie under real
        // samples of the same batch.
        if (i == n - 1 && predicting && primaryTouch_) {
            const KivTouch predictedFrom =
                pair.first->touch.identifier == primaryTouch_->identifier ? pair.first->touch : pair.second;
            sample->updatePredictedDataForTouch(predictedFrom, pair.first, canvasView, offset);
        }
        sample->setLastInGroup(i == n - 1);
        sample->setPhase(KivEventPhase::Moved);
        // The position runs from 1/n to 1, so with four samples it is 0.25, 0.5, 0.75 and 1, and
        // the last one keeps its own pressure up to the cap of 1.
        if (n > 1) fixCoalescedEvent(*sample, *first, *last, static_cast<float>(i + 1) / static_cast<float>(n));
        samples.push_back(std::move(sample));
    }
    // Building the first and last again made them current; the newest sample is.
    KivEvent::setCurrentEvent(samples.back());
    return samples;
}

void KivTool::fixCoalescedEvent(KivEvent& event, const KivEvent& first, const KivEvent& last, float position) const {
    // Replaces the measured pressure by a straight ramp. From 0.2 to 0.6 over four samples it
    // gives 0.3, 0.4, 0.5 and 0.6; in the first batch of a gesture the ramp starts at 0 and gives
    // 0.15, 0.3, 0.45 and 0.6.
    const float a = moveEventIndex_ == 0 ? 0.0f : static_cast<float>(first.pressure());
    const float b = static_cast<float>(last.pressure());
    event.setPressure(std::min(a + (b - a) * position, 1.0f));
}

// The one way by which real samples reach the tool: it links the sample to the one before, then
// hands it to the dragged helper or to the tool.
void KivTool::touchesMoved2(const std::shared_ptr<KivEvent>& event) {
    if (!event || !previousEvent_) return;
    event->setPrevScreenLocation(previousEvent_->screenLocation());
    // A sample that did not move is dropped before it becomes the previous event, and moved_ stays
    // as it was, so a finger held still does not count as a move.
    if (samePoint(event->prevScreenLocation(), event->screenLocation())) return;
    event->setPrevTime(previousEvent_->time());
    event->setPrevSnappedLocation(previousEvent_->snappedLocation());
    event->setPrevPressure(previousEvent_->pressure());
    if (draggedHelper_) {
        // The helper is placed by the whole travel since the begin, which keeps the grip: taken at
        // (104, 98) while it lies at (100, 100), it goes to (110, 100) when the finger reaches
        // (114, 98).
        draggedHelper_->setLocationInViewSpace(plus(minus(event->screenLocation(), initialEvent_->screenLocation()),
                                                    draggedHelperInitialViewLocation_));
        moveHelper(*draggedHelper_);
    } else {
        moveWithEvent(event);
    }
    // Replaced only after the tool has handled the sample, so previousEvent_ is still the older
    // one during the call.
    previousEvent_ = event;
    moved_ = true;
}

void KivTool::touchesPredictedMoved2(const std::shared_ptr<KivEvent>& event) {
    if (!event || draggedHelper_ || !previousEvent_ || !event->predictedLocations()) return;
    const auto locations = *event->predictedLocations();
    // Copied before the loop, because the event may be previousEvent_ itself, whose snapped
    // location the loop overwrites.
    const CGPoint previousSnapped = previousEvent_->snappedLocation();
    const CGPoint previousScreen = previousEvent_->screenLocation();
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const auto& [documentPoint, snappedPoint] = locations[i];
        event->setPrevScreenLocation(previousScreen);
        event->setLocation(documentPoint);
        event->setSnappedLocation(snappedPoint);
        event->setPrevTime(previousEvent_->time());
        // The predictions form a chain: the first starts at the real sample and the second at the
        // first. Only the last one closes the group.
        event->setPrevSnappedLocation(i == 0 ? previousSnapped : locations[i - 1].second);
        event->setPrevPressure(previousEvent_->pressure());
        event->setLastInGroup(i + 1 == locations.size());
        moveWithPredictedEvent(event);
    }
}

// Decisions ---------------------------------------------------------------------------------------------

bool KivTool::useCoalescingForTouches(const Touches& touches) const {
    // Only a pen with a brush tool is expanded; a finger takes the path of single samples in
    // touchesMoved.
    if (touches.empty() || touches.front().type != KivTouchType::Stylus || !needsBrush()) return false;
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    const auto properties = tipped ? tipped->brushProperties() : nullptr;
    // A brush without properties skips these tests and leaves the decision to allowCoalescing.
    if (properties) {
        if (dependsOnStrokeEnd(*properties, KivBrushKey::dynamicsOpacity, KivBrushKey::dynamicsOpacityStylus) ||
            dependsOnStrokeEnd(*properties, KivBrushKey::dynamicsFlow, KivBrushKey::dynamicsFlowStylus) ||
            dependsOnStrokeEnd(*properties, KivBrushKey::dynamicsSize, KivBrushKey::dynamicsSizeStylus) ||
            properties->integerForKey(KivBrushKey::smoothing) > 0)
            return false;
    }
    return allowCoalescing();
}

bool KivTool::usePredicting() const {
    if (!allowPredicting()) return false;
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    // Prediction needs exactly one tip: none at all or a second one rules it out.
    if (!tipped || !tipped->stamp() || tipped->secondStamp()) return false;
    const auto properties = tipped->brushProperties();
    if (!properties) return false;
    if (properties->boolForKey(KivBrushKey::jitterEnabled) && properties->integerForKey(KivBrushKey::jitterCount) > 1)
        return false;
    // Smoothing up to 9 still allows prediction, while useCoalescingForTouches already refuses
    // anything above 0.
    if (properties->integerForKey(KivBrushKey::smoothing) > 9) return false;
    const KivStorageManager& storage = KivStorageManager::sharedInstance();
    // The larger memory size is asked first, so a device that passes both tests gets the larger
    // limit. Below both there is no prediction.
    float limit = 0.0f;
    if (storage.is3GBOrMoreDevice())
        limit = PredictingSizeLimit3GB;
    else if (storage.is2GBOrMoreDevice())
        limit = PredictingSizeLimit2GB;
    else
        return false;
    const auto& tip = tipped->stamp();
    const auto tipProperties = tip->properties();
    if (!tipProperties) return false;
    // A tip of 75 is predicted under the larger limit but not under the smaller one.
    return tipProperties->floatForKey(tip->sizePropertyName()) <= limit;
}

// End, long tap and revoke --------------------------------------------------------------------------------

std::shared_ptr<KivEvent> KivTool::closingEvent(const TouchEventPointer& event, QObject* canvasView,
                                                std::optional<CGPoint> locValue) {
    // Builds on primaryTouch_ and previousEvent_, so it has to be called before the gesture state
    // is cleared. Without a previous event the values of the new event stand.
    auto closing = KivEvent::eventForTouch(*primaryTouch_, event, canvasView, eventOffsetInScreenSpace(), locValue);
    if (previousEvent_) {
        closing->setPrevScreenLocation(previousEvent_->screenLocation());
        closing->setPrevSnappedLocation(previousEvent_->snappedLocation());
        closing->setPrevPressure(previousEvent_->pressure());
        closing->setPrevTime(previousEvent_->time());
    }
    closing->setPhase(KivEventPhase::Ended);
    return closing;
}

void KivTool::touchesEnded(const Touches& touches, const TouchEventPointer& event, QObject* canvasView, double time,
                           std::optional<CGPoint> locValue) {
    if (heldBehindEarlierCalls({HeldTouchCall::Kind::Ended, touches, event, canvasView, time, locValue})) return;
    primaryTouchEnded_ = containsPrimaryTouch(touches);
    if (!gestureStarted_) return;
    const std::size_t all = event ? event->allTouchesCount() : touches.size();
    const std::size_t ending = touches.size();
    // Another finger lifting does not end the gesture; it goes on until the primary touch is among
    // those that ended.
    if (!primaryTouchEnded_) return;

    // What the filters kept back is drawn before the stroke ends.
    if (!draggedHelper_) moveWithStoredSamples(canvasView);

    // Brought up to date before closingEvent reads it, so the stroke ends where the finger left.
    // The stored samples were played first, so the closing event is linked to the last of them.
    primaryTouch_ = currentPrimaryTouch(touches, event);
    auto ended = closingEvent(event, canvasView, locValue);
    if (draggedHelper_) {
        const auto helper = draggedHelper_;
        helper->setSnapToGuidelines(false);
        helper->setUseSnappingLine(false);
        endHelper(*helper);
        draggedHelper_.reset();
    } else {
        // More touches known than ending means another finger is still down, as with 2 known and 1
        // ending. The flag is set before the tool's end runs, so the tool can see it there.
        if (all > ending) cancelled_ = true;
        endWithEvent(ended);
    }
    // Cleared only after the tool or the helper has ended, because their end may still use the
    // initial and previous events.
    initialEvent_.reset();
    previousEvent_.reset();
    primaryTouchEnded_ = true;
    primaryTouch_.reset();
    updateDrawDistance();
    KivProcessingManager::sharedInstance().toolGestureEnded();
    hideDynamicGuidelines();
    gestureStarted_ = false;
    longTap_ = false;
}

void KivTool::touchesLongTap(const Touches& touches, const TouchEventPointer& event, QObject* canvasView) {
    if (layerErrorDisplayed_ || showlayerErrorAlertIfNecessary()) {
        layerErrorDisplayed_ = true;
        return;
    }
    if (touches.empty() || !event) return;
    // A long tap makes its touch the primary one but does not mark a gesture as started, so on its
    // own it does not let touchesMoved pass samples on.
    primaryTouch_ = touches.front();
    auto sample = KivEvent::eventForTouch(*primaryTouch_, event, canvasView, eventOffsetInScreenSpace());
    sample->setPrevScreenLocation(sample->screenLocation());
    sample->setPrevSnappedLocation(sample->snappedLocation());
    sample->setPrevPressure(sample->pressure());
    sample->setPhase(KivEventPhase::Began);
    longTapBeginWithEvent(sample);
    longTap_ = true;
}

void KivTool::touchesRevoke(const std::optional<Touches>& touches, const TouchEventPointer& event, QObject* canvasView,
                            bool endToolGesture) {
    // A gesture still held back drew nothing; it is simply dropped.
    heldTouchCalls_.clear();
    // Stopped together with the dropped queue, since there is nothing left to retry.
    if (heldTouchTimer_) heldTouchTimer_->invalidate();
    heldTouchTimer_.reset();

    // When the primary touch is in the list it has ended by itself, and nothing is revoked here.
    // Without a list this counts as not ended.
    primaryTouchEnded_ = touches && containsPrimaryTouch(*touches);
    if (primaryTouchEnded_ || !gestureStarted_ || !primaryTouch_) return;
    revokeWithEvent(closingEvent(event, canvasView, std::nullopt));
    // Without this request the tool is told to revoke, but the gesture stays open and later moves
    // still reach it.
    if (!endToolGesture) return;
    initialEvent_.reset();
    previousEvent_.reset();
    primaryTouchEnded_ = true;
    primaryTouch_.reset();
    gestureStarted_ = false;
    longTap_ = false;
    // Unlike at a normal end, the samples kept back are thrown away and not drawn.
    storedCoalescedEvents_.clear();
    KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    // The manager is asked first, so that a gesture it no longer counts as started is not ended a
    // second time.
    if (processing.hasToolGestureStarted()) {
        processing.toolGestureEnded();
        hideDynamicGuidelines();
    }
}
