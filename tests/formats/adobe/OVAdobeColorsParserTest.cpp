#include "formats/adobe/OVAdobeColorsParser.h"
#include "tests/formats/adobe/AdobeTestFiles.h"

#include <gtest/gtest.h>

namespace {

QVariantList readCase(const char* name) {
    const QByteArray bytes = adobetest::caseBytes(QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << "python3 could not write " << name;
    return OVAdobeColorsParser(bytes).colorSwatches();
}

QStringList namesOf(const QVariantList& swatches) {
    QStringList names;
    for (const QVariant& s : swatches) {
        const QVariantMap swatch = s.toMap();
        names.append(swatch.contains(QStringLiteral("name")) ? swatch.value(QStringLiteral("name")).toString()
                                                              : QStringLiteral("<none>"));
    }
    return names;
}

// The writer's four colours: orange (RGB), ink (CMYK), grey and Lab.
void expectTheFourColours(const QVariantList& swatches, const char* name) {
    ASSERT_EQ(swatches.size(), 4) << name;
    QVariantMap rgb = swatches[0].toMap();
    rgb.remove(QStringLiteral("name"));
    EXPECT_EQ(rgb, (QVariantMap{{"w", 65535}, {"x", 32768}, {"y", 0}, {"colorModel", 0}, {"valueType", "Int16"}}))
        << name;
    const QVariantMap cmyk = swatches[1].toMap();
    EXPECT_EQ(cmyk.value(QStringLiteral("z")).toInt(), 1000) << name;
    EXPECT_EQ(cmyk.value(QStringLiteral("colorModel")).toInt(), 2) << name;
    // A grey gives its value as "z" alone.
    const QVariantMap grey = swatches[2].toMap();
    EXPECT_EQ(grey.value(QStringLiteral("z")).toInt(), 5000) << name;
    for (const char* key : {"w", "x", "y"}) EXPECT_FALSE(grey.contains(QLatin1String(key))) << name;
    // Lab values stay unsigned as stored; the colour library reads them signed.
    EXPECT_EQ(swatches[3].toMap().value(QStringLiteral("x")).toInt(), 0xff00) << name;
}

TEST(OVAdobeColorsParser, ReadsTheColoursOfEachSectionLayout) {
    const QStringList named{QStringLiteral("Orange"), QStringLiteral("Ink"), QStringLiteral("Grey"),
                            QStringLiteral("Lab")};
    const QStringList unnamed(4, QStringLiteral("<none>"));
    struct Case {
        const char* name;
        QStringList names;
    };
    const Case cases[] = {
        {"aco-v1", unnamed},
        {"aco-v1-v2", named},
        // Anything but a whole names section after the colours keeps the colours.
        {"aco-v1-stray", unnamed},
        {"aco-v1-cut-v2", unnamed},
    };
    for (const Case& c : cases) {
        const QVariantList swatches = readCase(c.name);
        expectTheFourColours(swatches, c.name);
        EXPECT_EQ(namesOf(swatches), c.names) << c.name;
    }
}

TEST(OVAdobeColorsParser, NamesAndCountsAreReadOnlyAsFarAsTheDataGoes) {
    struct Case {
        const char* name;
        QStringList names;
    };
    const Case cases[] = {
        // Lengths 0 and 1 are empty names; a byte-order mark turns the bytes round.
        {"aco-v2-names", {"", "", "A", "Next"}},
        // The last unit is a closing zero only when it is zero.
        {"aco-v2-unterminated", {"Void", "Ash", QString::fromUtf8("Blind \u2713"), "Kept"}},
        {"aco-v2-huge-count", {"One"}},
        {"aco-v2-huge-name", {"One"}},
        {"aco-v3", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesOf(readCase(c.name)), c.names) << c.name;
    EXPECT_EQ(readCase("aco-v2-names").value(3).toMap().value(QStringLiteral("y")).toInt(), 12);
    EXPECT_TRUE(OVAdobeColorsParser(QByteArray("\0\1\0", 3)).colorSwatches().isEmpty());
}

TEST(OVAdobeColorsParser, ColourSpacesOutsideTheTableGiveNoCoordinates) {
    QByteArray bytes("\0\1\0\1\0\x0a\0\1\0\2\0\3\0\4", 14);  // one colour of a book (10)
    const QVariantList swatches = OVAdobeColorsParser(bytes).colorSwatches();
    ASSERT_EQ(swatches.size(), 1);
    EXPECT_EQ(swatches[0].toMap(),
              (QVariantMap{{"colorModel", 10}, {"valueType", "Int16"}}));
}

}  // namespace
