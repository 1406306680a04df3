/*
 * Checks how lengths are converted between units at a given resolution, how precise the conversion
 * factors are, and how units map to their abbreviations and back.
 */
#include "engine/properties/KivUnitProcessor.h"

#include <gtest/gtest.h>

namespace {

struct ConversionCase {
    double value;
    KivUnit from, to;
    double ppi, expected;
};

TEST(KivUnitProcessor, ConvertsLengthsThroughTheResolution) {
    // Pixels convert through the resolution: 300 px at 300 ppi is 300 / 300 = 1 inch, which is
    // 2.54 cm, 25.4 mm or 72 pt. Between two physical units the resolution has no effect. Percent,
    // degree and the unknown unit 9 are not lengths, so the 5 comes back unchanged.
    const ConversionCase cases[] = {
        {300, KivUnitPixel, KivUnitInch, 300, 1},
        {300, KivUnitPixel, KivUnitCentimeter, 300, 2.54},
        {300, KivUnitPixel, KivUnitMillimeter, 300, 25.4},
        {300, KivUnitPixel, KivUnitPoint, 300, 72},
        {1, KivUnitInch, KivUnitPixel, 72, 72},
        {10, KivUnitCentimeter, KivUnitMillimeter, 72, 100},
        {100, KivUnitMillimeter, KivUnitCentimeter, 72, 10},
        {2.54, KivUnitCentimeter, KivUnitPixel, 300, 300},
        {72, KivUnitPoint, KivUnitPixel, 300, 300},
        {1, KivUnitMillimeter, KivUnitPoint, 72, 2.835},
        {1, KivUnitPoint, KivUnitMillimeter, 72, 0.35},
        {1, KivUnitCentimeter, KivUnitInch, 72, 0.394},
        {5, KivUnitPercent, KivUnitPixel, 72, 5},
        {5, KivUnitPixel, KivUnitDegree, 72, 5},
        {5, KivUnit(9), KivUnitInch, 72, 5},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " from " << c.from << " to " << c.to);
        EXPECT_NEAR(KivUnitProcessor::convertValue(c.value, c.from, c.to, c.ppi), c.expected, 1e-5);
    }
}

TEST(KivUnitProcessor, UsesTheSinglePrecisionConstants) {
    // The constants are float roundings widened to double, so one centimetre to
    // inches and back is not one centimetre.
    const double inches = KivUnitProcessor::convertValue(1, KivUnitCentimeter, KivUnitInch, 72);
    EXPECT_DOUBLE_EQ(inches, double(0.394f));
    // 0.394 * 2.54 = 1.00076: the two factors are rounded separately and are not exact inverses.
    EXPECT_NEAR(KivUnitProcessor::convertValue(inches, KivUnitInch, KivUnitCentimeter, 72), 1.00076, 1e-5);
    EXPECT_DOUBLE_EQ(KivUnitProcessor::convertValue(1, KivUnitInch, KivUnitMillimeter, 72), double(25.4f));
}

TEST(KivUnitProcessor, AbbreviationsAndParsing) {
    EXPECT_EQ(KivUnitProcessor::abbreviationForUnit(KivUnitPixel), "px");
    EXPECT_EQ(KivUnitProcessor::abbreviationForUnit(KivUnitPercent), "%");
    EXPECT_EQ(KivUnitProcessor::abbreviationForUnit(KivUnitDegree), QString(QChar(0x00B0)));
    // A unit without an abbreviation and an unknown unit both give an empty string.
    EXPECT_EQ(KivUnitProcessor::abbreviationForUnit(KivUnitNone), "");
    EXPECT_EQ(KivUnitProcessor::abbreviationForUnit(KivUnit(9)), "");

    EXPECT_EQ(KivUnitProcessor::unitForAbbreviation("px"), KivUnitPixel);
    EXPECT_EQ(KivUnitProcessor::unitForAbbreviation("pt"), KivUnitPoint);
    // Matching is exact, so a different case or a trailing space fails, and failure is reported as
    // KivUnit(-1).
    EXPECT_EQ(KivUnitProcessor::unitForAbbreviation("PX"), KivUnit(-1));
    EXPECT_EQ(KivUnitProcessor::unitForAbbreviation("px "), KivUnit(-1));
    // unitForAbbreviation() does not accept the percent sign, while typeForAbbreviation() does.
    EXPECT_EQ(KivUnitProcessor::unitForAbbreviation("%"), KivUnit(-1));
    EXPECT_EQ(KivUnitProcessor::typeForAbbreviation("%"), KivUnitPercent);
    EXPECT_EQ(KivUnitProcessor::typeForAbbreviation("mm"), KivUnitMillimeter);

    // The text may carry a number before the unit, but here too percent does not count.
    EXPECT_TRUE(KivUnitProcessor::isAbbreviation("12 cm"));
    EXPECT_FALSE(KivUnitProcessor::isAbbreviation("12 %"));
    // Lists compare position by position, so the order of the units is fixed as well.
    EXPECT_EQ(KivUnitProcessor::changeableUnits(), QStringList({"px", "in", "cm", "mm", "pt"}));
    EXPECT_EQ(KivUnitProcessor::initWithType(KivUnitTypeLength)->type(), KivUnitTypeLength);
}

}  // namespace
