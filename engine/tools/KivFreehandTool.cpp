/*
 * Turns pointer samples into dabs on the active document's drawable. In freehand mode, begin seeds
 * a three-node window, moves add samples to it, and paintPoints turns a full window into one curve
 * node, from which paintPath makes the dabs. Spacing remainders, length, first velocity and first
 * direction are carried between these one-node paths so that they join into one stroke. The end is
 * run twice, first to measure and then to draw, while predictions are painted on state that is
 * saved and put back. A timer adds airbrush dabs, and the other drawing modes go to handlers of
 * their own.
 */
#include "engine/tools/KivFreehandTool.h"

#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolDrawable.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivStamp.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"

#include "platform/MainTimer.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
// Of each new smoothed node, this much is the new sample and the rest the one before.
constexpr double LowPassFactor = static_cast<double>(0.8f);
// A string this many screen points per unit of smoothing trails the finger.
constexpr float StringPointsPerSmoothing = 0.7f;
// Lengthens the string further: a smoothing of 10 gives 10 × 0.7 × 1.5 = 10.5 screen points.
constexpr float StringStretch = 1.5f;
// The wait before the first airbrush dab. Samples that make dabs start it again, so it runs out
// when the finger rests; the shorter delay below then spaces the dabs that follow.
constexpr double AirbrushFirstDelay = 0.125;
constexpr double AirbrushRepeatDelay = 1.0 / 15.0;

// Held in a function-local static so that it is built on first use. It starts empty, which makes
// prepare() do its work on the spot.
KivFreehandTool::TipPreparationQueue& tipPreparationQueue() {
    static KivFreehandTool::TipPreparationQueue queue;
    return queue;
}

double wrapPositive(double angle) {
    // fmod keeps the sign of its argument, so −π/2 stays negative here and needs the added turn to
    // become 3π/2.
    double a = std::fmod(angle, TwoPi);
    if (a < 0.0) a += TwoPi;
    return a;
}

// From `a` to `b` by `t` along the shorter arc, in [-π, π).
double angleBlend(double a, double b, double t) {
    // Both angles are brought into one turn, then b is shifted a full turn if the direct way would
    // be the long one. In degrees, from 350 to 10 by half: up is 20 and down is 340, so b becomes
    // 370 and the middle is 360, which comes out as 0 and not 180.
    a = wrapPositive(a);
    b = wrapPositive(b);
    const double up = wrapPositive(b - a);
    const double down = wrapPositive(a - b);
    if (up < down && a > b)
        b += TwoPi;
    else if (!(up < down) && a < b)
        b -= TwoPi;
    // Adding π before the fmod and taking it off afterwards moves the result's range from [0, 2π)
    // to [−π, π).
    double r = std::fmod(a + (b - a) * t + std::numbers::pi, TwoPi);
    if (r < 0.0) r += TwoPi;
    return r - std::numbers::pi;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Of the two angles, azimuthRotation is mixed along the shorter arc, while azimuth is mixed as a
// plain number.
KivPrPoint blend(const KivPrPoint& a, const KivPrPoint& b, double t) {
    return KivPrPointMake(lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.pressure, b.pressure, t),
                          lerp(a.velocity, b.velocity, t), lerp(a.azimuth, b.azimuth, t),
                          angleBlend(a.azimuthRotation, b.azimuthRotation, t));
}

float floatDistance(CGPoint a, CGPoint b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

CGPoint moveTowards(CGPoint from, CGPoint to, double fraction) {
    return CGPoint{from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction};
}

// Rounds to float precision but hands back a double, the type the node points are built from.
double single(double value) {
    return static_cast<double>(static_cast<float>(value));
}

// Null when there is no active document or it has no drawable, so callers must test the result
// before drawing.
std::shared_ptr<KivToolDrawable> activeDrawable() {
    const auto document = KivToolDocument::active();
    return document ? document->activeDrawable() : nullptr;
}

}  // namespace

const KivToolClass& KivFreehandTool::itemClass() {
    static const KivToolClass c(QStringLiteral("KivFreehandTool"), nullptr, &KivTool::itemClass(), 0);
    return c;
}

void KivFreehandTool::commonInit() {
    KivTool::commonInit();
    // Two separately seeded generators: the ordinary dabs of the second tip draw from the second
    // one, so turning that tip on takes no numbers from the main tip's sequence.
    randomizer_ = KivRandom::initWithSeed(static_cast<uint32_t>(::random()));
    randomizer2_ = KivRandom::initWithSeed(static_cast<uint32_t>(::random()));
}

// Also starts the stroke's carried values afresh. The −1 velocity and −10 direction mean "not
// known yet": paintPoints tests for them and fills them in from the first nodes. No real direction
// can be mistaken for −10, because atan2 stays within −π to π.
void KivFreehandTool::setRandomizer(const std::shared_ptr<KivRandom>& randomizer) {
    randomizer_ = randomizer;
    lastRemainder_ = 0.0f;
    strokeLength_ = 0.0f;
    strokeLengthWhenEndingStarted_ = EndingNotStarted;
    initialVelocity_ = -1.0f;
    initialDirection_ = -10.0f;
}

void KivFreehandTool::setRandomizer2(const std::shared_ptr<KivRandom>& randomizer) {
    randomizer2_ = randomizer;
    // Restarts the second tip's spacing alone; the stroke's length and first direction belong to
    // setRandomizer.
    lastRemainder2_ = 0.0f;
}

// Settings ----------------------------------------------------------------------------------------

qint64 KivFreehandTool::brushInteger(const QString& key) const {
    // A missing brush, one without the brush interface, missing properties or a missing key all
    // read as 0, which the callers here take as "off" for smoothing, airbrush and the second tip.
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    const auto properties = tipped ? tipped->brushProperties() : nullptr;
    return properties && properties->hasPropertyForKey(key) ? properties->integerForKey(key) : 0;
}

qint64 KivFreehandTool::drawingMode() const {
    return brushInteger(KivBrushKey::drawingMode);
}

bool KivFreehandTool::dualTip() const {
    // The brush must ask for the second tip and the tool must allow it.
    return brushInteger(KivBrushKey::auxStampEnabled) != 0 && allowsAuxStamp();
}

bool KivFreehandTool::snapToDynamicGuides() const {
    // The symmetry axis snaps to the guides while it is dragged; no stroke does.
    return symmetryAllowed() && movingSymmetryHelper_;
}

// Activation ----------------------------------------------------------------------------------------

void KivFreehandTool::activate() {
    KivTool::activate();
    prepare();
    if (const auto document = KivToolDocument::active(); document && document->canvasView())
        addSymmetryHelpersIfNecessary();
}

void KivFreehandTool::setTipPreparationQueue(TipPreparationQueue queue) { tipPreparationQueue() = std::move(queue); }

void KivFreehandTool::deactivate() {
    // Cancelled before the base class deactivates, so that no pending dab lands after the tool is
    // put away.
    cancelAirbrushTimer();
    KivTool::deactivate();
    removeHelpersIfExist();
    removeSymmHelpersIfExist();
}

void KivFreehandTool::prepare() {
    KivTool::prepare();
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    if (tipped) {
        // The tips' smallest levels go to the GPU ahead of the first dab rather than under it.
        const std::weak_ptr<KivStamp> tips[] = {tipped->stamp(), tipped->secondStamp()};
        // The tips are held weakly because a queue may run this later, when the brush may have let
        // go of them; a tip that is gone is skipped.
        auto work = [tips] {
            for (const auto& weakTip : tips) {
                const auto tip = weakTip.lock();
                if (!tip) continue;
                if (const auto storage = tip->storageWithScale(CGPoint{0.1, 0.1}))
                    storage->loadToVRAMForReadingAndWriting();
            }
        };
        // With a queue set the loading is handed over to it; without one it runs here, before
        // prepare() goes on.
        if (const auto& queue = tipPreparationQueue()) {
            queue(std::move(work));
        } else {
            work();
        }
    }
    // The draw operations are brought up to date for the second tip and the main one, after the
    // parameters they are drawn with.
    if (const auto drawable = activeDrawable()) {
        updateParametersOfDrawable(*drawable);
        drawable->updateDrawOperationWithSecondBrush(true);
        drawable->updateDrawOperationWithSecondBrush(false);
    }
}

// Dispatch by drawing mode -------------------------------------------------------------------------------

void KivFreehandTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    // The mode is read from the brush again for every event, so begin, move and end reach the same
    // handler as long as the brush's mode stays unchanged during the stroke.
    switch (drawingMode()) {
    case Freehand: freehandBeginWithEvent(*event); break;
    case Line: lineBeginWithEvent(*event); break;
    case Rectangle: rectangleBeginWithEvent(*event); break;
    case Ellipse: ellipseBeginWithEvent(*event); break;
    case Polygon: polygonBeginWithEvent(*event); break;
    default: break;
    }
}

void KivFreehandTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    switch (drawingMode()) {
    case Freehand: freehandMoveWithEvent(*event); break;
    case Line: lineMoveWithEvent(*event); break;
    case Rectangle: rectangleMoveWithEvent(*event); break;
    case Ellipse: ellipseMoveWithEvent(*event); break;
    case Polygon: polygonMoveWithEvent(*event); break;
    default: break;
    }
}

void KivFreehandTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event) {
        switch (drawingMode()) {
        case Freehand: freehandEndWithEvent(event); break;
        case Line: lineEndWithEvent(*event); break;
        case Rectangle: rectangleEndWithEvent(*event); break;
        case Ellipse: ellipseEndWithEvent(*event); break;
        case Polygon: polygonEndWithEvent(*event); break;
        default: break;
        }
    }
    // Runs for a null event too, so that the airbrush stops whatever the end brings.
    cancelAirbrushTimer();
}

void KivFreehandTool::moveWithPredictedEvent(const std::shared_ptr<KivEvent>& event) {
    if (event && allowPredicting() && drawingMode() == Freehand) freehandPredictedMoveWithEvent(*event);
}

bool KivFreehandTool::revokeWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    // Throws away what the stroke has drawn instead of committing it. The smoothing window is left
    // as it is, since the next freehand begin clears it.
    if (const auto drawable = activeDrawable()) drawable->clearStroke();
    strokeDrew_ = false;
    cancelAirbrushTimer();
    return true;
}

// Freehand strokes ----------------------------------------------------------------------------------------

void KivFreehandTool::freehandBeginWithEvent(const KivEvent& event) {
    removeHelpersIfExist();
    prevScreenLocation_ = event.snappedScreenLocation();
    prevLocation_ = event.snappedLocation();
    const CGPoint p = event.snappedLocation();
    // All three slots are emptied, because paintPoints checks whether the third is filled and must
    // not find a node of the stroke before.
    pointsToSmooth_ = {};
    pointsToSmooth_[0] = KivPaintNode::bezierNodeWithAnchorPoint(
        KivPrPointMake(p.x, p.y, 0.0, single(event.screenVelocity()), event.azimuth(), event.azimuthRotation()));
    pointsIndex_ = 1;
    resetStrokeState();
    pathStarted_ = false;
    strokeDrew_ = false;
    // Started at once, so that a finger held still from the beginning gets airbrush dabs without
    // having moved.
    startAirbrushTimerIfNecessary();
}

KivPrPoint KivFreehandTool::nodePointForEvent(const KivEvent& event, CGPoint location) const {
    const double velocity = single(event.screenVelocity());
    // With an empty window there is no node to average with, and pointsIndex_ − 1 would fall
    // outside the array.
    if (pointsIndex_ == 0)
        return KivPrPointMake(location.x, location.y, event.pressure(), velocity, event.azimuth(),
                              event.azimuthRotation());
    const KivPrPoint& previous = pointsToSmooth_[pointsIndex_ - 1]->anchorPoint();
    // Pressure is averaged with the node before to soften jumps: 0.4 followed by 0.8 gives 0.6.
    // During the last segment it is 0 instead, so the stroke tapers out.
    const double pressure = lastSegment_ ? 0.0 : (previous.pressure + event.pressure()) / 2.0;
    return KivPrPointMake(location.x, location.y, pressure, velocity, (event.azimuth() + previous.azimuth) / 2.0,
                          angleBlend(event.azimuthRotation(), previous.azimuthRotation, 0.5));
}

void KivFreehandTool::freehandMoveWithEvent(const KivEvent& event) {
    const CGPoint snapped = event.snappedLocation();
    // A sample that changes the pressure without changing the place adds no node.
    if (snapped == event.prevSnappedLocation() && event.pressure() != event.prevPressure()) return;
    // There must be a node to continue from and a free slot to write to, which holds for an index
    // of 1 or 2.
    if (pointsIndex_ < 1 || pointsIndex_ > 2) return;

    CGPoint location = snapped;
    const qint64 smoothing = brushInteger(KivBrushKey::smoothing);
    if (smoothing > 0) {
        // The painted end hangs on a string of fixed length behind the finger.
        const float length = static_cast<float>(smoothing) * StringPointsPerSmoothing * StringStretch;
        // The string is measured on the screen, so its length looks the same at any zoom.
        const float distance = floatDistance(prevScreenLocation_, event.snappedScreenLocation());
        // The finger is still within the string's reach, so nothing is painted. This also keeps a
        // distance of 0 away from the division below, since length is above 0 here.
        if (length >= distance) return;
        // The part of the way that brings the painted end back to string length. With a string of
        // 10.5 and a distance of 21 it is 0.5, so the end moves 10.5 and 10.5 remain. The canvas
        // position moves by the same fraction.
        const double fraction = 1.0 - static_cast<double>(length / distance);
        prevScreenLocation_ = moveTowards(prevScreenLocation_, event.screenLocation(), fraction);
        prevLocation_ = moveTowards(prevLocation_, event.location(), fraction);
        location = prevLocation_;
    }

    KivPrPoint point;
    if (!moved()) {
        // The stroke starts from nothing: the first two nodes carry no pressure.
        const double velocity = single(event.screenVelocity());
        const double azimuth = single(event.azimuth());
        KivPaintNode& first = *pointsToSmooth_[0];
        KivPrPoint in = first.inPoint(), anchor = first.anchorPoint(), out = first.outPoint();
        // All three points are changed, because the node's in and out points were made with the
        // begin event's values.
        for (KivPrPoint* p : {&in, &anchor, &out}) {
            p->pressure = 0.0;
            p->velocity = velocity;
            p->azimuth = azimuth;
        }
        first.setInPoint(in);
        first.setAnchorPoint(anchor);
        first.setOutPoint(out);
        point = KivPrPointMake(location.x, location.y, 0.0, velocity, event.azimuth(), event.azimuthRotation());
    } else {
        point = nodePointForEvent(event, location);
    }
    pointsToSmooth_[pointsIndex_++] = KivPaintNode::bezierNodeWithAnchorPoint(point);

    if (pointsIndex_ == 3) {
        // The canvas is shown once for a group of samples, at its last one. If predictions follow,
        // that is left to them.
        refreshCanvas_ = event.lastInGroup() && !event.predictedComing();
        // The closing segment is set up but not painted. Slot 0 keeps its out point, where the
        // painted curve ended, but takes the middle node's anchor, and the newest node moves to
        // slot 1. With the index at 2, the caller's paintPoints then draws the tail.
        if (lastSegment_) {
            pointsToSmooth_[0]->setAnchorPoint(pointsToSmooth_[1]->anchorPoint());
            pointsToSmooth_[1] = pointsToSmooth_[2];
            pointsIndex_ = 2;
        } else {
            paintPoints(event.stylus(), event.touch3d());
        }
    }
}

void KivFreehandTool::paintPoints(bool stylus, bool touch3d) {
    // A curve needs two nodes at least; with fewer the call does nothing.
    if (pointsIndex_ < 2) return;
    auto& window = pointsToSmooth_;
    // Written back into the node, so the next sample is smoothed against an already smoothed one.
    // After an x of 10, a sample at 20 becomes 10 + 10 × 0.8 = 18.
    if (pointsIndex_ == 3 && pathStarted_)
        window[2]->setAnchorPoint(blend(window[1]->anchorPoint(), window[2]->anchorPoint(), LowPassFactor));
    const KivPrPoint a0 = window[0]->anchorPoint();
    const KivPrPoint a1 = window[1]->anchorPoint();
    const KivPrPoint a2 = window[2] ? window[2]->anchorPoint() : a1;

    // Taken once per stroke and kept for all its paths. Dividing by the zoom turns the screen
    // velocity into one on the canvas.
    if (initialVelocity_ < 0.0f) {
        const auto document = KivToolDocument::active();
        const float zoom = document ? document->zoom() : 1.0f;
        initialVelocity_ = window[1]->outVelocity() / zoom;
    }
    // Also set once, from the first node towards the newest, so that it spans the whole window.
    if (initialDirection_ < -9.0f) initialDirection_ = static_cast<float>(std::atan2(a2.y - a0.y, a2.x - a0.x));

    // A node is the curve from its in point to its out point about its anchor,
    // so nodes meet smoothly at the midpoints between anchors.
    KivPaintNode& node = *window[1];
    if (pointsIndex_ != 3) {
        // The last segment: from where the previous node ended to the last sample.
        KivPrPoint out = a1;
        // Ends the stroke at no pressure, whatever the last sample carried.
        out.pressure = 0.0;
        node.setInPoint(window[0]->outPoint());
        node.setAnchorPoint(a0);
        node.setOutPoint(out);
    } else if (pathStarted_) {
        // With anchors at x = 0, 10 and 30 this curve runs from 5 to 20 about 10. The next one
        // starts at 20, where this one ended.
        node.setInPoint(blend(a1, a0, 0.5));
        node.setOutPoint(blend(a1, a2, 0.5));
    } else {
        // The first curve starts on the first node itself and not at a midpoint; otherwise the
        // stretch where the finger came down would stay unpainted.
        node.setInPoint(a0);
        node.setOutPoint(blend(a1, a2, 0.5));
        pathStarted_ = true;
    }
    paintNode(window[1], stylus, touch3d, 0);
    // The window slides by one: the painted node stays in slot 0 because the last segment needs
    // its out point, and slot 2 is free for the next sample.
    window[0] = window[1];
    window[1] = window[2];
    pointsIndex_ = 2;
}

// The airbrush value picks the tips: 0 paints the main tip and, if enabled, the second; 1 paints
// the main tip alone; 2 the second alone.
void KivFreehandTool::paintNode(const std::shared_ptr<KivPaintNode>& node, bool stylus, bool touch3d, int airbrush) {
    if (!node) return;
    const auto drawable = activeDrawable();
    if (drawable) updateParametersOfDrawable(*drawable);
    KivPaintPath path;
    path.stylus = stylus;
    path.touch3d = touch3d;
    path.airbrush = airbrush;
    path.setNodes({node});
    paintPath(path, drawable);
}

void KivFreehandTool::paintPath(KivPaintPath& path, const std::shared_ptr<KivToolDrawable>& drawable) {
    if (!calculatingFullLength_ && drawable) updateParametersOfDrawable(*drawable);
    const bool preview = isBrushPreviewTool();
    path.calculatingFullLength = calculatingFullLength_;
    path.initialVelocity = initialVelocity_;
    // A brush preview leaves the first direction and the full length at the path's own defaults.
    if (!preview) {
        path.initialDirection = initialDirection_;
        path.fullLength = strokeFullLength_;
    }
    // The path goes on from the remainders and length the one before left, and they are read back
    // at the end. Without this the spacing would start again at every sample.
    path.remainder = lastRemainder_;
    path.remainder2 = lastRemainder2_;
    path.length = strokeLength_;
    path.lengthWhenEndingStarted = strokeLengthWhenEndingStarted_;
    path.brush = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    if (const auto colorItem = std::dynamic_pointer_cast<KivColorPresetItem>(color())) path.color = colorItem->color();
    path.hardEdges = hardEdge();
    // The tool's own "flow" comes first, then "strength"; a tool with neither paints at full flow.
    const auto& own = properties();
    if (own && own->hasPropertyForKey(QStringLiteral("flow")))
        path.flow = own->floatForKey(QStringLiteral("flow"));
    else if (own && own->hasPropertyForKey(QStringLiteral("strength")))
        path.flow = own->floatForKey(QStringLiteral("strength"));
    else
        path.flow = 1.0f;
    path.forceSinglePixelSpacing = forceSinglePixelSpacing();
    path.forceSingleJitterCount = forceSingleJitterCount();

    const bool dual = dualTip();
    // The lists are kept from sample to sample so that their dabs are made again in place.
    KivPaintPath::Dabs& main = mainDabs_;
    KivPaintPath::Dabs& second = secondDabs_;
    bool hasSecond = false;
    // The list that is not generated must be cleared, since both lists outlive the call and old
    // dabs would be counted, or drawn, again.
    switch (path.airbrush) {
    case 1:
        path.generateStrokesInto(main, *randomizer_, false, preview);
        second.clear();
        break;
    case 2:
        path.generateStrokesInto(second, *randomizer_, false, preview);
        main.clear();
        hasSecond = true;
        break;
    default:
        path.generateStrokesInto(main, *randomizer_, false, preview);
        if (dual) {
            path.generateStrokesInto(second, *randomizer2_, true, preview);
            hasSecond = true;
        } else {
            second.clear();
        }
        break;
    }

    // A measuring pass draws nothing and leaves the timer alone; it is run for the length it
    // leaves in strokeLength_.
    if (!calculatingFullLength_) {
        const bool anyDabs = !main.empty() || !second.empty();
        // Fresh dabs push the airbrush back to its first delay. Airbrush dabs are left out because
        // airbrushTimerAction sets the shorter repeat delay itself.
        if (anyDabs && path.airbrush == 0 && !preview) startAirbrushTimerIfNecessary();
        // Predicted dabs are not part of the stroke, so they do not count as something to commit.
        if (anyDabs && !predicted_) strokeDrew_ = true;
        if (drawable) {
            // When the second tip has dabs too, showing the canvas waits for its list, so the main
            // tip is not seen for a moment without it.
            const bool mainDisplay = refreshCanvas_ && !(dual && !second.empty());
            drawable->drawStrokeArray(main, false, mainDisplay, predicted_);
            if (hasSecond) drawable->drawStrokeArray(second, true, refreshCanvas_, predicted_);
        }
    }
    lastRemainder_ = path.remainder;
    lastRemainder2_ = path.remainder2;
    strokeLength_ = path.length;
}

void KivFreehandTool::freehandEndWithEvent(const std::shared_ptr<KivEvent>& event) {
    const KivEvent& e = *event;
    if (brushInteger(KivBrushKey::smoothing) > 0 && pointsIndex_ == 1) {
        // No sample got past the string. Whatever the airbrush drew meanwhile is
        // still the stroke's and is committed; otherwise there is nothing to keep.
        cancelAirbrushTimer();
        if (!strokeDrew_) return;
    } else {
        // A tap that went nowhere, or a stroke with a single node whose last event stayed in
        // place, has no direction to draw a curve along and becomes one dot.
        const float distance = floatDistance(e.screenLocation(), prevScreenLocation_);
        if ((!moved() && distance < 0.001f) ||
            (moved() && pointsIndex_ == 1 && e.prevSnappedLocation() == e.snappedLocation())) {
            drawDotWithEvent(e);
        } else {
            // The first pass plays the end without drawing to learn the stroke's full length.
            // State is then rolled back and the same event is played again, this time drawn with
            // that length known. Both passes must make the same calls, or the measured length
            // would not match the painted one.
            startCalculatingFullLength();
            lastSegment_ = true;
            moveWithEvent(event);
            lastSegment_ = false;
            paintPoints(e.stylus(), e.touch3d());
            endCalculatingFullLength();

            // Read after the rollback, so it is the length before the tail. If the measuring pass
            // went from 120 to 128, the path gets 120 here and 128 as its full length.
            strokeLengthWhenEndingStarted_ = strokeLength_;
            lastSegment_ = true;
            moveWithEvent(event);
            lastSegment_ = false;
            refreshCanvas_ = true;
            paintPoints(e.stylus(), e.touch3d());
        }
    }
    // Commits the stroke under the tool's name. The early return above skips this, so an empty
    // stroke leaves nothing behind.
    if (const auto drawable = activeDrawable()) drawable->blitWithReason(name());
    strokeDrew_ = false;
}

// Paints one node at the event's own pressure, without the fade to 0 that curves have at their
// ends. Velocity and direction are set to 0 so that they no longer read as unknown.
void KivFreehandTool::drawDotWithEvent(const KivEvent& event) {
    const CGPoint p = event.snappedLocation();
    KivPaintPath path;
    path.stylus = event.stylus();
    path.touch3d = event.touch3d();
    path.setNodes({KivPaintNode::bezierNodeWithAnchorPoint(
        KivPrPointMake(p.x, p.y, event.pressure(), 0.0, event.azimuth(), event.azimuthRotation()))});
    refreshCanvas_ = true;
    initialVelocity_ = 0.0f;
    initialDirection_ = 0.0f;
    paintPath(path, activeDrawable());
}

// Measuring the end and painting predictions --------------------------------------------------------------

KivFreehandTool::Nodes KivFreehandTool::copyNodes(const Nodes& nodes) {
    // The nodes themselves are copied, not the pointers, because painting changes them in place
    // and would spoil the backup. Empty slots stay empty.
    Nodes copies;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]) copies[i] = nodes[i]->copy();
    return copies;
}

// Holds what painting a segment changes. A new value that is carried from sample to sample belongs
// here and in setCarriedState, or measuring and predicting will leak into the real stroke.
KivFreehandTool::CarriedState KivFreehandTool::carriedState() const {
    return {copyNodes(pointsToSmooth_), pointsIndex_,    pathStarted_,    initialVelocity_,
            initialDirection_,         lastRemainder_, lastRemainder2_, strokeLength_};
}

void KivFreehandTool::setCarriedState(const CarriedState& state) {
    pointsToSmooth_ = copyNodes(state.nodes);
    pointsIndex_ = state.pointsIndex;
    pathStarted_ = state.pathStarted;
    initialVelocity_ = state.initialVelocity;
    initialDirection_ = state.initialDirection;
    lastRemainder_ = state.lastRemainder;
    lastRemainder2_ = state.lastRemainder2;
    strokeLength_ = state.strokeLength;
}

void KivFreehandTool::startCalculatingFullLength() {
    // The finger positions are saved besides the carried state, because a move with smoothing
    // pulls them along and the second pass must start from the same place.
    measuringBackup_ = carriedState();
    refreshCanvasBak_ = refreshCanvas_;
    prevLocationBak_ = prevLocation_;
    prevScreenLocationBak_ = prevScreenLocation_;
    calculatingFullLength_ = true;
}

void KivFreehandTool::endCalculatingFullLength() {
    // Must come before the state is restored, which puts strokeLength_ back to its value before
    // the tail.
    strokeFullLength_ = strokeLength_;
    setCarriedState(measuringBackup_);
    refreshCanvas_ = refreshCanvasBak_;
    prevLocation_ = prevLocationBak_;
    prevScreenLocation_ = prevScreenLocationBak_;
    calculatingFullLength_ = false;
}

// The seeds are pushed as well, so the real samples that follow draw the random numbers they would
// have drawn without a prediction. The finger positions need no backup, since predicted moves do
// not change them.
void KivFreehandTool::savePaintPointsData() {
    predictionBackup_ = carriedState();
    predictedSaved_ = true;
    randomizer_->pushSeed();
    randomizer2_->pushSeed();
}

void KivFreehandTool::restorePaintPointsData() {
    setCarriedState(predictionBackup_);
    predictedSaved_ = false;
    randomizer_->popSeed();
    randomizer2_->popSeed();
}

void KivFreehandTool::freehandPredictedMoveWithEvent(const KivEvent& event) {
    if (!moved() || pointsIndex_ < 1 || pointsIndex_ > 2) return;
    // Saved at the first event of a predicted group; the later ones build on it until the last
    // puts everything back.
    if (!predictedSaved_) savePaintPointsData();

    // Predictions use the snapped place directly and skip the smoothing string.
    const CGPoint snapped = event.snappedLocation();
    const KivPrPoint point = nodePointForEvent(event, snapped);
    pointsToSmooth_[pointsIndex_++] = KivPaintNode::bezierNodeWithAnchorPoint(point);
    if (pointsIndex_ == 3) {
        predicted_ = true;
        // Showing the canvas is held back until the closing piece, so that the prediction appears
        // in one go.
        refreshCanvas_ = false;
        paintPoints(event.stylus(), event.touch3d());
        if (event.lastInGroup()) {
            // Close the prediction at its last point, as an end would, and show it.
            const KivPrPoint& anchor = pointsToSmooth_[pointsIndex_ - 1]->anchorPoint();
            // Worked out before slot 1 is replaced, because anchor refers to the node in it, which
            // holds the low-passed form of this same sample.
            const KivPrPoint closing =
                KivPrPointMake(snapped.x, snapped.y, (point.pressure + anchor.pressure) / 2.0, point.velocity,
                               (point.azimuth + anchor.azimuth) / 2.0,
                               angleBlend(point.azimuthRotation, anchor.azimuthRotation, 0.5));
            pointsToSmooth_[2] = KivPaintNode::bezierNodeWithAnchorPoint(closing);
            // The same shift as for a stroke's last segment: slot 0 keeps its out point, and an
            // index of 2 makes paintPoints draw the tail.
            pointsToSmooth_[0]->setAnchorPoint(pointsToSmooth_[1]->anchorPoint());
            pointsToSmooth_[1] = pointsToSmooth_[2];
            pointsIndex_ = 2;
            refreshCanvas_ = true;
            paintPoints(event.stylus(), event.touch3d());
        }
        predicted_ = false;
    }
    if (event.lastInGroup()) restorePaintPointsData();
}

// Airbrush ------------------------------------------------------------------------------------------------

bool KivFreehandTool::canStartAirbrushTimer() const {
    return drawingMode() == Freehand;
}

void KivFreehandTool::startAirbrushTimerIfNecessary() {
    scheduleAirbrushTimer(AirbrushFirstDelay);
}

void KivFreehandTool::restartAirbrushTimerIfNecessary() {
    scheduleAirbrushTimer(AirbrushRepeatDelay);
}

void KivFreehandTool::scheduleAirbrushTimer(double delay) {
    // Cancelling first keeps a single timer pending at a time, and stops it too when the brush's
    // airbrush has been turned off.
    cancelAirbrushTimer();
    if (brushInteger(KivBrushKey::airbrush) == 0 || !canStartAirbrushTimer()) return;
    // The timer holds the tool weakly: it does not keep it alive, and firing after the tool is
    // gone does nothing.
    const std::weak_ptr<KivPresetItem> weak = weak_from_this();
    airbrushTimer_ = MainTimer::scheduledTimer(delay, [weak] {
        if (const auto tool = std::static_pointer_cast<KivFreehandTool>(weak.lock())) tool->airbrushTimerAction();
    });
}

void KivFreehandTool::cancelAirbrushTimer() {
    // Invalidated before it is let go, since dropping the pointer alone need not stop a scheduled
    // timer.
    if (airbrushTimer_) airbrushTimer_->invalidate();
    airbrushTimer_.reset();
}

bool KivFreehandTool::airbrushTimerPending() const {
    return airbrushTimer_ && airbrushTimer_->isValid();
}

void KivFreehandTool::airbrushTimerAction() {
    airbrushTimer_.reset();
    const auto current = KivEvent::currentEvent();
    // If the layer check returns anything but 0, drawing is not possible or there is no current
    // event, the chain of dabs ends here because nothing schedules the next one.
    if (isCorrectLayerSelected() != 0 || !KivProcessingManager::sharedInstance().canProcessOpenGL() || !current) {
        cancelAirbrushTimer();
        return;
    }
    const CGPoint p = current->snappedLocation();
    // The dab is a single node at the finger's present place, with velocity 0 because the finger
    // is taken to be at rest.
    const auto node = KivPaintNode::bezierNodeWithAnchorPoint(KivPrPointMake(
        p.x, p.y, single(current->pressure()), 0.0, current->azimuth(), current->azimuthRotation()));
    paintNode(node, current->stylus(), current->touch3d(), 1);
    if (dualTip()) paintNode(node, current->stylus(), current->touch3d(), 2);
    // The timer fires once per scheduling, so each dab must ask for the next.
    restartAirbrushTimerIfNecessary();
}

// Brush size keys ------------------------------------------------------------------------------------------

QVariantList KivFreehandTool::keyCommands() const {
    return {QVariantList{DecreaseBrushSizeKey, NoModifierKeyCommand, QStringLiteral("Decrease Brush Size")},
            QVariantList{IncreaseBrushSizeKey, NoModifierKeyCommand, QStringLiteral("Increase Brush Size")}};
}

// True means the key was used, even if the size could not be changed at that moment.
bool KivFreehandTool::keyDown(int key) {
    if (key == IncreaseBrushSizeKey) {
        increaseBrushSize();
        return true;
    }
    if (key == DecreaseBrushSizeKey) {
        decreaseBrushSize();
        return true;
    }
    return false;
}

namespace {

struct SizeUnit {
    int bound;
    int unit;
};
// Below each bound sizes step up to multiples of its unit; up to and including
// it they step down to them. Larger sizes go by 500.
constexpr SizeUnit IncrementUnits[] = {{20, 2}, {50, 5}, {100, 10}, {200, 20}, {500, 50}, {1000, 100}, {2000, 200}};
// Has a row for sizes up to 10 that the table above lacks; going up, brushSizeIncrementStepForSize
// covers those itself.
constexpr SizeUnit DecrementUnits[] = {{10, 1},   {20, 2},   {50, 5},     {100, 10},
                                       {200, 20}, {500, 50}, {1000, 100}, {2000, 200}};
constexpr int LargestSizeUnit = 500;

// The bound itself belongs to the next row: 20 goes up by 5 to 25, while decrementUnit takes 20
// down by 2 to 18.
int incrementUnit(int size) {
    for (const SizeUnit& u : IncrementUnits)
        if (size < u.bound) return u.unit;
    return LargestSizeUnit;
}

int decrementUnit(int size) {
    for (const SizeUnit& u : DecrementUnits)
        if (size <= u.bound) return u.unit;
    return LargestSizeUnit;
}

// Non-negative remainder, so sizes below 0 still step to a multiple.
int positiveModulo(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}

void stepBrushSize(const KivTool& tool, int (*step)(int), int sign) {
    // The size stays put while a tool gesture is under way, so a stroke keeps one size throughout.
    if (KivProcessingManager::sharedInstance().hasToolGestureStarted()) return;
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(tool.brush());
    const auto tip = tipped ? tipped->stamp() : nullptr;
    const auto properties = tip ? tip->properties() : nullptr;
    if (!properties) return;
    // The tip names the property that holds its size, so the key is asked for and not assumed. The
    // main tip is the one stepped; the second is left alone.
    const QString key = tip->sizePropertyName();
    const int size = properties->integerForKey(key);
    properties->setFloat(static_cast<float>(size + sign * step(size)), key);
}

}  // namespace

int KivFreehandTool::brushSizeIncrementStepForSize(int size) {
    // Small sizes go up by one. From 10 on the step leads to the next multiple: at 23 the unit is
    // 5 and the remainder 3, so the step is 2 and the size becomes 25.
    if (size < 10) return 1;
    const int unit = incrementUnit(size);
    return unit - positiveModulo(size, unit);
}

int KivFreehandTool::brushSizeDecrementStepForSize(int size) {
    const int unit = decrementUnit(size);
    const int step = positiveModulo(size, unit);
    // A size already on a multiple goes down a whole unit, as from 50 to 45; otherwise the
    // remainder is dropped, as from 23 to 20. The step is therefore at least 1.
    return step == 0 ? unit : step;
}

void KivFreehandTool::increaseBrushSize() {
    stepBrushSize(*this, &brushSizeIncrementStepForSize, 1);
}

void KivFreehandTool::decreaseBrushSize() {
    stepBrushSize(*this, &brushSizeDecrementStepForSize, -1);
}
