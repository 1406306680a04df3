/*
 * Turns touch, pointer and modifier-key deliveries into calls on the current tool or into changes
 * of the canvas transform. A press either starts the tool, waits for movement, a lift or a long
 * press, or becomes a two- or three-touch gesture, and flags shared by the begin, move and end
 * handlers remember which. Navigation keeps a pivot pair, a scale and an angle, from which the
 * transform is rebuilt and handed to the canvas after a step. The pivots are stored before a step
 * is corrected, because the corrections that keep the picture in view are measured from the stored
 * pair.
 */
#include "app/canvas/MVCanvasTouchController.h"

#include "app/canvas/MVCanvasSettings.h"
#include "app/canvas/MVNamedCursor.h"
#include "app/canvas/MVCanvasTouchControllerDelegate.h"
#include "engine/document/KivCanvas.h"
#include "engine/properties/KivRequests.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivSelectPolyLassoTool.h"
#include "engine/tools/KivTool.h"

#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// In seconds: a further touch that lands sooner than this after the tool's begin revokes what the
// tool has started.
constexpr float TapRevokeInterval = 0.2f;
// A two-touch gesture starts moving the canvas after this many seconds or after
// GestureMoveDistance points of travel, whichever comes first. Lifted before that, it can count as
// an undo tap.
constexpr float GestureMoveInterval = 0.2f;
constexpr float GestureMoveDistance = 20.0f;
// Travel asked of a finger or stylus before the tool starts, when the same touch has just hidden a
// popover.
constexpr float PopoverHoldBackDistance = 80.0f;
constexpr float StylusLongPressDrift = 3.5f;
constexpr float CursorRestInterval = 0.1f;
// Both the previous and the current finger distance must exceed this for a pinch step to count.
// Close fingers would turn small jitters into large ratios and angles.
constexpr float PinchMinimumDistance = 80.0f;
constexpr float RotationThreshold = 0.3490658504f;        // 20 degrees
constexpr double UprightSnapAngle = 0.08726646259971647;  // 5 degrees
constexpr double CursorUpdateInterval = 0.01;
// Floor for the long press of tools that do something other than pick a colour, so that a short or
// zero eyedropper delay does not make it fire at once.
constexpr float OwnLongTapMinimumDelay = 0.4f;
// A click with the zoom tool doubles the scale.
constexpr float ClickZoomFactor = 2.0f;

float floatDistance(CGPoint a, CGPoint b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

CGPoint midpoint(CGPoint a, CGPoint b) { return CGPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

// Clamps to [low, high]; the upper bound wins when the bounds cross.
float clampScale(float value, float low, float high) { return std::min(std::max(value, low), high); }

// An angle in [-π, π).
double normalizedAngle(double angle) {
    // fmod keeps the sign of its first operand, hence the correction below. For -3.5 the sum is
    // -0.358, which becomes 5.925 and gives 2.783, the same direction within the range.
    double q = std::fmod(angle + std::numbers::pi, 2.0 * std::numbers::pi);
    if (q < 0.0) q += 2.0 * std::numbers::pi;
    return q - std::numbers::pi;
}

// In pencil-only mode a touch that is not a stylus needs the tool's consent, so without a tool it
// is refused.
bool fingerAllowedFor(const KivTool* tool, bool pencilOnlyMode, KivTouchType type) {
    if (!pencilOnlyMode || type == KivTouchType::Stylus) return true;
    return tool && tool->fingerAllowedInPencilOnlyMode();
}

}  // namespace

// Starting with a plain delegate object, and putting one back in setDelegate when given null, lets
// the rest of the class call delegate_ without a null check.
MVCanvasTouchController::MVCanvasTouchController()
    : delegate_(std::make_shared<MVCanvasTouchControllerDelegate>()) {}

// Both timer callbacks capture this, so they have to be stopped before the object goes away.
MVCanvasTouchController::~MVCanvasTouchController() {
    cancelLongPressTimer();
    if (cursorUpdateTimer_) cursorUpdateTimer_->invalidate();
}

void MVCanvasTouchController::setDelegate(std::shared_ptr<MVCanvasTouchControllerDelegate> delegate) {
    delegate_ = delegate ? std::move(delegate) : std::make_shared<MVCanvasTouchControllerDelegate>();
}

std::shared_ptr<KivCanvas> MVCanvasTouchController::activeCanvas() const { return delegate_->activeCanvas(); }

// Without an image size nothing is sent, not even to a tool that just moves the view.
bool MVCanvasTouchController::canSendTouchToActiveTool() const {
    if (!delegate_->activeImageSize().has_value()) return false;
    if (delegate_->canSendTouchToActiveTool()) return true;
    // Moving the view does not wait for the document's display to be composited.
    const auto current = tool();
    return current && current->movesViewOnly();
}

CGSize MVCanvasTouchController::imageSize() const { return delegate_->activeImageSize().value_or(CGSizeZero); }

// The frame is in the view's own coordinates, so its origin is zero. Without a view it is empty.
CGRect MVCanvasTouchController::viewFrame() const {
    if (!canvasView_) return CGRectZero;
    return CGRectMake(0.0, 0.0, canvasView_->width(), canvasView_->height());
}

// While either eyedropper flag is set, the eyedropper stands in for the active tool. Code that
// changes a flag has to ask again, and code that needs the tool underneath asks the delegate for
// activeTool().
std::shared_ptr<KivTool> MVCanvasTouchController::tool() const {
    if (longPressEyedropper_ || optionEyedropper_) return delegate_->eyedropperTool();
    return delegate_->activeTool();
}

bool MVCanvasTouchController::zoomPanGesturesAllowed() const {
    return MVCanvasSettings::boolForKey(MVCanvasSettings::TwoFingerZoomInPencilModeAllowedKey);
}
bool MVCanvasTouchController::undoRedoGesturesAllowed() const {
    return MVCanvasSettings::boolForKey(MVCanvasSettings::TwoFingerUndoInPencilModeAllowedKey);
}
bool MVCanvasTouchController::multitouchRotationAllowed() const {
    return MVCanvasSettings::boolForKey(MVCanvasSettings::MultitouchCanvasRotationKey);
}
bool MVCanvasTouchController::useMultitouchRotationThreshold() const {
    return MVCanvasSettings::boolForKey(MVCanvasSettings::CanvasRotationThresholdKey);
}

// --- Touch routing ----------------------------------------------------------------------------

void MVCanvasTouchController::touchesBegan(const MVCanvasTouchEvent& event) {
    // The branches below choose one role for the touch: start of a canvas gesture, three-touch
    // tap, new pivot for a running gesture, wait for a long press or movement, or immediate begin
    // for the tool.
    const MVCanvasTouch* touch = event.primary();
    if (!touch) return;
    // The return value withholds the tool's begin in this delivery. justHiddenPopover_ lasts until
    // a release, raising the hold-back distance in touchesMoved and suppressing the tap in
    // touchesEnded.
    const bool dismissed = delegate_->dismissPopoverIfNecessary([this](bool hidden) { justHiddenPopover_ = hidden; });

    const bool pencilOnlyMode = delegate_->pencilMode() != 0;
    const KivTouchType type = touch->touch.type;
    if (const auto current = tool()) {
        current->setEventTouchType(type);
        current->eventsWillStart();
    }
    const auto current = tool();
    const bool fingerAllowed = fingerAllowedFor(current.get(), pencilOnlyMode, type);
    // The two-finger setting matters in pencil-only mode; otherwise the gesture is allowed.
    const bool gesturesAllowed = pencilOnlyMode ? zoomPanGesturesAllowed() : true;
    currentTouchLocation_ = touch->location();
    const int count = static_cast<int>(event.allTouches.size());
    if (fingerAllowed && count == 1) {
        updateCursor();
    } else {
        hideCursor();
    }

    const bool canSend = canSendTouchToActiveTool();
    const bool receivesBegin = current && current->receiveBeginEventWithoutMoving();
    rotatingInCurrentTouchAllowed_ = false;
    rotatingAngleInCurrentTouch_ = 0.0f;
    cancelLongPressTimer();
    if (type == KivTouchType::Stylus) delegate_->showPencilModes();
    // A lone touch starts the count again and further touches can just raise it: one, two, then
    // three fingers give 1, 2, 3. touchesEnded needs to see 1 here to treat the release as a tap.
    maxTouchesCountSinceFirstTouch_ = count == 1 ? 1 : std::max(maxTouchesCountSinceFirstTouch_, count);

    // A second touch soon after the tool's begin takes the stroke back.
    if (toolTouchesBeganSent_ &&
        static_cast<float>(MediaClock::now() - toolTouchesBeganSentTime_) < TapRevokeInterval && current) {
        // toolTouchesBeganSent_ stays set after the revoke, so the two- and three-touch branches
        // below can still close the tool's sequence with touchesEnded.
        current->touchesRevoke(event.toolTouches(), event.toolTouchEvent(), toolView(), true);
    }

    bool pivot = false;
    // moved_ has to be false, so a stroke that began through movement is not turned into a canvas
    // gesture by a second touch.
    if (!moved_ && count == 2 && gesturesAllowed) {
        setCanvasGesture(true);
        if (toolTouchesBeganSent_ && canSend) {
            if (const auto t = tool()) t->touchesEnded(event.toolTouches(), event.toolTouchEvent(), toolView(), -1.0);
            toolTouchesBeganSent_ = false;
        }
        pivot = true;
    } else if (!moved_ && count == 3) {
        // A third touch before any movement ends the pending two-touch gesture; lifting the
        // touches then means redo instead of undo.
        setCanvasGesture(false);
        tripleTapGesture_ = true;
        if (toolTouchesBeganSent_ && canSend) {
            if (const auto t = tool()) t->touchesEnded(event.toolTouches(), event.toolTouchEvent(), toolView(), -1.0);
            toolTouchesBeganSent_ = false;
        }
    } else if (canvasGesture_ && count == 2) {
        // A touch that rejoins a gesture already moving takes a new pivot pair. With the old pair
        // the canvas would jump to the new midpoint.
        pivot = true;
    } else if (canvasGesture_ || !canSend || dismissed || longPressEyedropper_ || (!receivesBegin && !moved_)) {
        // The begin is withheld. A move or the release can still send it, unless the long press
        // claims the touch first.
        if (!canvasGesture_ && canSend) setUpLongPress(*touch);
    } else if (fingerAllowed) {
        // The tool receives this same time, and the revoke test above measures from it when a
        // further touch lands.
        toolTouchesBeganSentTime_ = MediaClock::now();
        if (const auto t = tool()) t->touchesBegan(event.toolTouches(), event.toolTouchEvent(), toolView(), toolTouchesBeganSentTime_);
        updateCursor();
        toolTouchesBeganSent_ = true;
    }

    longPressDistance_ = 0.0f;
    touchBeginTime_ = event.timestamp;
    // Kept as a copy because longTapAction runs from a timer, with no delivery of its own to pass
    // to the tool.
    touchBeginEvent_ = event;
    touchDown_ = true;
    // Samples held back for an earlier touch must not be replayed as part of this one.
    ignoredTouches_.clear();
    if (!toolTouchesBeganSent_) {
        const auto t = tool();
        // For a tool that asks for some stylus travel first, the press itself becomes the first
        // held sample, so a later replay begins where the stylus went down.
        if (t && t->minStylusDistanceForMoveEvent() > 0.0f) addIgnoredTouch(*touch, event);
    }

    if (pivot && event.allTouches.size() >= 2) {
        screenPivotPoint_ = midpoint(event.allTouches[0].location(), event.allTouches[1].location());
        // Finds the canvas point under the midpoint through the inverse of the transform now
        // shown. At scale 2 with translation (100, 50), screen point (300, 250) gives canvas point
        // (100, 100). Keeping that pair together is what makes the canvas follow the fingers.
        canvasPivotPoint_ = CGPointApplyAffineTransform(screenPivotPoint_, CGAffineTransformInvert(canvasTransform_));
        storeStartValues();
    }
    delegate_->updateTouchPointers(event);
}

void MVCanvasTouchController::touchesMoved(const MVCanvasTouchEvent& event) {
    const MVCanvasTouch* touch = event.primary();
    if (!touch) return;
    const bool pencilOnlyMode = delegate_->pencilMode() != 0;
    const KivTouchType type = touch->touch.type;
    const auto current = tool();
    const bool fingerAllowed = fingerAllowedFor(current.get(), pencilOnlyMode, type);
    currentTouchLocation_ = touch->location();
    if (fingerAllowed && event.allTouches.size() == 1) {
        updateCursor();
    } else {
        hideCursor();
    }

    bool heldBack = false;
    if (type == KivTouchType::Direct || type == KivTouchType::Stylus) {
        // A finger or stylus delivery without movement of the primary touch ends here, before it
        // can cancel the long press or reach the tool.
        if (touch->location() == touch->previousLocation) return;
        longPressDistance_ += floatDistance(touch->location(), touch->previousLocation);
        // Just a stylus is held back by the tool's own minimum; for a finger it is zero, which
        // holds nothing back.
        const float minDistance =
            type == KivTouchType::Stylus && current ? current->minStylusDistanceForMoveEvent() : 0.0f;
        const float threshold = justHiddenPopover_ ? PopoverHoldBackDistance : minDistance;
        // The travel adds up over deliveries. After a hidden popover, steps of 30 points give 30
        // and 60, which are held, and then 90, which passes the threshold of 80.
        if (!toolTouchesBeganSent_ && longPressDistance_ < threshold) {
            addIgnoredTouch(*touch, event);
            heldBack = true;
        }
    }
    // A finger loses its long press at any movement; a stylus may drift a little.
    if (type != KivTouchType::Stylus || longPressDistance_ > StylusLongPressDrift) cancelLongPressTimer();
    // Comes after the long-press check above, so that a held-back finger move still cancels the
    // long press.
    if (heldBack) return;

    const bool canSend = canSendTouchToActiveTool();
    // A long press lets a finger through in pencil-only mode, even if the tool itself would refuse
    // fingers.
    const bool toolInput = fingerAllowed || longPressGesture_ || longPressEyedropper_;
    // A tool that had its begin in touchesBegan leaves moved_ false for the whole stroke. Its
    // moves pass through this block, and a second touch can still turn the stroke into a canvas
    // gesture.
    if (!moved_) {
        if (canvasGesture_) {
            if (static_cast<float>(event.timestamp - touchBeginTime_) >= GestureMoveInterval ||
                longPressDistance_ >= GestureMoveDistance) {
                // Opens the canvas transform that touchesEnded closes; moved_ tells it that there
                // is one to close.
                if (const auto canvas = activeCanvas()) canvas->startCanvasTransform();
                moved_ = true;
            }
        } else if (canSend && !toolTouchesBeganSent_ && toolInput) {
            // The begin that touchesBegan withheld is sent now, either by replaying the held
            // samples with their own times or from this delivery with the time of the press.
            toolTouchesBeganSent_ = true;
            if (!ignoredTouches_.empty()) {
                sendEventsFromIgnoredArray(true);
            } else if (const auto t = tool()) {
                t->touchesBegan(event.toolTouches(), event.toolTouchEvent(), toolView(), touchBeginTime_);
            }
            toolTouchesBeganSentTime_ = MediaClock::now();
            moved_ = true;
            // Where no samples were held, this delivery has just served as the begin, so it must
            // not go to the tool a second time as a move.
            return;
        }
    }

    if (canvasGesture_) {
        // Until the gesture has passed its time or distance limit, its moves are dropped and the
        // canvas stays still.
        if (moved_) canvasGestureMovedWithEvent(event);
    } else if (canSend && toolInput) {
        if (const auto t = tool()) t->touchesMoved(event.toolTouches(), event.toolTouchEvent(), toolView(), -1.0);
    }
    delegate_->updateTouchPointers(event);
}

// Builds the event for hover and right click, which are valid just while nothing is pressed. It
// also records the location, which updateCursor reads afterwards.
std::shared_ptr<KivEvent> MVCanvasTouchController::buttonlessPointerEvent(const MVCanvasTouchEvent& event,
                                                                         const KivTool& current) {
    const MVCanvasTouch* touch = event.primary();
    if (!touch || touchDown_ || !canSendTouchToActiveTool()) return nullptr;
    currentTouchLocation_ = touch->location();
    return KivEvent::eventForTouch(touch->touch, event.toolTouchEvent(), toolView(), current.eventOffsetInScreenSpace());
}

// The tool gets the event before the cursor is refreshed. The refresh also runs while a system
// cursor is still showing, so that it is taken away when the tool no longer names one.
void MVCanvasTouchController::pointerHovered(const MVCanvasTouchEvent& event) {
    const auto current = tool();
    const auto hover = current ? buttonlessPointerEvent(event, *current) : nullptr;
    if (!hover) return;
    current->mouseMovedWithEvent(hover);
    // Only the system cursors follow the hover; a tool's image cursor shows under a touch.
    if (namedCursorShape(*current) || namedCursorShown_) updateCursor();
}

void MVCanvasTouchController::rightClicked(const MVCanvasTouchEvent& event) {
    const auto current = tool();
    if (const auto click = current ? buttonlessPointerEvent(event, *current) : nullptr) current->rightMouseEvent(click);
}

// Returns false when the double tap is not handled, which includes a pressed touch and a polygonal
// lasso that has a line helper.
bool MVCanvasTouchController::doubleTapped() {
    const auto current = tool();
    if (!current || touchDown_ || !canSendTouchToActiveTool()) return false;
    if (const auto* lasso = dynamic_cast<const KivSelectPolyLassoTool*>(current.get()); lasso && lasso->lineHelper())
        return false;
    return current->doubleTapAction();
}

void MVCanvasTouchController::touchesEnded(const MVCanvasTouchEvent& event) {
    const MVCanvasTouch* touch = event.primary();
    if (!touch) return;
    const bool pencilOnlyMode = delegate_->pencilMode() != 0;
    const KivTouchType type = touch->touch.type;
    const bool stylus = type == KivTouchType::Stylus;
    const auto current = tool();
    const bool fingerAllowed = fingerAllowedFor(current.get(), pencilOnlyMode, type);
    // A stylus does not trigger undo or redo. A finger does, except that pencil-only mode also
    // asks for the setting.
    const bool undoRedoAllowed = (pencilOnlyMode && !stylus) ? undoRedoGesturesAllowed() : !stylus;
    currentTouchLocation_ = touch->location();
    hideCursor();
    const bool canSend = canSendTouchToActiveTool();
    cancelLongPressTimer();

    // Finished touches can stay in the list while others are down, so the end of the whole
    // sequence is read from their flags and not from the list's size.
    const bool allEnded =
        std::all_of(event.allTouches.begin(), event.allTouches.end(), [](const MVCanvasTouch& t) { return t.ended; });

    // A tool that has had its begin gets its end even if it can no longer receive new touches, for
    // example because the image has gone.
    if ((canSend || toolTouchesBeganSent_) && (fingerAllowed || longPressGesture_ || longPressEyedropper_)) {
        if (const auto t = tool()) {
            // No begin was sent and no second finger joined in, so the tool gets begin and end
            // together here.
            if (!toolTouchesBeganSent_ && maxTouchesCountSinceFirstTouch_ == 1) {
                // A tap. A finger resting to place the cursor of a brush tool leaves no
                // dab; a mouse click is never a resting finger, however long it is held.
                const bool restingFinger = type == KivTouchType::Direct && t->needsBrush() &&
                                           MVCanvasSettings::boolForKey(MVCanvasSettings::ShowCursorKey) &&
                                           static_cast<float>(event.timestamp - touchBeginTime_) >= CursorRestInterval;
                if (!justHiddenPopover_ && !restingFinger) {
                    if (!ignoredTouches_.empty()) {
                        // Passing false sends just the first sample as the begin, so the tap lands
                        // where the touch went down and small drift is left out.
                        sendEventsFromIgnoredArray(false);
                    } else {
                        t->touchesBegan(event.toolTouches(), event.toolTouchEvent(), toolView(), touchBeginTime_);
                    }
                    t->touchesEnded(event.toolTouches(), event.toolTouchEvent(), toolView(), -1.0);
                }
            } else {
                t->touchesEnded(event.toolTouches(), event.toolTouchEvent(), toolView(), -1.0);
            }
        }
        toolTouchesBeganSent_ = false;
    }

    if (allEnded) {
        if (tripleTapGesture_) {
            if (!moved_ && undoRedoAllowed) delegate_->redoFromGesture();
        } else if (canvasGesture_) {
            // A two-touch gesture that moved closes the transform opened in touchesMoved. One that
            // did not move was a tap and means undo.
            if (moved_) {
                if (const auto canvas = activeCanvas()) canvas->finishCanvasTransform();
            } else if (undoRedoAllowed) {
                delegate_->undoFromGesture();
            }
        }
        // Asks for the active tool because tool() would return the eyedropper here.
        // keyOptionFlagChanged leaves the eyedropper in place while a touch is down, so an Option
        // key released during the touch is dealt with now.
        const auto active = delegate_->activeTool();
        if (!(active && active->isOptionKeyDown()) && optionEyedropper_) endOptionEyedropper();
        setCanvasGesture(false);
        tripleTapGesture_ = false;
        moved_ = false;
        touchDown_ = false;
        longPressGesture_ = false;
        // Cleared after the tool calls above, so that the eyedropper itself receives the end of
        // the sequence it began.
        longPressEyedropper_ = false;
    }
    delegate_->hideShowTouchPointers(true);
    // Reset at a release even when other touches are still down.
    justHiddenPopover_ = false;
}

void MVCanvasTouchController::cancelLongPressTimer() {
    if (longPressTimer_) longPressTimer_->invalidate();
    longPressTimer_.reset();
}

// Starts the timer for tools that use a long press. touchesBegan has already cancelled the
// previous one, so at most one is pending.
void MVCanvasTouchController::setUpLongPress(const MVCanvasTouch& touch) {
    const auto current = tool();
    if (!current || !current->usesLongTap()) return;
    const float delay = static_cast<float>(MVCanvasSettings::doubleForKey(
        touch.touch.type == KivTouchType::Stylus ? MVCanvasSettings::EyedropperPencilDelayKey
                                                 : MVCanvasSettings::EyedropperDelayKey));
    const bool otherLongTap = !current->longTapEyedropper();
    // A delay setting near zero turns the eyedropper press off but not a tool's own long press. A
    // setting of 0 gives no timer for the eyedropper and 0.4 s for the other; a setting of 0.6
    // gives 0.6 s for both.
    if (delay > 0.01f || otherLongTap) {
        const float interval = otherLongTap ? std::max(delay, OwnLongTapMinimumDelay) : delay;
        longPressTimer_ = MainTimer::scheduledTimer(interval, [this] { longTapAction(); });
    }
}

// Runs when the touch has rested long enough. It either hands the touch to the eyedropper or tells
// the current tool about the long press.
void MVCanvasTouchController::longTapAction() {
    longPressTimer_.reset();
    const auto current = tool();
    if (!current || !touchBeginEvent_) return;
    const bool eyedropper = current->longTapEyedropper();
    // A stylus can drift a little without losing its long press, and that drift may already have
    // started a stroke. The stroke is taken back before the touch changes its meaning.
    if (moved_ && toolTouchesBeganSent_)
        current->touchesRevoke(std::nullopt, touchBeginEvent_->toolTouchEvent(), toolView(), eyedropper);
    // Read before the flag below is set, because from then on tool() returns the eyedropper, which
    // has yet to be told the touch type.
    const KivTouchType type = current->eventTouchType();
    longPressEyedropper_ = eyedropper;
    if (eyedropper) {
        if (const auto dropper = tool()) {
            dropper->setEventTouchType(type);
            dropper->eventsWillStart();
            dropper->touchesBegan(touchBeginEvent_->toolTouches(), touchBeginEvent_->toolTouchEvent(), toolView(),
                                  touchBeginTime_);
        }
        updateCursor();
        // Marks the eyedropper's sequence as begun, so the following moves and the release go to
        // it without another begin.
        toolTouchesBeganSent_ = true;
    } else {
        current->touchesLongTap(touchBeginEvent_->toolTouches(), touchBeginEvent_->toolTouchEvent(), toolView());
        updateCursor();
        // Lets the rest of a finger's touch reach the tool in pencil-only mode. No begin is marked
        // as sent, so a following move still sends one.
        longPressGesture_ = true;
    }
}

// Keeps the whole delivery with its precise location and clock time, so a replay can give the tool
// the path as it was made and not squeezed into one moment.
void MVCanvasTouchController::addIgnoredTouch(const MVCanvasTouch& touch, const MVCanvasTouchEvent& event) {
    ignoredTouches_.push_back(HeldBackSample{event, touch.touch.preciseLocation, MediaClock::now()});
}

void MVCanvasTouchController::sendEventsFromIgnoredArray(bool sendMoved) {
    // The list is taken over and emptied before the tool is called, so the samples are dropped
    // even without a tool and cannot be sent twice.
    const std::vector<HeldBackSample> samples = std::move(ignoredTouches_);
    ignoredTouches_.clear();
    const auto t = tool();
    if (!t) return;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const HeldBackSample& sample = samples[i];
        if (i == 0) {
            t->touchesBegan(sample.event.toolTouches(), sample.event.toolTouchEvent(), toolView(), sample.time,
                            sample.location);
            // For a tap the press is enough; the caller sends the end itself.
            if (!sendMoved) break;
        } else {
            t->touchesMoved(sample.event.toolTouches(), sample.event.toolTouchEvent(), toolView(), sample.time,
                            sample.location);
        }
    }
}

void MVCanvasTouchController::flagsChanged(std::int64_t flags) {
    // The exclusive or leaves the bits that differ, so this runs when Option goes down or up, but
    // not when another modifier changes while Option is held.
    if ((flags ^ previousKeyboardFlags_) & KivModifierKeys::Option) keyOptionFlagChanged();
    previousKeyboardFlags_ = flags;
    if (const auto active = delegate_->activeTool()) active->flagsChanged(flags);
}

void MVCanvasTouchController::keyOptionFlagChanged() {
    // The long press has already put the eyedropper in place, and it stays until the touches are
    // lifted.
    if (longPressEyedropper_) return;
    const auto active = delegate_->activeTool();
    const bool optionDown = active && active->isOptionKeyDown();
    const auto current = tool();
    if (optionDown && current && current->longTapEyedropper()) {
        // Option brings up the same eyedropper that the pending long press would, so the timer is
        // no longer needed.
        cancelLongPressTimer();
        // The replacement is limited to tools whose long press picks a colour; for others Option
        // keeps whatever meaning they give it.
        optionEyedropper_ = true;
    } else if (!optionDown && optionEyedropper_ && !touchDown_) {
        // Reached with no touch down. During a touch the switch back waits for touchesEnded, so
        // one sequence is not split between two tools.
        endOptionEyedropper();
    }
}

void MVCanvasTouchController::endOptionEyedropper() {
    optionEyedropper_ = false;
    KivRequestHideInfoBar();
}

void MVCanvasTouchController::setCanvasGesture(bool canvasGesture) {
    // touchesEnded calls this with false after ordinary strokes too; returning here keeps it from
    // acting when there was no gesture.
    if (canvasGesture == canvasGesture_) return;
    canvasGesture_ = canvasGesture;
    if (canvasGesture) {
        canvasGestureMoved_ = false;
    } else if (canvasGestureMoved_) {
        canvasGestureMoved_ = false;
        KivRequestHideInfoBar();
    }
}

// Shows one kind of cursor at a time: a system cursor on the view, the tool's image through the
// delegate, or neither. Switching kinds takes the other one down first. currentTouchLocation_ must
// be up to date before the call.
void MVCanvasTouchController::updateCursor() {
    const auto current = tool();
    if (const auto shape = current ? namedCursorShape(*current) : std::nullopt; shape && canvasView_) {
        if (cursorShown_) {
            cursorShown_ = false;
            delegate_->hideCursorImage();
        }
        canvasView_->setCursor(*shape);
        namedCursorShown_ = true;
        return;
    }
    if (!current || current->iosCursorImage().isNull() ||
        current->isDraggableHelperBelowScreenLocation(currentTouchLocation_)) {
        hideCursor();
        return;
    }
    hideNamedCursor();
    delegate_->showCursorImage(current->iosCursorImage(), currentTouchLocation_);
    cursorShown_ = true;
}

void MVCanvasTouchController::hideCursor() {
    hideNamedCursor();
    if (!cursorShown_) return;
    cursorShown_ = false;
    delegate_->hideCursorImage();
}

void MVCanvasTouchController::hideNamedCursor() {
    if (!namedCursorShown_) return;
    namedCursorShown_ = false;
    if (canvasView_) canvasView_->unsetCursor();
}

// The special name comes first, then the tool's image, for which no shape is returned, and last
// the ordinary cursor name.
std::optional<Qt::CursorShape> MVCanvasTouchController::namedCursorShape(const KivTool& tool) {
    if (const auto special = MVNamedCursor::shapeNamed(tool.specialCursorName())) return special;
    if (!tool.iosCursorImage().isNull()) return std::nullopt;
    const auto own = tool.cursorName();
    return own ? MVNamedCursor::shapeNamed(*own) : std::nullopt;
}

// --- Navigation --------------------------------------------------------------------------------

CGAffineTransform MVCanvasTouchController::calculateCanvasTransformWithScreenPP(CGPoint screenPivot,
                                                                                CGPoint canvasPivot, double scale,
                                                                                double angle) const {
    // Builds the transform that puts canvasPivot exactly at screenPivot with the given scale and
    // angle. It changes no state, so startImageBounds can also use it to try out the stored
    // pivots.
    const float screenScale = static_cast<float>(MainScreen::scale());
    const float shown = static_cast<float>(scale * screenScale);
    // Snaps to one image pixel per screen pixel when within a tenth of it. With a screen scale of
    // 2, a scale of 0.52 shows as 1.04 and is drawn at 0.5. Just the local copy is changed, so
    // canvasScale_ keeps 0.52 and a slow pinch can still leave the snap.
    if (shown > 0.9f && shown < 1.1f && !snapScaleTo100Disabled_) scale = 1.0 / screenScale;
    // A point passes through these steps from last to first: it is taken relative to the canvas
    // pivot, rotated, scaled, then moved to the screen pivot. With pivots (100, 100) and (300,
    // 250), scale 2 and no angle, canvas point (110, 100) lands at (320, 250).
    CGAffineTransform t = CGAffineTransformMakeTranslation(screenPivot.x, screenPivot.y);
    t = CGAffineTransformScale(t, scale, scale);
    if (multitouchRotationAllowed()) {
        // Within five degrees of upright the picture is drawn straight, while canvasAngle_ keeps
        // the real value so that small turns still add up.
        t = CGAffineTransformRotate(t, std::abs(normalizedAngle(angle)) < UprightSnapAngle ? 0.0 : angle);
    }
    return CGAffineTransformTranslate(t, -canvasPivot.x, -canvasPivot.y);
}

void MVCanvasTouchController::updateCanvasTransform() {
    // Pivots, scale and angle must be final by now; this rebuilds the transform from them and not
    // from its previous value.
    canvasTransform_ =
        calculateCanvasTransformWithScreenPP(screenPivotPoint_, canvasPivotPoint_, canvasScale_, canvasAngle_);
    if (const auto canvas = activeCanvas()) canvas->setCanvasTransform(canvasTransform_);
    const auto current = tool();
    if (current && (current->needsBrush() || current->forceBrushCursor())) {
        // Restarting the short timer at each step lets a quick run of steps end in one cursor
        // update by the tool.
        if (cursorUpdateTimer_) cursorUpdateTimer_->invalidate();
        cursorUpdateTimer_ = MainTimer::scheduledTimer(CursorUpdateInterval, [this] { updateCursorTimerAction(); });
    }
    // Remembers which document point is in the middle of the view, for
    // showStoredDocumentPointOnCanvasCenter to bring back.
    documentPointOnCanvasCenter_ = documentPointOnCanvasCenter();
    updateInfoBarZoom();
}

void MVCanvasTouchController::updateCursorTimerAction() {
    // Waits in steps of the same interval until processing is over.
    if (delegate_->isProcessing()) {
        cursorUpdateTimer_ = MainTimer::scheduledTimer(CursorUpdateInterval, [this] { updateCursorTimerAction(); });
        return;
    }
    cursorUpdateTimer_.reset();
    const auto current = tool();
    // The tool may have changed since the timer was set, so it is asked again.
    if (current && (current->needsBrush() || current->forceBrushCursor())) current->updateCursor();
}

void MVCanvasTouchController::updateInfoBarZoom() {
    // updateCanvasTransform also runs outside gestures, for example from scaleToFit; then no text
    // is shown.
    if (!canvasGesture_ && !toolGesture_) return;
    const auto canvas = activeCanvas();
    if (!canvas) return;
    const float zoom = std::round(canvas->canvasZoom() * 100.0f);
    QString text = QString::asprintf("Zoom: %.0f%%", static_cast<double>(zoom));
    // Brings whole turns back to the short form before rounding: 6.2 radians becomes -0.083, shown
    // as -5 degrees. An angle that rounds to zero is left out of the text.
    const long degrees = std::lround(normalizedAngle(canvas->canvasAngle()) * 180.0 / std::numbers::pi);
    if (degrees != 0) text += QString::asprintf(" Angle: %ld\u00B0", degrees);
    KivRequestShowInfoBar(text, false);
}

void MVCanvasTouchController::canvasGestureMovedWithEvent(const MVCanvasTouchEvent& event) {
    if (!canvasGestureMoved_) {
        updateInfoBarZoom();
        // Also tells setCanvasGesture that there is a text to hide when the gesture ends.
        canvasGestureMoved_ = true;
    }
    std::vector<const MVCanvasTouch*> down;
    for (const MVCanvasTouch& touch : event.allTouches) {
        if (!touch.ended) down.push_back(&touch);
    }
    // With one finger left the gesture goes on as a pan.
    if (down.size() == 1) {
        offsetBy(CGPoint{down[0]->location().x - down[0]->previousLocation.x,
                         down[0]->location().y - down[0]->previousLocation.y});
        return;
    }
    if (down.size() < 2) return;
    // The first two touches still down steer the pinch; further ones are ignored.
    const MVCanvasTouch& first = *down[0];
    const MVCanvasTouch& second = *down[1];
    const float previousDistance = floatDistance(first.previousLocation, second.previousLocation);
    const float distance = floatDistance(first.location(), second.location());
    // Skips the whole step, its pan included. It also guarantees that the division below is not by
    // zero.
    if (!(previousDistance > PinchMinimumDistance && distance > PinchMinimumDistance)) return;

    // The canvas pivot stays as it was while the screen pivot follows the midpoint, so the same
    // canvas point stays between the fingers.
    screenPivotPoint_ = midpoint(first.location(), second.location());
    // Fingers going from 100 to 110 points apart take a scale of 0.5 to 0.55, within the limits.
    canvasScale_ = clampScale(canvasScale_ * (distance / previousDistance), minCanvasScale(), maxCanvasScale());
    // The turn of this step, taken the short way round: the direction between
    // the fingers may cross ±π between two steps.
    const float delta = static_cast<float>(normalizedAngle(
        std::atan2(first.location().y - second.location().y, first.location().x - second.location().x) -
        std::atan2(first.previousLocation.y - second.previousLocation.y,
                   first.previousLocation.x - second.previousLocation.x)));
    // The sum grows even while turning is still blocked, but blocked steps are not made up later.
    // Two steps of 0.2 radian reach 0.4, past the threshold, and the canvas turns by the second
    // 0.2 alone, without a jump.
    rotatingAngleInCurrentTouch_ += delta;
    if (std::abs(rotatingAngleInCurrentTouch_) >= RotationThreshold) rotatingInCurrentTouchAllowed_ = true;
    if (!useMultitouchRotationThreshold() || rotatingInCurrentTouchAllowed_) canvasAngle_ += delta;
    // Must come before showAtLeastHalf, which measures and corrects from the stored pivots.
    storeStartValues();
    showAtLeastHalf();
    updateCanvasTransform();
}

// Records the pivots before correction, as the base for startImageBounds and for the snapping
// methods.
void MVCanvasTouchController::storeStartValues() {
    prevScreenPivotPoint_ = screenPivotPoint_;
    prevCanvasPivotPoint_ = canvasPivotPoint_;
}

void MVCanvasTouchController::offsetBy(CGPoint vector) {
    screenPivotPoint_.x += vector.x;
    screenPivotPoint_.y += vector.y;
    storeStartValues();
    showAtLeastHalf();
    updateCanvasTransform();
}

void MVCanvasTouchController::magnifyBy(float factor) {
    magnifyTo(clampScale(canvasScale_ * factor, minCanvasScale(), maxCanvasScale()));
}

// Used by drags of the zoom tool and by scaleTo, which set the pivots beforehand. The scale is
// taken as it is, so callers clamp it.
void MVCanvasTouchController::magnifyTo(float scale) {
    canvasScale_ = scale;
    // Snapping may have overwritten this height and the canvas pivot in an earlier step. Both
    // start again from the stored values, so those corrections do not pile up.
    screenPivotPoint_.y = prevScreenPivotPoint_.y;
    canvasPivotPoint_ = prevCanvasPivotPoint_;
    snapOrKeepInView();
    updateCanvasTransform();
}

void MVCanvasTouchController::rotateBy(float radians) { rotateTo(canvasAngle_ + radians); }

void MVCanvasTouchController::rotateTo(float radians) {
    canvasAngle_ = radians;
    screenPivotPoint_.y = prevScreenPivotPoint_.y;
    canvasPivotPoint_ = prevCanvasPivotPoint_;
    snapOrKeepInView();
    updateCanvasTransform();
}

// Takes the point under screenPoint as the new pivot, so that it stays in place while the scale
// changes, except where the picture has to be pushed back into view.
void MVCanvasTouchController::magnifyBy(float factor, CGPoint screenPoint) {
    screenPivotPoint_ = screenPoint;
    canvasPivotPoint_ = CGPointApplyAffineTransform(screenPoint, CGAffineTransformInvert(canvasTransform_));
    storeStartValues();
    canvasScale_ = clampScale(canvasScale_ * factor, minCanvasScale(), maxCanvasScale());
    showAtLeastHalf();
    updateCanvasTransform();
}

void MVCanvasTouchController::rotateBy(float radians, CGPoint screenPoint) {
    screenPivotPoint_ = screenPoint;
    canvasPivotPoint_ = CGPointApplyAffineTransform(screenPoint, CGAffineTransformInvert(canvasTransform_));
    storeStartValues();
    // Shares the rotation threshold with the two-finger gesture; startNavigation resets it so that
    // turns from an earlier gesture do not count.
    rotatingAngleInCurrentTouch_ += radians;
    if (std::abs(rotatingAngleInCurrentTouch_) >= RotationThreshold) rotatingInCurrentTouchAllowed_ = true;
    if (!useMultitouchRotationThreshold() || rotatingInCurrentTouchAllowed_) canvasAngle_ += radians;
    showAtLeastHalf();
    updateCanvasTransform();
}

void MVCanvasTouchController::resetRotationThreshold() {
    rotatingAngleInCurrentTouch_ = 0.0f;
    rotatingInCurrentTouchAllowed_ = false;
}

// Opens a canvas transform that finishNavigation must close. With showZoom the tool-gesture flag
// is set first, because updateInfoBarZoom shows nothing without it.
void MVCanvasTouchController::startNavigation(bool showZoom) {
    if (const auto canvas = activeCanvas()) canvas->startCanvasTransform();
    resetRotationThreshold();
    navigationShowsZoom_ = showZoom;
    if (showZoom) {
        setToolGesture(true);
        updateInfoBarZoom();
    }
}

void MVCanvasTouchController::finishNavigation() {
    if (navigationShowsZoom_) {
        navigationShowsZoom_ = false;
        setToolGesture(false);
        KivRequestHideInfoBar();
    }
    if (const auto canvas = activeCanvas()) canvas->finishCanvasTransform();
}

void MVCanvasTouchController::snapOrKeepInView() {
    // Snapping applies if the document was fully visible when the tool gesture began. Each axis is
    // then decided on its own: centred if it fits, otherwise held against the margins.
    if (!snapToCenterOrEdges_) {
        showAtLeastHalf();
        return;
    }
    if (documentFullyVisibleX()) {
        snapToCenterX();
    } else {
        snapToLeftOrRightMargin();
    }
    if (documentFullyVisibleY()) {
        snapToCenterY();
    } else {
        snapToTopOrBottomMargin();
    }
}

// Takes the smallest of several limits. With a screen scale of 2, a view of 1000 by 800 and an
// image of 2000 by 1000, they are 0.5, 0.165 and 0.264, so 0.165 holds unless the resolution limit
// is lower. An empty image size skips its divisions.
float MVCanvasTouchController::minCanvasScale() const {
    const float screenScale = static_cast<float>(MainScreen::scale());
    const CGRect visible = getVisibleCanvasFrame();
    const CGSize size = imageSize();
    const float k = allowSmallZoom_ ? 0.001f : 0.33f;
    float scale = 1.0f / screenScale;
    if (size.width > 0.0) scale = std::min(scale, static_cast<float>(visible.size.width * k / size.width));
    if (size.height > 0.0) scale = std::min(scale, static_cast<float>(visible.size.height * k / size.height));
    const double resolution = delegate_->activeImageResolution();
    const auto canvas = activeCanvas();
    if (canvas && resolution > 0.0) {
        scale = std::min(scale, static_cast<float>(canvas->screenResolution() / resolution / screenScale));
    }
    return scale;
}

float MVCanvasTouchController::maxCanvasScale() const { return maxCanvasScaleInFrame(getVisibleCanvasFrame()); }

// At the limit, four canvas units fill the shorter side of the view: 1000 by 800 gives a scale of
// 200.
float MVCanvasTouchController::maxCanvasScaleInFrame(CGRect visible) {
    return static_cast<float>(std::min(visible.size.width, visible.size.height) / 4.0);
}

// Gives the upright box around the picture as the stored pivots, with the current scale and angle,
// would place it. Corrections already made to the current pivots do not show in it.
CGRect MVCanvasTouchController::startImageBounds() const {
    const CGSize size = imageSize();
    const CGAffineTransform t =
        calculateCanvasTransformWithScreenPP(prevScreenPivotPoint_, prevCanvasPivotPoint_, canvasScale_, canvasAngle_);
    return CGRectApplyAffineTransform(CGRectMake(0.0, 0.0, size.width, size.height), t);
}

// Despite the name, the rule is in thirds: the picture's left edge may go no further right than
// two thirds of the view, and its right edge no further left than one third. The same holds from
// top to bottom.
void MVCanvasTouchController::showAtLeastHalf() {
    const CGRect bounds = startImageBounds();
    const float minX = static_cast<float>(CGRectGetMinX(bounds));
    const float maxX = static_cast<float>(CGRectGetMaxX(bounds));
    const float minY = static_cast<float>(CGRectGetMinY(bounds));
    const float maxY = static_cast<float>(CGRectGetMaxY(bounds));
    const CGRect frame = viewFrame();
    const float width = static_cast<float>(frame.size.width);
    const float height = static_cast<float>(frame.size.height);
    constexpr float twoThirds = 0.666667f;
    constexpr float oneThird = 0.333333f;
    if (minX > twoThirds * width) {
        // In a view 900 wide with the left edge at 700, the limit is 600 and the pivot moves 100
        // to the left. The shift is applied to the stored pivot, so calling this twice gives the
        // same result.
        screenPivotPoint_.x = prevScreenPivotPoint_.x - (minX - twoThirds * width);
    } else if (oneThird * width > maxX) {
        screenPivotPoint_.x = prevScreenPivotPoint_.x + (oneThird * width - maxX);
    }
    if (minY > twoThirds * height) {
        screenPivotPoint_.y = prevScreenPivotPoint_.y - (minY - twoThirds * height);
    } else if (oneThird * height > maxY) {
        screenPivotPoint_.y = prevScreenPivotPoint_.y + (oneThird * height - maxY);
    }
}

void MVCanvasTouchController::snapToCenter() {
    snapToCenterX();
    snapToCenterY();
}

// Replaces both pivots on this axis, so the image's centre lands in the middle of the view
// whatever point was held before.
void MVCanvasTouchController::snapToCenterX() {
    canvasPivotPoint_.x = imageSize().width / 2.0;
    screenPivotPoint_.x = CGRectGetMidX(getVisibleCanvasFrame());
}

void MVCanvasTouchController::snapToCenterY() {
    canvasPivotPoint_.y = imageSize().height / 2.0;
    screenPivotPoint_.y = CGRectGetMidY(getVisibleCanvasFrame());
}

// Closes a gap at one side. A left edge at 30 moves the picture 30 to the left; a right edge at
// 850 in a view 900 wide moves it 50 to the right.
void MVCanvasTouchController::snapToLeftOrRightMargin() {
    const CGRect bounds = startImageBounds();
    const float minX = static_cast<float>(CGRectGetMinX(bounds));
    const float maxX = static_cast<float>(CGRectGetMaxX(bounds));
    const float width = static_cast<float>(getVisibleCanvasFrame().size.width);
    if (minX > 0.0f) {
        screenPivotPoint_.x = prevScreenPivotPoint_.x - minX;
    } else if (width > maxX) {
        screenPivotPoint_.x = prevScreenPivotPoint_.x + (width - maxX);
    }
}

void MVCanvasTouchController::snapToTopOrBottomMargin() {
    const CGRect bounds = startImageBounds();
    const float minY = static_cast<float>(CGRectGetMinY(bounds));
    const float maxY = static_cast<float>(CGRectGetMaxY(bounds));
    const float height = static_cast<float>(getVisibleCanvasFrame().size.height);
    if (minY > 0.0f) {
        screenPivotPoint_.y = prevScreenPivotPoint_.y - minY;
    } else if (height > maxY) {
        screenPivotPoint_.y = prevScreenPivotPoint_.y + (height - maxY);
    }
}

// Compares the unrotated size, so a turn of the canvas does not matter here. An exact fit does not
// count as visible, and the margins are used then.
bool MVCanvasTouchController::documentFullyVisibleX() const {
    return imageSize().width * canvasScale_ < getVisibleCanvasFrame().size.width;
}

bool MVCanvasTouchController::documentFullyVisibleY() const {
    return imageSize().height * canvasScale_ < getVisibleCanvasFrame().size.height;
}

bool MVCanvasTouchController::documentFullyVisible() const {
    return documentFullyVisibleX() && documentFullyVisibleY();
}

CGRect MVCanvasTouchController::getVisibleCanvasFrame() const {
    const CGRect frame = viewFrame();
    // With the zero origin that viewFrame gives, this is the same rectangle as the view's frame.
    return CGRectMake(-frame.origin.x, -frame.origin.y, frame.size.width + 2.0 * frame.origin.x,
                      frame.size.height + 2.0 * frame.origin.y);
}

// Does not move the picture: the canvas pivot becomes the point that is already under the centre.
void MVCanvasTouchController::setPivotPointToCenter() {
    const CGRect frame = viewFrame();
    screenPivotPoint_ = CGPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)};
    canvasPivotPoint_ = CGPointApplyAffineTransform(screenPivotPoint_, CGAffineTransformInvert(canvasTransform_));
    storeStartValues();
}

void MVCanvasTouchController::scaleTo(float scale) {
    const float low = minCanvasScale();
    const float high = maxCanvasScale();
    setPivotPointToCenter();
    // The argument counts screen pixels per image pixel, so 1 on a screen scale of 2 becomes a
    // canvas scale of 0.5 before clamping.
    magnifyTo(clampScale(scale / static_cast<float>(MainScreen::scale()), low, high));
}

void MVCanvasTouchController::zoomIn() { zoomAboutViewCentreBy(ClickZoomFactor); }

void MVCanvasTouchController::zoomOut() { zoomAboutViewCentreBy(1.0f / ClickZoomFactor); }

void MVCanvasTouchController::zoomAboutViewCentreBy(float factor) {
    const CGRect frame = viewFrame();
    // A step outside a gesture still needs its own start and finish around the change of
    // transform. Passing false keeps the zoom text away.
    startNavigation(false);
    magnifyBy(factor, CGPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)});
    finishNavigation();
}

void MVCanvasTouchController::rotateAroundScreenCenterTo(float radians) {
    canvasAngle_ = radians;
    // The pivot is taken from the transform still shown, not from the new angle, so the turn is
    // about what is now in the centre.
    setPivotPointToCenter();
    rotateTo(radians);
}

void MVCanvasTouchController::resetRotation() { rotateAroundScreenCenterTo(0.0f); }

MVCanvasTouchController::Fit MVCanvasTouchController::fit(CGSize size, CGRect visible, double coveredBottom) {
    // The dock's share is capped so that, in a view at least 129 points high, 129 remain: 88 for
    // the bars, 40 for the margin and 1 for the picture. That keeps the scale positive under a
    // very tall dock.
    CGRect area = visible;
    // A dock over the bottom of the view takes its height away.
    area.size.height -= std::clamp(coveredBottom, 0.0, std::max(0.0, area.size.height - 88.0 - 41.0));
    // Room for the bars over the canvas: 50 points at each side, 44 above and below.
    area.origin.x += 50.0;
    area.size.width -= 100.0;
    area.origin.y += 44.0;
    area.size.height -= 88.0;
    const float imageAspect = static_cast<float>(size.width / size.height);
    const float areaAspect = static_cast<float>(area.size.width / area.size.height);
    // The tighter side decides, with 20 points of margin at each end. A view of 1000 by 800 with
    // 300 covered leaves an area of 900 by 412; an image of 2000 by 1000 is then limited by
    // height, to 372 / 1000 = 0.372, centred at (500, 250).
    const double scale =
        imageAspect > areaAspect ? (area.size.width - 40.0) / size.width : (area.size.height - 40.0) / size.height;
    return Fit{scale, CGPoint{CGRectGetMidX(area), CGRectGetMidY(area)}};
}

void MVCanvasTouchController::scaleToFit() {
    const CGSize size = imageSize();
    // fit divides by both sides of the image, so an empty one is turned away first.
    if (!(size.width > 0.0 && size.height > 0.0)) return;
    const Fit fitted = fit(size, getVisibleCanvasFrame(), coveredBottom_);
    canvasScale_ = clampScale(static_cast<float>(fitted.scale), minCanvasScale(), maxCanvasScale());
    canvasPivotPoint_ = CGPoint{size.width / 2.0, size.height / 2.0};
    screenPivotPoint_ = fitted.centre;
    canvasAngle_ = 0.0f;
    const auto canvas = activeCanvas();
    if (canvas) canvas->startCanvasTransform();
    // A fitted scale close to 100% would otherwise be drawn at exactly 100%, which could make the
    // picture larger than the area it was fitted to.
    snapScaleTo100Disabled_ = true;
    updateCanvasTransform();
    snapScaleTo100Disabled_ = false;
    if (canvas) canvas->finishCanvasTransform();
}

CGPoint MVCanvasTouchController::documentPointOnCanvasCenter() const {
    const CGRect frame = viewFrame();
    return CGPointApplyAffineTransform(CGPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)},
                                       CGAffineTransformInvert(canvasTransform_));
}

void MVCanvasTouchController::showDocumentPointOnCanvasCenter(CGPoint point) {
    const CGPoint centre = documentPointOnCanvasCenter();
    CGAffineTransform inverse = CGAffineTransformInvert(canvasTransform_);
    // The inverse maps screen to document, so adding to its translation shifts the document point
    // under the centre and leaves scale and angle alone. If the centre shows (100, 100) and (120,
    // 90) is wanted, tx grows by 20 and ty falls by 10.
    inverse.tx += point.x - centre.x;
    inverse.ty += point.y - centre.y;
    canvasTransform_ = CGAffineTransformInvert(inverse);
    if (const auto canvas = activeCanvas()) {
        canvas->startCanvasTransform();
        canvas->setCanvasTransform(canvasTransform_);
        canvas->finishCanvasTransform();
    }
}

void MVCanvasTouchController::showStoredDocumentPointOnCanvasCenter() {
    // The stored point is not overwritten by this, because the transform is set directly and not
    // through updateCanvasTransform.
    showDocumentPointOnCanvasCenter(documentPointOnCanvasCenter_);
}

void MVCanvasTouchController::startToolGesture(const KivEvent& event) {
    setToolGesture(true);
    updateInfoBarZoom();
    if (const auto canvas = activeCanvas()) canvas->startCanvasTransform();
    screenPivotPoint_ = event.screenLocation();
    canvasPivotPoint_ = CGPointApplyAffineTransform(screenPivotPoint_, CGAffineTransformInvert(canvasTransform_));
    storeStartValues();
    // Decided once at the start, so the way the picture snaps does not change in the middle of a
    // drag that makes it larger than the view.
    snapToCenterOrEdges_ = documentFullyVisible();
}

void MVCanvasTouchController::endToolGesture() {
    setToolGesture(false);
    KivRequestHideInfoBar();
    // A document that ends up smaller than the view goes back to the centre. This happens before
    // the transform is finished, so it belongs to the same change.
    if (documentFullyVisible()) {
        snapToCenter();
        updateCanvasTransform();
    }
    if (const auto canvas = activeCanvas()) canvas->finishCanvasTransform();
}

// Gives the zoom and rotate tools a common frame: begin and end open and close the gesture, and
// other phases pass the horizontal travel since the previous event to move.
void MVCanvasTouchController::toolGestureStep(const KivEvent& event, const std::function<void(float dx)>& move) {
    switch (event.phase()) {
    case KivEventPhase::Began:
        startToolGesture(event);
        toolGestureMoved_ = false;
        break;
    case KivEventPhase::Ended:
        endToolGesture();
        break;
    default:
        toolGestureMoved_ = true;
        move(static_cast<float>(event.screenLocation().x - event.prevScreenLocation().x));
        break;
    }
}

void MVCanvasTouchController::magnifyWithKivEvent(const KivEvent& event) {
    // A click (a gesture without moves) zooms in a step about the point
    // clicked, or out with Alt held.
    if (event.phase() == KivEventPhase::Ended && toolGesture_ && !toolGestureMoved_) {
        // Done before toolGestureStep handles the same event, so the step still falls between the
        // start and the finish of the canvas transform.
        const float factor = KivModifierKeys::isOptionKeyDown() ? 1.0f / ClickZoomFactor : ClickZoomFactor;
        magnifyBy(factor, event.screenLocation());
    }
    // A drag of 50 points to the right doubles the scale.
    toolGestureStep(event, [this](float dx) { magnifyBy(1.0f + dx / 50.0f); });
}

// The travel of the steps adds up, so a drag of 90 points turns by half a radian however many
// events it arrives in.
void MVCanvasTouchController::rotateWithKivEvent(const KivEvent& event) {
    // One point of horizontal drag turns by 1/180 radian.
    toolGestureStep(event, [this](float dx) { rotateBy(2.0f * dx / 360.0f); });
}

// Panning does not set the tool-gesture flag, so it brings up no zoom text of its own, and
// offsetBy keeps the picture in view without snapping it.
void MVCanvasTouchController::offsetWithKivEvent(const KivEvent& event) {
    const auto canvas = activeCanvas();
    if (event.phase() == KivEventPhase::Began && canvas) canvas->startCanvasTransform();
    if (event.phase() == KivEventPhase::Ended && canvas) canvas->finishCanvasTransform();
    offsetBy(CGPoint{event.screenLocation().x - event.prevScreenLocation().x,
                     event.screenLocation().y - event.prevScreenLocation().y});
}
