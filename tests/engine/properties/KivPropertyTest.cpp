/*
 * Checks a single numeric property: clamping, change notifications, stepping along a grid,
 * rounding and conversion between stored and shown units. Some tests use a property on its own;
 * others add it to a set, which supplies the resolution for conversions through a document or a
 * sibling property. The two helpers build a pixel length and a radian angle, since a fresh
 * property is a unitless percentage.
 */
#include "PropertiesFixtures.h"

#include "engine/properties/KivCurvature.h"
#include "engine/properties/KivUnitProcessor.h"

#include <numbers>

namespace {

using namespace propertiesfixtures;

using KivPropertyTest = PropertiesTest;

const QString kDegree = QString(QChar(0x00B0));

// A length in pixels shown in pixels, like a radius.
std::shared_ptr<KivProperty> lengthProperty(float max = 1000) {
    auto p = KivProperty::property();
    p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    p->setMaximumValue(max);
    // A factor of 1 shows the stored number as it is; the default of 100 would show a length of 12
    // as 1200.
    p->setConversionFactor(1);
    p->setIncrementStep(1);
    p->setDefaultUnit(KivUnitPixel);
    p->setDisplayUnit(KivUnitPixel);
    return p;
}

// An angle in radians within [-pi, pi], shown in degrees.
std::shared_ptr<KivProperty> angleProperty() {
    auto p = KivProperty::property();
    p->setMinimumValue(-std::numbers::pi_v<float>);
    p->setMaximumValue(std::numbers::pi_v<float>);
    // This is 180 divided by pi, so a stored pi/2 shows as 90. The increment step keeps its
    // default of 0.01 and therefore counts in radians.
    p->setConversionFactor(57.29578f);
    p->setDefaultUnit(KivUnitDegree);
    p->setDisplayUnit(KivUnitDegree);
    return p;
}

TEST_F(KivPropertyTest, StartsAsAUnitlessZeroToOneValueShownInPercent) {
    const auto p = KivProperty::property();
    EXPECT_EQ(p->value(), 0.0f);
    EXPECT_EQ(p->minimumValue(), 0.0f);
    EXPECT_EQ(p->maximumValue(), 1.0f);
    EXPECT_EQ(p->conversionFactor(), 100.0f);
    EXPECT_EQ(p->incrementStep(), 0.01f);
    EXPECT_EQ(p->defaultUnit(), KivUnitNone);
    EXPECT_EQ(p->displayUnit(), KivUnitNone);
    EXPECT_EQ(p->currentUnit(), KivUnitPixel);
    EXPECT_TRUE(p->save());
    EXPECT_EQ(p->toolTipName(), "");
    EXPECT_EQ(p->curvatureType(), KivCurvature::Linear);
    EXPECT_EQ(p->displayValue(p->value()), "0");
    EXPECT_EQ(p->displayValue(0.5), "50");
}

TEST_F(KivPropertyTest, SetDefaultValueClampsAndNotifiesOnce) {
    NotificationCounter counter;
    const auto p = KivProperty::property();
    // 5 is above the default maximum of 1, so both the value and the default become 1. Setting the
    // two together must post one value change, not two.
    p->setDefaultValue(5);
    EXPECT_EQ(p->value(), 1.0f);
    EXPECT_EQ(p->defaultValue(), 1.0f);
    EXPECT_TRUE(p->defaultValueSet());
    EXPECT_EQ(counter.values, 1);
}

TEST_F(KivPropertyTest, UnchangedValuesAndLimitsPostNothing) {
    NotificationCounter counter;
    const auto p = KivProperty::property();
    p->setValue(0.25f);
    p->setValue(0.5f);
    ASSERT_EQ(counter.values, 2);
    EXPECT_EQ(p->oldValue(), 0.25f);

    // The comparison is made after clamping. 7 becomes 1 and counts as a change from 0.5, while 3
    // also becomes 1 and is ignored, so the old value stays 0.5.
    p->setValue(0.5f);
    p->setValue(7);  // clamps to 1 and changes
    p->setValue(3);  // clamps to 1 again: nothing
    EXPECT_EQ(counter.values, 3);
    EXPECT_EQ(p->oldValue(), 0.5f);

    p->setMaximumValue(1);
    EXPECT_EQ(counter.maximums, 0);
    p->setMaximumValue(0.5f);
    EXPECT_EQ(counter.maximums, 1);
    // The minimum now lies above the maximum of 0.5. The sum of 4 is one maximum change plus three
    // value changes, so this call adds to neither counter.
    p->setMinimumValue(0.75f);
    EXPECT_EQ(counter.maximums + counter.values, 4);
    EXPECT_EQ(p->value(), 1.0f);  // changing a limit does not move the value
    // With the limits crossed, the lower one wins: 0.2 becomes 0.75, not 0.5. The quiet setter
    // still clamps but posts nothing.
    p->setValueQuiet(0.2f);
    EXPECT_EQ(p->value(), 0.75f);
    EXPECT_EQ(counter.values, 3);
}

struct StepCase {
    float value;
    bool up;
    float expected;
};

// A step goes to the next multiple of 0.01 rather than adding 0.01: 0.555 goes up to 0.56, not
// 0.565. A value already on the grid moves a full step, and the ends hold at 0 and 1.
TEST_F(KivPropertyTest, StepsMoveToTheNextGridPoint) {
    const StepCase cases[] = {
        {0.555f, true, 0.56f}, {0.56f, true, 0.57f},  {1.0f, true, 1.0f},   {0.995f, true, 1.0f},
        {0.555f, false, 0.55f}, {0.56f, false, 0.55f}, {0.0f, false, 0.0f},
    };
    for (const StepCase& c : cases) {
        const auto p = KivProperty::property();
        p->setValue(c.value);
        SCOPED_TRACE(testing::Message() << c.value << (c.up ? " up" : " down"));
        EXPECT_FLOAT_EQ(c.up ? p->valueAfterIncrement() : p->valueAfterDecrement(), c.expected);
    }
    const auto p = KivProperty::property();
    p->setValue(1);
    EXPECT_FALSE(p->canIncrement());
    EXPECT_TRUE(p->canDecrement());
}

TEST_F(KivPropertyTest, AnglesShowInDegreesAndLoopingStopsAtTheEnds) {
    const auto p = angleProperty();
    EXPECT_EQ(p->displayValue(std::numbers::pi / 2), "90 " + kDegree);
    EXPECT_EQ(p->displayValue(-std::numbers::pi), "-180 " + kDegree);

    p->setAllowLooping(true);
    // 3.135 plus the 0.01 step is 3.145, past pi at about 3.1416. The value stops at pi instead of
    // wrapping to the negative end, and the decrement mirrors this.
    p->setValue(3.135f);
    p->increment();
    EXPECT_FLOAT_EQ(p->value(), std::numbers::pi_v<float>);
    p->setValue(-3.135f);
    p->decrement();
    EXPECT_FLOAT_EQ(p->value(), -std::numbers::pi_v<float>);

    // Without looping the step stays on the grid short of the end.
    p->setAllowLooping(false);
    p->setValue(3.125f);
    p->increment();
    EXPECT_FLOAT_EQ(p->value(), 3.13f);
}

TEST_F(KivPropertyTest, RoundsInShownUnitsWithTheirDecimals) {
    auto p = lengthProperty();
    // Pixels have a decimal count of their own. Changing it leaves inches and centimeters at their
    // two decimals, as the checks below show.
    p->setPxUnitDecimalPlaces(2);
    EXPECT_EQ(p->displayValue(12.345), "12.35 px");
    EXPECT_FLOAT_EQ(p->roundValue(2.5f, KivUnitPixel), 2.5f);
    p->setPxUnitDecimalPlaces(0);
    EXPECT_EQ(p->displayValue(12.5), "13 px");      // halves round away from zero
    EXPECT_EQ(p->displayValue(-12.5), "-13 px");
    // 0.125 times 100 is 12.5, which rounds to 13 and gives 0.13. The same number in pixels has no
    // decimals and becomes 0.
    EXPECT_FLOAT_EQ(p->roundValue(0.125f, KivUnitInch), 0.13f);
    // The product is taken in single precision: 100 x 0.285f is 28.5 there
    // (28.4999996 in double), so it rounds up.
    EXPECT_FLOAT_EQ(p->roundValue(0.285f, KivUnitInch), 0.29f);
    EXPECT_FLOAT_EQ(p->roundValue(0.125f, KivUnitPixel), 0.0f);
    EXPECT_EQ(p->formatValueForUnit(KivUnitPixel), "%.0f");
    EXPECT_EQ(p->formatValueForUnit(KivUnitCentimeter), "%.2f");

    EXPECT_TRUE(p->integerOnlyForUnit(KivUnitPixel));
    for (KivUnit unit : {KivUnitInch, KivUnitCentimeter, KivUnitMillimeter, KivUnitPoint})
        EXPECT_FALSE(p->integerOnlyForUnit(unit)) << unit;
    EXPECT_TRUE(KivProperty::property()->integerOnlyForUnit(KivUnitInch));  // unit type 0

    // Absurd decimal counts neither overflow nor divide by zero.
    p->setOtherUnitsDecimalPlaces(40);
    EXPECT_TRUE(std::isfinite(p->roundValue(1.5f, KivUnitInch)));
    p->setOtherUnitsDecimalPlaces(-3);
    EXPECT_FLOAT_EQ(p->roundValue(1.4f, KivUnitInch), 1.0f);
}

TEST_F(KivPropertyTest, ALengthInTheChosenUnitReportsItsLimitsInTheDisplayUnit) {
    auto document = std::make_shared<Document>(300);
    auto set = KivProperties::properties();
    // The property reaches the document's 300 pixels per inch through its set. The limits are
    // stored in pixels and reported in inches: 1 / 300 is about 0.0033 and 3000 / 300 is 10.
    set->setImage(document);
    auto p = KivProperty::property();
    p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLengthInChosenUnit));
    p->setMinimumValue(1);
    p->setMaximumValue(3000);
    p->setDisplayUnit(KivUnitInch);
    set->addProperty(p, "width");
    EXPECT_NEAR(p->minimumValue(), 0.0033, 1e-4);
    EXPECT_FLOAT_EQ(p->maximumValue(), 10);
}

TEST_F(KivPropertyTest, ConvertsAtTheResolutionTruncatedToWholePixelsPerInch) {
    auto set = KivProperties::properties();
    auto resolution = KivProperty::property();
    // The maximum has to be raised first, or 72.9 would be clamped to the default maximum of 1.
    resolution->setMaximumValue(5000);
    resolution->setValue(72.9f);
    set->addProperty(resolution, "resolution");
    auto p = lengthProperty();
    set->addProperty(p, "radius");
    EXPECT_DOUBLE_EQ(p->convertValue(1, KivUnitInch, KivUnitPixel), 72);
    // The convert calls read their input in the current unit: 1.5 inches times 72 is 108 pixels,
    // and 100 inches would be 7200, above the maximum of 1000.
    p->setCurrentUnit(KivUnitInch);
    EXPECT_FLOAT_EQ(p->convertToDefaultUnit(1.5f), 108);
    EXPECT_FLOAT_EQ(p->convertToPixelUnit(100), 1000);  // clamped to the maximum
    EXPECT_EQ(p->unitForAbbreviation("mm"), KivUnitMillimeter);
    EXPECT_EQ(p->unitForAbbreviation("bananas"), KivUnitPixel);  // the display unit
}

TEST_F(KivPropertyTest, ALengthStepsInItsDisplayUnit) {
    auto set = KivProperties::properties();
    auto p = lengthProperty();
    set->addProperty(p, "radius");
    p->setValue(72);                // one inch at the fallback 72 ppi
    p->setDisplayUnit(KivUnitInch);
    p->setCurrentUnit(KivUnitInch);
    p->setIncrementStep(0.5f);
    EXPECT_EQ(p->incrementStep(), 1.0f);  // a whole shown unit while entering inches
    // The stored half-inch step still drives the move, although the getter reports 1. One inch
    // goes up to 1.5 inches, or 108 pixels, and down to half an inch, or 36.
    EXPECT_FLOAT_EQ(p->valueAfterIncrement(), 108);
    EXPECT_FLOAT_EQ(p->valueAfterDecrement(), 36);
}

// Two untitled properties differ even when all their values match. With equal titles the value
// counts too, so changing b alone breaks equality.
TEST_F(KivPropertyTest, EqualityNeedsATitle) {
    const auto a = KivProperty::property();
    const auto b = KivProperty::property();
    EXPECT_FALSE(a->isEqual(*b));
    a->setTitle("Size");
    b->setTitle("Size");
    EXPECT_TRUE(a->isEqual(*b));
    b->setValue(0.5f);
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_TRUE(a->description().contains("Size; value: 0.000000; range: [0.000000,1.000000]"));
}

TEST_F(KivPropertyTest, TheControlImageIsDroppedOnEveryChangeAndRebuiltByTheOwner) {
    auto owner = Owner::make();
    auto p = owner->add("opacity", "Opacity");
    QImage picture(4, 4, QImage::Format_ARGB32);
    p->setControlImage(picture);
    EXPECT_FALSE(p->controlImage().isNull());
    // Reading a picture that is still held does not ask the owner for a new one.
    EXPECT_EQ(owner->controlImageRebuilds, 0);
    // Quiet suppresses notifications, not this invalidation: the old picture shows a stale value
    // and must go.
    p->setValueQuiet(0.3f);
    EXPECT_TRUE(p->controlImage().isNull());
    EXPECT_EQ(owner->controlImageRebuilds, 1);
}

TEST_F(KivPropertyTest, RandomValuesLieOnTheGridOfWholeShownUnits) {
    const auto p = KivProperty::property();
    for (int i = 0; i < 20; ++i) {
        p->randomize();
        // The default factor of 100 makes one shown unit equal 0.01, so each random value times
        // 100 must be whole. The tolerance absorbs single-precision error.
        const float shown = p->value() * 100;
        EXPECT_NEAR(shown, std::round(shown), 1e-3);
        EXPECT_GE(p->value(), 0.0f);
        EXPECT_LE(p->value(), 1.0f);
    }
}

}  // namespace
