/*
 * Feeds generated swatch data to OVAdobeSwatchExchangeParser and checks the maps it gives back:
 * the component keys, the group names, the order and what is left of damaged blocks. The bytes
 * come from adobetest::caseBytes by case name, the parser takes them when it is built, and
 * colorSwatches() returns a map for each colour it kept. Swatch names are compared with the
 * terminating zero that stored() appends.
 */
#include "formats/adobe/OVAdobeSwatchExchangeParser.h"
#include "tests/formats/adobe/AdobeTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QVariantList readCase(const char* name) {
    const QByteArray bytes = adobetest::caseBytes(QLatin1String(name));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The failure is recorded and the parser still runs on the empty bytes.
    EXPECT_FALSE(bytes.isEmpty()) << "python3 could not write " << name;
    return OVAdobeSwatchExchangeParser(bytes).colorSwatches();
}

// Names keep the terminating zero the file stores.
QString stored(const char* name) { return QLatin1String(name) + QChar(u'\0'); }

TEST(OVAdobeSwatchExchangeParser, ColoursCarryTheGroupTheyLieIn) {
    const QVariantList swatches = readCase("ase-groups");
    ASSERT_EQ(swatches.size(), 4);
    // The whole map is compared, so a stray groupName or z on this ungrouped RGB colour would fail
    // too.
    EXPECT_EQ(swatches[0].toMap(),
              (QVariantMap{{"w", 1.0f}, {"x", 0.5f}, {"y", 0.25f}, {"colorModel", "RGB "}, {"valueType", "Float32"},
                           {"colorType", 0}, {"name", stored("Before")}}));
    const QVariantMap ink = swatches[1].toMap();
    EXPECT_EQ(ink.value(QStringLiteral("groupName")), stored("Brand"));
    EXPECT_EQ(ink.value(QStringLiteral("colorModel")), QStringLiteral("CMYK"));
    // 0.4 has no exact binary form, so the comparison is made in float; the same float widened to
    // double would differ from 0.4.
    EXPECT_EQ(ink.value(QStringLiteral("z")).toFloat(), 0.4f);
    EXPECT_EQ(ink.value(QStringLiteral("colorType")).toInt(), 1);
    const QVariantMap grey = swatches[2].toMap();
    EXPECT_EQ(grey.value(QStringLiteral("groupName")), stored("Brand"));
    EXPECT_EQ(grey.value(QStringLiteral("z")).toFloat(), 0.75f);
    for (const char* key : {"w", "x", "y"}) EXPECT_FALSE(grey.contains(QLatin1String(key)));
    const QVariantMap after = swatches[3].toMap();
    EXPECT_EQ(after.value(QStringLiteral("name")), stored("After"));
    // The group has ended before this colour, so Brand must not carry over from the swatch before
    // it.
    EXPECT_FALSE(after.contains(QStringLiteral("groupName")));
}

TEST(OVAdobeSwatchExchangeParser, EveryBlockIsPassedByItsLength) {
    const QVariantList swatches = readCase("ase-lab-unknown");
    QStringList names;
    for (const QVariant& s : swatches) names.append(s.toMap().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{stored("One"), stored("Lab"), stored("Extra"), stored("Two")}));
    ASSERT_EQ(swatches.size(), 4);
    EXPECT_EQ(swatches[0].toMap().value(QStringLiteral("y")).toFloat(), 0.75f);
    const QVariantMap lab = swatches[1].toMap();
    EXPECT_FALSE(lab.contains(QStringLiteral("w")));
    EXPECT_EQ(lab.value(QStringLiteral("colorType")).toInt(), 2);
    const QVariantMap two = swatches[3].toMap();
    EXPECT_EQ(two.value(QStringLiteral("w")).toFloat(), 1.0f);
    EXPECT_EQ(two.value(QStringLiteral("x")).toFloat(), 0.0f);
    EXPECT_EQ(two.value(QStringLiteral("y")).toFloat(), 0.5f);
    EXPECT_EQ(two.value(QStringLiteral("colorType")).toInt(), 1);
}

TEST(OVAdobeSwatchExchangeParser, ColoursWithValuesThatAreNotNumbersAreLeftOutByName) {
    OVAdobeSwatchExchangeParser parser(adobetest::caseBytes(QStringLiteral("ase-not-finite")));
    QStringList names;
    for (const QVariant& s : parser.colorSwatches()) {
        const QVariantMap swatch = s.toMap();
        names.append(swatch.value(QStringLiteral("name")).toString());
        for (const char* key : {"w", "x", "y", "z"}) {
            // A missing key would convert to 0, which is finite, so only keys that are present are
            // tested.
            if (swatch.contains(QLatin1String(key))) {
                EXPECT_TRUE(std::isfinite(swatch.value(QLatin1String(key)).toDouble())) << key;
            }
        }
    }
    EXPECT_EQ(names, (QStringList{stored("Good"), stored("After")}));
    // The refused names are expected without the terminating zero that the swatch names carry.
    EXPECT_EQ(parser.refusedColorNames(), (QStringList{QStringLiteral("Bad"), QStringLiteral("Endless")}));
    EXPECT_TRUE(OVAdobeSwatchExchangeParser(adobetest::caseBytes(QStringLiteral("ase-groups"))).refusedColorNames().isEmpty());
}

TEST(OVAdobeSwatchExchangeParser, CountsAndLengthsAreTrustedOnlyAsFarAsTheDataGoes) {
    struct Case {
        const char* name;
        qsizetype colours;
    };
    const Case cases[] = {
        {"ase-zero-count", 0},
        {"ase-huge-count", 1},
        {"ase-length-past-end", 1},
        // A name longer than its block leaves that colour out, not the next.
        {"ase-name-past-block", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(readCase(c.name).size(), c.colours) << c.name;
    // value(0) gives an invalid variant for an empty list, so a wrong count above ends in a failed
    // comparison and not in an index out of range.
    EXPECT_EQ(readCase("ase-name-past-block").value(0).toMap().value(QStringLiteral("name")), stored("Next"));
    // The length is given because the literal holds zeros. Ten bytes end halfway through the
    // four-byte block count.
    EXPECT_TRUE(OVAdobeSwatchExchangeParser(QByteArray("ASEF\0\1\0\0\0\0", 10)).colorSwatches().isEmpty());
}

}  // namespace
