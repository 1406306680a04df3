/*
 * Builds touches by hand or from Qt mouse and tablet events, turns them into tool samples and
 * checks what each sample derives: pressure, pen angles, canvas locations, speed and predicted
 * points. The usual path is touch, touch event, then KivEvent::eventForTouch, which reads the user
 * defaults and the fake document's angle and snapping, so a test changes those before it makes the
 * sample. The current event and the smoothed prediction distance belong to the class and not to a
 * sample, so they carry over from one call to the next. The last tests cover the adapter that
 * converts Qt tilt and event times.
 */
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivInputEventAdapter.h"
#include "engine/tools/KivToolSettings.h"

#include "tests/engine/tools/ToolTestFixtures.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using tooltests::ToolEnvironment;

constexpr double Pi = std::numbers::pi;

// The force is given as a fraction of the maximum: 0.125 becomes 0.5 out of 4.0. The defaults
// describe a pen half raised and pointing along x.
KivTouch stylusTouch(double forceFraction, CGPoint azimuthVector = {1.0, 0.0}, double altitude = 1.0) {
    KivTouch touch;
    touch.type = KivTouchType::Stylus;
    touch.force = forceFraction * 4.0;
    touch.maximumPossibleForce = 4.0;
    touch.altitudeAngle = altitude;
    touch.azimuthUnitVector = azimuthVector;
    touch.location = touch.preciseLocation = CGPoint{110.0, 220.0};
    return touch;
}

// Sets a contact radius but no force, so the pressure has to come from the radius unless a test
// adds force values itself.
KivTouch fingerTouch(double radius) {
    KivTouch touch;
    touch.type = KivTouchType::Direct;
    touch.majorRadius = radius;
    touch.location = touch.preciseLocation = CGPoint{110.0, 220.0};
    return touch;
}

// Wraps the touch in an event of its own with the other lists empty, so a sample made here has no
// predictions to work from.
std::shared_ptr<KivEvent> sampleOf(const KivTouch& touch, CGPoint offset = CGPointZero) {
    return KivEvent::eventForTouch(touch, std::make_shared<KivTouchEvent>(KivTouchEvent{touch, {}, {}, {}}), nullptr,
                                   offset);
}

class KivEventTest : public ::testing::Test {
protected:
    // A member rather than a shared object, so googletest builds a new one for each test and a
    // changed angle or snap step does not reach the next.
    ToolEnvironment environment;
};

TEST_F(KivEventTest, StylusForceMapsThroughTheDefaultPressureCurve) {
    struct Case {
        double force;
        double pressure;
    };
    // Full pressure is reached at a quarter of the maximum force and the curve is linear up to
    // there: 0.125 / 0.25 = 0.5. Anything harder stays at 1.0.
    for (const Case& c : {Case{0.5, 1.0}, Case{0.125, 0.5}, Case{0.25, 1.0}, Case{0.0, 0.0}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.force);
        EXPECT_FLOAT_EQ(sampleOf(stylusTouch(c.force))->pressure(), c.pressure);
    }
}

TEST_F(KivEventTest, EqualForceSettingsGiveTheMinimumPressureWhateverTheForce) {
    auto defaults = UserDefaults::standardUserDefaults();
    // These settings are percentages: 30 is the 0.3 expected below. With the force for full
    // pressure at 0 the range has no width, so a force of 0.9 cannot be scaled and the minimum is
    // used.
    defaults->setDouble(30.0, KivToolSettings::PencilMinPressureKey);
    defaults->setDouble(0.0, KivToolSettings::PencilForceForMaxPressureKey);
    EXPECT_FLOAT_EQ(sampleOf(stylusTouch(0.9))->pressure(), 0.3f);
    // A device that reports no force is no division by zero.
    KivTouch noForce = stylusTouch(0.5);
    noForce.maximumPossibleForce = 0.0;
    // Opens the range again, so the only zero left to divide by is the touch's own maximum force.
    defaults->setDouble(25.0, KivToolSettings::PencilForceForMaxPressureKey);
    EXPECT_FLOAT_EQ(sampleOf(noForce)->pressure(), 0.3f);
}

TEST_F(KivEventTest, FingerPressureFollowsTheContactRadius) {
    struct Case {
        double radius;
        double pressure;
    };
    // The radius is mapped as (radius - 20) / 40 and held between 0 and 1, so 40 gives 0.5 and 80
    // is no stronger than 60.
    for (const Case& c : {Case{19.9, 0.0}, Case{20.0, 0.0}, Case{40.0, 0.5}, Case{60.0, 1.0}, Case{80.0, 1.0}}) {
        SCOPED_TRACE(c.radius);
        auto sample = sampleOf(fingerTouch(c.radius));
        EXPECT_FLOAT_EQ(sample->pressure(), c.pressure);
        EXPECT_FALSE(sample->touch3d());
    }
}

TEST_F(KivEventTest, AForceSensingFingerPressesFullyAboveHalfItsForce) {
    // A radius of 0 would give no pressure at all, which shows that the values below come from the
    // force.
    KivTouch touch = fingerTouch(0.0);
    touch.forceAvailable = true;
    touch.maximumPossibleForce = 2.0;
    // Half of the maximum 2.0 is 1.0, so 1.2 is already full pressure, and the 0.5 further down
    // gives 0.5 / 1.0.
    touch.force = 1.2;
    EXPECT_DOUBLE_EQ(sampleOf(touch)->pressure(), 1.0);
    touch.force = 0.5;
    EXPECT_FLOAT_EQ(sampleOf(touch)->pressure(), 0.5f);
    EXPECT_FALSE(sampleOf(touch)->touch3d());
    UserDefaults::standardUserDefaults()->setBool(true, KivToolSettings::ThreeDTouchPressureKey);
    // The same touch is sampled again because the setting, not the force, decides this flag.
    EXPECT_TRUE(sampleOf(touch)->touch3d());
}

TEST_F(KivEventTest, FingerAndStylusAreToldApartByTheAzimuth) {
    auto finger = sampleOf(fingerTouch(30.0));
    EXPECT_FALSE(finger->stylus());
    // For a pen azimuth() holds the altitude angle, where 0 means lying flat and is a valid value.
    // A finger therefore needs a mark outside that range, and -1 is it.
    EXPECT_DOUBLE_EQ(finger->azimuth(), -1.0);
    EXPECT_EQ(finger->azimuthVector(), CGPointZero);
    EXPECT_DOUBLE_EQ(finger->azimuthRotation(), 0.0);

    auto flat = sampleOf(stylusTouch(0.5, {1.0, 0.0}, 0.0));
    EXPECT_TRUE(flat->stylus());
    EXPECT_DOUBLE_EQ(flat->azimuth(), 0.0);
    // An altitude of 2.0 is past upright and is held at π / 2.
    EXPECT_FLOAT_EQ(sampleOf(stylusTouch(0.5, {1.0, 0.0}, 2.0))->azimuth(), 1.5707964f);  // clamped
}

TEST_F(KivEventTest, AzimuthRotationIsRelativeToTheCanvasAndWrapsToMinusPi) {
    struct Case {
        CGPoint vector;
        float canvasAngle;
        double rotation;
    };
    // The rotations match atan2(y, x) - π / 2 - canvas angle. The vector (1, 0) gives 0 - π / 2,
    // and (0, 1) gives 0 until the canvas turns by π / 2. The half turn comes out as -π and not as
    // +π.
    const Case cases[] = {
        {{0.0, 1.0}, 0.0f, 0.0},
        {{1.0, 0.0}, 0.0f, -Pi / 2.0},
        {{0.0, -1.0}, 0.0f, -Pi},
        {{-1.0, 0.0}, 0.0f, Pi / 2.0},
        {{0.0, 1.0}, static_cast<float>(Pi / 2.0), -Pi / 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vector.x << "," << c.vector.y << " at " << c.canvasAngle);
        environment.document->angle = c.canvasAngle;
        EXPECT_NEAR(sampleOf(stylusTouch(0.5, c.vector))->azimuthRotation(), c.rotation, 1e-6);
    }
}

TEST_F(KivEventTest, LocationsGoThroughTheCanvasWithTheOffsetForFingersOnly) {
    environment.document->snapStep = 10.0;
    const CGPoint offset{0.0, -80.0};
    // Screen (110, 220) is document (50, 100) on the fake canvas (scale 2, origin (10, 20)).
    auto stylus = sampleOf(stylusTouch(0.5), offset);
    // The pen's location ignores the offset, while offsetLocation still applies it: (220 - 80 -
    // 20) / 2 = 60.
    EXPECT_EQ(stylus->location(), CGPointMake(50.0, 100.0));
    EXPECT_EQ(stylus->offsetLocation(), CGPointMake(50.0, 60.0));

    KivTouch finger = fingerTouch(30.0);
    finger.preciseLocation = CGPoint{118.0, 220.0};
    auto sample = sampleOf(finger, offset);
    // The offset is added in screen points before the conversion: (118 - 10) / 2 = 54 and (220 -
    // 80 - 20) / 2 = 60.
    EXPECT_EQ(sample->location(), CGPointMake(54.0, 60.0));
    EXPECT_EQ(sample->snappedLocation(), CGPointMake(50.0, 60.0));
    // Goes back from the snapped document point: 50 * 2 + 10 = 110 and 60 * 2 + 20 = 140. It
    // therefore includes the offset, unlike screenLocation, which stays at the touch itself.
    EXPECT_EQ(sample->snappedScreenLocation(), CGPointMake(110.0, 140.0));
    EXPECT_EQ(sample->screenLocation(), CGPointMake(118.0, 220.0));
    EXPECT_EQ(sample->prevScreenLocation(), sample->screenLocation());
    EXPECT_TRUE(sample->lastInGroup());

    // A replayed location replaces the touch's.
    auto replayed = KivEvent::eventForTouch(finger, nullptr, nullptr, CGPointZero, CGPoint{30.0, 40.0});
    // (30 - 10) / 2 = 10 and (40 - 20) / 2 = 10; the touch at (118, 220) plays no part. This call
    // also passes no touch event.
    EXPECT_EQ(replayed->location(), CGPointMake(10.0, 10.0));
}

TEST_F(KivEventTest, ScreenVelocityIsZeroForASampleThatDidNotMove) {
    auto sample = sampleOf(fingerTouch(30.0));
    EXPECT_DOUBLE_EQ(sample->screenVelocity(), 0.0);

    sample->setPrevScreenLocation(CGPoint{110.0, 213.0});  // 7 points away
    sample->setPrevTime(sample->time() - 0.01);
    // 7 points in 0.01 s are 700 points per second, and the factor 0.0007 scales that to 0.49.
    EXPECT_NEAR(sample->screenVelocity(), 700.0 * 0.0007, 1e-6);
    sample->setPrevTime(sample->time() - 0.001);  // 7000 points per second
    // 7000 * 0.0007 would be 4.9, so the result is held at 1.
    EXPECT_DOUBLE_EQ(sample->screenVelocity(), 1.0);
    sample->setPrevTime(sample->time());  // no time passed: the distance counts over 100 s
    EXPECT_NEAR(sample->screenVelocity(), 0.07 * 0.0007, 1e-9);
}

TEST_F(KivEventTest, TheCurrentEventIsACopyWithoutTheOffsetAndPredictions) {
    KivTouch finger = fingerTouch(40.0);
    finger.timestamp = 999.5;
    auto sample = sampleOf(finger, CGPoint{4.0, 0.0});
    // An empty list still counts as a value, so the copy's missing value below shows that
    // predictions are dropped and not merely empty.
    sample->setPredictedLocations(std::vector<KivEvent::PredictedLocation>{});
    sample->setPhase(KivEventPhase::Moved);
    KivEvent::setCurrentEvent(sample);

    auto current = KivEvent::currentEvent();
    ASSERT_TRUE(current);
    EXPECT_NE(current.get(), sample.get());
    // The location was computed with the offset and is kept as it is; only the separate offset
    // location is cleared.
    EXPECT_EQ(current->location(), sample->location());
    EXPECT_EQ(current->phase(), KivEventPhase::Moved);
    // The contact radius of 40 gives (40 - 20) / 40.
    EXPECT_DOUBLE_EQ(current->pressure(), 0.5);
    EXPECT_DOUBLE_EQ(current->time(), 999.5);
    EXPECT_EQ(current->osEvent(), sample->osEvent());
    EXPECT_EQ(current->offsetLocation(), CGPointZero);
    EXPECT_FALSE(current->predictedLocations().has_value());
    EXPECT_FALSE(current->stylus());
}

TEST_F(KivEventTest, PredictedWalkKeepsThePointsWithinTheSmoothedLimit) {
    KivTouch finger = fingerTouch(30.0);
    auto event = std::make_shared<KivTouchEvent>();
    event->touch = finger;
    // Ten points 5 apart, from x = 115 to 160, all on the touch's own line, so the last lies 50
    // points away.
    for (int i = 1; i <= 10; ++i) {
        KivTouch predicted = finger;
        predicted.preciseLocation = CGPoint{110.0 + 5.0 * i, 220.0};
        event->predictedTouches.push_back(predicted);
    }
    auto sample = KivEvent::eventForTouch(finger, event, nullptr, CGPointZero);
    EXPECT_FLOAT_EQ(KivEvent::predirctedDistForTouch(finger, event, nullptr), 50.0f);

    // The limit starts at 3 % of the predicted 50 points: only midpoints within 1.5 count.
    sample->updatePredictedDataForTouch(finger, event, nullptr, CGPointZero);
    EXPECT_FLOAT_EQ(KivEvent::smoothedPredictedDistance(), 1.5f);
    ASSERT_TRUE(sample->predictedLocations().has_value());
    // The first segment runs from 110 to 115 and its midpoint is 2.5 away, already beyond 1.5. The
    // list is set but holds nothing.
    EXPECT_TRUE(sample->predictedLocations()->empty());

    // Grown to its cap of 20: the points whose segment midpoints lie within 20.
    KivEvent::resetPredicting();
    for (int i = 0; i < 200; ++i) sample->updatePredictedDataForTouch(finger, event, nullptr, CGPointZero);
    EXPECT_FLOAT_EQ(KivEvent::smoothedPredictedDistance(), 20.0f);
    // The midpoints lie 2.5, 7.5, 12.5, 17.5 and 22.5 points away, so the fourth is the last
    // within 20. Its end point is at x = 130 on the screen.
    ASSERT_EQ(sample->predictedLocations()->size(), 4u);
    EXPECT_EQ(sample->predictedLocations()->back().first, CGPointMake((130.0 - 10.0) / 2.0, 100.0));
}

// A finger sample at (110, 220) whose event predicts one point at (x, 220).
std::pair<std::shared_ptr<KivEvent>, std::shared_ptr<KivTouchEvent>> sampleWithPrediction(double x) {
    auto event = std::make_shared<KivTouchEvent>();
    event->touch = fingerTouch(30.0);
    KivTouch predicted = event->touch;
    predicted.preciseLocation = CGPoint{x, 220.0};
    event->predictedTouches.push_back(predicted);
    // The event is returned as well because the callers pass it again to
    // updatePredictedDataForTouch.
    return {KivEvent::eventForTouch(event->touch, event, nullptr, CGPointZero), event};
}

TEST_F(KivEventTest, AnAlmostStillPredictionLeavesThePredictedLocationsAlone) {
    auto [sample, event] = sampleWithPrediction(110.005);
    sample->updatePredictedDataForTouch(event->touch, event, nullptr, CGPointZero);
    // A prediction 0.005 points away is not processed at all: the value stays unset, unlike the
    // empty list that a too small limit leaves.
    EXPECT_FALSE(sample->predictedLocations().has_value());
}

TEST_F(KivEventTest, TheFingerOffsetCountsAgainstThePredictionLimit) {
    auto [sample, event] = sampleWithPrediction(111.0);
    const KivTouch finger = event->touch;
    // The only midpoint is 0.5 points away, while a first update at 3 % would allow just 0.03.
    // Repeating it lets the limit grow far enough to accept the point.
    for (int i = 0; i < 200; ++i) sample->updatePredictedDataForTouch(finger, event, nullptr, CGPointZero);
    EXPECT_EQ(sample->predictedLocations()->size(), 1u);
    // An offset of 80 points puts the first predicted point 80 points from the touch.
    sample->updatePredictedDataForTouch(finger, event, nullptr, CGPoint{0.0, -80.0});
    EXPECT_TRUE(sample->predictedLocations()->empty());
}

TEST_F(KivEventTest, ModifierFlagsPickTheFirstPressedInShiftControlOptionCommandOrder) {
    // The bits are 0x20000 for Shift, 0x40000 for Control, 0x80000 for Option and 0x100000 for
    // Command. The result is the position of the first one set, not a combination, so Shift with
    // Command gives 0, and 4 means that none is pressed.
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(0x20000 | 0x100000), 0);
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(0x40000 | 0x80000), 1);
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(0x80000), 2);
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(0x100000), 3);
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(0), 4);
}

TEST_F(KivEventTest, FixedAzimuthMapsTheRangeOntoAQuarterTurn) {
    // The last two arguments are the range. When both are equal there is no width to divide by and
    // the result is 0.
    EXPECT_FLOAT_EQ(KivEvent::fixedAzimuthFromAzimuth(0.7f, 0.5f, 0.5f), 0.0f);
    // 0.75 lies halfway between 0.5 and 1.0, hence half of π / 2; the two calls after it fall
    // outside the range and are held at its ends.
    EXPECT_FLOAT_EQ(KivEvent::fixedAzimuthFromAzimuth(0.75f, 0.5f, 1.0f), static_cast<float>(Pi / 4.0));
    EXPECT_FLOAT_EQ(KivEvent::fixedAzimuthFromAzimuth(-3.0f, 0.5f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(KivEvent::fixedAzimuthFromAzimuth(3.0f, 0.5f, 1.0f), static_cast<float>(Pi / 2.0));
}

TEST_F(KivEventTest, TestEventsChainTheirPreviousLocations) {
    auto first = KivEvent::testEventWithLocation(CGPoint{5.0, 5.0}, KivEventPhase::Began);
    // The fake canvas run backwards: 5 * 2 + 10 = 20 and 5 * 2 + 20 = 30.
    EXPECT_EQ(first->screenLocation(), CGPointMake(20.0, 30.0));
    EXPECT_EQ(first->prevScreenLocation(), first->screenLocation());
    EXPECT_DOUBLE_EQ(first->pressure(), 1.0);
    EXPECT_FALSE(first->stylus());
    auto second = KivEvent::testEventWithLocation(CGPoint{6.0, 5.0}, KivEventPhase::Moved);
    // The first event is never passed on here; the second picks up its location from the state the
    // class keeps, so the order of the two calls matters.
    EXPECT_EQ(second->prevScreenLocation(), CGPointMake(20.0, 30.0));
    EXPECT_EQ(second->prevSnappedLocation(), CGPointMake(5.0, 5.0));
    EXPECT_EQ(KivEvent::currentEvent()->location(), CGPointMake(6.0, 5.0));
}

TEST_F(KivEventTest, DescriptionListsTheThreeLocations) {
    auto sample = KivEvent::testEventWithLocation(CGPoint{1.26, 2.0}, KivEventPhase::Began);
    // Each number is rounded to one decimal: 1.26 prints as 1.3, and its screen position 1.26 * 2
    // + 10 = 12.52 as 12.5.
    EXPECT_EQ(sample->description(),
              "KivEvent location:1.3 2.0 screenLocation:12.5 24.0 prevScreenLocation:12.5 24.0");
}

// The pen's altitude and azimuth from its direction vector (tan xTilt, tan yTilt, 1).
void expectTilt(double xTilt, double yTilt, double altitude, double azimuth) {
    const auto tilt = KivInputEventAdapter::tiltFromQtTilt(xTilt, yTilt);
    EXPECT_NEAR(tilt.altitude, altitude, 1e-9);
    EXPECT_NEAR(tilt.azimuthX, std::cos(azimuth), 1e-9);
    EXPECT_NEAR(tilt.azimuthY, std::sin(azimuth), 1e-9);
}

TEST(KivInputEventAdapterTest, QtTiltBecomesAltitudeAndAzimuth) {
    const double d = Pi / 180.0;
    const double tx = std::tan(30 * d), ty = std::tan(45 * d);
    expectTilt(30, 45, std::asin(1.0 / std::sqrt(tx * tx + ty * ty + 1.0)), std::atan(ty / tx));
    // An upright pen leans nowhere, and the direction is then taken as 0, the vector (1, 0),
    // instead of being left undefined.
    expectTilt(0, 0, Pi / 2.0, 0.0);
    // With a tilt on one axis only, the altitude is what remains of the right angle: 90 - 40 = 50
    // degrees. The sign of the tilt changes the direction alone.
    expectTilt(40, 0, 50 * d, 0.0);
    expectTilt(-40, 0, 50 * d, Pi);
    expectTilt(0, 60, 30 * d, Pi / 2.0);
    expectTilt(0, -60, 30 * d, -Pi / 2.0);
    // The tangent has no usable value at 90 degrees, so this case is a flat pen with altitude 0
    // and direction 0, whatever the other tilt says.
    expectTilt(90, 10, 0.0, 0.0);
}

TEST_F(KivEventTest, AQtTabletEventBecomesAStylusSample) {
    QPointingDevice pen(QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                            QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                        1, 3);
    // The pressure is 0.0625, the x tilt 0 and the y tilt 30, so the pen leans along y and its
    // altitude is 90 - 30 = 60 degrees.
    QTabletEvent qtEvent(QEvent::TabletMove, &pen, QPointF(110.0, 220.0), QPointF(110.0, 220.0), 0.0625, 0.0f, 30.0f,
                         0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::NoButton, Qt::LeftButton);
    qtEvent.setTimestamp(5000);

    KivInputEventAdapter adapter;
    const KivTouch touch = adapter.touchForTabletEvent(qtEvent);
    EXPECT_EQ(touch.type, KivTouchType::Stylus);
    // The adapter has seen no event before, so its timestamp of 5000 is not used as such and the
    // touch gets the present media time.
    EXPECT_DOUBLE_EQ(touch.timestamp, MediaClock::now());
    auto sample = sampleOf(touch);
    EXPECT_TRUE(sample->stylus());
    EXPECT_FLOAT_EQ(sample->pressure(), 0.25f);  // a sixteenth of the force, a quarter of the way to full
    EXPECT_NEAR(sample->azimuth(), 60.0 * Pi / 180.0, 1e-6);
    EXPECT_NEAR(sample->azimuthVector().x, 0.0, 1e-9);
    EXPECT_NEAR(sample->azimuthVector().y, 1.0, 1e-9);
    EXPECT_NEAR(sample->azimuthRotation(), 0.0, 1e-6);  // leaning towards the user
    EXPECT_EQ(sample->location(), CGPointMake(50.0, 100.0));
}

TEST_F(KivEventTest, AMouseIsAnIndirectTouchWithoutPressure) {
    QMouseEvent qtEvent(QEvent::MouseMove, QPointF(110.0, 220.0), QPointF(110.0, 220.0), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    KivInputEventAdapter adapter;
    const KivTouch touch = adapter.touchForMouseEvent(qtEvent);
    EXPECT_EQ(touch.type, KivTouchType::Indirect);
    auto sample = sampleOf(touch, CGPoint{0.0, -80.0});
    EXPECT_FALSE(sample->stylus());
    EXPECT_DOUBLE_EQ(sample->pressure(), 0.0);
    EXPECT_EQ(sample->location(), CGPointMake(50.0, 60.0));  // a mouse takes the drawing offset like a finger
}

// Runs without the fixture, so it sets the clock by hand and has to give it back at the end; a
// clock left in manual mode would carry over into later tests.
TEST(KivInputEventAdapterTimeTest, EventTimesAreMovedOntoTheMediaClockAndNeverAheadOfIt) {
    MediaClock::setManual(50.0);
    KivInputEventAdapter adapter;
    // Event times are in milliseconds. This pairs 2.000 s with 50.0 s, a difference of 48 s that
    // the next events are moved by.
    EXPECT_DOUBLE_EQ(adapter.mediaTimeForEventTime(2000), 50.0);  // first event: its arrival
    MediaClock::advance(0.010);
    // 2.008 + 48 = 50.008, which is used although the clock already shows 50.010, so the 8 ms
    // between the events are preserved.
    EXPECT_DOUBLE_EQ(adapter.mediaTimeForEventTime(2008), 50.008);  // arrived late: keeps its own spacing
    MediaClock::advance(0.010);
    EXPECT_DOUBLE_EQ(adapter.mediaTimeForEventTime(2019), 50.019);  // less latency than before
    EXPECT_DOUBLE_EQ(adapter.mediaTimeForEventTime(2019), 50.019);
    MediaClock::advance(5.0);
    // A time far below the last one cannot keep the old difference, since 0.010 + 48 would lie
    // before events already delivered. The present time, 50.02 + 5, is used instead, and once more
    // when the time falls back again.
    EXPECT_NEAR(adapter.mediaTimeForEventTime(10), 55.02, 1e-9);  // the event clock restarted
    EXPECT_NEAR(adapter.mediaTimeForEventTime(0), 55.02, 1e-9);
    MediaClock::reset();
}

}  // namespace
